/*
 * Makes, changes and reads placeholders through the Cloud Files calls and turns their error codes
 * into Result values and log lines. Functions that take a path open their own handle, so one
 * operation may open the same file several times. Conversion and update meet in
 * updatePlaceholderState, which reads the pin state, writes the metadata and then sets the pin
 * state again through setPinState. All reading of placeholder information goes through
 * getPlaceholderInfo, where an ordinary file is an empty result and not an error.
 */
#include "cfapiwrapper.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/winutility.h"
#include "platform/cfapi/cldapi.h"
#include "platform/files.h"
#include "platform/winerror.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaEnum>

#include <cstring>
#include <fcntl.h>

namespace HVX::CfApiWrapper {

namespace {
    namespace CloudFiles = PlatformLayer::CloudFiles;
    using PlatformLayer::WinError::hresultFromWin32;

    // The Cloud Files calls return HRESULTs, so these two Win32 codes are converted once here and
    // can then be compared directly.
    const CloudFiles::HResult moreData = hresultFromWin32(PlatformLayer::WinError::MoreData);
    const CloudFiles::HResult notACloudFile = hresultFromWin32(PlatformLayer::WinError::NotACloudFile);

    QString formatError(CloudFiles::HResult hr)
    {
        return Utility::formatWinError(hr);
    }

    // The four times of the metadata, all the modification time.
    void setTimes(CloudFiles::FsMetadata &metadata, qint64 modtime)
    {
        qint64 fileTime = 0;
        Utility::UnixTimeToLargeIntegerFiletime(modtime, &fileTime);
        metadata.creationTime = metadata.lastAccessTime = metadata.lastWriteTime = metadata.changeTime = fileTime;
    }

