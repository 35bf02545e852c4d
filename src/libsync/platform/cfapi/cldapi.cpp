/*
 * Models the Windows Cloud Files calls on a POSIX file system. What makes a file a placeholder is
 * kept in its CloudFileRecord, and a dehydrated file has a size but no data on disk. Most calls on
 * a handle go the same way: a requested fault comes first, then the handle is resolved through
 * /proc, then the record is read, changed and written back. Connections, transfers, rename
 * acknowledgements and progress go on to the CloudFileSystem instance, and the last three are also
 * recorded as Answers. Failures are HRESULTs, except from getFileAttributeTagInfo(), which returns
 * plain Win32 codes.
 */
#include "platform/cfapi/cldapi.h"

#include "platform/cfapi/answers.h"
#include "platform/cfapi/cloudfilerecord.h"
#include "platform/cfapi/modelpaths.h"
#include "platform/cfapi/cloudfilesystem.h"
#include "platform/cfapi/syncrootmanager.h"
#include "platform/faults.h"
#include "platform/volumes.h"
#include "platform/winerror.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HVX::PlatformLayer::CloudFiles {

namespace {
    using WinError::hresultFromWin32;
    // File times count steps of 100 ns from 1601. This is the count at the start of 1970:
    // 11644473600 seconds times 10000000.
    constexpr int64_t fileTimeOfUnixEpoch = 116444736000000000LL;

    // The open file behind a handle, for calls that take a path; links in /proc lead to the file itself.
    std::filesystem::path handlePath(int handle)
    {
        return std::filesystem::path("/proc/self/fd") / std::to_string(handle);
    }


    // The handle's file below a registered sync root: its path, or the HRESULT that ends the call.
    HResult fileOfHandle(int handle, QString *path)
    {
        if (handle < 0) {
            return hresultFromWin32(WinError::InvalidHandle);
        }
        std::error_code ec;
        // The link names the file's present path, so a file renamed after it was opened is still
        // found.
        const auto target = std::filesystem::read_symlink(handlePath(handle), ec);
        if (ec) {
            return hresultFromWin32(WinError::InvalidHandle);
        }
        *path = QFile::decodeName(target.c_str());
        // The path is already set when this check fails; setInSyncState() gives that failure
        // another code, and getPlaceholderInfo() ignores it.
        if (!SyncRootManager::syncRootOf(*path)) {
            return hresultFromWin32(WinError::CloudFileNotUnderSyncRoot);
        }
        return 0;
    }

    // The start of every call on a handle: a failure the test asked for, else the handle's file below a root.
    HResult enter(Faults::Point point, int handle, QString *path)
    {
        // The fault comes before every check, so a test gets its code even for a handle that would
        // be refused.
        if (const auto code = Faults::take(point)) {
            return HResult(*code);
        }
        return fileOfHandle(handle, path);
    }

    // Dehydration takes files only, and no file that is pinned to stay local.
    HResult dehydrationRefusal(bool folder, const CloudFileRecord &record)
    {
        if (folder) {
            return hresultFromWin32(WinError::InvalidParameter);
        }
        return record.pinState == PinState::Pinned ? hresultFromWin32(WinError::CloudFilePinned) : 0;
    }

    struct timespec timespecOf(int64_t fileTime)
    {
        // Splits the 100 ns steps since 1970 into seconds and nanoseconds: 15000000 steps give 1 s
        // and 500000000 ns.
        const int64_t t = fileTime - fileTimeOfUnixEpoch;
        return {static_cast<time_t>(t / 10000000), static_cast<long>((t % 10000000) * 100)};
    }

