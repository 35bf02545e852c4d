/*
 * Wraps std::filesystem::path so that Qt text and native paths mix without conversions at the call
 * sites. Text for a whole path goes through toFilesystemPath(), text for an appended piece through
 * relative(), and a std::filesystem::path is taken as it is.
 */
#include "filesystem/path.h"

#include "common/filesystembase/filesystembase.h"

#include <QtCore/QFile>

namespace HVX::FileSystem {

Path::Path(const std::filesystem::path &path)
    : _path(path)
{
}

Path::Path(std::filesystem::path &&path)
    : _path(std::move(path))
{
}

Path::Path(QStringView path)
    : _path(toFilesystemPath(path.toString()))
{
}

Path Path::relative(QAnyStringView path)
{
#ifdef Q_OS_WIN
    return Path(std::filesystem::path(path.toString().toStdWString()));
#else
    return Path(std::filesystem::path(QFile::encodeName(path.toString()).toStdString()));
#endif
}

QString Path::toString() const
{
    if (_path.empty()) {
        return {};
    }
    return fromFilesystemPath(_path);
}

bool Path::exists() const
{
    if (_path.empty()) {
        return false;
    }
    // With an error code the call does not throw. It follows links, so a link whose target is
    // missing does not exist here. Type none means that the status could not be determined, which
    // is logged and answered with false.
    std::error_code ec;
    const auto status = std::filesystem::status(_path, ec);
    if (status.type() != std::filesystem::file_type::none) {
        return status.type() != std::filesystem::file_type::not_found;
    }
    qCCritical(lcFileSystem) << "Error checking existence of" << toString() << ec.value() << QString::fromStdString(ec.message());
    return false;
}

Path Path::operator/(const Path &other) const
{
    // Appending an absolute path replaces the left side: on Linux "/a" with "/b" gives "/b", with
    // "b" it gives "/a/b".
    return Path(_path / other._path);
}

Path Path::operator/(const std::filesystem::path &other) const
{
    return Path(_path / other);
}

Path Path::operator/(QStringView other) const
{
    // The text constructor would put the piece in long-path form, and a prefixed piece would no
    // longer append.
    return *this / relative(other);
}

Path &Path::operator/=(const Path &other)
{
    _path /= other._path;
    return *this;
}

Path &Path::operator/=(const std::filesystem::path &other)
{
    _path /= other;
    return *this;
}

Path &Path::operator/=(QStringView other)
{
    return *this /= relative(other);
}

QDebug operator<<(QDebug debug, const Path &path)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "Path(" << path.toString() << ")";
    return debug;
}

}
