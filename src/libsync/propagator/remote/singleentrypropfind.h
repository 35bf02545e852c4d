#pragma once

#include "veltarosynclib.h"

#include "abstractnetworkjob/abstractnetworkjob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMap>

#include <functional>

namespace HVX {

class PropfindJob;

// A depth-0 PROPFIND whose reply must describe exactly the resource asked for. It ends in exactly one of
// the two callbacks: with the entry's properties, or with an error text (empty when the request itself failed).
class HVX_SYNC_EXPORT SingleEntryPropfind
{
    Q_DECLARE_TR_FUNCTIONS(SingleEntryPropfind)
public:
    using EntryHandler = std::function<void(const QMap<QString, QString> &properties)>;
    using ErrorHandler = std::function<void(const QString &error)>;

    // The job is connected but not started, so that the caller can register it first.
    static PropfindJob *create(AccountPtr account, const QUrl &url, const QString &path, const QList<QByteArray> &properties,
        QObject *parent, EntryHandler onEntry, ErrorHandler onError);

    // Whether the properties, with "resourcetype" asked for, describe a folder.
    static bool isCollection(const QMap<QString, QString> &properties);
};

}