    // Sets the last-write and last-access times that the metadata gives (0: leave as it is).
    void applyTimes(const std::filesystem::path &path, const FsMetadata &metadata)
    {
        // UTIME_OMIT leaves a time untouched, so metadata with both times 0 changes nothing. The
        // first entry is the access time, the second the modification time; the creation and
        // change times of the metadata are not applied.
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (metadata.lastAccessTime != 0) {
            times[0] = timespecOf(metadata.lastAccessTime);
        }
        if (metadata.lastWriteTime != 0) {
            times[1] = timespecOf(metadata.lastWriteTime);
        }
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // Gives the file the size with no data on disk, keeping its times: the content of a dehydrated file.
    uint32_t dropContent(const std::filesystem::path &path, std::optional<int64_t> size = std::nullopt)
    {
        // Opened without O_TRUNC, because the old size and times must be read before the content
        // goes.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return WinError::lastError();
        }
        struct stat st = {};
        uint32_t error = WinError::Success;
        // Cutting to 0 frees the data, and growing again leaves a hole that reads as zeros. A file
        // of 100 bytes thus stays 100 bytes long without content, or takes the given size instead.
        // The checks run in this order, so nothing is cut if fstat fails.
        if (::fstat(fd, &st) != 0 || ::ftruncate(fd, 0) != 0 || ::ftruncate(fd, size.value_or(st.st_size)) != 0) {
            error = WinError::lastError();
        }
        // Truncation sets a new modification time, which would look like a local edit, so the old
        // times are put back. The error was saved above because these calls can change errno.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(fd, times);
        ::close(fd);
        return error;
    }

    // The error_code overload makes a missing or unreadable path count as no directory instead of
    // throwing.
    bool isDirectory(const std::filesystem::path &path)
    {
        std::error_code ec;
        return std::filesystem::is_directory(path, ec);
    }

    // Makes one placeholder directly in the directory; the directory attribute of the entry
    // decides between folder and file. A folder may already exist as a plain one, while a file
    // must be new. The record is written last but for the times, which are applied once everything
    // else has succeeded.
    HResult createOne(const QString &directory, PlaceholderCreateInfo &entry)
    {
        // The name must be a single path component, or the entry could land outside the directory
        // that createPlaceholders() checked.
        if (entry.relativeFileName.isEmpty() || entry.relativeFileName.contains(QLatin1Char('/')) || entry.relativeFileName == QLatin1String("..")
            || entry.relativeFileName == QLatin1String(".")) {
            return hresultFromWin32(WinError::InvalidParameter);
        }
        const auto path = ModelPaths::native(directory + QLatin1Char('/') + entry.relativeFileName);
        const bool folder = entry.fsMetadata.fileAttributes & FileAttribute::Directory;
        CloudFileRecord record;
        std::error_code ec;
        if (folder) {
            // A folder that is already there (a plain one) becomes the placeholder.
            const auto existing = CloudFileRecord::read(path);
            // Refused are a folder that is a placeholder already and anything at the path that is
            // not a folder.
            if ((existing && existing->placeholder) || (std::filesystem::exists(path, ec) && !isDirectory(path))) {
                return hresultFromWin32(WinError::AlreadyExists);
            }
            if (!isDirectory(path) && ::mkdir(path.c_str(), 0777) != 0) {
                return hresultFromWin32(WinError::lastError());
            }
            // A plain folder can have a record too, for instance with a pin state, and keeps what
            // it holds there.
            record = existing.value_or(CloudFileRecord());
        } else {
            // O_EXCL makes the check for an existing file and the creation one step, so a file
            // that is already there is never overwritten.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                return hresultFromWin32(errno == EEXIST ? WinError::AlreadyExists : WinError::lastError());
            }
            // Only the size is set, with no data behind it, which is why the record is marked
            // partial below. Folders are not marked so.
            const bool sized = ::ftruncate(fd, entry.fsMetadata.fileSize) == 0;
            // Taken before close and unlink, which can change errno. The unlink then removes the
            // file just created, so a failed entry does not block a later attempt with
            // AlreadyExists.
            const uint32_t error = sized ? WinError::Success : WinError::lastError();
            ::close(fd);
            if (!sized) {
                ::unlink(path.c_str());
                return hresultFromWin32(error);
            }
            record.partial = true;
        }
        record.placeholder = true;
        record.identity = entry.fileIdentity;
        record.inSyncState = (entry.flags & PlaceholderCreateFlags::MarkInSync) ? InSyncState::InSync : InSyncState::NotInSync;
        if (const uint32_t error = record.write(path)) {
            return hresultFromWin32(error);
        }
        applyTimes(path, entry.fsMetadata);
        return 0;
    }

    // Fills what the recorded operations have in common; the status, ranges, path and result are
    // added by execute().
    Answers::Answer answerOf(Answers::Answer::Kind kind, const OperationInfo &info)
    {
        Answers::Answer answer;
        answer.kind = kind;
        answer.connectionKey = info.connectionKey;
        answer.transferKey = info.transferKey;
        return answer;
    }
}

