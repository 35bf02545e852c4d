/*
 * Reads the metadata of local entries, compares it with what was seen before, compares contents,
 * converts file times and removes folder trees. metadataOf() supplies the current state to
 * compareMetadata(), and fileChanged() reads content only when that verdict leaves the question
 * open. contentAsSeen() and equalsAsSeen() both run their read inside readWhileAsSeen(), which
 * accepts a positive answer only if the entry still matches afterwards. removeRecursively() opens
 * the top folder and lets removeBelow() work through the tree by handles, both appending to the
 * caller's lists. The functions keep no state between calls.
 */
#include "filesystem/filesystem.h"

#include "common/utility/handle.h"
#include "common/utility/winutility.h"
#include "common/checksums/checksumheader.h"
#include "filesystem/folderwalk.h"
#include "filesystem/listedfile.h"
#include "filesystem/recordedstate.h"
#include "platform/files.h"
#include "platform/winerror.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <fcntl.h>
#include <unistd.h>

namespace HVX::FileSystem {

namespace {
    // The type of an entry from its own status: a link itself is a link.
    CSyncEnums::ItemType itemType(const std::filesystem::file_status &status)
    {
        // Expects a status from symlink_status(): one from status() describes the target, so a
        // link would pass for the file or folder it points to.
        if (std::filesystem::is_symlink(status)) {
            return CSyncEnums::ItemTypeSymLink;
        }
        if (std::filesystem::is_regular_file(status)) {
            return CSyncEnums::ItemTypeFile;
        }
        if (std::filesystem::is_directory(status)) {
            return CSyncEnums::ItemTypeDirectory;
        }
        // FIFOs, sockets and devices end here, and so does a status that could not be determined.
        return CSyncEnums::ItemTypeUnsupported;
    }

    // Inode, size and modification time of the entry itself (links not followed); zeros when it cannot be read.
    PlatformLayer::Files::Information localInformation(const std::filesystem::path &path)
    {
        // Only metadata is wanted, so the open asks for no access to the content and lets others
        // share the file fully.
        const auto handle = Utility::Handle::createHandle(path,
            {PlatformLayer::Files::Access::None, PlatformLayer::Files::Share::All, PlatformLayer::Files::Disposition::OpenExisting, false, false});
        if (!handle) {
            qCWarning(lcFileSystem) << "Failed to open" << fromFilesystemPath(path) << handle.errorMessage();
            // A file recorded with 120 bytes then compares as changed, since the size here is 0.
            return {};
        }
        uint32_t error = 0;
        if (const auto info = PlatformLayer::Files::information(handle.handle(), &error)) {
            return *info;
        }
        // The Handle is built around InvalidHandleValue only to turn the error code into text.
        qCCritical(lcFileSystem) << "GetFileInformationByHandle failed on" << fromFilesystemPath(path)
                                 << Utility::Handle(Utility::Handle::InvalidHandleValue, {}, error).errorMessage();
        return {};
    }

