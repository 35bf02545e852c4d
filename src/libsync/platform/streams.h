#pragma once

#include "veltarosynclib.h"

#include "common/result/result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <filesystem>
#include <optional>

// Named data streams of a file (NTFS alternate data streams), kept as the user extended attributes
// "user.<name>". A volume that reports a FAT file system holds none: writing fails there as on Windows.
namespace HVX::PlatformLayer::Streams {

// The stream's content; none when it cannot be read (also when it does not exist).
HVX_SYNC_EXPORT std::optional<QByteArray> read(const std::filesystem::path &file, const QString &name);

// Replaces the stream's content. The result is the number of bytes written (-1 when the write itself failed),
// or the error text when the stream could not be opened.
HVX_SYNC_EXPORT Result<qint64, QString> write(const std::filesystem::path &file, const QString &name, const QByteArray &data);

// Removes the stream; a stream that does not exist is removed already. The error text on failure.
HVX_SYNC_EXPORT Result<void, QString> remove(const std::filesystem::path &file, const QString &name);

}