// Decides by the file system that holds the home directory; any name that starts with NTFS counts,
// in upper or lower case.
bool isAvailable()
{
    return Volumes::fileSystemName(QDir::homePath()).startsWith(QLatin1String("NTFS"), Qt::CaseInsensitive);
}

HResult connectSyncRoot(const QString &syncRootPath, const CallbackRegistration *callbackTable, const void *callbackContext, uint32_t flags, ConnectionKey *key)
{
    if (const auto code = Faults::take(Faults::Point::ConnectSyncRoot)) {
        return HResult(*code);
    }
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(syncRootPath));
    const auto registered = SyncRootManager::syncRootOf(root);
    // syncRootOf() also finds the root above a folder, so the paths are compared: a folder below a
    // root cannot be connected, only the root itself. Both the separators and the path were
    // normalised for this comparison.
    if (!registered || registered->path != root) {
        return hresultFromWin32(WinError::CloudFileNotUnderSyncRoot);
    }
    return CloudFileSystem::instance().connect(root, callbackTable, callbackContext, flags, key);
}

HResult disconnectSyncRoot(ConnectionKey key)
{
    if (const auto code = Faults::take(Faults::Point::DisconnectSyncRoot)) {
        return HResult(*code);
    }
    return CloudFileSystem::instance().disconnect(key);
}

// Handles every entry even after one has failed, and gives each its own result. The call returns
// the first failure and counts the successes: with three new files of which the second exists, the
// third is still created, entriesProcessed is 2 and the result is AlreadyExists.
HResult createPlaceholders(const QString &baseDirectory, PlaceholderCreateInfo *entries, uint32_t count, uint32_t, uint32_t *entriesProcessed)
{
    uint32_t processed = 0;
    HResult result = 0;
    // Asked for once per call, not per entry, so one fault fails the whole batch.
    const auto fault = Faults::take(Faults::Point::CreatePlaceholders);
    const QString directory = QDir::cleanPath(QDir::fromNativeSeparators(baseDirectory));
    HResult directoryError = 0;
    if (!entries && count > 0) {
        directoryError = hresultFromWin32(WinError::InvalidParameter);
    } else if (!isDirectory(ModelPaths::native(directory))) {
        directoryError = hresultFromWin32(WinError::PathNotFound);
    } else if (!SyncRootManager::syncRootOf(directory)) {
        directoryError = hresultFromWin32(WinError::CloudFileNotUnderSyncRoot);
    }
    for (uint32_t i = 0; i < count && entries; ++i) {
        PlaceholderCreateInfo &entry = entries[i];
        // A fault goes before a directory error, and with either of them createOne() is not
        // reached, so nothing is created.
        entry.result = fault ? HResult(*fault) : directoryError ? directoryError : createOne(directory, entry);
        if (entry.result == 0) {
            ++processed;
        } else if (result == 0) {
            result = entry.result;
        }
    }
    if (entriesProcessed) {
        *entriesProcessed = processed;
    }
    // A directory error is returned even when there was no entry to carry it, as with a count of
    // 0.
    return directoryError && !fault ? directoryError : result;
}

// Turns a plain file or folder into a placeholder, or gives an existing placeholder a new
// identity. Without the MarkInSync flag the in-sync state stays what the record had, and without
// Dehydrate the content stays on disk.
HResult convertToPlaceholder(int handle, const QByteArray &fileIdentity, uint32_t convertFlags, int64_t *)
{
    QString path;
    if (const HResult error = enter(Faults::Point::ConvertToPlaceholder, handle, &path)) {
        return error;
    }
    const auto file = handlePath(handle);
    const bool folder = isDirectory(file);
    CloudFileRecord record = CloudFileRecord::read(file).value_or(CloudFileRecord());
    if (convertFlags & ConvertFlags::Dehydrate) {
        // Checked before anything is changed, so a refused call leaves both content and record as
        // they were.
        if (const HResult refusal = dehydrationRefusal(folder, record)) {
            return refusal;
        }
        if (const uint32_t error = dropContent(file)) {
            return hresultFromWin32(error);
        }
        record.partial = true;
    }
    record.placeholder = true;
    // The identity is replaced even by an empty one; updatePlaceholder() keeps the old one in that
    // case.
    record.identity = fileIdentity;
    if (convertFlags & ConvertFlags::MarkInSync) {
        record.inSyncState = InSyncState::InSync;
    }
    return hresultFromWin32(record.write(file));
}

