/*
 * Drives one synced folder as a Cloud Files sync root. Starting registers the folder, and the
 * completion handler connects it and stores the connection key; stopping or destroying the object
 * disconnects it. Lifetime is shared with that handler, and its mutex decides whether a late
 * completion may still touch the object. The remaining methods translate between sync items and
 * placeholders: the discovery side reads placeholder and pin state to choose an item type, and
 * convertToPlaceholder acts on that type by dehydrating, converting or updating the file.
 */
#include "vfs_cfapi.h"

#include "cfapihydrationjob.h"
#include "cfapiwrapper.h"
#include "common/utility/winutility.h"
#include "discovery/localinfo.h"
#include "filesystem/filesystem.h"
#include "platform/cfapi/cldapi.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>

Q_LOGGING_CATEGORY(lcCfApi, "sync.vfs.cfapi", QtInfoMsg)

namespace HVX {

namespace CloudFiles = PlatformLayer::CloudFiles;

// Held by shared_ptr from both the object and the completion handler, so the mutex still exists
// when a registration completes after the object is deleted.
struct VfsCfApi::Lifetime
{
    QMutex mutex;
    // Cleared by the destructor and never set again; a handler that finds it false must not use
    // its captured this.
    bool alive = true;
    // Set by stop and cleared by startImpl, so a stopped folder can be started again.
    bool stopped = false;
    // True from a successful connect until a successful disconnect in stop; the destructor goes by
    // it.
    bool connected = false;
    // Empty until a registration succeeds while the folder is alive and not stopped.
    QString syncRootId;
};

VfsCfApi::VfsCfApi(QObject *parent)
    : Vfs(parent)
    , _lifetime(std::make_shared<Lifetime>())
{
}

VfsCfApi::~VfsCfApi()
{
    // Copied out under the lock so that the disconnect below runs without it. If a handler is just
    // connecting, the lock waits for it and the new connection is seen here.
    bool connected = false;
    {
        QMutexLocker lock(&_lifetime->mutex);
        _lifetime->alive = false;
        connected = _lifetime->connected;
    }
    // The system must not call into an object that is gone.
    if (connected) {
        // Also reached when the disconnect in stop failed, which makes this a second attempt.
        CfApiWrapper::disconnectSyncRoot(_connectionKey.load());
    }
}

Vfs::Mode VfsCfApi::mode() const
{
    return Mode::WindowsCfApi;
}

QString VfsCfApi::absolutePath(const QString &folderPath) const
{
    // Nothing is put between the two parts, so the separator must come from one of them:
    // "C:/Sync/" and "a/b.txt" give "C:\Sync\a\b.txt".
    return QDir::toNativeSeparators(params().filesystemPath() + folderPath);
}

void VfsCfApi::startImpl(const VfsSetupParams &params)
{
    {
        QMutexLocker lock(&_lifetime->mutex);
        // Has to precede the registration, whose handler gives up when it finds the flag set.
        _lifetime->stopped = false;
    }
    const QString root = params.filesystemPath();
    CfApiWrapper::registerSyncRoot(params, [this, lifetime = _lifetime, root](const CfApiWrapper::Registration &registration) {
        // Held until the handler ends. The destructor and stop need the same mutex, so neither can
        // pass between the check below and the stored connection.
        QMutexLocker lock(&lifetime->mutex);
        if (!lifetime->alive || lifetime->stopped) {
            return;
        }
        // Connected here, on the registration's thread; the signals reach the folder on the object's thread.
        if (!registration.error.isEmpty()) {
            qCCritical(lcCfApi).noquote() << registration.error;
            // The message is copied because the registration is only a reference. With this as
            // context, Qt drops the queued call if the object is destroyed first.
            QMetaObject::invokeMethod(this, [this, message = registration.error] { Q_EMIT error(message); }, Qt::QueuedConnection);
            return;
        }
        // Stored before connecting, so unregisterFolder has the id even when the connection fails.
        lifetime->syncRootId = registration.syncRootId;
        const auto connected = CfApiWrapper::connectSyncRoot(root, this);
        if (!connected) {
            qCCritical(lcCfApi) << "Initialization failed, couldn't connect sync root:" << connected.error();
            // Without a message the folder would wait for ever.
            const QString message = tr("Could not connect the sync root %1: %2").arg(QDir::toNativeSeparators(root), connected.error());
            QMetaObject::invokeMethod(this, [this, message] { Q_EMIT error(message); }, Qt::QueuedConnection);
            return;
        }
        // Set before started is queued, so a slot that calls stop finds the key.
        _connectionKey = *connected;
        lifetime->connected = true;
        QMetaObject::invokeMethod(this, [this] { Q_EMIT started(); }, Qt::QueuedConnection);
    });
}

void VfsCfApi::stop()
{
    {
        QMutexLocker lock(&_lifetime->mutex);
        // Set before the key is looked at: a handler that comes later returns early, and one
        // already running has finished by the time the lock is gained.
        _lifetime->stopped = true;
    }
    // Zero means that no connection was made, for example because the registration failed or is
    // still pending.
    if (_connectionKey == 0) {
        return;
    }
    const auto disconnected = CfApiWrapper::disconnectSyncRoot(_connectionKey.load());
    if (!disconnected) {
        qCCritical(lcCfApi) << "Disconnect failed for" << QDir::toNativeSeparators(params().filesystemPath()) << ":" << disconnected.error();
        return;
    }
    // Reached only after a successful disconnect; a failure leaves the flag true for the
    // destructor.
    QMutexLocker lock(&_lifetime->mutex);
    _lifetime->connected = false;
}

void VfsCfApi::unregisterFolder()
{
    QString registeredId;
    {
        QMutexLocker lock(&_lifetime->mutex);
        // May be empty, in which case unregisterSyncRoot works out the id from the folder's
        // parameters.
        registeredId = _lifetime->syncRootId;
    }
    const auto unregistered = CfApiWrapper::unregisterSyncRoot(params(), registeredId);
    if (!unregistered) {
        qCCritical(lcCfApi) << "Unregistration failed for" << QDir::toNativeSeparators(params().filesystemPath()) << ":" << unregistered.error();
    }
}

bool VfsCfApi::pinStateActionsShown() const
{
    return true;
}

Result<void, QString> VfsCfApi::createPlaceholder(const SyncFileItem &item)
{
    return CfApiWrapper::createPlaceholderInfo(absolutePath(item.localName()), item._modtime, item._size, item._fileId);
}

bool VfsCfApi::needsMetadataUpdate(const SyncFileItem &item)
{
    const QString path = params().filesystemPath() + item.localName();
    if (!QFileInfo::exists(path)) {
        return false;
    }
    // True only for an existing item that is not yet a placeholder, the case in which
    // convertToPlaceholder converts it.
    return !CfApiWrapper::findPlaceholderInfo(path);
}

bool VfsCfApi::isDehydratedPlaceholder(const QString &filePath)
{
    return CfApiWrapper::isDehydratedPlaceholder(FileSystem::Path(filePath));
}

LocalInfo VfsCfApi::statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type)
{
    // Only plain files are examined; directories and other types keep the type they came with.
    if (type != CSyncEnums::ItemTypeFile) {
        return LocalInfo(entry, type);
    }
    const QString fileName = FileSystem::displayPath(entry.path);
    const auto info = CfApiWrapper::findPlaceholderInfoAt(entry.folder, entry.name);
    if (!info) {
        return LocalInfo(entry, CSyncEnums::ItemTypeFile);
    }
    CloudFiles::AttributeTagInfo tag;
    // Zero is success, so the branch is the failure path; it returns a default LocalInfo without
    // the entry's data.
    if (const uint32_t error = CloudFiles::getFileAttributeTagInfo(info.handle().handle(), &tag)) {
        qCCritical(lcCfApi) << "GetFileInformationByHandle failed on" << fileName << Utility::formatWinError(int32_t(error));
        return {};
    }
    const uint32_t state = CloudFiles::placeholderStateFromAttributeTag(tag.fileAttributes, tag.reparseTag);
    CSyncEnums::ItemType virtualType = CSyncEnums::ItemTypeFile;
    // Content and pin state are compared here. Partial and pinned means a download is wanted,
    // partial otherwise stays virtual. Complete but unpinned means the content is to be dropped,
    // and complete with another pin state counts as a plain file.
    if (state & CloudFiles::PlaceholderState::Placeholder) {
        if (state & CloudFiles::PlaceholderState::Partial) {
            virtualType = info.pinState() == CloudFiles::PinState::Pinned ? CSyncEnums::ItemTypeVirtualFileDownload : CSyncEnums::ItemTypeVirtualFile;
        } else if (info.pinState() == CloudFiles::PinState::Unpinned) {
            virtualType = CSyncEnums::ItemTypeVirtualFileDehydration;
        }
    }
    return LocalInfo(entry, virtualType);
}

