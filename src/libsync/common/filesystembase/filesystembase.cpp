/*
 * Turns QString paths into native ones and does the file work on them: comparing and escaping
 * names, probing locks, renaming, removing and changing attributes. toFilesystemPath() is the
 * usual way to the platform layer, whose calls mostly report a code where 0 means success.
 * rename() and uncheckedRenameReplace() first probe both paths with isFileLocked(); they and
 * remove() report a failure through failed(), which fills in the error text and the Outcome.
 * Success in these three leaves the Outcome as it came in, so a caller should pass a fresh one.
 */
#include "common/filesystembase/filesystembase.h"

#include "common/asserts/asserts.h"
#include "common/utility/handle.h"
#include "common/utility/utility.h"
#include "common/utility/winutility.h"
#include "platform/files.h"
#include "platform/longpath.h"
#include "platform/registry.h"
#include "platform/syncroots.h"
#include "platform/volumes.h"
#include "platform/winerror.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcFileSystem, "sync.filesystem", QtInfoMsg)

namespace HVX {

namespace {

    // pathEscape() replaces each of these with an underscore. The slash is missing because it is
    // replaced in a step of its own.
    const QString reservedCharacters = QStringLiteral("\\:?*\"><|");

    QString fileInUseError(const QString &fileName)
    {
        return QCoreApplication::translate("FileSystem", "Can't rename »%1«, the file is currently in use").arg(fileName);
    }