// Changes an existing placeholder. All refusals come before the first change; then content, times,
// identity and in-sync state follow, and the record is written once at the end.
HResult updatePlaceholder(int handle, const FsMetadata *metadata, const QByteArray &fileIdentity, const void *, uint32_t dehydrateRangeCount,
    uint32_t updateFlags, int64_t *)
{
    QString path;
    if (const HResult error = enter(Faults::Point::UpdatePlaceholder, handle, &path)) {
        return error;
    }
    const auto file = handlePath(handle);
    auto record = CloudFileRecord::read(file);
    if (!record || !record->placeholder) {
        return hresultFromWin32(WinError::NotACloudFile);
    }
    // Ranges are not modelled: a file is dehydrated as a whole through the Dehydrate flag or not
    // at all.
    if (dehydrateRangeCount > 0) {
        return hresultFromWin32(WinError::InvalidParameter);
    }
    const bool folder = isDirectory(file);
    const bool dehydrate = updateFlags & UpdateFlags::Dehydrate;
    if (const HResult refusal = dehydrate ? dehydrationRefusal(folder, *record) : 0) {
        return refusal;
    }
    // Two cases drop the content: a requested dehydration, and new metadata for a file that has
    // none locally. A partial file of 100 bytes that gets metadata with size 250 becomes a hole of
    // 250 bytes. A hydrated file given metadata without the Dehydrate flag only gets new times.
    if (!folder && (dehydrate || (metadata && record->partial))) {
        // Without content the size is the metadata's; a hydrated file keeps its own.
        std::optional<int64_t> size;
        if (metadata) {
            // Without metadata the size stays empty, and dropContent() keeps the file's present
            // size.
            size = metadata->fileSize;
        }
        if (const uint32_t error = dropContent(file, size)) {
            return hresultFromWin32(error);
        }
        record->partial = true;
    }
    if (metadata) {
        // Must follow dropContent(), which restores the old times and would undo the new ones.
        applyTimes(file, *metadata);
    }
    if (!fileIdentity.isEmpty()) {
        record->identity = fileIdentity;
    }
    if (updateFlags & UpdateFlags::MarkInSync) {
        record->inSyncState = InSyncState::InSync;
    }
    return hresultFromWin32(record->write(file));
}

// Sets the in-sync state of a placeholder and touches neither content nor identity.
HResult setInSyncState(int handle, uint32_t inSyncState, uint32_t, int64_t *)
{
    QString path;
    if (const HResult error = enter(Faults::Point::SetInSyncState, handle, &path)) {
        // For this call a file outside every sync root counts as no cloud file; other failures
        // pass through unchanged.
        return error == hresultFromWin32(WinError::CloudFileNotUnderSyncRoot) ? hresultFromWin32(WinError::NotACloudFile) : error;
    }
    const auto file = handlePath(handle);
    auto record = CloudFileRecord::read(file);
    if (!record || !record->placeholder) {
        return hresultFromWin32(WinError::NotACloudFile);
    }
    // The two states are 0 and 1, so one comparison refuses all other values.
    if (inSyncState > InSyncState::InSync) {
        return hresultFromWin32(WinError::InvalidParameter);
    }
    record->inSyncState = inSyncState;
    return hresultFromWin32(record->write(file));
}

// Unlike the calls above, this one asks for no placeholder: plain files and folders below a root
// can carry a pin state too, and getFileAttributeTagInfo() reports it.
HResult setPinState(int handle, uint32_t pinState, uint32_t pinFlags, void *)
{
    QString path;
    if (const HResult error = enter(Faults::Point::SetPinState, handle, &path)) {
        return error;
    }
    if (pinState > PinState::Inherit) {
        return hresultFromWin32(WinError::InvalidParameter);
    }
    // The flags become two switches. None gives true and false, Recurse gives true and true,
    // RecurseOnly gives false and true. The real path is passed here, not the /proc link of the
    // handle.
    CloudFileRecord::setPinStates(ModelPaths::native(path), pinState, !(pinFlags & SetPinFlags::RecurseOnly),
        pinFlags & (SetPinFlags::Recurse | SetPinFlags::RecurseOnly));
    return 0;
}

