/*
 * Turns one directory entry into an immutable snapshot of its name, type, size, times and inode. A
 * listing hands in an open folder handle, a name and the type it saw; the constructor reads the
 * entry again through that handle and corrects the type if needed. Given only a path, the code
 * opens the parent folder first and then takes the same route. Failure shows as a null name.
 */
#include "discovery/localinfo.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/winutility.h"
#include "platform/files.h"

#include <QtCore/QLoggingCategory>

#include <fcntl.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcLocalInfo, "sync.discovery.localinfo", QtInfoMsg)
}

namespace HVX {

namespace fs = std::filesystem;

namespace {
    // Whether a listed type stands for what the entry is (a virtual file is a file on the disk).
    bool typeFits(CSyncEnums::ItemType type, PlatformLayer::Files::Kind kind)
    {
        // Relies on the enum order: types from ItemTypeVirtualFile upwards are accepted for a
        // regular file. A listed virtual file found as Kind::File keeps its type, while a listed
        // directory found as Kind::File does not fit.
        return type == LocalInfo::typeOf(kind) || (kind == PlatformLayer::Files::Kind::File && type >= CSyncEnums::ItemTypeVirtualFile);
    }
}

LocalInfoData::LocalInfoData(const EntryInFolder &entry, CSyncEnums::ItemType type)
    : _type(type)
    , _nameDecodes(FileSystem::survivesDecoding(entry.name))
{
    _name = _nameDecodes ? FileSystem::fromFilesystemPath(entry.name) : FileSystem::displayPath(entry.name);
    uint32_t error = 0;
    const auto info = PlatformLayer::Files::informationAt(entry.folder, entry.name, &error);
    if (!info) {
        qCWarning(lcLocalInfo) << "Could not read" << FileSystem::displayPath(entry.path) << Utility::formatWinError(static_cast<int32_t>(error));
        // The null name is what isValid() tests. The listed type stays set, so isDirectory() can
        // still be true here; check isValid() first.
        _name = QString();
        return;
    }
    if (!typeFits(type, info->kind)) {
        qCInfo(lcLocalInfo) << FileSystem::displayPath(entry.path) << "is no longer of the type listed";
        _type = LocalInfo::typeOf(info->kind);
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
        // Built once and shared by all default-constructed objects; its name is null, so they are
        // invalid.
        static const QExplicitlySharedDataPointer<const LocalInfoData> empty(new LocalInfoData);
        return empty;
    }
}

LocalInfo::LocalInfo()
    : d(emptyData())
{
}

LocalInfo::LocalInfo(const EntryInFolder &entry, CSyncEnums::ItemType type)
    : d(new LocalInfoData(entry, type))
{
}

LocalInfo::LocalInfo(const fs::path &path)
    : LocalInfo(atPath(path, [](const EntryInFolder &entry, CSyncEnums::ItemType type) { return LocalInfo(entry, type); }))
{
}

LocalInfo LocalInfo::atPath(const fs::path &path, const std::function<LocalInfo(const EntryInFolder &, CSyncEnums::ItemType)> &make)
{
    // A bare name such as "a.txt" has no parent part and is looked up in the working directory.
    const auto parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // O_PATH gives a base for lookups by name without needing read permission on the folder.
    const int folder = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return {};
    }
    const EntryInFolder entry{folder, path.filename(), path};
    const auto kind = PlatformLayer::Files::kindAt(folder, entry.name);
    // The handle is closed right after this call, so make must finish with entry.folder and not
    // keep it.
    auto info = kind ? make(entry, typeOf(*kind)) : LocalInfo();
    ::close(folder);
    return info;
}

CSyncEnums::ItemType LocalInfo::typeOf(PlatformLayer::Files::Kind kind)
{
    switch (kind) {
    case PlatformLayer::Files::Kind::Link:
        return CSyncEnums::ItemTypeSymLink;
    case PlatformLayer::Files::Kind::File:
        return CSyncEnums::ItemTypeFile;
    case PlatformLayer::Files::Kind::Folder:
        return CSyncEnums::ItemTypeDirectory;
    case PlatformLayer::Files::Kind::Other:
        break;
    }
    return CSyncEnums::ItemTypeUnsupported;
}

CSyncEnums::ItemType LocalInfo::typeOf(const EntryInFolder &entry)
{
    const auto kind = PlatformLayer::Files::kindAt(entry.folder, entry.name);
    return kind ? typeOf(*kind) : CSyncEnums::ItemTypeUnsupported;
}

CSyncEnums::ItemType LocalInfo::listedType(const EntryInFolder &entry, PlatformLayer::Files::Kind kind)
{
    return kind == PlatformLayer::Files::Kind::Other ? typeOf(entry) : typeOf(kind);
}

const QString &LocalInfo::name() const
{
    // Every constructor sets d, so the accessors dereference it unchecked; a moved-from object
    // must not be read.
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