    // The error text when either path is locked, checking the destination first.
    std::optional<QString> lockedRenameError(const QString &origin, const QString &destination)
    {
        // A destination that does not exist yet counts as unlocked, so a plain rename to a new
        // name passes this probe. The answer holds only for this moment: the rename itself can
        // still meet a lock.
        for (const auto *name : {&destination, &origin}) {
            if (FileSystem::isFileLocked(*name, FileSystem::LockMode::Exclusive)) {
                return fileInUseError(*name);
            }
        }
        return std::nullopt;
    }
}

QString FileSystem::longWinPath(const QString &inpath)
{
    return PlatformLayer::LongPath::longPath(inpath);
}

// Lengthens the path first and converts it second. The rename functions take the same two steps
// separately.
std::filesystem::path FileSystem::toFilesystemPath(const QString &path)
{
    return PlatformLayer::LongPath::toNative(longWinPath(path));
}

QString FileSystem::fromFilesystemPath(const std::filesystem::path &path)
{
    return PlatformLayer::LongPath::fromNative(path);
}

bool FileSystem::survivesDecoding(const std::filesystem::path &path)
{
    return PlatformLayer::LongPath::survivesDecoding(path);
}

QString FileSystem::displayPath(const std::filesystem::path &path)
{
    return PlatformLayer::LongPath::displayForm(path);
}

// Goes from cheap tests on the raw text to a comparison of cleaned paths, so the common cases need
// no string copies. An equal path counts as a child too, so a caller that wants real descendants
// must also test for IsEqual.
FileSystem::ChildResults FileSystem::isChildPathOf2(QStringView child, QStringView parent)
{
    const auto cs = Utility::fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // An empty parent contains everything, even an empty child; the extra flag lets the caller
    // tell this case apart.
    if (parent.isEmpty()) {
        return ChildResult::IsChild | ChildResult::IsParentEmpty;
    }
    if (child.compare(parent, cs) == 0) {
        return ChildResult::IsChild | ChildResult::IsEqual;
    }
    // The separator at the end of the parent makes a plain prefix test enough: "/a/b/" is a prefix
    // of "/a/b/c" but not of "/a/bc". The root "/" has to be settled here, because the last test
    // would look for "//".
    if ((parent.endsWith(QLatin1Char('/')) || parent.endsWith(QLatin1Char('\\'))) && child.startsWith(parent, cs)) {
        return ChildResult::IsChild;
    }
    // Both sides get forward slashes before cleaning, so that mixed separators, doubled ones and a
    // trailing one make no difference: "/a//b/" and "/a/b" compare as equal.
    const QString cleanChild = QDir::cleanPath(child.toString().replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QString cleanParent = QDir::cleanPath(parent.toString().replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (cleanChild.compare(cleanParent, cs) == 0) {
        return ChildResult::IsChild | ChildResult::IsEqual;
    }
    // The added slash keeps siblings apart: with the parent "/a/b", the child "/a/b/c" matches and
    // "/a/bc" does not.
    if (cleanChild.startsWith(cleanParent + QLatin1Char('/'), cs)) {
        return ChildResult::IsChild;
    }
    return ChildResult::IsNoChild;
}

// Both ranges include their ends. One UTF-16 unit is enough to decide, since none of the values
// tested needs a surrogate pair.
bool FileSystem::isDirectionControl(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Replaces step by step, and the order shapes the result. The outcome can be empty when the input
// is empty or only white space.
QString FileSystem::pathEscape(const QString &s)
{
    QString tmp = s;
    std::replace_if(tmp.begin(), tmp.end(), &isDirectionControl, QLatin1Char('_'));
    // Must come before single slashes are replaced: "../a" becomes "_a" here, whereas the slash
    // step alone would give ".._a".
    tmp.replace(QLatin1String("../"), QLatin1String("_"));
    tmp.replace(QLatin1String("..\\"), QLatin1String("_"));
    tmp.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QChar c : reservedCharacters) {
        tmp.replace(c, QLatin1Char('_'));
    }
    // Trimming comes before the test for dots, so " .. " is recognised as well and ends up as
    // "__".
    tmp = tmp.trimmed();
    // A name of dots only ("." or "..") would name the folder itself or its parent once joined to a path.
    if (!tmp.isEmpty() && std::all_of(tmp.cbegin(), tmp.cend(), [](QChar c) { return c == QLatin1Char('.'); })) {
        tmp.fill(QLatin1Char('_'));
    }
    return tmp;
}

// Escapes the name, cuts it to length and joins it to the folder. Only the name is escaped; the
// folder path is taken as given, apart from the final cleaning of the whole.
QString FileSystem::createPortableFileName(const QString &path, const QString &fileName, qsizetype reservedSize)
{
    QString name = pathEscape(fileName);
    // The length counts UTF-16 units, not bytes. A caller that will append a suffix reserves room
    // for it: with 10 reserved, at most 235 units of the name remain. A reservation above 245 is
    // clamped to an empty name instead of a negative length.
    const qsizetype limit = 245 - reservedSize;
    name.truncate(std::max<qsizetype>(limit, 0));
    // Never leave half of a surrogate pair behind.
    if (!name.isEmpty() && name.back().isHighSurrogate()) {
        name.chop(1);
    }
    // The cut can bring back what the first pass removed: "..abc" cut to two units is "..", which
    // has to become "__" before it is joined to the folder. A space at the new end goes too.
    name = pathEscape(name.trimmed());
    return QDir::cleanPath(path + QLatin1Char('/') + name);
}

// Looks at the name alone, without touching the disk, and matches the ending in lower case only.
bool FileSystem::isLnkFile(const QString &filename)
{
    return filename.endsWith(QLatin1String(".lnk"));
}

// For names other than shortcuts, links are followed, so a link whose target is gone counts as
// missing.
bool FileSystem::fileExists(const QString &filename, const QFileInfo &fileInfo)
{
    if (isLnkFile(filename)) {
        // The shortcut file itself, never its target.
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(toFilesystemPath(filename), ec));
    }
    // Reuses the caller's QFileInfo only when it was made for exactly this path; its answer may
    // then come from its cache. The default argument has an empty path, so it normally falls
    // through to a fresh query.
    if (fileInfo.filePath() == filename) {
        return fileInfo.exists();
    }
    return QFileInfo::exists(filename);
}

bool FileSystem::isJunction(const QString &filename)
{
    return PlatformLayer::Files::isJunction(toFilesystemPath(filename));
}

QString FileSystem::fileSystemForPath(const QString &path)
{
    return PlatformLayer::Volumes::fileSystemName(path);
}

// Finds out by trying: opens the file in the way the mode asks for, then takes and releases a lock
// on all of it. Only a sharing or lock violation counts as locked; other failures give false, so
// false does not promise that the file can be opened.
bool FileSystem::isFileLocked(const QString &fileName, LockMode mode)
{
    const auto path = toFilesystemPath(fileName);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        // A path that is simply not there is an ordinary case and stays out of the log.
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
            qCWarning(lcFileSystem) << "isFileLocked: cannot read the status of" << fileName << mode << QString::fromStdString(ec.message());
        }
        return false;
    }