// Writes the basic info in the byte layout of BasicInfo, followed by as much of the identity as
// fits. The file need not lie below a sync root; the root's file id is then 0.
HResult getPlaceholderInfo(int handle, uint32_t infoClass, void *buffer, uint32_t length, uint32_t *returnedLength)
{
    if (returnedLength) {
        *returnedLength = 0;
    }
    if (const auto code = Faults::take(Faults::Point::GetPlaceholderInfo)) {
        return HResult(*code);
    }
    if (handle < 0) {
        return hresultFromWin32(WinError::InvalidHandle);
    }
    if (infoClass != PlaceholderInfoBasic || !buffer) {
        return hresultFromWin32(WinError::InvalidParameter);
    }
    const auto file = handlePath(handle);
    const auto record = CloudFileRecord::read(file);
    if (!record || !record->placeholder) {
        return hresultFromWin32(WinError::NotACloudFile);
    }
    // The 28 bytes before the identity must fit as a whole; only the identity may be cut short.
    if (length < BasicInfo::IdentityOffset) {
        return hresultFromWin32(WinError::InsufficientBuffer);
    }
    struct stat st = {};
    ::stat(file.c_str(), &st);
    QString path;
    fileOfHandle(handle, &path);
    struct stat rootStat = {};
    if (const auto root = SyncRootManager::syncRootOf(path)) {
        ::stat(QFile::encodeName(root->path).constData(), &rootStat);
    }
    auto *bytes = static_cast<uint8_t *>(buffer);
    const uint32_t identityLength = uint32_t(record->identity.size());
    // The inode numbers serve as the file ids of the file and its root.
    const int64_t fileId = int64_t(st.st_ino);
    const int64_t rootId = int64_t(rootStat.st_ino);
    // Copied byte by byte because the caller's buffer need not be aligned for these types.
    std::memcpy(bytes + BasicInfo::PinStateOffset, &record->pinState, 4);
    std::memcpy(bytes + BasicInfo::InSyncStateOffset, &record->inSyncState, 4);
    std::memcpy(bytes + BasicInfo::FileIdOffset, &fileId, 8);
    std::memcpy(bytes + BasicInfo::SyncRootFileIdOffset, &rootId, 8);
    std::memcpy(bytes + BasicInfo::IdentityLengthOffset, &identityLength, 4);
    const uint32_t room = length - BasicInfo::IdentityOffset;
    // With a buffer of 32 bytes and an identity of 10, there is room for 4: 4 are copied, 32 are
    // reported as returned, and the result is MoreData. The length field still says 10, so the
    // caller can tell how large a buffer it needs.
    const uint32_t copied = std::min(room, identityLength);
    std::memcpy(bytes + BasicInfo::IdentityOffset, record->identity.constData(), copied);
    if (returnedLength) {
        *returnedLength = BasicInfo::IdentityOffset + copied;
    }
    return copied < identityLength ? hresultFromWin32(WinError::MoreData) : 0;
}

// Builds the Windows attributes from the file mode and the record. A partial placeholder file that
// is writable and has no pin gets 0x400400: ReparsePoint and RecallOnDataAccess.
uint32_t getFileAttributeTagInfo(int handle, AttributeTagInfo *info)
{
    if (const auto code = Faults::take(Faults::Point::AttributeTagInfo)) {
        return *code;
    }
    if (handle < 0 || !info) {
        return WinError::InvalidHandle;
    }
    const auto file = handlePath(handle);
    struct stat st = {};
    if (::stat(file.c_str(), &st) != 0) {
        return WinError::lastError();
    }
    uint32_t attributes = S_ISDIR(st.st_mode) ? FileAttribute::Directory : 0;
    // The owner's write permission stands for the read-only attribute.
    if (!(st.st_mode & S_IWUSR)) {
        attributes |= FileAttribute::ReadOnly;
    }
    info->reparseTag = 0;
    if (const auto record = CloudFileRecord::read(file)) {
        // Read outside the placeholder check, since a plain file can be pinned as well. Other pin
        // states have no attribute.
        if (record->pinState == PinState::Pinned) {
            attributes |= FileAttribute::Pinned;
        } else if (record->pinState == PinState::Unpinned) {
            attributes |= FileAttribute::Unpinned;
        }
        if (record->placeholder) {
            attributes |= FileAttribute::ReparsePoint;
            info->reparseTag = ReparseTagCloud;
            if (record->partial) {
                attributes |= FileAttribute::RecallOnDataAccess;
            }
        }
    }
    // Normal is valid only on its own, so it is used when no other attribute is set.
    info->fileAttributes = attributes == 0 ? FileAttribute::Normal : attributes;
    return WinError::Success;
}

