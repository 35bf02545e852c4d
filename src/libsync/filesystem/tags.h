#pragma once

#include "veltarosynclib.h"

#include "common/result/result.h"

#include <QtCore/QString>

#include <filesystem>
#include <optional>

namespace HVX::FileSystem {

// Small named texts stored with a file (alternate data streams; user extended attributes on Linux).
class HVX_SYNC_EXPORT Tags
{
public:
    // Values must be shorter than this.
    static constexpr qsizetype MaxValueSize = 1023;

    static std::optional<QString> get(const std::filesystem::path &path, const QString &tag);
    static Result<void, QString> set(const std::filesystem::path &path, const QString &tag, const QString &value);
    // Removing a tag that was never set succeeds.
    static Result<void, QString> remove(const std::filesystem::path &path, const QString &tag);

private:
    static QString streamPath(const std::filesystem::path &path, const QString &tag);
};

}