    Utility::Handle::CreateHandleParameter parameter;
    // The shared modes admit other open handles while Exclusive admits none. A value outside the
    // enum is treated as Exclusive, the strictest probe.
    switch (mode) {
    case LockMode::Shared:
        parameter.accessMode = PlatformLayer::Files::Access::GenericRead | PlatformLayer::Files::Access::GenericWrite;
        parameter.shareMode = PlatformLayer::Files::Share::All;
        break;
    case LockMode::SharedRead:
        parameter.accessMode = PlatformLayer::Files::Access::GenericRead;
        parameter.shareMode = PlatformLayer::Files::Share::All;
        break;
    case LockMode::Exclusive:
    default:
        parameter.accessMode = PlatformLayer::Files::Access::GenericRead | PlatformLayer::Files::Access::GenericWrite;
        parameter.shareMode = PlatformLayer::Files::Share::None;
        break;
    }
    parameter.creationDisposition = PlatformLayer::Files::Disposition::OpenExisting;
    parameter.followSymlinks = true;

    auto handle = Utility::Handle::createHandle(path, parameter);
    uint32_t error = 0;
    if (handle) {
        // For a folder, opening it is the whole test; no lock is tried on it.
        if (std::filesystem::is_directory(status)) {
            return false;
        }
        // A lock that was obtained is given back at once, so the probe leaves nothing behind. A
        // refusal is kept in the same variable as a failed open, and both are judged together
        // below.
        error = PlatformLayer::Files::lockWholeFile(handle.handle());
        if (error == 0) {
            HV_ENFORCE(PlatformLayer::Files::unlockWholeFile(handle.handle()) == 0);
        }
    } else {
        error = handle.error();
    }
    handle.close();

    if (error == PlatformLayer::WinError::SharingViolation || error == PlatformLayer::WinError::LockViolation) {
        return true;
    }
    // The file may have vanished between the status query and the open, so these two codes are not
    // worth a warning.
    if (error != 0 && error != PlatformLayer::WinError::FileNotFound && error != PlatformLayer::WinError::PathNotFound) {
        const QFileInfo info(fileName);
        const char *kind = info.isDir() ? "isDir" : (info.exists() ? "isFile" : "does not exist");
        qCWarning(lcFileSystem) << Q_FUNC_INFO << mode << fileName << kind << Utility::formatWinError(static_cast<int32_t>(error));
    }
    return false;
}

QString FileSystem::notAsListedText(const QString &fileName)
{
    return QCoreApplication::translate("FileSystem", "A folder above »%1« is no longer the one that was synced").arg(fileName);
}

// Fills in the outcome on success as well as on failure, unlike the calls that go through
// failed(). When the folder has changed, the trash is not tried at all.
bool FileSystem::moveToTrash(const QString &fileName, Outcome *outcome)
{
    const bool notAsListed = folderNotAsListed(fileName);
    if (outcome) {
        outcome->notAsListed = notAsListed;
    }
    return !notAsListed && QFile(fileName).moveToTrash();
}

// Looks up the parent folder and compares only the error code. A lookup that fails for another
// reason gives false, so false does not mean that the folder is there.
bool FileSystem::folderNotAsListed(const QString &fileName)
{
    return PlatformLayer::SyncRoots::parentOf(toFilesystemPath(fileName), PlatformLayer::Folders::Access::Look).error
        == PlatformLayer::WinError::FileInvalid;
}

namespace {
    // Fills in the error text and the outcome of a failed call; false.
    bool failed(const QString &fileName, uint32_t code, QString error, QString *errorString, FileSystem::Outcome *outcome)
    {
        const bool notAsListed = code == PlatformLayer::WinError::FileInvalid;
        if (notAsListed) {
            error = FileSystem::notAsListedText(fileName);
        }
        if (outcome) {
            outcome->notAsListed = notAsListed;
        }
        if (errorString) {
            *errorString = error;
        }
        return false;
    }
}

