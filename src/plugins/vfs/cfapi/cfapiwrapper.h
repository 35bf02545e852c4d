#pragma once

#include "common/pinstate/pinstate.h"
#include "common/result/result.h"
#include "common/utility/handle.h"
#include "filesystem/path.h"
#include "platform/cfapi/cftypes.h"
#include "vfs/vfs.h"

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcCfApiWrapper)

namespace HVX {
class VfsSetupParams;
}

// The Cloud Files calls of the plug-in: registering, connecting and leaving sync roots, and making, updating
// and reading placeholders.
namespace HVX::CfApiWrapper {

using ConnectionKey = PlatformLayer::CloudFiles::ConnectionKey;

// Sync roots.

// What a registration ended with: the sync-root id on success, a failure message otherwise.
struct Registration
{
    QString error;
    QString syncRootId;
};
using RegistrationCallback = std::function<void(const Registration &registration)>;

// Starts the registration and returns; the callback runs once, on the thread that completes it.
void registerSyncRoot(const VfsSetupParams &params, RegistrationCallback callback);
// Unregisters by the id the registration gave, else by the id of the folder as it is now; a folder that is
// gone is found among the registered roots by its path.
Result<void, QString> unregisterSyncRoot(const VfsSetupParams &params, const QString &registeredId = {});
Result<ConnectionKey, QString> connectSyncRoot(const QString &path, Vfs *context);
Result<void, QString> disconnectSyncRoot(ConnectionKey &&key);

// "<provider>!<user SID>!<account uuid>!<SHA-256 of the canonical folder path>"; empty without a SID.
QString createSyncRootID(const QString &providerName, const QUuid &accountUuid, const QString &path);
// The TOKEN_USER record of the current thread's effective token, or none.
std::unique_ptr<uint8_t[]> getCurrentTokenInformation();
QString currentUserSid();
void hideSyncRootFromNavigationPane(const QString &syncRootId);

// Placeholders.

enum class SetPinRecurseMode {
    NoRecurse = 0,
    Recurse = 1,
    ChildrenOnly = 2,
};

// The open handle of a path and its basic placeholder information (empty when it is no placeholder).
class PlaceHolderInfo
{
public:
    PlaceHolderInfo() = default;
    PlaceHolderInfo(Utility::Handle &&handle, std::vector<uint8_t> &&info);

    explicit operator bool() const { return !_info.empty(); }
    const Utility::Handle &handle() const { return _handle; }
    // The Cloud Files pin state (the first field); only for a placeholder.
    uint32_t pinState() const;
    std::optional<PinStateEnums::PinState> pinStateValue() const;
    const std::vector<uint8_t> &info() const { return _info; }

private:
    Utility::Handle _handle;
    std::vector<uint8_t> _info;
};

Result<void, QString> createPlaceholderInfo(const QString &path, qint64 modtime, qint64 size, const QByteArray &fileId);
Result<Vfs::ConvertToPlaceholderResult, QString> convertToPlaceholder(
    const QString &path, qint64 modtime, qint64 size, const QByteArray &fileId, const QString &replacesPath);
Result<Vfs::ConvertToPlaceholderResult, QString> updatePlaceholderInfo(
    const QString &path, qint64 modtime, qint64 size, const QByteArray &fileId, const QString &replacesPath);
Result<Vfs::ConvertToPlaceholderResult, QString> dehydratePlaceholder(const QString &path, const QByteArray &fileId);
Result<Vfs::ConvertToPlaceholderResult, QString> updatePlaceholderMarkInSync(const Utility::Handle &handle);
Result<Vfs::ConvertToPlaceholderResult, QString> setPinState(const QString &path, PinStateEnums::PinState state, SetPinRecurseMode mode);
bool isDehydratedPlaceholder(const FileSystem::Path &path);
PlaceHolderInfo findPlaceholderInfo(const QString &path);
// The same for the entry of the name in the folder of the handle, opened as itself (a link is not followed).
PlaceHolderInfo findPlaceholderInfoAt(int folder, const std::filesystem::path &name);
Result<std::vector<uint8_t>, int64_t> getPlaceholderInfo(const Utility::Handle &handle);
Result<Vfs::ConvertToPlaceholderResult, QString> updatePlaceholderState(
    const QString &path, qint64 modtime, qint64 size, const QByteArray &fileId, const QString &replacesPath);

// The handle parameters of every call on a file: no data access, full sharing, existing files only.
Utility::Handle openForCloudFiles(const QString &path);

// Pin states between the library's values and the Cloud Files ones.
uint32_t cfPinStateOf(PinStateEnums::PinState state);
PinStateEnums::PinState pinStateOf(uint32_t cfPinState);

}
