#pragma once

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <filesystem>

// Paths inside the Cloud Files model: texts with "/" separators and the native form of the same file.
namespace HVX::PlatformLayer::CloudFiles::ModelPaths {

inline std::filesystem::path native(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Whether the path is the clean root folder or lies below it.
inline bool isInside(const QString &path, const QString &root)
{
    const QString clean = QDir::cleanPath(path);
    return clean == root || clean.startsWith(root + QLatin1Char('/'));
}

}
