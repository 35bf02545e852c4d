#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

// The values and records of the Windows Cloud Files API (cldapi) that the Cloud Files plug-in uses, in Windows
// terms, for the in-process model of this folder. Paths are local paths with "/" separators; a callback's
// volume name is empty and its normalized path is the absolute path.
namespace HVX::PlatformLayer::CloudFiles {

using HResult = int32_t;
using NtStatus = uint32_t;
using ConnectionKey = int64_t;
using TransferKey = int64_t;

// Completion statuses of the operations and of the system's requests (NTSTATUS).
namespace Status {
    constexpr NtStatus Success = 0;
    constexpr NtStatus CloudFileProviderNotRunning = 0xC000CF03;
    constexpr NtStatus CloudFileNotInSync = 0xC000CF08;
    constexpr NtStatus CloudFileNotSupported = 0xC000CF0A;
    constexpr NtStatus CloudFileUnsuccessful = 0xC000CF0E;
    constexpr NtStatus CloudFileAccessDenied = 0xC000CF18;
    constexpr NtStatus CloudFileRequestAborted = 0xC000CF19;
    constexpr NtStatus CloudFileRequestTimeout = 0xC000CF1A;
    constexpr NtStatus CloudFileRequestCanceled = 0xC000CF1B;
}

enum class CallbackType : uint32_t {
    FetchData = 0,
    ValidateData = 1,
    CancelFetchData = 2,
    FetchPlaceholders = 3,
    CancelFetchPlaceholders = 4,
    NotifyFileOpenCompletion = 5,
    NotifyFileCloseCompletion = 6,
    NotifyDehydrate = 7,
    NotifyDehydrateCompletion = 8,
    NotifyDelete = 9,
    NotifyDeleteCompletion = 10,
    NotifyRename = 11,
    NotifyRenameCompletion = 12,
    None = 0xffffffff,
};

namespace ConnectFlags {
    constexpr uint32_t None = 0;
    constexpr uint32_t RequireProcessInfo = 2;
    constexpr uint32_t RequireFullFilePath = 4;
    constexpr uint32_t BlockSelfImplicitHydration = 8;
}

namespace RenameFlags {
    constexpr uint32_t None = 0;
    constexpr uint32_t IsDirectory = 1;
    constexpr uint32_t SourceInScope = 2;
    constexpr uint32_t TargetInScope = 4;
}

enum class DehydrationReason : uint32_t {
    None = 0,
    UserManual = 1,
    SystemLowSpace = 2,
    SystemInactivity = 3,
    SystemOsUpgrade = 4,
};

// The process that caused a callback (CF_PROCESS_INFO, the fields used).
struct ProcessInfo
{
    QString imagePath;
    uint32_t processId = 0;
    QString applicationId;
};

// CF_CALLBACK_INFO, the fields used.
struct CallbackInfo
{
    ConnectionKey connectionKey = 0;
    const void *callbackContext = nullptr;
    QString volumeDosName;
    QString normalizedPath;
    TransferKey transferKey = 0;
    int64_t requestKey = 0;
    QByteArray fileIdentity;
    int64_t fileSize = 0;
    // Null when the connection did not ask for it or the system has none.
    const ProcessInfo *processInfo = nullptr;
};

// CF_CALLBACK_PARAMETERS: one member per callback type that has parameters.
struct CallbackParameters
{
    struct FetchData
    {
        uint32_t flags = 0;
        int64_t requiredFileOffset = 0;
        int64_t requiredLength = 0;
        int64_t optionalFileOffset = 0;
        int64_t optionalLength = 0;
        int64_t lastDehydrationTime = 0;
        DehydrationReason lastDehydrationReason = DehydrationReason::None;
    } fetchData;
    struct Cancel
    {
        uint32_t flags = 0;
        int64_t fileOffset = 0;
        int64_t length = 0;
    } cancel;
    struct ValidateData
    {
        uint32_t flags = 0;
        int64_t requiredFileOffset = 0;
        int64_t requiredLength = 0;
    } validateData;
    struct Rename
    {
        uint32_t flags = 0;
        QString targetPath;
    } rename;
    struct RenameCompletion
    {
        uint32_t flags = 0;
        QString sourcePath;
    } renameCompletion;
    struct Completion
    {
        uint32_t flags = 0;
    } openCompletion, closeCompletion;
};

using Callback = void (*)(const CallbackInfo *info, const CallbackParameters *parameters);

// One entry of the callback table given at connection; the table ends with the type None.
struct CallbackRegistration
{
    CallbackType type;
    Callback callback;
};

enum class OperationType : uint32_t {
    TransferData = 0,
    RetrieveData = 1,
    AckData = 2,
    RestartHydration = 3,
    TransferPlaceholders = 4,
    AckDehydrate = 5,
    AckDelete = 6,
    AckRename = 7,
};

// The structure sizes CfExecute checks, as on 64-bit Windows.
constexpr uint32_t OperationInfoSize = 48;
constexpr uint32_t TransferDataParameterSize = 40;
constexpr uint32_t AckRenameParameterSize = 16;

// CF_OPERATION_INFO.
struct OperationInfo
{
    uint32_t structSize = 0;
    OperationType type = OperationType::TransferData;
    ConnectionKey connectionKey = 0;
    TransferKey transferKey = 0;
    const void *correlationVector = nullptr;
    const void *syncStatus = nullptr;
    int64_t requestKey = 0;
};

// CF_OPERATION_PARAMETERS: the size given and the member of the operation.
struct OperationParameters
{
    uint32_t paramSize = 0;
    struct TransferData
    {
        uint32_t flags = 0;
        NtStatus completionStatus = Status::Success;
        const void *buffer = nullptr;
        int64_t offset = 0;
        int64_t length = 0;
    } transferData;
    struct AckRename
    {
        uint32_t flags = 0;
        NtStatus completionStatus = Status::Success;
    } ackRename;
};

// CF_PIN_STATE.
namespace PinState {
    constexpr uint32_t Unspecified = 0;
    constexpr uint32_t Pinned = 1;
    constexpr uint32_t Unpinned = 2;
    constexpr uint32_t Excluded = 3;
    constexpr uint32_t Inherit = 4;
}

// CF_SET_PIN_FLAGS.
namespace SetPinFlags {
    constexpr uint32_t None = 0;
    constexpr uint32_t Recurse = 1;
    constexpr uint32_t RecurseOnly = 2;
}

// CF_IN_SYNC_STATE.
namespace InSyncState {
    constexpr uint32_t NotInSync = 0;
    constexpr uint32_t InSync = 1;
}

// CF_PLACEHOLDER_STATE bits.
namespace PlaceholderState {
    constexpr uint32_t NoStates = 0;
    constexpr uint32_t Placeholder = 0x1;
    constexpr uint32_t SyncRoot = 0x2;
    constexpr uint32_t InSync = 0x8;
    constexpr uint32_t Partial = 0x10;
    constexpr uint32_t Invalid = 0xFFFFFFFF;
}

// CF_PLACEHOLDER_CREATE_FLAGS of one entry; CfCreatePlaceholders itself takes CF_CREATE_FLAGS (None: 0).
namespace PlaceholderCreateFlags {
    constexpr uint32_t None = 0;
    constexpr uint32_t DisableOnDemandPopulation = 0x1;
    constexpr uint32_t MarkInSync = 0x2;
}

// CF_CONVERT_FLAGS.
namespace ConvertFlags {
    constexpr uint32_t None = 0;
    constexpr uint32_t MarkInSync = 0x1;
    constexpr uint32_t Dehydrate = 0x2;
}

// CF_UPDATE_FLAGS.
namespace UpdateFlags {
    constexpr uint32_t None = 0;
    constexpr uint32_t VerifyInSync = 0x1;
    constexpr uint32_t MarkInSync = 0x2;
    constexpr uint32_t Dehydrate = 0x4;
}

// File attributes and the reparse tag as GetFileInformationByHandleEx(FileAttributeTagInfo) gives them.
namespace FileAttribute {
    constexpr uint32_t ReadOnly = 0x1;
    constexpr uint32_t Directory = 0x10;
    constexpr uint32_t Normal = 0x80;
    constexpr uint32_t ReparsePoint = 0x400;
    constexpr uint32_t Pinned = 0x80000;
    constexpr uint32_t Unpinned = 0x100000;
    constexpr uint32_t RecallOnDataAccess = 0x400000;
}
constexpr uint32_t ReparseTagCloud = 0x9000001A;

struct AttributeTagInfo
{
    uint32_t fileAttributes = 0;
    uint32_t reparseTag = 0;
};

// CF_FS_METADATA: Windows file times (100 ns since 1601) and the size.
struct FsMetadata
{
    int64_t creationTime = 0;
    int64_t lastAccessTime = 0;
    int64_t lastWriteTime = 0;
    int64_t changeTime = 0;
    uint32_t fileAttributes = 0;
    int64_t fileSize = 0;
};

// CF_PLACEHOLDER_CREATE_INFO.
struct PlaceholderCreateInfo
{
    QString relativeFileName;
    FsMetadata fsMetadata;
    QByteArray fileIdentity;
    uint32_t flags = PlaceholderCreateFlags::None;
    HResult result = 0;
    int64_t createUsn = 0;
};

// CF_PLACEHOLDER_INFO_CLASS of CfGetPlaceholderInfo.
constexpr uint32_t PlaceholderInfoBasic = 0;

// CF_PLACEHOLDER_BASIC_INFO as bytes: pin state (4), in-sync state (4), file id (8), sync-root file id (8),
// identity length (4), then the identity. 32 bytes hold the fixed part and the first four identity bytes.
namespace BasicInfo {
    constexpr uint32_t PinStateOffset = 0;
    constexpr uint32_t InSyncStateOffset = 4;
    constexpr uint32_t FileIdOffset = 8;
    constexpr uint32_t SyncRootFileIdOffset = 16;
    constexpr uint32_t IdentityLengthOffset = 24;
    constexpr uint32_t IdentityOffset = 28;
    constexpr uint32_t Size = 32;
}

}