    // Logs why the size could not be read; 0 stands for it.
    qint64 sizeError(const std::filesystem::path &filename, const std::error_code &ec)
    {
        // A second error code keeps the one in ec intact for the log below.
        std::error_code dirError;
        if (std::filesystem::is_directory(filename, dirError)) {
            qCWarning(lcFileSystem) << "Called getFileSize on a directory";
        } else {
            qCCritical(lcFileSystem) << "Error getting size for" << fromFilesystemPath(filename) << ec.value()
                                     << QString::fromStdString(ec.message());
        }
        return 0;
    }
}

QString canonicalPath(const QString &path)
{
    // The work is done by the std::filesystem::path overload; this one only converts on the way in
    // and out.
    return fromFilesystemPath(canonicalPath(toFilesystemPath(path)));
}

std::filesystem::path canonicalPath(const std::filesystem::path &path)
{
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    // No error and no entry means the tail is missing. canonical() fails on such a path, so the
    // parent is resolved first and the name put back: with only /a/b existing, /a/b/new/x.txt
    // recurses twice, resolves /a/b and appends new, then x.txt.
    if (!exists && !ec) {
        const auto normal = path.lexically_normal();
        const auto parent = normal.parent_path();
        // Ends the recursion: the parent of a root is the root itself, and the parent of an empty
        // path is empty.
        if (parent != path) {
            const auto head = canonicalPath(parent);
            // A path with a trailing separator has an empty filename; appending it would only put
            // the separator back, so the resolved head is the whole answer.
            return normal.filename().empty() ? head : head / normal.filename();
        }
        return path;
    }
    // Not final: canonical() below still gets its try and sets ec anew.
    if (ec) {
        qCWarning(lcFileSystem) << "Failed to check existence of path:" << fromFilesystemPath(path) << QString::fromStdString(ec.message());
    }
    // May fail even after the check above, for instance when the entry vanished in between; the
    // caller then gets its path back unresolved.
    const auto canonical = std::filesystem::canonical(path, ec);
    if (ec) {
        qCWarning(lcFileSystem) << "Failed to canonicalize path:" << fromFilesystemPath(path) << QString::fromStdString(ec.message());
        return path;
    }
    // The round trip gives the result the same form as every path made by toFilesystemPath().
    return toFilesystemPath(fromFilesystemPath(canonical));
}

// Goes from the cheapest and most decisive difference to the least: existence, type, inode, size,
// modification time, and for files last the comparison in RecordedState. Each verdict carries the
// metadata it was based on, so the caller can go on with the very inode that was judged.
MetadataVerdict compareMetadata(const std::filesystem::path &path, const FileChangedInfo &previousInfo)
{
    using Verdict = RecordedState::Verdict;
    const QString name = fromFilesystemPath(path);
    const FileChangedInfo now = metadataOf(path);
    // An empty modification time is how metadataOf() reports that nothing is there. If the earlier
    // state has none either, as from an invalid journal record, absent then and absent now is no
    // change.
    if (!now.modtime) {
        if (previousInfo.modtime) {
            qCDebug(lcFileSystem) << name << "was removed";
            return {Verdict::Changed, now};
        }
        return {Verdict::Same, now};
    }
    const auto changed = [&now] { return MetadataVerdict{Verdict::Changed, now}; };
    // Only a swap between file and folder is caught by type. An earlier type of
    // ItemTypeUnsupported, the default, passes on to the tests below.
    if (previousInfo.type == CSyncEnums::ItemTypeDirectory && now.type == CSyncEnums::ItemTypeFile) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: from dir to file";
        return changed();
    }
    if (previousInfo.type == CSyncEnums::ItemTypeFile && now.type == CSyncEnums::ItemTypeDirectory) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: from file to dir";
        return changed();
    }
    if (now.type == CSyncEnums::ItemTypeSymLink || now.type == CSyncEnums::ItemTypeUnsupported) {
        // Never followed nor opened: what a link points to or a FIFO gives is not what was seen.
        qCDebug(lcFileSystem) << "File" << name << "has changed: neither a regular file nor a folder";
        return changed();
    }

    const bool isDir = now.type == CSyncEnums::ItemTypeDirectory;
    // An unknown earlier inode is skipped. A known one that differs settles it for a folder, or
    // for a file without a checksum. With a checksum the file may merely have been replaced by an
    // equal copy: inode 41 then and 57 now goes on to size and time, and RecordedState::compare()
    // weighs the inode.
    if (previousInfo.inode && *previousInfo.inode != now.inode && (isDir || previousInfo.checksumHeader.isEmpty())) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: inode" << *previousInfo.inode << "<-->" << now.inode.value_or(0);
        return changed();
    }
    if (isDir) {
        // A folder is expected to have been seen with size 0, so the current size is not
        // consulted; any other value belonged to something with content.
        if (previousInfo.size != 0) {
            qCDebug(lcFileSystem) << "File" << name << "has changed: from file to dir";
            return changed();
        }
    } else if (previousInfo.size != now.size) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: size: " << previousInfo.size << "<->" << now.size;
        return changed();
    }
    // An earlier state without a modification time never matches an entry that exists now, which
    // makes a file new to the journal count as changed.
    if (!previousInfo.modtime || previousInfo.modtime != now.modtime) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: mtime: " << previousInfo.modtime.value_or(0) << "<->" << now.modtime.value_or(0);
        return changed();
    }
    // For a folder the change time is not considered, and there is no content to fall back on.
    if (isDir) {
        return {Verdict::Same, now};
    }
    const auto verdict = RecordedState::compare(previousInfo, now);
    // Because of this test ContentDecides leaves the function only with a checksum header that
    // parses, which fileChanged() then hands to RecordedState::content().
    if (verdict == Verdict::ContentDecides && !ChecksumHeader::parseChecksumHeader(previousInfo.checksumHeader).isValid()) {
        // Nothing to compare the content with: it is not read.
        qCDebug(lcFileSystem) << "File" << name << "has changed: change time" << previousInfo.changeTime.value_or(0) << "<->"
                              << now.changeTime.value_or(0) << ", no checksum";
        return changed();
    }
    return {verdict, now};
}

