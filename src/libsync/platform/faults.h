#pragma once

#include "veltarosynclib.h"

#include <cstdint>
#include <optional>

// Failures of the Windows stand-ins that a test asks for: the operation then answers the given code instead of
// doing its work, as the system would when it fails that way.
namespace HVX::PlatformLayer::Faults {

enum class Point {
    // GetTokenInformation: the size query and the query itself. A code of 0 makes the size query succeed.
    TokenSizeQuery,
    TokenQuery,
    // ConvertSidToStringSidW; any code makes it fail.
    SidToString,
    // The storage-provider sync-root manager: the folder lookup completes with the status Error and the code.
    FolderLookup,
    RegisterSyncRoot,
    UnregisterSyncRoot,
    // The Cloud Files calls.
    ConnectSyncRoot,
    DisconnectSyncRoot,
    CreatePlaceholders,
    ConvertToPlaceholder,
    UpdatePlaceholder,
    SetInSyncState,
    SetPinState,
    GetPlaceholderInfo,
    // GetFileInformationByHandleEx with FileAttributeTagInfo; the code is a Windows error.
    AttributeTagInfo,
    TransferData,
    AckRename,
    ReportProviderProgress,
    // A write to the credential store; the code is the QtKeychain error it reports instead of writing.
    CredentialWrite,
    // Every change time the file calls report is cut to whole seconds, as on a file system that keeps no finer
    // one (ext4 with small inodes, FAT, some network shares); the code does not matter.
    WholeSecondChangeTimes,
};

// The next calls after the first skip ones answer the code, times of them (-1: every one).
HVX_SYNC_EXPORT void inject(Point point, uint32_t code, int skip = 0, int times = 1);
HVX_SYNC_EXPORT void clear();
// For the stand-ins: the code this call answers, if a failure is due; counts the call.
HVX_SYNC_EXPORT std::optional<uint32_t> take(Point point);

}