bool VfsCfApi::setPinState(const QString &folderPath, PinStateEnums::PinState state)
{
    qCDebug(lcCfApi) << "setPinState" << folderPath << state;
    // The error text is dropped and only success is reported; Recurse extends the state to the
    // items below a folder.
    return bool(CfApiWrapper::setPinState(absolutePath(folderPath), state, CfApiWrapper::SetPinRecurseMode::Recurse));
}

Optional<PinStateEnums::PinState> VfsCfApi::pinState(const QString &folderPath)
{
    const auto info = CfApiWrapper::findPlaceholderInfo(absolutePath(folderPath));
    if (!info) {
        qCDebug(lcCfApi) << "Couldn't find pin state for regular non-placeholder file" << folderPath;
        return {};
    }
    return info.pinStateValue();
}

Result<PinStateEnums::VfsItemAvailability, Vfs::AvailabilityError> VfsCfApi::availability(const QString &folderPath)
{
    const auto state = pinState(folderPath);
    if (!state) {
        return AvailabilityError::NoPinState;
    }
    switch (*state) {
    case PinStateEnums::PinState::AlwaysLocal:
        return PinStateEnums::VfsItemAvailability::AlwaysLocal;
    case PinStateEnums::PinState::OnlineOnly:
        return PinStateEnums::VfsItemAvailability::OnlineOnly;
    case PinStateEnums::PinState::Inherited:
    case PinStateEnums::PinState::Unspecified:
    case PinStateEnums::PinState::Excluded:
        // These states do not settle whether the content is local, so they are reported as Mixed.
        break;
    }
    return PinStateEnums::VfsItemAvailability::Mixed;
}

