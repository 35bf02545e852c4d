/*
 * Stores short texts beside a file by passing path and tag to the platform's streams, as UTF-8.
 * Failures of set() and remove() come back as messages for the caller, while get() answers with no
 * value when there is nothing to read.
 */
#include "filesystem/tags.h"

#include "common/asserts/asserts.h"
#include "common/filesystembase/filesystembase.h"
#include "platform/streams.h"

namespace HVX::FileSystem {

// Gives for example "/a/b.txt:name"; used for the log text only, as the streams take path and tag
// separately.
QString Tags::streamPath(const std::filesystem::path &path, const QString &tag)
{
    return QStringLiteral("%1:%2").arg(fromFilesystemPath(path), tag);
}

std::optional<QString> Tags::get(const std::filesystem::path &path, const QString &tag)
{
    if (const auto data = PlatformLayer::Streams::read(path, tag)) {
        return QString::fromUtf8(*data);
    }
    return std::nullopt;
}

Result<void, QString> Tags::set(const std::filesystem::path &path, const QString &tag, const QString &value)
{
    HV_ASSERT(value.size() < MaxValueSize);
    const QByteArray data = value.toUtf8();
    const auto written = PlatformLayer::Streams::write(path, tag, data);
    if (written.isError()) {
        return written.error();
    }
    // A partial write is no error to the stream layer but would leave a cut text, so it is
    // reported here. Both counts are UTF-8 bytes: "ä" is one character and two bytes.
    if (*written != data.size()) {
        return QStringLiteral("wrote %1 out of %2 bytes").arg(QString::number(*written), QString::number(data.size()));
    }
    return {};
}

Result<void, QString> Tags::remove(const std::filesystem::path &path, const QString &tag)
{
    const auto result = PlatformLayer::Streams::remove(path, tag);
    if (result.isError()) {
        qCWarning(lcFileSystem) << "Failed to remove tag" << tag << "from" << fromFilesystemPath(path) << ":" << streamPath(path, tag)
                                << "error:" << result.error();
        return result.error();
    }
    return {};
}

}
