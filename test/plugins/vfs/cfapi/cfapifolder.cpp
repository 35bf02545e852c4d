#include "cfapifolder.h"

#include "filesystem/filesystem.h"

#include "networktestsupport/testaccount.h"
#include "platform/registry.h"
#include "platform/volumes.h"
#include "theme/theme.h"
#include "version/version.h"
#include "vfs/vfs.h"

#include <QtCore/QDir>
#include <QtCore/QMutex>
#include <QtTest/QSignalSpy>

#include <sys/stat.h>

namespace HVX::Test {

std::optional<PlatformLayer::CloudFiles::CloudFileRecord> recordOf(const QString &path)
{
    return PlatformLayer::CloudFiles::CloudFileRecord::read(FileSystem::toFilesystemPath(path));
}

bool contentAbsent(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_blocks * 512 > 8192) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = file.readAll();
    return std::all_of(data.cbegin(), data.cend(), [](char c) { return c == 0; });
}

namespace {
    QMutex logMutex;
    QStringList logged;
    QtMessageHandler previousHandler = nullptr;

    void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&logMutex);
            logged.append(message);
        }
        if (previousHandler) {
            previousHandler(type, context, message);
        }
    }
}

LogWatch::LogWatch()
{
    QMutexLocker lock(&logMutex);
    logged.clear();
    previousHandler = qInstallMessageHandler(collect);
}

LogWatch::~LogWatch()
{
    qInstallMessageHandler(previousHandler);
}

bool LogWatch::seen(const QRegularExpression &pattern) const
{
    QMutexLocker lock(&logMutex);
    return std::any_of(logged.cbegin(), logged.cend(), [&pattern](const QString &message) { return pattern.match(message).hasMatch(); });
}

void useCloudFilesMachine()
{
    static QTemporaryDir registry;
    PlatformLayer::Registry::setDirectory(registry.path());
    PlatformLayer::Volumes::setFileSystemNameForTesting(QDir::homePath(), QStringLiteral("NTFS"));
}

CfApiFolder::CfApiFolder(const QUrl &serverUrl, const QUrl &davUrl, const QString &spaceId)
    : account(makeTestAccount(serverUrl))
    , _davUrl(davUrl.isEmpty() ? serverUrl : davUrl)
    , _spaceId(spaceId)
{
    journal = std::make_unique<SyncJournalDb>(path(QStringLiteral(".sync_journal.db")));
    journal->open();
    engine = std::make_unique<SyncEngine>(account, _davUrl, root(), QString(), journal.get());
}

VfsSetupParams CfApiFolder::params() const
{
    VfsSetupParams params(account, _davUrl, _spaceId, QStringLiteral("Personal"), engine.get());
    params.journal = journal.get();
    params.applicationName = Theme::instance()->appName();
    params.applicationDisplayName = Theme::instance()->appNameGUI();
    params.applicationVersion = Version::version();
    return params;
}

QString CfApiFolder::start(Vfs &vfs) const
{
    QSignalSpy started(&vfs, &Vfs::started);
    QSignalSpy error(&vfs, &Vfs::error);
    vfs.start(params());
    if (!QTest::qWaitFor([&] { return !started.isEmpty() || !error.isEmpty(); }, 20000)) {
        return QStringLiteral("neither started nor error");
    }
    return error.isEmpty() ? QString() : error.first().first().toString();
}

}