FileChangedInfo metadataOf(const std::filesystem::path &path)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    // Tested on the status rather than the path, so a dangling link still exists as an entry. A
    // status that could not be read counts as not existing too, and gives the same empty result.
    if (!std::filesystem::exists(status)) {
        return {};
    }
    const auto info = localInformation(path);
    // The checksum stays empty: it can only come from a record, since the content is not read
    // here.
    return {info.size, info.modtime, info.inode, itemType(status), info.changeTime, {}};
}

bool sameMetadata(const FileChangedInfo &a, const FileChangedInfo &b)
{
    // The checksum header is left out because metadataOf() never fills it. Two empty optionals are
    // equal, but an empty one beside a value is not, so a state whose inode or change time is
    // unknown does not match an entry that has one.
    return a.type == b.type && a.size == b.size && a.modtime == b.modtime && a.inode == b.inode && a.changeTime == b.changeTime;
}

bool metadataStill(const std::filesystem::path &path, const FileChangedInfo &seen)
{
    const auto now = metadataOf(path);
    // Without the first test, a missing entry would match a default FileChangedInfo and pass for
    // unchanged.
    return now.modtime && sameMetadata(now, seen);
}

namespace {
    // Runs the read past the tick of the file's change time, and answers whether the file stayed as seen
    // throughout: a write after the read then shows in what is confirmed before the action.
    bool readWhileAsSeen(const QString &absolutePath, const FileChangedInfo &seen, const std::function<bool()> &read)
    {
        const qint64 changeTime = seen.changeTime.value_or(0);
        // Has to be taken before read() starts, as the check after the read judges this moment
        // against the change time.
        const qint64 readAt = RecordedState::readMoment(changeTime);
        // A negative answer needs no confirmation, so the checks below are spent only on a
        // positive one.
        if (!read()) {
            return false;
        }
        if (RecordedState::readInChangeTick(changeTime, readAt)) {
            qCInfo(lcFileSystem) << absolutePath << "was read in the tick of its change time: a write after the read would not show";
            return false;
        }
        // Must follow the read: checked beforehand, a write in the middle of the read would go
        // unnoticed and a mix of old and new content could be accepted.
        if (!metadataStill(toFilesystemPath(absolutePath), seen)) {
            qCInfo(lcFileSystem) << absolutePath << "changed while it was read";
            return false;
        }
        return true;
    }
}

bool contentAsSeen(const QString &absolutePath, const FileChangedInfo &seen, const QByteArray &checksumHeader, const std::atomic<bool> *cancelled)
{
    // Decided before anything is opened, so a link, folder or FIFO is turned away without a read.
    if (seen.type != CSyncEnums::ItemTypeFile) {
        return false;
    }
    return readWhileAsSeen(absolutePath, seen, [&] {
        return RecordedState::content(absolutePath, seen.inode.value_or(0), checksumHeader, cancelled) == RecordedState::Content::AsRecorded;
    });
}

