#include "propagator/download/downloadtmpfilename.h"

#include <QtCore/QRandomGenerator64>
#include <QtCore/QRegularExpression>

namespace HVX {

QString createDownloadTmpFileName(const QString &previous, qsizetype nameLimit)
{
    const auto slashPos = previous.lastIndexOf(QLatin1Char('/'));
    const QString folder = slashPos == -1 ? QString() : previous.left(slashPos);
    QString name = slashPos == -1 ? previous : previous.mid(slashPos + 1);

    // Room for the dot, ".~" and up to eight hex digits, and a byte to spare, within the name limit. The file
    // system counts the bytes of the encoded name, so a name of non-ASCII letters is cut sooner.
    constexpr qsizetype overhead = 12;
    const qsizetype maxNameBytes = nameLimit - 1;
    if (name.toUtf8().size() + overhead > maxNameBytes) {
        name = Utility::truncatedToUtf8Size(name, maxNameBytes - overhead);
    }
    const quint64 random = QRandomGenerator64::global()->generate() % 0xFFFFFFFFull;
    const QString hex = QString::number(random, 16);
    if (folder.isEmpty()) {
        return QStringLiteral(".%1.~%2").arg(name, hex);
    }
    return QStringLiteral("%1/.%2.~%3").arg(folder, name, hex);
}

bool isDownloadTmpFileName(const QString &name)
{
    static const QRegularExpression shape(QStringLiteral("^\\..+\\.~[0-9a-f]{1,8}$"));
    return shape.match(name).hasMatch();
}

}
