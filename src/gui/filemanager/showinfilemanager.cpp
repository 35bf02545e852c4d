/*
 * Resolves the path, then hands it to the platform's file manager. On Windows a process is started
 * with hand-built arguments; elsewhere a D-Bus call is made, and openFolder() steps in when there
 * is no service or the call fails.
 */
#include "filemanager/showinfilemanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#ifdef Q_OS_WIN
#include <QtCore/QProcess>
#else
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#endif

namespace {
Q_LOGGING_CATEGORY(lcFileManager, "gui.filemanager", QtInfoMsg)

#ifndef Q_OS_WIN
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Running, or started by the bus on the first call.
bool hasFileManager(const QDBusConnection &bus)
{
    const auto *interface = bus.interface();
    if (!interface) {
        return false;
    }
    return interface->isServiceRegistered(fileManagerService).value() || interface->activatableServiceNames().value().contains(fileManagerService);
}

void openFolder(const QString &folder)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        qCWarning(lcFileManager) << "Could not open" << folder;
    }
}
#endif
}

namespace HVX {

QString explorerArguments(const QString &canonicalPath, bool isDirectory)
{
    // For example, the file C:/Data/a b.txt becomes /select,"C:\Data\a b.txt", and the folder
    // C:/Data becomes just "C:\Data".
    QString native = canonicalPath;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString quoted = QLatin1Char('"') + native + QLatin1Char('"');
    return isDirectory ? quoted : QStringLiteral("/select,") + quoted;
}

void showInFileManager(const QString &path)
{
    const QFileInfo info(path);
    // Links are resolved, so the target is shown; for a path that does not exist the result is
    // empty.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        return;
    }
    const bool isDirectory = QFileInfo(canonical).isDir();
#ifdef Q_OS_WIN
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    // Passed unchanged, since Qt's own quoting would also enclose the /select, switch when the
    // path has spaces.
    explorer.setNativeArguments(explorerArguments(canonical, isDirectory));
    explorer.start(QIODevice::ReadWrite);
    // Blocks for up to 5 s; the local QProcess would kill a process still running when it goes out
    // of scope.
    explorer.waitForFinished(5000);
#else
    // The fallback cannot select a file, so for /home/x/a.txt it opens /home/x.
    const QString folder = isDirectory ? canonical : QFileInfo(canonical).absolutePath();
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !hasFileManager(bus)) {
        openFolder(folder);
        return;
    }
    auto message = QDBusMessage::createMethodCall(
        fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), fileManagerService, isDirectory ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(canonical).toString(QUrl::FullyEncoded)} << QString();
    // The call does not block; the watcher belongs to the application because this function
    // returns before the answer.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher *call) {
        if (call->isError()) {
            qCWarning(lcFileManager) << "The file manager did not answer:" << call->error().message();
            openFolder(folder);
        }
        call->deleteLater();
    });
#endif
}

}
