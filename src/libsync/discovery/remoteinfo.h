#pragma once

#include "veltarosynclib.h"

#include "common/remotepermissions/remotepermissions.h"

#include <QtCore/QByteArray>
#include <QtCore/QExplicitlySharedDataPointer>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QSharedData>
#include <QtCore/QString>

namespace HVX {

class RemoteInfoData;

// One entry of a server folder listing. Implicitly shared and immutable.
class HVX_SYNC_EXPORT RemoteInfo
{
public:
    RemoteInfo();
    // From the entry's href path and its properties by local name.
    RemoteInfo(const QString &fileName, const QMap<QString, QString> &map);

    const QString &name() const;
    const QString &etag() const;
    // The ETag as the server wrote it, for a condition that the server can match (etag() is normalised).
    const QString &listedEtag() const;
    const QByteArray &fileId() const;
    const QByteArray &checksumHeader() const;
    RemotePermissions remotePerm() const;
    qint64 modtime() const;
    qint64 size() const;
    bool isDirectory() const;
    // The required properties the server left out, as a user text; empty when complete.
    const QString &error() const;

    bool isValid() const { return !name().isNull(); }

private:
    QExplicitlySharedDataPointer<const RemoteInfoData> d;
};

class RemoteInfoData : public QSharedData
{
public:
    QString _name;
    QString _etag;
    QString _listedEtag;
    QByteArray _fileId;
    QByteArray _checksumHeader;
    RemotePermissions _remotePerm;
    qint64 _modtime = 0;
    qint64 _size = 0;
    bool _isDirectory = false;
    QString _error;
};

}

Q_DECLARE_METATYPE(HVX::RemoteInfo)