// Works on the two values alone, without the file. Attributes 0x400400 with the cloud tag give
// 0x11, Placeholder and Partial. The InSync bit is not set here, as the attributes do not tell it;
// getPlaceholderInfo() does.
uint32_t placeholderStateFromAttributeTag(uint32_t fileAttributes, uint32_t reparseTag)
{
    // Tested first, because the value has all bits set and would pass as partial below.
    if (fileAttributes == 0xFFFFFFFF) {
        return PlaceholderState::Invalid;
    }
    if (reparseTag != ReparseTagCloud) {
        return PlaceholderState::NoStates;
    }
    uint32_t state = PlaceholderState::Placeholder;
    if (fileAttributes & FileAttribute::RecallOnDataAccess) {
        state |= PlaceholderState::Partial;
    }
    return state;
}

// Carries out a transfer or a rename acknowledgement and records it with its result, also when a
// fault or a wrong parameter size made it fail. Calls refused for a null pointer or a wrong
// structSize, and other operation types, are not recorded.
HResult execute(const OperationInfo *info, OperationParameters *parameters)
{
    if (!info || !parameters || info->structSize != OperationInfoSize) {
        return hresultFromWin32(WinError::InvalidParameter);
    }
    switch (info->type) {
    case OperationType::TransferData: {
        const auto &data = parameters->transferData;
        auto answer = answerOf(Answers::Answer::Kind::TransferData, *info);
        answer.completionStatus = data.completionStatus;
        answer.offset = data.offset;
        answer.length = data.length;
        // The size is checked before the fault is asked for, so a malformed call does not use one
        // up. The path of the answer is filled only when the transfer reaches the file system.
        if (parameters->paramSize != TransferDataParameterSize) {
            answer.result = hresultFromWin32(WinError::InvalidParameter);
        } else if (const auto code = Faults::take(Faults::Point::TransferData)) {
            answer.result = HResult(*code);
        } else {
            answer.result = CloudFileSystem::instance().transferData(*info, data, &answer.path);
        }
        Answers::record(answer);
        return answer.result;
    }
    case OperationType::AckRename: {
        auto answer = answerOf(Answers::Answer::Kind::AckRename, *info);
        answer.completionStatus = parameters->ackRename.completionStatus;
        if (parameters->paramSize != AckRenameParameterSize) {
            answer.result = hresultFromWin32(WinError::InvalidParameter);
        } else if (const auto code = Faults::take(Faults::Point::AckRename)) {
            answer.result = HResult(*code);
        } else {
            answer.result = CloudFileSystem::instance().ackRename(*info, parameters->ackRename.completionStatus);
        }
        Answers::record(answer);
        return answer.result;
    }
    default:
        return HResult(0x80004001); // E_NOTIMPL: the plug-in uses no other operation
    }
}

// Records every report, refused ones included. Zero of zero and a completed equal to the total are
// accepted; 101 of 100 is not.
HResult reportProviderProgress(ConnectionKey connectionKey, TransferKey transferKey, int64_t total, int64_t completed)
{
    Answers::Answer answer;
    answer.kind = Answers::Answer::Kind::ProviderProgress;
    answer.connectionKey = connectionKey;
    answer.transferKey = transferKey;
    answer.total = total;
    answer.completed = completed;
    if (const auto code = Faults::take(Faults::Point::ReportProviderProgress)) {
        answer.result = HResult(*code);
    } else if (total < 0 || completed < 0 || completed > total) {
        answer.result = hresultFromWin32(WinError::InvalidParameter);
    } else {
        answer.result = CloudFileSystem::instance().reportProgress(connectionKey, transferKey, &answer.path);
    }
    Answers::record(answer);
    return answer.result;
}

}