// Both branches leave an existing destination alone: the shortcut branch passes no ReplaceExisting
// flag. Use uncheckedRenameReplace() to overwrite.
bool FileSystem::rename(
    const QString &originFileName, const QString &destinationFileName, QString *errorString, PlatformLayer::Folders::Access access, Outcome *outcome)
{
    const QString orig = longWinPath(originFileName);
    const QString dest = longWinPath(destinationFileName);

    if (const auto locked = lockedRenameError(originFileName, destinationFileName)) {
        qCWarning(lcFileSystem) << "Error renaming file" << originFileName << "to" << destinationFileName << "failed: " << *locked;
        return failed(originFileName, 0, *locked, errorString, outcome);
    }
    uint32_t code = 0;
    QString error;
    if (isLnkFile(originFileName) || isLnkFile(destinationFileName)) {
        code = PlatformLayer::Files::move(PlatformLayer::LongPath::toNative(orig), PlatformLayer::LongPath::toNative(dest),
            PlatformLayer::Files::Move::CopyAllowed | PlatformLayer::Files::Move::WriteThrough, access);
        if (code != 0) {
            error = Utility::formatWinError(static_cast<int32_t>(code));
        }
    } else {
        // Never replaces an existing destination; the system's own reason on failure (for a folder too).
        const auto renamed = PlatformLayer::Files::rename(PlatformLayer::LongPath::toNative(orig), PlatformLayer::LongPath::toNative(dest), access, &code);
        if (!renamed) {
            error = renamed.error();
        }
    }
    // The error text, not the code, decides about success, so each branch has to fill it when it
    // fails.
    if (error.isEmpty()) {
        return true;
    }
    qCWarning(lcFileSystem) << "Error renaming file" << originFileName << "to" << destinationFileName << "failed: " << error;
    return failed(originFileName, code, error, errorString, outcome);
}

bool FileSystem::uncheckedRenameReplace(const QString &originFileName, const QString &destinationFileName, QString *errorString,
    bool writeThrough, PlatformLayer::Folders::Access access, Outcome *outcome)
{
    HV_ASSERT(errorString);
    QString localError;
    if (!errorString) {
        errorString = &localError;
    }
    const QString orig = longWinPath(originFileName);
    const QString dest = longWinPath(destinationFileName);

    if (const auto locked = lockedRenameError(originFileName, destinationFileName)) {
        qCWarning(lcFileSystem) << "Renaming failed: " << *locked;
        return failed(originFileName, 0, *locked, errorString, outcome);
    }
    const uint32_t flags = PlatformLayer::Files::Move::ReplaceExisting | PlatformLayer::Files::Move::CopyAllowed
        | (writeThrough ? PlatformLayer::Files::Move::WriteThrough : 0);
    const auto code = PlatformLayer::Files::move(PlatformLayer::LongPath::toNative(orig), PlatformLayer::LongPath::toNative(dest), flags, access);
    if (code != 0) {
        // Has to run before the log line, which reads the text set here; that may be the
        // changed-folder text instead of the system's.
        failed(originFileName, code, Utility::formatWinError(static_cast<int32_t>(code)), errorString, outcome);
        qCWarning(lcFileSystem) << "Renaming temp file to final failed: " << *errorString;
        return false;
    }
    return true;
}

bool FileSystem::remove(const QString &fileName, QString *errorString, PlatformLayer::Folders::Access access, Outcome *outcome)
{
    // A file's own write permission does not keep it from being removed here; a link goes as the link.
    const auto code = PlatformLayer::Files::removeFile(toFilesystemPath(fileName), access);
    if (code != 0) {
        failed(fileName, code, Utility::formatWinError(static_cast<int32_t>(code)), errorString, outcome);
        // Logs the system's own reason, even where the caller has been given the text about the
        // changed folder.
        qCWarning(lcFileSystem) << "Failed to delete:" << fileName << "Error:" << Utility::formatWinError(static_cast<int32_t>(code));
        return false;
    }
    return true;
}

