/*
 * Gives a synced folder its icon, name and tooltip in Windows Explorer by writing a Desktop.ini
 * into it. Names and descriptions pass through iniValue before they join the file's lines, and the
 * attribute helpers then mark the folder and the file. A failed attribute change is logged and
 * does not stop the caller.
 */
#include "folder/folder.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/winutility.h"
#include "platform/files.h"
#include "platform/winerror.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStringEncoder>

Q_DECLARE_LOGGING_CATEGORY(lcFolder)

namespace {
// One line of the settings file: a name from the server must not begin a line of its own.
QString iniValue(QString value)
{
    // Each such character is swapped for one space, so the length stays the same: "A\r\nB" becomes
    // "A", two spaces and "B".
    for (QChar &c : value) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return value;
}

void addAttributes(const QString &path, uint32_t attributes)
{
    namespace Files = HVX::PlatformLayer::Files;
    const auto fsPath = HVX::FileSystem::toFilesystemPath(path);
    // The present attributes are read first and the new bits are ORed in, so the folder keeps
    // those it has. If the read fails, nothing is written and the last system error is logged.
    const auto current = Files::attributes(fsPath);
    const uint32_t error = current ? Files::setAttributes(fsPath, *current | attributes) : HVX::PlatformLayer::WinError::lastError();
    if (error != HVX::PlatformLayer::WinError::Success) {
        qCWarning(lcFolder) << "SetFileAttributesW failed on" << path << HVX::Utility::formatWinError(static_cast<int32_t>(error));
    }
}

// Replaces the whole attribute set, where addAttributes only adds to it.
void setAttributes(const QString &path, uint32_t attributes)
{
    namespace Files = HVX::PlatformLayer::Files;
    if (const uint32_t error = Files::setAttributes(HVX::FileSystem::toFilesystemPath(path), attributes)) {
        qCWarning(lcFolder) << "SetFileAttributesW failed on" << path << HVX::Utility::formatWinError(static_cast<int32_t>(error));
    }
}
}

namespace HVX {

void Folder::prepareFolder(const QString &path, const QString &folderName, const QString &description, bool force)
{
    const QString desktopIni = QStringLiteral("%1/Desktop.ini").arg(path);
    if (!QFileInfo::exists(desktopIni) || force) {
        qCInfo(lcFolder) << "Creating" << desktopIni << "to set a folder icon in Explorer.";
        QFile file(desktopIni);
        if (file.open(QFile::WriteOnly | QFile::Truncate)) {
            QStringList lines = {QStringLiteral("[.ShellClassInfo]"),
                QStringLiteral("IconResource=") + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()), QStringLiteral("ConfirmFileOp=1")};
            if (!folderName.isEmpty()) {
                lines << QStringLiteral("LocalizedResourcename=") + iniValue(folderName);
            }
            QString tip = description;
            // Without a description, an application named "App" and a folder "Docs" give the tip
            // "App - Docs".
            if (tip.isEmpty()) {
                tip = Theme::instance()->appNameGUI();
                if (!folderName.isEmpty()) {
                    tip += QStringLiteral(" - ") + folderName;
                }
            }
            lines << QStringLiteral("InfoTip=") + iniValue(tip);
            // The byte order mark tells readers that the file is UTF-16, so names outside the ANSI
            // code page survive.
            QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
            file.write(encoder.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        }
    } else {
        qCWarning(lcFolder) << "Failed to write Desktop.ini";
    }
    // Explorer honours a Desktop.ini only in a folder marked read-only or system.
    addAttributes(path, PlatformLayer::Files::Attribute::System);
    setAttributes(desktopIni, PlatformLayer::Files::Attribute::Hidden | PlatformLayer::Files::Attribute::System);
}

}
