/*
 * Implements the virtual file interface for folders whose files are all stored in full. Most
 * operations do nothing or give a fixed answer that fits local content, and starting reports
 * success at once. The one effect on disk is in convertToPlaceholder, which sets the read-only
 * flag.
 */
#include "vfs_off.h"

#include "common/filesystembase/filesystembase.h"
#include "discovery/localinfo.h"
#include "syncfileitem/syncfileitem.h"

namespace HVX {

VfsOff::VfsOff(QObject *parent)
    : Vfs(parent)
{
}

VfsOff::~VfsOff() = default;

Vfs::Mode VfsOff::mode() const
{
    return Mode::Off;
}

void VfsOff::stop()
{
}

void VfsOff::unregisterFolder()
{
}

bool VfsOff::pinStateActionsShown() const
{
    return false;
}

Result<void, QString> VfsOff::createPlaceholder(const SyncFileItem &)
{
    return {};
}

bool VfsOff::needsMetadataUpdate(const SyncFileItem &)
{
    return false;
}

bool VfsOff::isDehydratedPlaceholder(const QString &)
{
    return false;
}

LocalInfo VfsOff::statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type)
{
    // The type found by discovery is passed through, as no file here is virtual.
    return LocalInfo(entry, type);
}

bool VfsOff::setPinState(const QString &, PinStateEnums::PinState)
{
    return true;
}

Optional<PinStateEnums::PinState> VfsOff::pinState(const QString &)
{
    return PinStateEnums::PinState::AlwaysLocal;
}

Result<PinStateEnums::VfsItemAvailability, Vfs::AvailabilityError> VfsOff::availability(const QString &)
{
    return PinStateEnums::VfsItemAvailability::AlwaysLocal;
}

void VfsOff::fileStatusChanged(const QString &, SyncFileStatus)
{
}

Result<Vfs::ConvertToPlaceholderResult, QString> VfsOff::convertToPlaceholder(const SyncFileItem &item, const QString &filePath, const QString &)
{
    if (item._type != CSyncEnums::ItemTypeDirectory) {
        // Missing permissions count as writable: only a set that is present and lacks the write
        // permission makes the file read-only.
        const bool readOnly = !item._remotePerm.isNull() && !item._remotePerm.hasPermission(RemotePermissions::PermissionWrite);
        FileSystem::setFileReadOnlyWeak(filePath, readOnly);
    }
    return ConvertToPlaceholderResult::Ok;
}

void VfsOff::startImpl(const VfsSetupParams &)
{
    // Emitted before startImpl returns, so receivers must be connected beforehand.
    Q_EMIT started();
}

}
