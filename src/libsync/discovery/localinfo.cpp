#include "discovery/localinfo.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/handle.h"
#include "platform/files.h"
#include "common/utility/winutility.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLocalInfo, "sync.discovery.localinfo", QtInfoMsg)
}

namespace HVX {

namespace fs = std::filesystem;

LocalInfoData::LocalInfoData(const fs::directory_entry &entry, CSyncEnums::ItemType type)
    : _type(type)
    , _nameDecodes(FileSystem::survivesDecoding(entry.path().filename()))
{
    _name = _nameDecodes ? FileSystem::fromFilesystemPath(entry.path().filename()) : FileSystem::displayPath(entry.path().filename());
    const auto handle = Utility::Handle::createHandle(entry.path(),
        {PlatformLayer::Files::Access::None, PlatformLayer::Files::Share::All, PlatformLayer::Files::Disposition::OpenExisting, false, false});
    if (!handle) {
        qCWarning(lcLocalInfo) << FileSystem::fromFilesystemPath(entry.path()) << handle.errorMessage();
        _name = QString();
        return;
    }
    uint32_t error = 0;
    const auto info = PlatformLayer::Files::information(handle.handle(), entry.path(), &error);
    if (!info) {
        qCCritical(lcLocalInfo) << "GetFileInformationByHandle failed on" << FileSystem::fromFilesystemPath(entry.path())
                                << Utility::formatWinError(static_cast<int32_t>(error));
        _name = QString();
        return;
    }
    _isHidden = info->hidden;
    _inode = info->inode;
    _size = info->size;
    _modtime = info->modtime;
    _changeTime = info->changeTime;
}

namespace {
    const QExplicitlySharedDataPointer<const LocalInfoData> &emptyData()
    {
        static const QExplicitlySharedDataPointer<const LocalInfoData> empty(new LocalInfoData);
        return empty;
    }
}

LocalInfo::LocalInfo()
    : d(emptyData())
{
}

LocalInfo::LocalInfo(const fs::directory_entry &entry)
    : LocalInfo(entry, typeFromDirectoryEntry(entry))
{
}

LocalInfo::LocalInfo(const fs::directory_entry &entry, CSyncEnums::ItemType type)
    : d(new LocalInfoData(entry, type))
{
}

LocalInfo::LocalInfo(const fs::path &path)
    : LocalInfo(fs::directory_entry(path))
{
}

CSyncEnums::ItemType LocalInfo::typeFromDirectoryEntry(const fs::directory_entry &entry)
{
    if (entry.is_symlink()) {
        return CSyncEnums::ItemTypeSymLink;
    }
    if (entry.is_regular_file()) {
        return CSyncEnums::ItemTypeFile;
    }
    if (entry.is_directory()) {
        return CSyncEnums::ItemTypeDirectory;
    }
    return CSyncEnums::ItemTypeUnsupported;
}

const QString &LocalInfo::name() const
{
    return d->_name;
}

CSyncEnums::ItemType LocalInfo::type() const
{
    return d->_type;
}

qint64 LocalInfo::modtime() const
{
    return d->_modtime;
}

qint64 LocalInfo::size() const
{
    return d->_size;
}

quint64 LocalInfo::inode() const
{
    return d->_inode;
}

qint64 LocalInfo::changeTime() const
{
    return d->_changeTime;
}

bool LocalInfo::isHidden() const
{
    return d->_isHidden;
}

bool LocalInfo::nameDecodes() const
{
    return d->_nameDecodes;
}

}