    QString handleError(const QString &path, const Utility::Handle &handle)
    {
        return QStringLiteral("Couldn't create handle for placeholder %1 Error: %2").arg(path, handle.errorMessage());
    }
}

// Takes over the handle and the bytes. With empty bytes the object tests false even if the handle
// is open, so the test says "is a placeholder", not "could be opened".
PlaceHolderInfo::PlaceHolderInfo(Utility::Handle &&handle, std::vector<uint8_t> &&info)
    : _handle(std::move(handle))
    , _info(std::move(info))
{
}

uint32_t PlaceHolderInfo::pinState() const
{
    // Stays the answer when there are no bytes to read, so callers that must tell "no placeholder"
    // from "unspecified" use pinStateValue or test the object first.
    uint32_t state = CloudFiles::PinState::Unspecified;
    if (_info.size() >= sizeof(state)) {
        // Copied rather than cast, because a byte vector's data is not typed or promised to be
        // aligned as a uint32_t at that offset.
        std::memcpy(&state, _info.data() + CloudFiles::BasicInfo::PinStateOffset, sizeof(state));
    }
    return state;
}

std::optional<PinStateEnums::PinState> PlaceHolderInfo::pinStateValue() const
{
    if (_info.empty()) {
        return std::nullopt;
    }
    return pinStateOf(pinState());
}

uint32_t cfPinStateOf(PinStateEnums::PinState state)
{
    switch (state) {
    case PinStateEnums::PinState::Inherited:
        return CloudFiles::PinState::Inherit;
    case PinStateEnums::PinState::AlwaysLocal:
        return CloudFiles::PinState::Pinned;
    case PinStateEnums::PinState::OnlineOnly:
        return CloudFiles::PinState::Unpinned;
    case PinStateEnums::PinState::Unspecified:
        return CloudFiles::PinState::Unspecified;
    case PinStateEnums::PinState::Excluded:
        // Leaves the switch for the return below, which also catches a number outside the
        // enumeration.
        break;
    }
    return CloudFiles::PinState::Excluded;
}

PinStateEnums::PinState pinStateOf(uint32_t cfPinState)
{
    switch (cfPinState) {
    case CloudFiles::PinState::Unspecified:
        return PinStateEnums::PinState::Unspecified;
    case CloudFiles::PinState::Pinned:
        return PinStateEnums::PinState::AlwaysLocal;
    case CloudFiles::PinState::Unpinned:
        return PinStateEnums::PinState::OnlineOnly;
    case CloudFiles::PinState::Excluded:
        return PinStateEnums::PinState::Excluded;
    // Takes in Inherit itself and any value not listed above, so an unknown state from the system
    // reads as inherited. For the five named states this function reverses cfPinStateOf.
    default:
        return PinStateEnums::PinState::Inherited;
    }
}

Utility::Handle openForCloudFiles(const QString &path)
{
    // OpenExisting creates nothing, so a missing path gives an invalid handle; the callers here
    // test for that before they use it.
    return Utility::Handle::createHandle(FileSystem::toFilesystemPath(path),
        {PlatformLayer::Files::Access::None, PlatformLayer::Files::Share::All, PlatformLayer::Files::Disposition::OpenExisting, true, false});
}

// There are three outcomes: the bytes of a placeholder, an empty vector for a file that is none,
// and the HRESULT of a real failure. Both find functions fold the last two into an empty
// PlaceHolderInfo, so a caller that needs the difference must call this one.
Result<std::vector<uint8_t>, int64_t> getPlaceholderInfo(const Utility::Handle &handle)
{
    // Room for the fixed fields only. The file identity that follows them varies in length and is
    // not wanted here, which is why a "more data" answer is accepted below.
    std::vector<uint8_t> buffer(CloudFiles::BasicInfo::Size, 0);
    const CloudFiles::HResult hr =
        CloudFiles::getPlaceholderInfo(handle.handle(), CloudFiles::PlaceholderInfoBasic, buffer.data(), uint32_t(buffer.size()), nullptr);
    // Only the identity did not fit: the fixed fields are complete.
    if (hr == 0 || hr == moreData) {
        return buffer;
    }
    if (hr == notACloudFile) {
        return std::vector<uint8_t>();
    }
    qCWarning(lcCfApiWrapper) << "Failed to retrieve placeholder info:" << formatError(hr);
    return int64_t(hr);
}

PlaceHolderInfo findPlaceholderInfo(const QString &path)
{
    auto handle = openForCloudFiles(path);
    if (!handle) {
        return PlaceHolderInfo(std::move(handle), {});
    }
    // Must run before the handle is moved into the result, since it needs the open handle.
    auto info = getPlaceholderInfo(handle);
    return PlaceHolderInfo(std::move(handle), info ? std::move(info).get() : std::vector<uint8_t>());
}

PlaceHolderInfo findPlaceholderInfoAt(int folder, const std::filesystem::path &name)
{
    // The name is resolved against the open folder, so renaming that folder in the meantime does
    // not lead elsewhere. O_PATH with O_NOFOLLOW opens a link itself instead of its target, and
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // The error is fetched right after the failed open, before another system call can replace it;
    // an open descriptor carries 0.
    Utility::Handle handle(fd, &PlatformLayer::Files::close, fd < 0 ? PlatformLayer::WinError::lastError() : 0);
    if (!handle) {
        return PlaceHolderInfo(std::move(handle), {});
    }
    auto info = getPlaceholderInfo(handle);
    return PlaceHolderInfo(std::move(handle), info ? std::move(info).get() : std::vector<uint8_t>());
}

Result<void, QString> createPlaceholderInfo(const QString &path, qint64 modtime, qint64 size, const QByteArray &fileId)
{
    const QFileInfo file(path);
    const QString directory = QDir::toNativeSeparators(file.absolutePath());
    // Asks the disk, so a path where nothing exists yet counts as a file.
    const bool isDirectory = file.isDir();

    CloudFiles::PlaceholderCreateInfo record;
    // The call takes a base folder and a name relative to it: for docs/a.txt the folder is the
    // absolute path of docs and the name is a.txt.
    record.relativeFileName = file.fileName();
    setTimes(record.fsMetadata, modtime);
    record.fsMetadata.fileAttributes = isDirectory ? CloudFiles::FileAttribute::Directory : CloudFiles::FileAttribute::Normal;
    record.fsMetadata.fileSize = isDirectory ? 0 : size;
    record.fileIdentity = fileId;
    // The new entry counts as in sync from the start. For a folder, on-demand population is
    // switched off as well, so Windows does not ask the provider for its children when it is
    // opened.
    record.flags = CloudFiles::PlaceholderCreateFlags::MarkInSync
        | (isDirectory ? CloudFiles::PlaceholderCreateFlags::DisableOnDemandPopulation : CloudFiles::PlaceholderCreateFlags::None);

    qCDebug(lcCfApiWrapper) << "CfCreatePlaceholders" << path << modtime;
    const CloudFiles::HResult hr = CloudFiles::createPlaceholders(directory, &record, 1, 0, nullptr);
    if (hr != 0) {
        qCWarning(lcCfApiWrapper) << "Couldn't create placeholder info for" << path << ":" << formatError(hr);
        return QStringLiteral("Couldn't create placeholder info");
    }

    // Below a folder kept online only, a new placeholder is online only too; everything else inherits.
    const auto parent = findPlaceholderInfo(directory);
    // A parent that is no placeholder, or cannot be opened, leads to Inherited. Testing the parent
    // first matters, because pinState() alone answers Unspecified for both.
    const auto state = parent && parent.pinState() == CloudFiles::PinState::Unpinned ? PinStateEnums::PinState::OnlineOnly
                                                                                    : PinStateEnums::PinState::Inherited;
    if (!setPinState(path, state, SetPinRecurseMode::NoRecurse)) {
        return QStringLiteral("Couldn't set the default inherit pin state");
    }
    return {};
}

Result<Vfs::ConvertToPlaceholderResult, QString> convertToPlaceholder(
    const QString &path, qint64 modtime, qint64 size, const QByteArray &fileId, const QString &replacesPath)
{
    const auto handle = openForCloudFiles(path);
    if (!handle) {
        const QString error = handleError(path, handle);
        qCWarning(lcCfApiWrapper) << error << path;
        return error;
    }
    // Gives the file its identity and marks it in sync; times, size and pin state follow in
    // updatePlaceholderState.
    const CloudFiles::HResult hr = CloudFiles::convertToPlaceholder(handle.handle(), fileId, CloudFiles::ConvertFlags::MarkInSync, nullptr);
    if (hr != 0) {
        const QString error = QStringLiteral("Couldn't convert to placeholder %1 Error: %2").arg(path, formatError(hr));
        qCWarning(lcCfApiWrapper) << error << path;
        return error;
    }
    // The handle above is still open while this call opens the path again, which the full sharing
    // mode allows.
    return updatePlaceholderState(path, modtime, size, fileId, replacesPath);
}

Result<Vfs::ConvertToPlaceholderResult, QString> updatePlaceholderInfo(
    const QString &path, qint64 modtime, qint64 size, const QByteArray &fileId, const QString &replacesPath)
{
    return updatePlaceholderState(path, modtime, size, fileId, replacesPath);
}

Result<Vfs::ConvertToPlaceholderResult, QString> updatePlaceholderState(
    const QString &path, qint64 modtime, qint64 size, const QByteArray &fileId, const QString &replacesPath)
{
    PlaceHolderInfo info;
    if (!replacesPath.isEmpty()) {
        // The replaced path comes first, so its pin state passes to the new one. If a.txt was
        // pinned and is replaced by b.txt, Pinned is read here as AlwaysLocal and set on b.txt as
        // Pinned again. When the old path is gone or no placeholder, the file's own state is used.
        info = findPlaceholderInfo(replacesPath);
    }
    if (!info) {
        info = findPlaceholderInfo(path);
    }
    if (!info) {
        return QStringLiteral("Can't update non existing placeholder info");
    }
    // Read before the update, so that the state set at the end is the one from before it.
    const auto previousPinState = pinStateOf(info.pinState());

    CloudFiles::FsMetadata metadata;
    setTimes(metadata, modtime);
    metadata.fileAttributes = 0;
    metadata.fileSize = size;
    qCInfo(lcCfApiWrapper) << "updatePlaceholderState" << path << modtime << fileId;

    const auto handle = openForCloudFiles(path);
    if (!handle) {
        const QString error = handleError(path, handle);
        qCWarning(lcCfApiWrapper) << error << replacesPath;
        return error;
    }
    const CloudFiles::HResult hr =
        CloudFiles::updatePlaceholder(handle.handle(), &metadata, fileId, nullptr, 0, CloudFiles::UpdateFlags::MarkInSync, nullptr);
    if (hr != 0) {
        const QString error = QStringLiteral("Couldn't update placeholder info %1 Error: %2").arg(path, formatError(hr));
        qCWarning(lcCfApiWrapper) << error << replacesPath;
        return error;
    }
    // Only this one item is set; a folder's children keep their own states.
    if (!setPinState(path, previousPinState, SetPinRecurseMode::NoRecurse)) {
        return QStringLiteral("Couldn't restore pin state");
    }
    return Vfs::ConvertToPlaceholderResult::Ok;
}

Result<Vfs::ConvertToPlaceholderResult, QString> dehydratePlaceholder(const QString &path, const QByteArray &fileId)
{
    // Decides between two ways: an ordinary file is converted and dehydrated in one call, an
    // existing placeholder is updated.
    const auto info = findPlaceholderInfo(path);
    const auto handle = openForCloudFiles(path);
    if (!handle) {
        const QString error = handleError(path, handle);
        qCWarning(lcCfApiWrapper) << error;
        return error;
    }
    if (!info) {
        const CloudFiles::HResult hr = CloudFiles::convertToPlaceholder(
            handle.handle(), fileId, CloudFiles::ConvertFlags::MarkInSync | CloudFiles::ConvertFlags::Dehydrate, nullptr);
        if (hr != 0) {
            const QString error = QStringLiteral("Couldn't convert to placeholder %1 Error: %2").arg(path, formatError(hr));
            qCWarning(lcCfApiWrapper) << error;
            return error;
        }
        // A failure here is logged by setPinState itself, and Ok then stands for the conversion
        // alone. The update way below leaves the pin state as it is.
        setPinState(path, PinStateEnums::PinState::OnlineOnly, SetPinRecurseMode::NoRecurse);
        return Vfs::ConvertToPlaceholderResult::Ok;
    }
    // No metadata is passed, so times and size stay as they are; only the identity, the in-sync
    // mark and the local content are affected.
    const CloudFiles::HResult hr = CloudFiles::updatePlaceholder(
        handle.handle(), nullptr, fileId, nullptr, 0, CloudFiles::UpdateFlags::MarkInSync | CloudFiles::UpdateFlags::Dehydrate, nullptr);
    if (hr != 0) {
        const QString error = QStringLiteral("Couldn't update placeholder info %1 Error: %2").arg(path, formatError(hr));
        qCWarning(lcCfApiWrapper) << error << path;
        return error;
    }
    return Vfs::ConvertToPlaceholderResult::Ok;
}

Result<Vfs::ConvertToPlaceholderResult, QString> updatePlaceholderMarkInSync(const Utility::Handle &handle)
{
    const CloudFiles::HResult hr = CloudFiles::setInSyncState(handle.handle(), CloudFiles::InSyncState::InSync, 0, nullptr);
    // Tested before the general failure to give this case its own message, without a log line.
    if (hr == notACloudFile) {
        return QStringLiteral("»%1« is not a cloud file").arg(FileSystem::fromFilesystemPath(handle.path()));
    }
    // Only negative HRESULTs are failures, so a positive success code passes as Ok here, unlike in
    // the functions that compare with 0.
    if (hr < 0) {
        const QString error = QStringLiteral("updatePlaceholderMarkInSync failed: %1").arg(formatError(hr));
        qCWarning(lcCfApiWrapper) << error;
        return error;
    }
    return Vfs::ConvertToPlaceholderResult::Ok;
}

Result<Vfs::ConvertToPlaceholderResult, QString> setPinState(const QString &path, PinStateEnums::PinState state, SetPinRecurseMode mode)
{
    const auto handle = openForCloudFiles(path);
    if (!handle) {
        qCWarning(lcCfApiWrapper) << "Couldn't create handle for pin state" << path << ":" << handle.errorMessage();
        return QStringLiteral("Couldn't create handle for pin state: %1").arg(handle.errorMessage());
    }
    // NoRecurse sets the item alone, Recurse the item and everything below it, and ChildrenOnly
    // everything below but not the item.
    const uint32_t flags = mode == SetPinRecurseMode::Recurse ? CloudFiles::SetPinFlags::Recurse
        : mode == SetPinRecurseMode::ChildrenOnly             ? CloudFiles::SetPinFlags::RecurseOnly
                                                              : CloudFiles::SetPinFlags::None;
    const CloudFiles::HResult hr = CloudFiles::setPinState(handle.handle(), cfPinStateOf(state), flags, nullptr);
    if (hr != 0) {
        qCWarning(lcCfApiWrapper) << "Couldn't set pin state" << QMetaEnum::fromType<PinStateEnums::PinState>().valueToKey(int(state)) << "for" << path << "with recurse mode" << int(mode) << ":" << formatError(hr);
        return QStringLiteral("Couldn't set pin state");
    }
    return Vfs::ConvertToPlaceholderResult::Ok;
}

// False also covers a file that could not be opened or queried, so it does not prove that the
// content is present.
bool isDehydratedPlaceholder(const FileSystem::Path &path)
{
    const auto handle = openForCloudFiles(path.toString());
    if (!handle) {
        qCWarning(lcCfApiWrapper) << "Failed to get file handle" << path << handle.errorMessage();
        return false;
    }
    CloudFiles::AttributeTagInfo info;
    // This call returns a Win32 error code and not an HRESULT; zero means that info is filled.
    if (const uint32_t error = CloudFiles::getFileAttributeTagInfo(handle.handle(), &info)) {
        qCWarning(lcCfApiWrapper) << "Failed to get file attribute tag info for" << path << Utility::formatWinError(int32_t(error));
        return false;
    }
    // The state is a set of bits worked out from the attributes and the reparse tag, without
    // asking for placeholder information. Partial is set while content is not fully available
    // locally, so a hydrated placeholder gives false, as an ordinary file does.
    return CloudFiles::placeholderStateFromAttributeTag(info.fileAttributes, info.reparseTag) & CloudFiles::PlaceholderState::Partial;
}

}
