#include "filesystem/filesystem.h"

#include "common/utility/handle.h"
#include "common/utility/winutility.h"
#include "filesystem/recordedstate.h"
#include "platform/files.h"
#include "platform/winerror.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

namespace HVX::FileSystem {

namespace {
    // The type of an entry: a link itself is a link, everything else as it resolves.
    CSyncEnums::ItemType itemType(const std::filesystem::path &path)
    {
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
            return CSyncEnums::ItemTypeSymLink;
        }
        const auto status = std::filesystem::status(path, ec);
        if (std::filesystem::is_regular_file(status)) {
            return CSyncEnums::ItemTypeFile;
        }
        if (std::filesystem::is_directory(status)) {
            return CSyncEnums::ItemTypeDirectory;
        }
        return CSyncEnums::ItemTypeUnsupported;
    }

    // Inode, size and modification time of the entry itself (links not followed); zeros when it cannot be read.
    PlatformLayer::Files::Information localInformation(const std::filesystem::path &path)
    {
        const auto handle = Utility::Handle::createHandle(path,
            {PlatformLayer::Files::Access::None, PlatformLayer::Files::Share::All, PlatformLayer::Files::Disposition::OpenExisting, false, false});
        if (!handle) {
            qCWarning(lcFileSystem) << "Failed to open" << fromFilesystemPath(path) << handle.errorMessage();
            return {};
        }
        uint32_t error = 0;
        if (const auto info = PlatformLayer::Files::information(handle.handle(), path, &error)) {
            return *info;
        }
        qCCritical(lcFileSystem) << "GetFileInformationByHandle failed on" << fromFilesystemPath(path)
                                 << Utility::Handle(Utility::Handle::InvalidHandleValue, {}, error).errorMessage();
        return {};
    }

    // Logs why the size could not be read; 0 stands for it.
    qint64 sizeError(const std::filesystem::path &filename, const std::error_code &ec)
    {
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
    return fromFilesystemPath(canonicalPath(toFilesystemPath(path)));
}

std::filesystem::path canonicalPath(const std::filesystem::path &path)
{
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (!exists && !ec) {
        const auto normal = path.lexically_normal();
        const auto parent = normal.parent_path();
        if (parent != path) {
            const auto head = canonicalPath(parent);
            return normal.filename().empty() ? head : head / normal.filename();
        }
        return path;
    }
    if (ec) {
        qCWarning(lcFileSystem) << "Failed to check existence of path:" << fromFilesystemPath(path) << QString::fromStdString(ec.message());
    }
    const auto canonical = std::filesystem::canonical(path, ec);
    if (ec) {
        qCWarning(lcFileSystem) << "Failed to canonicalize path:" << fromFilesystemPath(path) << QString::fromStdString(ec.message());
        return path;
    }
    return toFilesystemPath(fromFilesystemPath(canonical));
}

bool fileChanged(const std::filesystem::path &path, const FileChangedInfo &previousInfo)
{
    const QString name = fromFilesystemPath(path);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::status(path, ec))) {
        if (previousInfo.modtime) {
            qCDebug(lcFileSystem) << name << "was removed";
            return true;
        }
        return false;
    }
    const auto type = itemType(path);
    if (previousInfo.type == CSyncEnums::ItemTypeDirectory && type == CSyncEnums::ItemTypeFile) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: from dir to file";
        return true;
    }
    if (previousInfo.type == CSyncEnums::ItemTypeFile && type == CSyncEnums::ItemTypeDirectory) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: from file to dir";
        return true;
    }

    const auto info = localInformation(path);
    if (previousInfo.inode && *previousInfo.inode != info.inode && (type == CSyncEnums::ItemTypeDirectory || previousInfo.checksumHeader.isEmpty())) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: inode" << *previousInfo.inode << "<-->" << info.inode;
        return true;
    }
    if (type == CSyncEnums::ItemTypeDirectory) {
        if (previousInfo.size != 0) {
            qCDebug(lcFileSystem) << "File" << name << "has changed: from file to dir";
            return true;
        }
    } else if (previousInfo.size != info.size) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: size: " << previousInfo.size << "<->" << info.size;
        return true;
    }
    if (!previousInfo.modtime || *previousInfo.modtime != info.modtime) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: mtime: " << previousInfo.modtime.value_or(0) << "<->" << info.modtime;
        return true;
    }
    if (type == CSyncEnums::ItemTypeDirectory) {
        return false;
    }
    const FileChangedInfo now{info.size, info.modtime, info.inode, type, info.changeTime};
    if (!RecordedState::asRecorded(name, previousInfo, now)) {
        qCDebug(lcFileSystem) << "File" << name << "has changed: change time" << previousInfo.changeTime.value_or(0) << "<->" << info.changeTime;
        return true;
    }
    return false;
}

