#pragma once

#include "veltarosynclib.h"

#include <QtCore/QUrl>
#include <QtCore/QVariant>

class QNetworkAccessManager;
class QObject;

namespace HVX {

class CoreJob;

// Starts one request per job through an access manager it does not own.
class HVX_SYNC_EXPORT AbstractCoreJobFactory
{
public:
    explicit AbstractCoreJobFactory(QNetworkAccessManager *nam);
    virtual ~AbstractCoreJobFactory();

    // A new job that is already running.
    virtual CoreJob *startJob(const QUrl &url, QObject *parent) = 0;

protected:
    QNetworkAccessManager *nam() const { return _nam; }
    static void setJobError(CoreJob *job, const QString &errorMessage);
    static void setJobResult(CoreJob *job, const QVariant &result);

private:
    QNetworkAccessManager *_nam;
};

}
