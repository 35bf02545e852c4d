#pragma once

#include "callbackcontext.h"
#include "vfs/vfs.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>

#include <atomic>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcCfApi)

namespace HVX {

class CfApiHydrationJob;
namespace CfApiWrapper {
    class HydrationDevice;
}

// Virtual files on Windows Cloud Files: the folder is a sync root, files are placeholders fetched when opened.
class VfsCfApi : public Vfs
{
    Q_OBJECT
public:
    explicit VfsCfApi(QObject *parent = nullptr);
    ~VfsCfApi() override;

    Mode mode() const override;
    void stop() override;
    void unregisterFolder() override;
    bool pinStateActionsShown() const override;
    Result<void, QString> createPlaceholder(const SyncFileItem &item) override;
    bool needsMetadataUpdate(const SyncFileItem &item) override;
    bool isDehydratedPlaceholder(const QString &filePath) override;
    LocalInfo statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type) override;
    bool setPinState(const QString &folderPath, PinStateEnums::PinState state) override;
    Optional<PinStateEnums::PinState> pinState(const QString &folderPath) override;
    Result<PinStateEnums::VfsItemAvailability, AvailabilityError> availability(const QString &folderPath) override;

public Q_SLOTS:
    void fileStatusChanged(const QString &systemFileName, SyncFileStatus fileStatus) override;

public:
    Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(
        const SyncFileItem &item, const QString &filePath, const QString &replacesFile) override;

    // Aborts the hydration of the request, if one runs.
    void cancelHydration(const CfApiWrapper::CallBackContext &context);

protected:
    void startImpl(const VfsSetupParams &params) override;

private:
    friend class CfApiWrapper::HydrationDevice;

    // The registration completes on another thread; what it may touch of this object is guarded here, so that
    // it neither connects a stopped folder nor reaches a deleted one.
    struct Lifetime;

    // The folder root followed by a folder-relative path.
    QString absolutePath(const QString &folderPath) const;

    QMap<qint64, CfApiHydrationJob *> _hydrationJobs;
    std::atomic<PlatformLayer::CloudFiles::ConnectionKey> _connectionKey{0};
    std::shared_ptr<Lifetime> _lifetime;
};

}
