#pragma once

#include "veltarosynclib.h"

#include "platform/cfapi/cftypes.h"

#include <QtCore/QByteArray>

#include <filesystem>
#include <optional>

namespace HVX::PlatformLayer::CloudFiles {

// What the Cloud Files filter keeps of one file or folder inside a sync root: whether it is a placeholder, its
// identity, pin and in-sync state, and whether its content is absent. Stored in the extended attribute
// "user.veltaro.cloudfile" of the real file, so it lives as long as the file; a dehydrated file keeps its size
// with no data (a sparse file).
class HVX_SYNC_EXPORT CloudFileRecord
{
public:
    // None when the file carries no record (a plain file, pin state never set).
    static std::optional<CloudFileRecord> read(const std::filesystem::path &path);
    // 0 or a Windows error.
    uint32_t write(const std::filesystem::path &path) const;

    // Stores the pin state on the item itself and, for a folder, on everything below it (links not followed).
    static void setPinStates(const std::filesystem::path &path, uint32_t pinState, bool onItem, bool onDescendants);

    bool placeholder = false;
    bool syncRoot = false;
    // The content is not on disk (CF_PLACEHOLDER_STATE_PARTIAL).
    bool partial = false;
    uint32_t pinState = PinState::Unspecified;
    uint32_t inSyncState = InSyncState::NotInSync;
    QByteArray identity;
};

}
