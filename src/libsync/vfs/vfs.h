#pragma once

#include "veltarosynclib.h"

#include "common/pinstate/pinstate.h"
#include "common/result/optional.h"
#include "common/result/result.h"
#include "common/syncfilestatus/syncfilestatus.h"
#include "common/utility/enums.h"
#include "csyncenums/csyncenums.h"
#include "vfs/vfssetupparams.h"

#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

#include <filesystem>
#include <memory>

namespace HVX {

class HydrationJob;
class LocalInfo;
class SyncFileItem;
struct EntryInFolder;

// The contract between the sync library and a virtual-files plug-in: whether the files of a folder are plain
// files or placeholders fetched on demand.
class HVX_SYNC_EXPORT Vfs : public QObject
{
    Q_OBJECT
public:
    enum class Mode : uint8_t {
        Off = 0,
        WindowsCfApi = 1,
        OpenVFS = 2,
    };
    Q_ENUM(Mode)

    enum class ConvertToPlaceholderResult {
        Ok = 0,
        // The file is in use elsewhere and was left unchanged.
        Locked = 1,
    };
    Q_ENUM(ConvertToPlaceholderResult)

    enum class AvailabilityError : uint8_t {
        LookupFailed = 0,
        // Not a placeholder, so no pin state.
        NoPinState = 1,
    };
    Q_ENUM(AvailabilityError)

    explicit Vfs(QObject *parent = nullptr);
    ~Vfs() override;

    // Exact, case-sensitive configuration names; anything else gives no mode.
    static Optional<Mode> modeFromString(const QString &name);

    // Stores a copy of the parameters, then starts the plug-in; connect started and error first.
    void start(const VfsSetupParams &params);
    // Exists only after start.
    const VfsSetupParams &params() const;

    // Removes every trace of virtual files, so that the folder can go on without them.
    void wipeDehydratedVirtualFiles();

    virtual Mode mode() const = 0;
    virtual void stop() = 0;
    virtual void unregisterFolder() = 0;
    virtual bool pinStateActionsShown() const = 0;
    virtual Result<void, QString> createPlaceholder(const SyncFileItem &item) = 0;
    // True when the item's local file exists but is not yet a placeholder.
    virtual bool needsMetadataUpdate(const SyncFileItem &item) = 0;
    virtual bool isDehydratedPlaceholder(const QString &filePath) = 0;
    // One entry of the local listing, reached by its name in its folder's handle and of the type the listing gave;
    // called on a thread-pool thread.
    virtual LocalInfo statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type) = 0;
    // The same for the entry at a path, reached by its path (outside a listing); invalid when nothing is there.
    LocalInfo statTypeVirtualFileAtPath(const std::filesystem::path &path);
    virtual bool setPinState(const QString &folderPath, PinStateEnums::PinState state) = 0;
    virtual Optional<PinStateEnums::PinState> pinState(const QString &folderPath) = 0;
    virtual Result<PinStateEnums::VfsItemAvailability, AvailabilityError> availability(const QString &folderPath) = 0;
    virtual HydrationJob *hydrateFile(const QByteArray &fileId, const QString &targetPath);

public Q_SLOTS:
    virtual void fileStatusChanged(const QString &systemFileName, SyncFileStatus fileStatus) = 0;

public:
    virtual Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(
        const SyncFileItem &item, const QString &filePath, const QString &replacesFile) = 0;

Q_SIGNALS:
    void started();
    void error(const QString &message);
    void needSync();

protected:
    // Ends by emitting started or error, at once or later.
    virtual void startImpl(const VfsSetupParams &params) = 0;

private:
    std::unique_ptr<VfsSetupParams> _setupParams;
};

template <>
HVX_SYNC_EXPORT QString Utility::enumToString(Vfs::Mode mode);

}
