#include "propagator/download/downloadtmpfilename.h"

#include <QtCore/QRandomGenerator64>

#include <algorithm>

namespace HVX {

QString createDownloadTmpFileName(const QString &previous)
{
    const auto slashPos = previous.lastIndexOf(QLatin1Char('/'));
    const QString folder = slashPos == -1 ? QString() : previous.left(slashPos);
    QString name = slashPos == -1 ? previous : previous.mid(slashPos + 1);

    // Room for the dot, ".~" and up to eight hex digits within the usual name limit.
    constexpr qsizetype overhead = 12;
    constexpr qsizetype maxNameLength = 254;
    if (name.size() + overhead > maxNameLength) {
        name.truncate(maxNameLength - overhead);
    }
    const quint64 random = QRandomGenerator64::global()->generate() % 0xFFFFFFFFull;
    const QString hex = QString::number(random, 16);
    if (folder.isEmpty()) {
        return QStringLiteral(".%1.~%2").arg(name, hex);
    }
    return QStringLiteral("%1/.%2.~%3").arg(folder, name, hex);
}

bool isDownloadTmpFileName(QStringView fileName)
{
    const qsizetype marker = fileName.lastIndexOf(u".~");
    // A dot, at least one character of the name, ".~" and one to eight hex digits.
    if (!fileName.startsWith(QLatin1Char('.')) || marker < 2) {
        return false;
    }
    const QStringView hex = fileName.mid(marker + 2);
    if (hex.isEmpty() || hex.size() > 8) {
        return false;
    }
    return std::all_of(hex.begin(), hex.end(), [](QChar c) { return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')); });
}

bool isTrustedChecksumHeader(const QByteArray &header)
{
    const QByteArray upper = header.toUpper();
    for (const char *name : {"SHA3-256", "SHA256", "SHA1", "MD5"}) {
        if (upper.startsWith(name)) {
            return true;
        }
    }
    return false;
}

}
