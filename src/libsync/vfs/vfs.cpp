#include "vfs/vfs.h"

#include "common/filesystembase/filesystembase.h"
#include "common/journal/syncjournaldb.h"
#include "discovery/localinfo.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace HVX {

Q_LOGGING_CATEGORY(lcVfs, "sync.vfs", QtInfoMsg)

Vfs::Vfs(QObject *parent)
    : QObject(parent)
{
}

Vfs::~Vfs() = default;

Optional<Vfs::Mode> Vfs::modeFromString(const QString &name)
{
    if (name == QLatin1String("off")) {
        return Mode::Off;
    }
    if (name == QLatin1String("cfapi")) {
        return Mode::WindowsCfApi;
    }
    if (name == QLatin1String("openvfs")) {
        return Mode::OpenVFS;
    }
    return {};
}

void Vfs::start(const VfsSetupParams &params)
{
    _setupParams = std::make_unique<VfsSetupParams>(params);
    startImpl(*_setupParams);
}

const VfsSetupParams &Vfs::params() const
{
    HV_ASSERT(_setupParams);
    return *_setupParams;
}

LocalInfo Vfs::statTypeVirtualFileAtPath(const std::filesystem::path &path)
{
    return LocalInfo::atPath(path, [this](const EntryInFolder &entry, CSyncEnums::ItemType type) { return statTypeVirtualFile(entry, type); });
}

HydrationJob *Vfs::hydrateFile(const QByteArray &, const QString &)
{
    return nullptr;
}

void Vfs::wipeDehydratedVirtualFiles()
{
    if (mode() == Mode::Off) {
        return;
    }
    SyncJournalDb *journal = params().journal;
    if (!HV_ENSURE(journal)) {
        return;
    }
    // Collected first: records are deleted while the journal lists them otherwise.
    QVector<SyncJournalFileRecord> records;
    journal->getFilesBelowPath(QString(), [&records](const SyncJournalFileRecord &record) {
        if (record.type() == CSyncEnums::ItemTypeVirtualFile || record.type() == CSyncEnums::ItemTypeVirtualFileDownload) {
            records.append(record);
        }
    });
    for (const auto &record : std::as_const(records)) {
        qCDebug(lcVfs) << "Removing db record for dehydrated file" << record.path();
        journal->deleteFileRecord(record.path());
        const QString localPath = (params().root() / FileSystem::Path::relative(record.path())).toString();
        if (QFileInfo::exists(localPath) && isDehydratedPlaceholder(localPath)) {
            qCDebug(lcVfs) << "Removing local dehydrated placeholder" << record.path();
            FileSystem::remove(localPath);
        }
    }
    journal->forceRemoteDiscoveryNextSync();
}

template <>
QString Utility::enumToString(Vfs::Mode mode)
{
    switch (mode) {
    case Vfs::Mode::Off:
        return QStringLiteral("off");
    case Vfs::Mode::WindowsCfApi:
        return QStringLiteral("cfapi");
    case Vfs::Mode::OpenVFS:
        break;
    }
    return QStringLiteral("openvfs");
}

}
