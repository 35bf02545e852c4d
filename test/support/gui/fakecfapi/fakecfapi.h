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
    LocalInfo statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type) override;
    bool setPinState(const QString &folderPath, PinStateEnums::PinState state) override;
    Optional<PinStateEnums::PinState> pinState(const QString &folderPath) override;
    // What a test set for the path, else what its pin state says: always local and online only as such, anything
    // else mixed.
    Result<PinStateEnums::VfsItemAvailability, AvailabilityError> availability(const QString &folderPath) override;
    // Tests reach it through the meta-object, across the plug-in's boundary: an availability value, or -1 - the
    // error value to fail with.
    Q_INVOKABLE void setAvailability(const QString &folderPath, int availability);
    // With hydration on, asks for content get a download into memory, as a back end that hydrates through the
    // shell would start; off, none (the real back end's answer).
    HydrationJob *hydrateFile(const QByteArray &fileId, const QString &targetPath) override;
    Q_INVOKABLE void setHydrates(bool hydrates) { _hydrates = hydrates; }
    void fileStatusChanged(const QString &, SyncFileStatus) override { }
    Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(const SyncFileItem &, const QString &, const QString &) override
    {
        return ConvertToPlaceholderResult::Ok;
    }

protected:
    void startImpl(const VfsSetupParams &) override { Q_EMIT started(); }

private:
    QMap<QString, PinStateEnums::PinState> _pinStates;
    QMap<QString, int> _availabilities;
    bool _hydrates = false;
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
