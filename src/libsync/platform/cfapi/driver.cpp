/*
 * Plays the programs that open, close, rename and give up on files, and turns these acts into
 * callbacks to the provider. The calls that return futures start tasks on the model's thread pool;
 * pin state and the time-out are handled on the calling thread. A task reads the file's record,
 * finds the connection that holds the path and invokes the callback on it. Open and rename may
 * then block their pool thread until the provider answers through the shared CloudFileSystem,
 * which matches answer and request by transfer key. The request must be entered there before its
 * callback runs.
 */
#include "platform/cfapi/driver.h"

#include "platform/cfapi/cloudfilerecord.h"
#include "platform/cfapi/modelpaths.h"
#include "platform/cfapi/cloudfilesystem.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <unistd.h>

namespace HVX::PlatformLayer::CloudFiles::Driver {

namespace {
    CloudFileSystem &fs()
    {
        return CloudFileSystem::instance();
    }



    // The info of a callback about one file, as far as the file tells it.
    CallbackInfo infoOf(const QString &path, const std::optional<CloudFileRecord> &record, TransferKey key = 0)
    {
        CallbackInfo info;
        info.normalizedPath = QDir::cleanPath(path);
        info.transferKey = key;
        info.requestKey = key;
        // A file without a record gets an empty identity; a path that does not exist reports size
        // 0.
        info.fileIdentity = record ? record->identity : QByteArray();
        info.fileSize = QFileInfo(path).size();
        return info;
    }

    // A notification without answer to the connection of the path, if the path has one.
    void notify(const QString &path, CallbackType type, const CallbackParameters &parameters = {})
    {
        const auto connection = fs().connectionOf(path);
        if (!connection) {
            return;
        }
        CallbackInfo info = infoOf(path, CloudFileRecord::read(ModelPaths::native(path)));
        fs().invoke(connection->key, type, info, parameters);
    }

    // Only a dehydrated placeholder needs a connection. Other files open with success even without
    // one, and then no callback is sent.
    OpenOutcome openFile(const QString &path, const Requester &requester, TransferKey key)
    {
        const auto record = CloudFileRecord::read(ModelPaths::native(path));
        const auto connection = fs().connectionOf(path);
        const int64_t size = QFileInfo(path).size();
        OpenOutcome outcome;
        if (record && record->placeholder && record->partial) {
            if (!connection) {
                return {Status::CloudFileProviderNotRunning, false};
            }
            // With the connection's block flag set, an implicit open by Requester::thisProcess()
            // ends here with CloudFileAccessDenied, before a request exists. The same open by
            // another process goes on to fetch.
            const bool self = requester.process && requester.process->processId == uint32_t(QCoreApplication::applicationPid());
            if (requester.implicit && self && (connection->flags & ConnectFlags::BlockSelfImplicitHydration)) {
                return {Status::CloudFileAccessDenied, false};
            }
            // An empty file has no bytes to ask for, so its record is marked hydrated right here;
            // fetched stays false and no FETCH_DATA goes out.
            if (size == 0) {
                CloudFileRecord hydrated = *record;
                hydrated.partial = false;
                hydrated.write(ModelPaths::native(path));
            } else {
                outcome.fetched = true;
                // Entered before the callback, because the provider may already answer with
                // TRANSFER_DATA from inside it.
                fs().beginTransfer(connection->key, key, QDir::cleanPath(path), size);
                CallbackInfo info = infoOf(path, record, key);
                const bool withProcess = requester.process && (connection->flags & ConnectFlags::RequireProcessInfo);
                // Points into this task's own copy of the requester, so the pointer is valid only
                // until openFile returns.
                info.processInfo = withProcess ? &*requester.process : nullptr;
                CallbackParameters parameters;
                parameters.fetchData.requiredFileOffset = 0;
                parameters.fetchData.requiredLength = size;
                parameters.fetchData.lastDehydrationReason = requester.lastDehydrationReason;
                // With no callback to answer, the request is ended here; otherwise the wait below
                // would last until the time-out.
                if (!fs().invoke(connection->key, CallbackType::FetchData, info, parameters)) {
                    fs().failTransfer(key, Status::CloudFileProviderNotRunning);
                }
                outcome.status = fs().waitForTransfer(key);
                // Only the time-out is announced here. For a cancelled request cancelFetch sends
                // this callback itself, so the provider is not told twice.
                if (outcome.status == Status::CloudFileRequestTimeout) {
                    parameters.cancel.length = size;
                    fs().invoke(connection->key, CallbackType::CancelFetchData, info, parameters);
                }
                if (outcome.status != Status::Success) {
                    return outcome;
                }
            }
        }
        if (connection) {
            // Built anew, so the size is read after the fetch and the transfer key is 0: this
            // notification answers no request.
            CallbackInfo info = infoOf(path, record);
            info.processInfo = requester.process && (connection->flags & ConnectFlags::RequireProcessInfo) ? &*requester.process : nullptr;
            fs().invoke(connection->key, CallbackType::NotifyFileOpenCompletion, info, {});
        }
        return outcome;
    }

