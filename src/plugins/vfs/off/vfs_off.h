/*
 * Declares the Vfs implementation for folders without virtual files. It has no data members: the
 * answers are constants or come straight from the arguments.
 */
#pragma once

#include "vfs/vfs.h"

namespace HVX {

// Plain files only: no placeholders, no pin states, no hydration; keeps the read-only flag of files in line
// with the server's write permission.
class VfsOff : public Vfs
{
    Q_OBJECT
public:
    explicit VfsOff(QObject *parent = nullptr);
    ~VfsOff() override;

    Mode mode() const override;
    void stop() override;
    void unregisterFolder() override;
    bool pinStateActionsShown() const override;
    Result<void, QString> createPlaceholder(const SyncFileItem &item) override;
    bool needsMetadataUpdate(const SyncFileItem &item) override;
    bool isDehydratedPlaceholder(const QString &filePath) override;
    LocalInfo statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type) override;
    // Reports success without storing the state, so pinState goes on answering AlwaysLocal.
    bool setPinState(const QString &folderPath, PinStateEnums::PinState state) override;
    Optional<PinStateEnums::PinState> pinState(const QString &folderPath) override;
    Result<PinStateEnums::VfsItemAvailability, AvailabilityError> availability(const QString &folderPath) override;

public Q_SLOTS:
    void fileStatusChanged(const QString &systemFileName, SyncFileStatus fileStatus) override;

public:
    // Creates no placeholder despite its name; it adjusts the read-only flag of anything but
    // directories and returns Ok. The replaced file is ignored.
    Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(
        const SyncFileItem &item, const QString &filePath, const QString &replacesFile) override;

protected:
    // No registration or connection precedes the started signal, so there is no failure to report.
    void startImpl(const VfsSetupParams &params) override;
};

}
