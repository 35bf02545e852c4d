#include "networkjobs/jsonjob/jsonjob.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcJsonJob, "sync.networkjob.jsonapi", QtInfoMsg)
}

namespace HVX {

void JsonJob::finished()
{
    if (reply()->error() != QNetworkReply::NoError) {
        qCWarning(lcJsonJob) << "Network error: " << this << errorString();
    } else {
        parse(reply()->readAll());
    }
    SimpleNetworkJob::finished();
}

void JsonJob::parse(const QByteArray &bytes)
{
    parseJson(bytes);
}

bool JsonJob::parseJson(const QByteArray &bytes)
{
    const auto document = QJsonDocument::fromJson(bytes, &_parseError);
    if (_parseError.error != QJsonParseError::NoError || document.isNull()) {
        qCWarning(lcJsonJob) << "invalid JSON!" << bytes << _parseError.errorString();
        return false;
    }
    _data = document.object();
    return true;
}

}