    RenameOutcome renameFile(const QString &source, const QString &target, std::optional<uint32_t> flags)
    {
        const auto record = CloudFileRecord::read(ModelPaths::native(source));
        const auto connection = fs().connectionOf(source);
        // The error_code form of rename reports a failed move instead of throwing. Its text goes
        // into the outcome's error, which stays empty when the provider refused.
        const auto move = [&]() -> RenameOutcome {
            std::error_code ec;
            std::filesystem::rename(ModelPaths::native(source), ModelPaths::native(target), ec);
            if (ec) {
                return {Status::CloudFileUnsuccessful, QString::fromStdString(ec.message())};
            }
            return {};
        };
        if (!record || !record->placeholder || !connection) {
            return move();
        }
        CallbackParameters parameters;
        parameters.rename.targetPath = QDir::cleanPath(target);
        // With root /sync, moving the file /sync/a.txt to /tmp/a.txt gives SourceInScope alone,
        // while moving a folder within /sync gives all three flags. Flags passed by the caller
        // replace the computed ones entirely.
        parameters.rename.flags = flags.value_or((QFileInfo(source).isDir() ? RenameFlags::IsDirectory : 0)
            | (ModelPaths::isInside(source, connection->root) ? RenameFlags::SourceInScope : 0)
            | (ModelPaths::isInside(target, connection->root) ? RenameFlags::TargetInScope : 0));
        const TransferKey key = fs().newKey();
        CallbackInfo info = infoOf(source, record, key);
        fs().beginRename(connection->key, key);
        // False means that no callback took the question, so the move goes ahead without an
        // answer. Otherwise any status but Success leaves the file where it is.
        if (fs().invoke(connection->key, CallbackType::NotifyRename, info, parameters)) {
            if (const NtStatus status = fs().waitForRename(key); status != Status::Success) {
                return {status, {}};
            }
        }
        const RenameOutcome moved = move();
        if (moved.status == Status::Success) {
            CallbackParameters completion;
            completion.renameCompletion.sourcePath = QDir::cleanPath(source);
            // The source path is gone by now, so path and size come from the target. The identity
            // comes from the record read before the move, and the key is that of the question.
            CallbackInfo targetInfo = infoOf(target, record, key);
            fs().invoke(connection->key, CallbackType::NotifyRenameCompletion, targetInfo, completion);
        }
        return moved;
    }
}

ProcessInfo Requester::otherProcess()
{
    return {QStringLiteral("/usr/bin/xdg-open"), uint32_t(::getppid()), QStringLiteral("viewer")};
}

// openFile compares against this same process id, so an open with this requester counts as the
// process's own.
ProcessInfo Requester::thisProcess()
{
    return {QCoreApplication::applicationFilePath(), uint32_t(QCoreApplication::applicationPid()), QString()};
}

PendingOpen open(const QString &path, const Requester &requester)
{
    // Drawn before the task starts, so that the caller can hand it to cancelFetch while the open
    // is still waiting. A key is used up even when nothing has to be fetched.
    const TransferKey key = fs().newKey();
    return {key, QtConcurrent::run(fs().threads(), openFile, path, requester, key)};
}

QFuture<void> close(const QString &path, const Requester &requester)
{
    // Path and requester are captured by value: the task may run after the caller's objects are
    // gone, and processInfo points into the captured copy.
    return QtConcurrent::run(fs().threads(), [path, requester] {
        const auto connection = fs().connectionOf(path);
        if (!connection) {
            return;
        }
        CallbackInfo info = infoOf(path, CloudFileRecord::read(ModelPaths::native(path)));
        info.processInfo = requester.process && (connection->flags & ConnectFlags::RequireProcessInfo) ? &*requester.process : nullptr;
        fs().invoke(connection->key, CallbackType::NotifyFileCloseCompletion, info, {});
    });
}

QFuture<void> cancelFetch(TransferKey transferKey)
{
    return QtConcurrent::run(fs().threads(), [transferKey] {
        QString path;
        ConnectionKey connection = 0;
        int64_t size = 0;
        // Ending the request wakes the waiting open with CloudFileRequestCanceled and yields the
        // data for the callback. When nothing waits under the key, for instance after a time-out,
        // no callback is sent.
        if (!fs().failTransfer(transferKey, Status::CloudFileRequestCanceled, &connection, &path, &size)) {
            return;
        }
        CallbackInfo info = infoOf(path, CloudFileRecord::read(ModelPaths::native(path)), transferKey);
        CallbackParameters parameters;
        parameters.cancel.length = size;
        fs().invoke(connection, CallbackType::CancelFetchData, info, parameters);
    });
}

QFuture<void> validateData(const QString &path)
{
    return QtConcurrent::run(fs().threads(), [path] {
        CallbackParameters parameters;
        parameters.validateData.requiredLength = QFileInfo(path).size();
        notify(path, CallbackType::ValidateData, parameters);
    });
}

QFuture<void> cancelFetchPlaceholders(const QString &path)
{
    return QtConcurrent::run(fs().threads(), [path] { notify(path, CallbackType::CancelFetchPlaceholders); });
}

QFuture<RenameOutcome> rename(const QString &source, const QString &target, std::optional<uint32_t> flags)
{
    return QtConcurrent::run(fs().threads(), renameFile, source, target, flags);
}

void setPinState(const QString &path, uint32_t pinState)
{
    // Done on the calling thread, unlike the calls that return a future.
    CloudFileRecord::setPinStates(ModelPaths::native(path), pinState, true, true);
}

void setRequestTimeout(std::chrono::milliseconds timeout)
{
    fs().setRequestTimeout(timeout);
}

std::chrono::milliseconds requestTimeout()
{
    return fs().requestTimeout();
}

}
