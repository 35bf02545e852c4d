#include "platform/volumes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QMutex>

#include <filesystem>
#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace HVX::PlatformLayer::Volumes {

namespace {
    QMutex overridesMutex;
    QMap<QString, QString> &overrides()
    {
        static QMap<QString, QString> map;
        return map;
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
            return QStringLiteral("0x%1").arg(type, 0, 16);
        }
    }
}

qint64 freeSpace(const QString &path)
{
    struct statvfs st = {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

QString fileSystemName(const QString &path)
{
    if (!QDir::isAbsolutePath(path)) {
        return {};
    }
    const QString clean = QDir::cleanPath(path);
    {
        QMutexLocker lock(&overridesMutex);
        for (auto it = overrides().cbegin(); it != overrides().cend(); ++it) {
            if (clean == it.key() || clean.startsWith(it.key() + QLatin1Char('/'))) {
                return it.value();
            }
        }
    }
    // Like the drive of a Windows path, the volume is known before the path itself exists.
    std::filesystem::path probe(QFile::encodeName(clean).toStdString());
    struct statfs st = {};
    while (::statfs(probe.c_str(), &st) != 0) {
        if (errno != ENOENT || probe == probe.parent_path()) {
            return {};
        }
        probe = probe.parent_path();
    }
    return nameOfType(static_cast<unsigned long>(st.f_type));
}

void setFileSystemNameForTesting(const QString &folder, const QString &name)
{
    QMutexLocker lock(&overridesMutex);
    if (name.isEmpty()) {
        overrides().remove(QDir::cleanPath(folder));
    } else {
        overrides().insert(QDir::cleanPath(folder), name);
    }
}

}