void FileSystem::setFileHidden(const QString &filename, bool hidden)
{
    // A path that cannot be changed is left alone, as one whose attributes cannot be read.
    PlatformLayer::Files::setHiddenAttribute(toFilesystemPath(filename), hidden);
}

bool FileSystem::isFileHidden(const QString &filename)
{
    // Attributes that cannot be read count as not hidden.
    const auto attributes = PlatformLayer::Files::attributes(toFilesystemPath(filename));
    return attributes && (*attributes & PlatformLayer::Files::Attribute::Hidden);
}

// For example, mode 0664 becomes 0444 when made read-only and 0644 when made writable: write
// permission for group and others is dropped either way. Nothing happens when the mode cannot be
// read.
void FileSystem::setFileReadOnly(const QString &filename, bool readonly)
{
    const auto path = toFilesystemPath(filename);
    const auto mode = PlatformLayer::Files::permissions(path);
    if (!mode) {
        return;
    }
    // Every write permission goes; the owner's comes back for a writable file.
    const uint32_t wanted = (*mode & ~uint32_t(S_IWUSR | S_IWGRP | S_IWOTH)) | (readonly ? 0 : uint32_t(S_IWUSR));
    PlatformLayer::Files::setPermissions(path, wanted);
}

void FileSystem::setFileReadOnlyWeak(const QString &filename, bool readonly)
{
    // The owner's permission comes from the file's status alone; the user's would cost three more calls.
    if (readonly) {
        setFileReadOnly(filename, readonly);
        return;
    }
    const auto mode = PlatformLayer::Files::permissions(toFilesystemPath(filename));
    // A file its owner can already write keeps its mode: 0664 stays 0664 here, where
    // setFileReadOnly() would make it 0644.
    if (mode && !(*mode & S_IWUSR)) {
        setFileReadOnly(filename, readonly);
    }
}

void FileSystem::setFolderMinimumPermissions(const QString &filename)
{
    Q_UNUSED(filename)
}

// Opens the QFile on a descriptor obtained with full sharing, so that reading does not shut out
// other users of the file. The error text is cleared first and therefore stays empty on success.
bool FileSystem::openAndSeekFileSharedRead(QFile *file, QString *errorOrNull, qint64 seek)
{
    QString localError;
    QString &error = errorOrNull ? *errorOrNull : localError;
    error.clear();

    auto handle = Utility::Handle::createHandle(toFilesystemPath(file->fileName()),
        {PlatformLayer::Files::Access::GenericRead, PlatformLayer::Files::Share::All, PlatformLayer::Files::Disposition::OpenExisting, true, false});
    if (!handle) {
        error = handle.errorMessage();
        return false;
    }
    // The descriptor is the handle here; from now on the QFile owns it.
    const int fd = handle.release();
    // The handle has already given up the descriptor, so it must be closed by hand when the QFile
    // does not take it over.
    if (!file->open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        error = file->errorString();
        PlatformLayer::Files::close(fd);
        return false;
    }
    // On failure the QFile stays open and still owns the descriptor; the caller closes it.
    if (const auto code = PlatformLayer::Files::seek(fd, seek)) {
        error = Utility::formatWinError(static_cast<int32_t>(code));
        return false;
    }
    // Keeps the device's own position in step with the descriptor's.
    file->seek(seek);
    return true;
}

bool FileSystem::longPathsEnabledOnWindows()
{
    // Read once per process, on the first call; a later change of the setting is seen only after a
    // restart. A missing value converts to 0 and counts as disabled.
    static const bool enabled = [] {
        const QVariant value = PlatformLayer::Registry::value(PlatformLayer::Registry::Hive::LocalMachine,
            QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"), QStringLiteral("LongPathsEnabled"));
        qCDebug(lcFileSystem) << "LongPathsEnabled:" << value;
        return value.toInt() == 1;
    }();
    return enabled;
}

// The failure value -1 is below any sensible limit, so callers must test for it before they
// compare.
qint64 Utility::freeDiskSpace(const QString &path)
{
    return PlatformLayer::Volumes::freeSpace(FileSystem::longWinPath(path));
}

}
