#include "platform/longpath.h"

#include <QtCore/QFile>

namespace HVX::PlatformLayer::LongPath {

namespace {
    const QString prefix = QStringLiteral("\\\\?\\");
}

QString windowsLongPath(const QString &path)
{
    if (path.isEmpty()) {
        return path;
    }
    QString out = path;
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (out.size() == 2 && out.at(1) == QLatin1Char(':')) {
        out.append(QLatin1Char('\\'));
    }
    if (out.startsWith(QLatin1String("\\\\"))) {
        return out;
    }
    if (out.startsWith(QLatin1Char('\\'))) {
        return QStringLiteral("\\\\?") + out;
    }
    return prefix + out;
}

QString windowsFromLongPath(const QString &nativePath)
{
    QString out = nativePath;
    if (out.size() > 3 && out.startsWith(prefix)) {
        out.remove(0, prefix.size());
    }
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

QString longPath(const QString &path)
{
#ifdef Q_OS_WIN
    return windowsLongPath(path);
#else
    return path;
#endif
}

std::filesystem::path toNative(const QString &longPath)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(longPath.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(longPath).toStdString());
#endif
}

QString fromNative(const std::filesystem::path &path)
{
#ifdef Q_OS_WIN
    return windowsFromLongPath(QString::fromStdWString(path.native()));
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

}
