/*
 * Declares a Vfs that does no virtual file work of its own: apart from the two placeholder calls,
 * which a test steers and inspects through public fields, its answers are fixed or built from the
 * arguments.
 */
#pragma once

#include "vfs/vfs.h"

#include <QtCore/QStringList>

namespace HVX::Test {

// Plain files like the "off" mode, with placeholder conversion results a test can choose and inspect.
class TestVfs : public Vfs
{
    Q_OBJECT
public:
    explicit TestVfs(Mode mode = Mode::Off);

    Mode mode() const override { return _mode; }
    void stop() override { }
    void unregisterFolder() override { }
    bool pinStateActionsShown() const override { return false; }
    Result<void, QString> createPlaceholder(const SyncFileItem &item) override;
    bool needsMetadataUpdate(const SyncFileItem &) override { return false; }
    bool isDehydratedPlaceholder(const QString &) override { return false; }
    LocalInfo statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type) override;
    // Accepts the state without keeping it; pinState goes on answering AlwaysLocal.
    bool setPinState(const QString &, PinStateEnums::PinState) override { return true; }
    Optional<PinStateEnums::PinState> pinState(const QString &) override;
    Result<PinStateEnums::VfsItemAvailability, AvailabilityError> availability(const QString &) override
    {
        return PinStateEnums::VfsItemAvailability::AlwaysLocal;
    }
    void fileStatusChanged(const QString &, SyncFileStatus) override { }
    Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(
        const SyncFileItem &item, const QString &filePath, const QString &replacesFile) override;

protected:
    // Emitted within the call, so a listener has to be connected before the start.
    void startImpl(const VfsSetupParams &) override { Q_EMIT started(); }

public:
    Mode _mode;
    // What convertToPlaceholder answers: an error text when set, else the result.
    QString _convertError;
    ConvertToPlaceholderResult _convertResult = ConvertToPlaceholderResult::Ok;
    // While empty, createPlaceholder succeeds; any other text is returned as its error.
    QString _createError;
    // Paths as passed in, in call order, failed conversions included.
    QStringList _converted;
    // Local names of the items created, in call order.
    QStringList _placeholdersCreated;
};

}
