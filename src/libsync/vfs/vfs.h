#pragma once

#include "veltarosynclib.h"

#include "common/pinstate/pinstate.h"
#include "common/result/optional.h"
#include "common/result/result.h"
#include "csyncenums/csyncenums.h"

#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

#include <filesystem>

namespace HVX {

class LocalInfo;
class SyncFileItem;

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

    explicit Vfs(QObject *parent = nullptr);
    ~Vfs() override;

    virtual Mode mode() const = 0;
    virtual Result<void, QString> createPlaceholder(const SyncFileItem &item) = 0;

    // True when the item's local file exists but is not yet a placeholder.
    virtual bool needsMetadataUpdate(const SyncFileItem &item) = 0;
    virtual bool isDehydratedPlaceholder(const QString &filePath) = 0;
    // One entry of the local listing; called on a thread-pool thread.
    virtual LocalInfo statTypeVirtualFile(const std::filesystem::directory_entry &path, CSyncEnums::ItemType type) = 0;

    virtual bool setPinState(const QString &folderPath, PinStateEnums::PinState state) = 0;
    virtual Optional<PinStateEnums::PinState> pinState(const QString &folderPath) = 0;
    virtual Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(
        const SyncFileItem &item, const QString &filePath, const QString &replacesFile) = 0;

Q_SIGNALS:
    void started();
    void error(const QString &message);
    void needSync();
};

}
