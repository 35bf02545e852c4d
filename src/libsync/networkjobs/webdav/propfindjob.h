#pragma once

#include "veltarosynclib.h"

#include "abstractnetworkjob/abstractnetworkjob.h"

#include <QtCore/QHash>
#include <QtCore/QMap>

namespace HVX {

// The private WebDAV property namespace of the server.
HVX_SYNC_EXPORT extern const QByteArray privateDavNamespace;

// A PROPFIND of depth 0 or 1; delivers every listed resource, the sub-collections and the sizes.
class HVX_SYNC_EXPORT PropfindJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    enum class Depth { Zero = 0, One = 1 };
    Q_ENUM(Depth)

    PropfindJob(AccountPtr account, const QUrl &url, const QString &path, Depth depth, QObject *parent = nullptr);

    // A bare name is in "DAV:"; otherwise namespace URI, colon and local name, split at the last colon.
    void setProperties(const QList<QByteArray> &properties) { _properties = properties; }
    QList<QByteArray> properties() const { return _properties; }
    const QHash<QString, qint64> &sizes() const { return _sizes; }

    // Why the listing could not be read, after finishedWithError; empty when the reply itself failed.
    QString listingErrorString() const { return _listingError; }

    void start() override;

    static QByteArray requestBody(const QList<QByteArray> &properties);

Q_SIGNALS:
    void directoryListingSubfolders(const QStringList &items);
    void directoryListingIterated(const QString &name, const QMap<QString, QString> &properties);
    void finishedWithError();
    void finishedWithoutError();

protected:
    void finished() override;

private:
    QList<QByteArray> _properties;
    QHash<QString, qint64> _sizes;
    Depth _depth;
    QString _listingError;
};

}
