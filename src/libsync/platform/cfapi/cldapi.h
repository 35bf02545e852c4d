#pragma once

#include "veltarosynclib.h"

#include "platform/cfapi/cftypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The Cloud Files API calls the plug-in makes, on an in-process model: the placeholder state of each file is
// its CloudFileRecord (an extended attribute), connections and waiting requests live in this process, and the
// system's side (the callbacks) is driven by driver.h. Handles are those of Utility::Handle (file
// descriptors); every call that Windows fails with an HRESULT returns one (0 on success), and each can be made
// to fail through platform/faults.h. Placeholders exist only below a registered sync root.
namespace HVX::PlatformLayer::CloudFiles {

// Whether Cloud Files can run here: on an NTFS volume, taken to be the one of the user's home folder.
HVX_SYNC_EXPORT bool isAvailable();

HVX_SYNC_EXPORT HResult connectSyncRoot(
    const QString &syncRootPath, const CallbackRegistration *callbackTable, const void *callbackContext, uint32_t flags, ConnectionKey *key);
HVX_SYNC_EXPORT HResult disconnectSyncRoot(ConnectionKey key);

// Creates the entries in the folder; each entry's result is set, the first failure is returned.
HVX_SYNC_EXPORT HResult createPlaceholders(
    const QString &baseDirectory, PlaceholderCreateInfo *entries, uint32_t count, uint32_t createFlags, uint32_t *entriesProcessed);
HVX_SYNC_EXPORT HResult convertToPlaceholder(int handle, const QByteArray &fileIdentity, uint32_t convertFlags, int64_t *usn);
// Metadata may be null; no dehydrate ranges are supported beyond none.
HVX_SYNC_EXPORT HResult updatePlaceholder(int handle, const FsMetadata *metadata, const QByteArray &fileIdentity,
    const void *dehydrateRanges, uint32_t dehydrateRangeCount, uint32_t updateFlags, int64_t *usn);
HVX_SYNC_EXPORT HResult setInSyncState(int handle, uint32_t inSyncState, uint32_t flags, int64_t *usn);
HVX_SYNC_EXPORT HResult setPinState(int handle, uint32_t pinState, uint32_t pinFlags, void *overlapped);
HVX_SYNC_EXPORT HResult getPlaceholderInfo(int handle, uint32_t infoClass, void *buffer, uint32_t length, uint32_t *returnedLength);

// GetFileInformationByHandleEx with FileAttributeTagInfo; 0 or a Windows error.
HVX_SYNC_EXPORT uint32_t getFileAttributeTagInfo(int handle, AttributeTagInfo *info);
// CfGetPlaceholderStateFromAttributeTag.
HVX_SYNC_EXPORT uint32_t placeholderStateFromAttributeTag(uint32_t fileAttributes, uint32_t reparseTag);

// CfExecute with TRANSFER_DATA or ACK_RENAME; recorded in Answers.
HVX_SYNC_EXPORT HResult execute(const OperationInfo *info, OperationParameters *parameters);
// CfReportProviderProgress; recorded in Answers.
HVX_SYNC_EXPORT HResult reportProviderProgress(ConnectionKey connectionKey, TransferKey transferKey, int64_t total, int64_t completed);

}
