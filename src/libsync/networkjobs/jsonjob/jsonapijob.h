#pragma once

#include "networkjobs/jsonjob/jsonjob.h"

namespace HVX {

// A JSON job for OCS endpoints: asks for JSON and reads the OCS status, also from OCS errors answered in XML.
class HVX_SYNC_EXPORT JsonApiJob : public JsonJob
{
    Q_OBJECT
public:
    using JsonJob::JsonJob;

    JsonApiJob(AccountPtr account, const QString &path, const QByteArray &verb, const UrlQuery &arguments,
        const QNetworkRequest &request = {}, QObject *parent = nullptr);
    JsonApiJob(AccountPtr account, const QString &path, const UrlQuery &arguments, const QNetworkRequest &request = {},
        QObject *parent = nullptr);

    int ocsStatus() const { return _ocsStatus; }
    const QString &ocsMessage() const { return _ocsMessage; }
    bool ocsSuccess() const { return _ocsStatus == 100 || _ocsStatus == 200; }

protected:
    void parse(const QByteArray &data) override;

private:
    int _ocsStatus = 0;
    QString _ocsMessage;
};

}
