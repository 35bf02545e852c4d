#pragma once

#include "veltarosynclib.h"

#include <QtCore/QAnyStringView>
#include <QtCore/QDebug>
#include <QtCore/QString>

#include <filesystem>

namespace HVX::FileSystem {

// A local path in long-path form that reads back as a Qt text with "/" separators and no prefix.
class HVX_SYNC_EXPORT Path
{
public:
    Path() = default;
    Path(const std::filesystem::path &path);
    Path(std::filesystem::path &&path);
    // In long-path form.
    Path(QStringView path);

    // The text as it is: no prefix added, separators kept; for pieces that are appended to a path.
    static Path relative(QAnyStringView path);

    QString toString() const;
    operator QString() const { return toString(); }
    operator std::filesystem::path() const { return _path; }
    operator const std::filesystem::path &() const { return _path; }
    const std::filesystem::path &get() const { return _path; }
    const std::filesystem::path *operator->() const { return &_path; }

    bool exists() const;

    Path operator/(const Path &other) const;
    Path operator/(const std::filesystem::path &other) const;
    Path operator/(QStringView other) const;
    Path &operator/=(const Path &other);
    Path &operator/=(const std::filesystem::path &other);
    Path &operator/=(QStringView other);

private:
    std::filesystem::path _path;
};

HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, const Path &path);

}
