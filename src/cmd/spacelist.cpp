#include "cmd/spacelist.h"

#include "graphapi/space.h"

#include <QtCore/QDebug>

#include <zlib.h>

namespace HVX::SpaceList {

namespace {
    // The fields are padded but never cut; the multi-argument form keeps a "%1" inside a name as it is.
    void printRow(const QString &shortId, const QString &name, const QString &id)
    {
        qInfo().noquote() << QStringLiteral("%1 | %2 | %3").arg(shortId.rightJustified(15, QLatin1Char(' ')), name.rightJustified(20, QLatin1Char(' ')), id);
    }
}

QString shortSpaceId(const QString &spaceId)
{
    const QByteArray bytes = spaceId.toUtf8();
    const auto checksum = adler32_z(1, reinterpret_cast<const Bytef *>(bytes.constData()), static_cast<z_size_t>(bytes.size()));
    return QStringLiteral("space:%1").arg(static_cast<qulonglong>(checksum), 0, 16);
}

void printSpaces(const QList<GraphApi::Space *> &spaces)
{
    qInfo() << "Listing spaces:";
    printRow(QStringLiteral("Short ID"), QStringLiteral("DisplayName"), QStringLiteral("ID"));
    printRow(QString(15, QLatin1Char('-')), QString(20, QLatin1Char('-')), QString(20, QLatin1Char('-')));
    for (const auto *space : spaces) {
        printRow(shortSpaceId(space->id()), space->displayName(), space->id());
    }
}

GraphApi::Space *findSpace(const QString &argument, const QList<GraphApi::Space *> &spaces, GraphApi::Space *byId)
{
    if (argument.count(QLatin1Char('$')) == 1) {
        return byId;
    }
    const bool byShortId = argument.startsWith(QLatin1String("space:"));
    for (auto *space : spaces) {
        if (byShortId ? shortSpaceId(space->id()) == argument : space->displayName() == argument) {
            return space;
        }
    }
    return nullptr;
}

}