void VfsCfApi::fileStatusChanged(const QString &systemFileName, SyncFileStatus fileStatus)
{
    if (!QFileInfo::exists(systemFileName)) {
        return;
    }
    switch (fileStatus.tag()) {
    case SyncFileStatus::StatusUpToDate:
        if (const auto info = CfApiWrapper::findPlaceholderInfo(systemFileName)) {
            // Remembered before the update, to recognise an item that was excluded until now.
            const uint32_t previousPinState = info.pinState();
            CfApiWrapper::updatePlaceholderMarkInSync(info.handle());
            if (previousPinState == CloudFiles::PinState::Excluded) {
                // The exclusion has ended, so the item follows its parent's pin state again.
                CfApiWrapper::setPinState(systemFileName, PinStateEnums::PinState::Inherited, CfApiWrapper::SetPinRecurseMode::Recurse);
            }
        }
        break;
    case SyncFileStatus::StatusExcluded:
        CfApiWrapper::setPinState(systemFileName, PinStateEnums::PinState::Excluded, CfApiWrapper::SetPinRecurseMode::Recurse);
        break;
    default:
        break;
    }
}

Result<Vfs::ConvertToPlaceholderResult, QString> VfsCfApi::convertToPlaceholder(
    const SyncFileItem &item, const QString &filePath, const QString &replacesFile)
{
    const QString path = QDir::toNativeSeparators(filePath);
    const QString replacesPath = QDir::toNativeSeparators(replacesFile);
    // Tested first because such a file is already a placeholder and would otherwise only be
    // updated. statTypeVirtualFile assigns this type to complete, unpinned files.
    if (item._type == CSyncEnums::ItemTypeVirtualFileDehydration) {
        return CfApiWrapper::dehydratePlaceholder(path, item._fileId);
    }
    if (!CfApiWrapper::findPlaceholderInfo(path)) {
        return CfApiWrapper::convertToPlaceholder(path, item._modtime, item._size, item._fileId, replacesPath);
    }
    return CfApiWrapper::updatePlaceholderInfo(path, item._modtime, item._size, item._fileId, replacesPath);
}

void VfsCfApi::cancelHydration(const CfApiWrapper::CallBackContext &context)
{
    // QMap::value gives a null pointer for an unknown key, so a request without a job is ignored.
    auto *job = _hydrationJobs.value(context.transferKey);
    if (!job) {
        return;
    }
    qCInfo(lcCfApi) << "Cancel hydration" << job->context();
    job->abort();
}

}