bool fileEquals(const QString &fn1, const QString &fn2)
{
    QFile f1(fn1);
    QFile f2(fn2);
    if (!f1.open(QIODevice::ReadOnly) || !f2.open(QIODevice::ReadOnly)) {
        qCWarning(lcFileSystem) << "fileEquals: Failed to open " << fn1 << "or" << fn2;
        return false;
    }
    // Of the files opened: either may be removed from its path meanwhile.
    if (f1.size() != f2.size()) {
        return false;
    }
    constexpr qint64 bufferSize = 16 * 1024;
    QByteArray buffer1(bufferSize, Qt::Uninitialized);
    QByteArray buffer2(bufferSize, Qt::Uninitialized);
    // The files may still be written to: compare what each read gives, whole buffers.
    while (!f1.atEnd()) {
        const qint64 r1 = f1.read(buffer1.data(), bufferSize);
        const qint64 r2 = f2.read(buffer2.data(), bufferSize);
        if (r1 != r2 || r1 < 0 || std::memcmp(buffer1.constData(), buffer2.constData(), static_cast<size_t>(r1)) != 0) {
            return false;
        }
    }
    return true;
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
    return ec ? sizeError(filename, ec) : static_cast<qint64>(size);
}

std::optional<qint64> getSizeIfExists(const std::filesystem::path &filename)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(filename, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return std::nullopt;
    }
    return ec ? sizeError(filename, ec) : static_cast<qint64>(size);
}

qint64 getSize(const QFileInfo &info)
{
    return getSize(toFilesystemPath(info.absoluteFilePath()));
}

bool setModTime(const std::filesystem::path &filename, qint64 modTime)
{
    const uint32_t error = PlatformLayer::Files::setModificationTime(filename, modTime);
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
    QList<RemoveEntry> kept;
    return removeRecursively(path, RemoveRules(), removed, kept, locked, errors);
}

bool removeRecursively(const QString &path, const RemoveRules &rules, QList<RemoveEntry> &removed, QList<RemoveEntry> &kept,
    QList<RemoveEntry> &locked, QList<RemoveError> &errors)
{
    bool allRemoved = true;
    QDirIterator di(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (di.hasNext()) {
        di.next();
        const QFileInfo &fi = di.fileInfo();
        const QString entryPath = di.filePath();
        const bool isDir = fi.isDir() && !fi.isSymLink() && !isJunction(fi.absoluteFilePath());
        if (rules.keep && rules.keep({entryPath, isDir})) {
            kept.append({entryPath, isDir});
            allRemoved = false;
            continue;
        }
        if (isDir) {
            allRemoved &= removeRecursively(path + QLatin1Char('/') + di.fileName(), rules, removed, kept, locked, errors);
            continue;
        }
        if (isFileLocked(entryPath, LockMode::Exclusive)) {
            locked.append({entryPath, false});
            allRemoved = false;
            continue;
        }
        QString removeError;
        if (rules.remove ? rules.remove(entryPath, &removeError) : FileSystem::remove(entryPath, &removeError)) {
            removed.append({entryPath, false});
        } else {
            errors.append({{entryPath, false}, removeError});
            qCWarning(lcFileSystem) << "Error removing " << entryPath << ":" << removeError;
            allRemoved = false;
        }
    }
    if (!allRemoved) {
        return false;
    }
    if (!QDir().rmdir(path)) {
        errors.append({{path, true}, QCoreApplication::translate("FileSystem", "Could not remove folder")});
        qCWarning(lcFileSystem) << "Error removing folder" << path;
        return false;
    }
    removed.append({path, true});
    return true;
}

}
