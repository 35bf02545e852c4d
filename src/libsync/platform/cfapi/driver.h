#pragma once

#include "veltarosynclib.h"

#include "platform/cfapi/cftypes.h"

#include <QtCore/QFuture>
#include <QtCore/QString>

#include <chrono>
#include <optional>

// The system's side of the Cloud Files model: what Windows does when other programs use the files of a
// connected sync root. Each call delivers the callbacks on the model's worker threads as Windows does, waits
// there for the provider's answers (TRANSFER_DATA, ACK_RENAME) and ends its future with the outcome. A
// request that the provider leaves unanswered ends after the request time-out (60 s, as on Windows) with a
// cancellation callback.
namespace HVX::PlatformLayer::CloudFiles::Driver {

// Who opens or renames a file. By default another program: the parent process of this one.
struct Requester
{
    std::optional<ProcessInfo> process = otherProcess();
    // An open that reads the content (implicit hydration), not an explicit hydration request.
    bool implicit = true;
    DehydrationReason lastDehydrationReason = DehydrationReason::None;

    HVX_SYNC_EXPORT static ProcessInfo otherProcess();
    HVX_SYNC_EXPORT static ProcessInfo thisProcess();
};

struct OpenOutcome
{
    NtStatus status = Status::Success;
    // Whether the content had to be fetched (FETCH_DATA was sent).
    bool fetched = false;
};

struct PendingOpen
{
    TransferKey transferKey = 0;
    QFuture<OpenOutcome> result;
};

// Opens a file for reading. A dehydrated placeholder is fetched whole first (FETCH_DATA with the next transfer
// key, given back at once); a successful open ends with NOTIFY_FILE_OPEN_COMPLETION.
HVX_SYNC_EXPORT PendingOpen open(const QString &path, const Requester &requester = {});
// NOTIFY_FILE_CLOSE_COMPLETION.
HVX_SYNC_EXPORT QFuture<void> close(const QString &path, const Requester &requester = {});
// The program gave up on an open that waits for content: the request fails and CANCEL_FETCH_DATA follows.
HVX_SYNC_EXPORT QFuture<void> cancelFetch(TransferKey transferKey);
// VALIDATE_DATA for the whole file, and CANCEL_FETCH_PLACEHOLDERS for a folder.
HVX_SYNC_EXPORT QFuture<void> validateData(const QString &path);
HVX_SYNC_EXPORT QFuture<void> cancelFetchPlaceholders(const QString &path);

struct RenameOutcome
{
    NtStatus status = Status::Success;
    // Set when the provider accepted and the move itself failed.
    QString error;
};

// Renames or moves a file or folder. A placeholder of a connected root asks the provider first
// (NOTIFY_RENAME with the flags computed from the paths, or the ones given) and moves only when it is
// accepted, followed by NOTIFY_RENAME_COMPLETION; anything else is moved at once.
HVX_SYNC_EXPORT QFuture<RenameOutcome> rename(const QString &source, const QString &target, std::optional<uint32_t> flags = {});

// What Explorer's "Always keep on this device" and "Free up space" store: the pin state of the file, or of a
// folder and everything in it; no callback.
HVX_SYNC_EXPORT void setPinState(const QString &path, uint32_t pinState);

HVX_SYNC_EXPORT void setRequestTimeout(std::chrono::milliseconds timeout);
HVX_SYNC_EXPORT std::chrono::milliseconds requestTimeout();

}
