/*
 * Packs a record into a single named stream attached to the file and unpacks it again, so state
 * survives as bytes rather than in memory. Reading and writing must handle the fields in the same
 * order, with the version byte first. Pin changes go through both, item by item.
 */
#include "platform/cfapi/cloudfilerecord.h"

#include "platform/streams.h"
#include "platform/winerror.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

namespace HVX::PlatformLayer::CloudFiles {

namespace {
    const QString streamName = QStringLiteral("veltaro.cloudfile");
    constexpr quint8 formatVersion = 1;
}

std::optional<CloudFileRecord> CloudFileRecord::read(const std::filesystem::path &path)
{
    const auto data = Streams::read(path, streamName);
    if (!data) {
        return std::nullopt;
    }
    QDataStream stream(*data);
    quint8 version = 0;
    CloudFileRecord record;
    stream >> version >> record.placeholder >> record.syncRoot >> record.partial >> record.pinState >> record.inSyncState >> record.identity;
    // Another version or a stream that ends early counts as no record, so callers can't tell it
    // from a plain file.
    if (version != formatVersion || stream.status() != QDataStream::Ok) {
        return std::nullopt;
    }
    return record;
}

uint32_t CloudFileRecord::write(const std::filesystem::path &path) const
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << formatVersion << placeholder << syncRoot << partial << pinState << inSyncState << identity;
    const auto written = Streams::write(path, streamName, data);
    if (!written) {
        return WinError::AccessDenied;
    }
    // A short write is reported as a full disk, since only part of the record was stored.
    return *written == data.size() ? WinError::Success : WinError::DiskFull;
}

void CloudFileRecord::setPinStates(const std::filesystem::path &path, uint32_t pinState, bool onItem, bool onDescendants)
{
    const auto apply = [pinState](const std::filesystem::path &file) {
        // An item without a record gets a default one, so a plain file carries a pin state
        // afterwards while placeholder stays false.
        CloudFileRecord record = read(file).value_or(CloudFileRecord());
        record.pinState = pinState;
        record.write(file);
    };
    if (onItem) {
        apply(path);
    }
    std::error_code ec;
    if (!onDescendants || !std::filesystem::is_directory(path, ec)) {
        return;
    }
    // The first iteration error ends the walk; items already visited keep their new state.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink(ec)) {
            apply(it->path());
        }
    }
}

}
