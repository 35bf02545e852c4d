/*
 * Answers questions about the volume behind a path from statfs and statvfs, and lets tests replace
 * three of the answers for a folder. The override maps share one mutex; a query looks there first
 * and asks the system when no overridden folder holds the path. The file-system name and the drive
 * type both derive from the same type number, read through volumeType. Absolute paths are cleaned
 * before they are compared with the cleaned keys, so both sides have the same form.
 */
#include "platform/volumes.h"

#include "common/utility/utility.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QMutex>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace HVX::PlatformLayer::Volumes {

namespace {
    // Guards the three maps below. QMutex is not recursive by default, so code that holds it must
    // not call a setter.
    QMutex overridesMutex;
    QMap<QString, QString> &overrides()
    {
        static QMap<QString, QString> map;
        return map;
    }
    QMap<QString, DriveType> &driveTypeOverrides()
    {
        static QMap<QString, DriveType> map;
        return map;
    }
    QMap<QString, qint64> &freeSpaceOverrides()
    {
        static QMap<QString, qint64> map;
        return map;
    }

    // The override of the folder holding the clean path, if any.
    template <typename T>
    std::optional<T> overrideFor(const QMap<QString, T> &map, const QString &clean)
    {
        // The caller must hold overridesMutex. The slash added to the key keeps "/mnt/ab" out of
        // an override for "/mnt/a". QMap runs in key order, so when "/mnt/a" and "/mnt/a/b" are
        // both set, the outer folder answers for both.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (clean == it.key() || clean.startsWith(it.key() + QLatin1Char('/'))) {
                return it.value();
            }
        }
        return std::nullopt;
    }

    // Sets or, for the value that means none, removes the override of a folder.
    template <typename T>
    void setOverride(QMap<QString, T> &map, const QString &folder, const T &value, bool remove)
    {
        QMutexLocker lock(&overridesMutex);
        if (remove) {
            map.remove(QDir::cleanPath(folder));
        } else {
            map.insert(QDir::cleanPath(folder), value);
        }
    }

    // A stat call of the path, or of its nearest existing parent: like the drive of a Windows path, the volume
    // is known before the path itself exists.
    template <typename Stat, typename Call>
    std::optional<Stat> statOfNearest(const QString &clean, Call call)
    {
        std::filesystem::path probe(QFile::encodeName(clean).toStdString());
        Stat st = {};
        // With only "/mnt/a" present, "/mnt/a/b/c" is tried, then "/mnt/a/b", then "/mnt/a", which
        // answers. An error other than ENOENT ends the search at once, and so does the root, which
        // is its own parent.
        while (call(probe.c_str(), &st) != 0) {
            if (errno != ENOENT || probe == probe.parent_path()) {
                return std::nullopt;
            }
            probe = probe.parent_path();
        }
        return st;
    }

    std::optional<unsigned long> volumeType(const QString &clean)
    {
        // The word struct is needed because the type and the function share the name statfs.
        const auto st = statOfNearest<struct statfs>(clean, [](const char *path, struct statfs *out) { return ::statfs(path, out); });
        return st ? std::optional<unsigned long>(static_cast<unsigned long>(st->f_type)) : std::nullopt;
    }

    QString nameOfType(unsigned long type)
    {
        switch (type) {
        case 0xEF53:
            return QStringLiteral("ext4");
        case 0x58465342:
            return QStringLiteral("xfs");
        case 0x9123683E:
            return QStringLiteral("btrfs");
        case 0x01021994:
            return QStringLiteral("tmpfs");
        case 0x794C7630:
            return QStringLiteral("overlay");
        case 0x4d44:
            return QStringLiteral("FAT32");
        case 0x2011BAB0:
            return QStringLiteral("exFAT");
        case 0x5346544e:
        case 0x7366746e:
            return QStringLiteral("NTFS");
        case 0x6969:
            return QStringLiteral("nfs");
        case 0x65735546:
            return QStringLiteral("fuse");
        default:
            // A type without a name here shows as its number: 0x517B gives "0x517b".
            return QStringLiteral("0x%1").arg(type, 0, 16);
        }
    }
}

qint64 freeSpace(const QString &path)
{
    if (QDir::isAbsolutePath(path)) {
        QMutexLocker lock(&overridesMutex);
        if (const auto bytes = overrideFor(freeSpaceOverrides(), QDir::cleanPath(path))) {
            return *bytes;
        }
    }
    struct statvfs st = {};
    // Unlike the other queries, this one does not climb to an existing parent, so a missing path
    // gives -1. A relative path skips the overrides but is still asked.
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4096000. Both are widened
    // before the multiplication.
    return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

void setFreeSpaceForTesting(const QString &folder, qint64 bytes)
{
    setOverride(freeSpaceOverrides(), folder, bytes, bytes < 0);
}

QString fileSystemName(const QString &path)
{
    if (!QDir::isAbsolutePath(path)) {
        return {};
    }
    const QString clean = QDir::cleanPath(path);
    {
        // The inner block releases the lock before statfs, which can take long on a network mount
        // and would hold up other queries.
        QMutexLocker lock(&overridesMutex);
        if (const auto name = overrideFor(overrides(), clean)) {
            return *name;
        }
    }
    const auto type = volumeType(clean);
    return type ? nameOfType(*type) : QString();
}

void setFileSystemNameForTesting(const QString &folder, const QString &name)
{
    setOverride(overrides(), folder, name, name.isEmpty());
}

qsizetype maxNameBytes(const QString &path)
{
    constexpr qsizetype usual = Utility::usualNameLimit;
    if (!QDir::isAbsolutePath(path)) {
        return usual;
    }
    const auto limits = statOfNearest<struct statvfs>(
        QDir::cleanPath(path), [](const char *probe, struct statvfs *out) { return ::statvfs(probe, out); });
    if (!limits || limits->f_namemax == 0) {
        return usual;
    }
    // A limit of 255 passes unchanged; one above 4096 is cut to 4096.
    return static_cast<qsizetype>(std::min<unsigned long>(limits->f_namemax, 4096));
}

}

namespace HVX::PlatformLayer::Volumes {

DriveType driveType(const QString &path)
{
    if (!QDir::isAbsolutePath(path)) {
        return DriveType::NoRootDir;
    }
    const QString clean = QDir::cleanPath(path);
    {
        QMutexLocker lock(&overridesMutex);
        if (const auto type = overrideFor(driveTypeOverrides(), clean)) {
            return *type;
        }
    }
    const auto type = volumeType(clean);
    if (!type) {
        return DriveType::NoRootDir;
    }
    switch (*type) {
    case 0x6969: // nfs
    case 0x517B: // smb
    case 0xFF534D42: // cifs
    case 0xFE534D42: // smb2
    case 0x5346414F: // afs
    case 0x01021997: // 9p
    case 0x00C36400: // ceph
        return DriveType::Remote;
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
        return DriveType::RamDisk;
    case 0x9660: // iso9660
    case 0x15013346: // udf
        return DriveType::CdRom;
    default:
        // Types not listed above, fuse and overlay included, count as Fixed. Removable can thus
        // come only from an override.
        return DriveType::Fixed;
    }
}

void setDriveTypeForTesting(const QString &folder, DriveType type)
{
    setOverride(driveTypeOverrides(), folder, type, type == DriveType::Unknown);
}

}