// Example: size and modification time agree, the inode went from 41 to 57 and a checksum was kept.
// If compareMetadata() then answers ContentDecides, the file is read, and a matching checksum
// makes this return false despite the new inode.
bool fileChanged(const std::filesystem::path &path, const FileChangedInfo &previousInfo)
{
    const auto metadata = compareMetadata(path, previousInfo);
    switch (metadata.verdict) {
    case RecordedState::Verdict::Same:
        return false;
    case RecordedState::Verdict::Changed:
        return true;
    case RecordedState::Verdict::ContentDecides:
        break;
    }
    const QString name = fromFilesystemPath(path);
    // Passes the inode just read, not the earlier one, which may be the very thing that differs.
    // Any result other than AsRecorded counts as a change, including one where the content could
    // not be judged.
    if (RecordedState::content(name, metadata.now.inode.value_or(0), previousInfo.checksumHeader) != RecordedState::Content::AsRecorded) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: change time" << previousInfo.changeTime.value_or(0) << "<->"
                              << metadata.now.changeTime.value_or(0);
        return true;
    }
    return false;
}

bool fileEquals(const QString &fn1, const QString &fn2)
{
    // No inode was recorded for these paths, so 0, the value for an unknown one, is passed.
    const auto f1 = ListedFile::open(fn1, 0);
    const auto f2 = ListedFile::open(fn2, 0);
    if (!f1 || !f2) {
        qCWarning(lcFileSystem) << "fileEquals: Failed to open " << fn1 << "or" << fn2;
        return false;
    }
    return fileEquals(**f1, **f2);
}

bool fileEquals(const ListedFile &file1, const ListedFile &file2, const std::atomic<bool> *cancelled)
{
    // Of the files opened: either may be removed from its path meanwhile.
    if (file1.opened().size != file2.opened().size) {
        return false;
    }
    constexpr qint64 bufferSize = 16 * 1024;
    QByteArray buffer1(bufferSize, Qt::Uninitialized);
    QByteArray buffer2(bufferSize, Qt::Uninitialized);
    // The files may still be written to: compare what each read gives, whole buffers, to the end of both.
    for (qint64 offset = 0;; ) {
        // Checked once per buffer, so a cancel takes effect after at most one more pair of 16 KiB
        // reads.
        if (cancelled && *cancelled) {
            return false;
        }
        const qint64 r1 = file1.read(offset, buffer1.data(), bufferSize);
        const qint64 r2 = file2.read(offset, buffer2.data(), bufferSize);
        // The order matters: equal, non-negative counts are established before r1 is cast to
        // size_t, where -1 would become a huge length. Only the r1 bytes just read are compared,
        // as the rest of the buffers is uninitialized or left from the round before.
        if (r1 != r2 || r1 < 0 || std::memcmp(buffer1.constData(), buffer2.constData(), static_cast<size_t>(r1)) != 0) {
            return false;
        }
        // Both reads gave 0 here, so both files ended at the same offset. Two equal files of 40000
        // bytes take reads of 16384, 16384 and 7232, and a fourth giving 0.
        if (r1 == 0) {
            return true;
        }
        offset += r1;
    }
}

Equality equalsAsSeen(const QString &absolutePath, const FileChangedInfo &seen, const QString &other, const std::atomic<bool> *cancelled)
{
    if (seen.type != CSyncEnums::ItemTypeFile) {
        return Equality::NotAsSeen;
    }
    // The read can only answer true or false, so this flag carries the reason out of the lambda
    // when the listed file itself could not be opened as seen.
    bool notAsSeen = false;
    const bool equal = readWhileAsSeen(absolutePath, seen, [&] {
        const auto file = ListedFile::open(absolutePath, seen.inode.value_or(0));
        if (!file) {
            qCInfo(lcFileSystem) << absolutePath << "was not compared:" << file.error().message;
            notAsSeen = file.error().notAsListed();
            return false;
        }
        const auto otherFile = ListedFile::open(other, 0);
        if (!otherFile) {
            qCWarning(lcFileSystem) << other << "was not compared:" << otherFile.error().message;
            return false;
        }
        return fileEquals(**file, **otherFile, cancelled);
    });
    PlatformLayer::Files::contentCompared(toFilesystemPath(absolutePath));
    if (notAsSeen) {
        return Equality::NotAsSeen;
    }
    // Different does not prove that the contents differ: it also stands for a cancelled
    // comparison, an unreadable other file, a read within the change tick, or a file that changed
    // during the read.
    return equal ? Equality::Equal : Equality::Different;
}

