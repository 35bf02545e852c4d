#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

#include <filesystem>

// The long-path form of local paths. Windows needs the prefix \\?\ for paths beyond 260 characters; Linux has
// no such limit, and there the long-path form is the path itself ("/" separators, backslashes kept as the
// name characters they are).
namespace HVX::PlatformLayer::LongPath {

// The long-path form of a path on the running system.
HVX_SYNC_EXPORT QString longPath(const QString &path);
HVX_SYNC_EXPORT std::filesystem::path toNative(const QString &longPath);
// A native path as text with "/" separators and without the long-path prefix.
HVX_SYNC_EXPORT QString fromNative(const std::filesystem::path &path);
// Whether fromNative gives a text that toNative turns back into the same path. A Linux name is any string of
// bytes, and bytes that are not UTF-8 come back as replacement characters.
HVX_SYNC_EXPORT bool survivesDecoding(const std::filesystem::path &path);
// The path as text for the user; each byte that is not part of UTF-8 is written as \xHH.
HVX_SYNC_EXPORT QString displayForm(const std::filesystem::path &path);

// The Windows forms, used by the functions above on Windows.
HVX_SYNC_EXPORT QString windowsLongPath(const QString &path);
HVX_SYNC_EXPORT QString windowsFromLongPath(const QString &nativePath);

}
