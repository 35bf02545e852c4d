/*
 * Stores each named stream as one extended attribute of the file, so reads and writes always cover
 * the whole content. Failures come back as an empty optional or as error text, and only write
 * tells a failed open from a failed write.
 */
#include "platform/streams.h"

#include "platform/volumes.h"

#include <QtCore/QFile>

#include <cerrno>
#include <sys/xattr.h>

namespace HVX::PlatformLayer::Streams {

namespace {
    QByteArray attributeName(const QString &name)
    {
        // The stream "Zone.Identifier" becomes "user.Zone.Identifier"; Linux lets ordinary
        // programs set attributes in the "user." namespace.
        return QByteArrayLiteral("user.") + name.toUtf8();
    }

    // FAT volumes hold no named streams; a volume that only claims to be one (a test's) answers the same.
    bool holdsNamedStreams(const std::filesystem::path &file)
    {
        const QString name = Volumes::fileSystemName(QFile::decodeName(file.c_str()));
        return !name.startsWith(QLatin1String("FAT"), Qt::CaseInsensitive) && name.compare(QLatin1String("exFAT"), Qt::CaseInsensitive) != 0;
    }
}

std::optional<QByteArray> read(const std::filesystem::path &file, const QString &name)
{
    const QByteArray key = attributeName(name);
    for (;;) {
        // A call without a buffer only returns the size.
        const auto size = ::getxattr(file.c_str(), key.constData(), nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        QByteArray data(size, Qt::Uninitialized);
        const auto got = ::getxattr(file.c_str(), key.constData(), data.data(), data.size());
        if (got >= 0) {
            // The value may have shrunk since its size was asked.
            data.truncate(got);
            return data;
        }
        if (errno != ERANGE) { // grown between the two calls: ask again
            return std::nullopt;
        }
    }
}

Result<qint64, QString> write(const std::filesystem::path &file, const QString &name, const QByteArray &data)
{
    if (!holdsNamedStreams(file)) {
        return qt_error_string(ENOTSUP);
    }
    if (::setxattr(file.c_str(), attributeName(name).constData(), data.constData(), data.size(), 0) == 0) {
        return qint64(data.size());
    }
    // These errors correspond to a stream that could not be opened and return text; others, such
    // as ENOSPC, count as a failed write and return -1.
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ENOTSUP:
    case EROFS:
    case ENAMETOOLONG:
        return qt_error_string(errno);
    default:
        return qint64(-1);
    }
}

Result<void, QString> remove(const std::filesystem::path &file, const QString &name)
{
    // ENODATA means that the attribute does not exist.
    if (::removexattr(file.c_str(), attributeName(name).constData()) == 0 || errno == ENODATA) {
        return {};
    }
    return qt_error_string(errno);
}

}
