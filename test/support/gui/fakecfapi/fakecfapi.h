#pragma once

#include "vfs/pluginfactory.h"
#include "vfs/vfs.h"

#include <QtCore/QMap>

namespace HVX::Test {

// Virtual files as the tests need them: it starts at once, takes the folders of NTFS volumes only, and keeps
// the pin states it is given.
class FakeCfApiVfs : public Vfs
{
    Q_OBJECT
public:
    using Vfs::Vfs;

    Mode mode() const override { return Mode::WindowsCfApi; }
    void stop() override { }
    void unregisterFolder() override { }
    bool pinStateActionsShown() const override { return true; }
    Result<void, QString> createPlaceholder(const SyncFileItem &) override { return {}; }
    bool needsMetadataUpdate(const SyncFileItem &) override { return false; }
    bool isDehydratedPlaceholder(const QString &) override { return false; }
    LocalInfo statTypeVirtualFile(const std::filesystem::directory_entry &path, CSyncEnums::ItemType type) override;
    bool setPinState(const QString &folderPath, PinStateEnums::PinState state) override;
    Optional<PinStateEnums::PinState> pinState(const QString &folderPath) override;
    Result<PinStateEnums::VfsItemAvailability, AvailabilityError> availability(const QString &) override
    {
        return PinStateEnums::VfsItemAvailability::Mixed;
    }
    void fileStatusChanged(const QString &, SyncFileStatus) override { }
    Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(const SyncFileItem &, const QString &, const QString &) override
    {
        return ConvertToPlaceholderResult::Ok;
    }

protected:
    void startImpl(const VfsSetupParams &) override { Q_EMIT started(); }

private:
    QMap<QString, PinStateEnums::PinState> _pinStates;
};

class FakeCfApiPluginFactory : public QObject, public DefaultPluginFactory<FakeCfApiVfs>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HVX_PLUGINFACTORY_IID FILE "metadata.json")
    Q_INTERFACES(HVX::PluginFactory)
public:
    Result<void, QString> prepare(const QString &path, const QUuid &accountUuid) const override;
};

}