std::optional<quint64> getInode(const std::filesystem::path &filename)
{
    // The same index that a local listing reads, without opening the entry.
    return PlatformLayer::Files::fileIndex(filename);
}

std::optional<qint64> getChangeTime(const std::filesystem::path &filename)
{
    return PlatformLayer::Files::changeTime(filename);
}

qint64 getModTime(const std::filesystem::path &filename)
{
    // Not through std::filesystem: its times count nanoseconds, which overflow after 2262.
    const auto time = PlatformLayer::Files::modificationTime(filename);
    if (!time) {
        return QDateTime::currentSecsSinceEpoch();
    }
    return *time;
}

qint64 getSize(const std::filesystem::path &filename)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(filename, ec);
    // A failure is logged and gives 0, so the caller cannot tell it from an empty file;
    // getSizeIfExists() separates out the missing file.
    return ec ? sizeError(filename, ec) : static_cast<qint64>(size);
}

std::optional<qint64> getSizeIfExists(const std::filesystem::path &filename)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(filename, ec);
    // The second error means that a parent in the path is no folder: once a has become a file, a/b
    // is just as absent. Other failures are logged and give 0.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return std::nullopt;
    }
    return ec ? sizeError(filename, ec) : static_cast<qint64>(size);
}

qint64 getSize(const QFileInfo &info)
{
    // Goes by the path alone, so the size comes from the disk now and not from what the QFileInfo
    // may have cached.
    return getSize(toFilesystemPath(info.absoluteFilePath()));
}

bool setModTime(const std::filesystem::path &filename, qint64 modTime, Outcome *outcome)
{
    const uint32_t error = PlatformLayer::Files::setModificationTime(filename, modTime);
    if (outcome) {
        // Set on success as well, so an Outcome reused from an earlier call does not keep an old
        // answer.
        outcome->notAsListed = error == PlatformLayer::WinError::FileInvalid;
    }
    if (error != PlatformLayer::WinError::Success) {
        qCWarning(lcFileSystem) << "Error setting mtime for" << fromFilesystemPath(filename) << "failed: rc" << error
                                << ", error message:" << Utility::formatWinError(static_cast<int32_t>(error));
        return false;
    }
    return true;
}

qint64 fileTimeToTime_t(std::filesystem::file_time_type fileTime)
{
    // In seconds before the change of epoch: in nanoseconds the Unix epoch's count ends in 2262.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(fileTime);
    return std::chrono::file_clock::to_sys(seconds).time_since_epoch().count();
}

std::filesystem::file_time_type time_tToFileTime(qint64 time)
{
    using FileTime = std::filesystem::file_time_type;
    const auto seconds = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds(time)});
    // Outside what the type holds, the nearest time it does.
    const auto first = std::chrono::ceil<std::chrono::seconds>(FileTime::min());
    const auto last = std::chrono::floor<std::chrono::seconds>(FileTime::max());
    return std::chrono::time_point_cast<FileTime::duration>(std::clamp(seconds, first, last));
}

bool removeRecursively(const QString &path, QList<RemoveEntry> &removed, QList<RemoveEntry> &locked, QList<RemoveError> &errors)
{
    // Stays empty, since the default rules have no keep function; it only fills the parameter of
    // the overload.
    QList<RemoveEntry> kept;
    return removeRecursively(path, RemoveRules(), removed, kept, locked, errors);
}

namespace {
    using Access = PlatformLayer::Folders::Access;

