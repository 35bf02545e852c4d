#pragma once

#include "networkjobs/simplenetworkjob/simplenetworkjob.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>

namespace HVX {

// A simple job whose reply body is read as a JSON object.
class HVX_SYNC_EXPORT JsonJob : public SimpleNetworkJob
{
    Q_OBJECT
public:
    using SimpleNetworkJob::SimpleNetworkJob;

    const QJsonObject &data() const { return _data; }
    const QJsonParseError &parseError() const { return _parseError; }

protected:
    void finished() override;
    virtual void parse(const QByteArray &bytes);
    // Reads bytes as the job's JSON object; false when they are no JSON document.
    bool parseJson(const QByteArray &bytes);

private:
    QJsonParseError _parseError{-1, QJsonParseError::NoError};
    QJsonObject _data;
};

}