    // Works depth first and answers whether the folder is now empty as far as it was listed. A
    // failure does not stop the loop: the remaining entries are still removed, and the false
    // result keeps each folder above in place.
    bool removeBelow(const WalkedFolder &folder, const RemoveRules &rules, QList<RemoveEntry> &removed, QList<RemoveEntry> &kept,
        QList<RemoveEntry> &locked, QList<RemoveError> &errors)
    {
        bool allRemoved = true;
        for (const auto &entry : folder.entries()) {
            const RemoveEntry listed{entry.path, entry.isDir};
            // Asked before a folder is opened, so nothing below a kept folder is touched or
            // listed; only the folder itself appears in kept.
            if (rules.keep && rules.keep(listed)) {
                kept.append(listed);
                allRemoved = false;
                continue;
            }
            if (entry.isDir) {
                // Opened from the parent's handle rather than by path, so a parent renamed or
                // replaced meanwhile does not lead the walk elsewhere.
                const auto child = folder.child(entry, Access::Walk);
                if (!child.isValid()) {
                    errors.append({listed, child.notAsListed() ? notAsListedText(entry.path) : Utility::formatWinError(static_cast<int32_t>(child.error())),
                        child.notAsListed()});
                    allRemoved = false;
                    continue;
                }
                // The reason is already in one of the lists, so the folder adds no error of its
                // own. With a locked c.txt in a/b, locked gets c.txt, while b and a stay without
                // an entry.
                if (!removeBelow(child, rules, removed, kept, locked, errors)) {
                    allRemoved = false;
                    continue;
                }
                // Takes only an empty folder: a file created in it after the listing makes this
                // fail, and both stay.
                if (::unlinkat(folder.fd(), entry.name.c_str(), AT_REMOVEDIR) != 0) {
                    errors.append({listed, QCoreApplication::translate("FileSystem", "Could not remove folder")});
                    qCWarning(lcFileSystem) << "Error removing folder" << entry.path;
                    allRemoved = false;
                    continue;
                }
                removed.append(listed);
                continue;
            }
            // Comes before either way of removing, so a custom rules.remove is never called for a
            // locked file.
            if (isFileLocked(entry.path, LockMode::Exclusive)) {
                locked.append(listed);
                allRemoved = false;
                continue;
            }
            QString removeError;
            bool done = false;
            if (rules.remove) {
                // A custom remover gets the path, not the handle, and is expected to fill in the
                // error text itself when it returns false.
                done = rules.remove(entry.path, &removeError);
            } else {
                // In the folder as it was opened, whatever its path leads to by now.
                done = ::unlinkat(folder.fd(), entry.name.c_str(), 0) == 0;
                if (!done) {
                    // Read straight after the failed call, before another one can replace the
                    // error.
                    removeError = Utility::formatWinError(static_cast<int32_t>(PlatformLayer::WinError::lastError()));
                }
            }
            if (done) {
                removed.append(listed);
            } else {
                errors.append({listed, removeError});
                qCWarning(lcFileSystem) << "Error removing " << entry.path << ":" << removeError;
                allRemoved = false;
            }
        }
        return allRemoved;
    }
}

bool removeRecursively(const QString &path, const RemoveRules &rules, QList<RemoveEntry> &removed, QList<RemoveEntry> &kept,
    QList<RemoveEntry> &locked, QList<RemoveError> &errors)
{
    // rules.keep is not asked about the top folder itself, only about what lies below it.
    const auto folder = WalkedFolder::open(path, Access::Walk);
    if (!folder.isValid()) {
        const bool notAsListed = folder.notAsListed();
        errors.append({{path, true}, notAsListed ? notAsListedText(path) : QCoreApplication::translate("FileSystem", "Could not remove folder"), notAsListed});
        qCWarning(lcFileSystem) << "Error removing folder" << path << ": it could not be opened";
        return false;
    }
    // What stayed behind has been reported by removeBelow(), so no further error is added for the
    // top folder.
    if (!removeBelow(folder, rules, removed, kept, locked, errors)) {
        return false;
    }
    // The top folder has no parent handle here, so it is removed by path. FileInvalid is reported
    // as a folder that is no longer the one listed, any other code as a plain failure.
    const auto code = PlatformLayer::Files::removeFolder(toFilesystemPath(path), Access::Removal);
    if (code != 0) {
        const bool notAsListed = code == PlatformLayer::WinError::FileInvalid;
        errors.append({{path, true}, notAsListed ? notAsListedText(path) : QCoreApplication::translate("FileSystem", "Could not remove folder"), notAsListed});
        qCWarning(lcFileSystem) << "Error removing folder" << path;
        return false;
    }
    // Appended last, so within removed each folder follows everything that was in it.
    removed.append({path, true});
    return true;
}

}
