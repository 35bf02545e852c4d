#include "networkjobs/jsonjob/jsonapijob.h"

#include "account/account.h"

#include <QtCore/QRegularExpression>

namespace {
QNetworkRequest ocsRequest(QNetworkRequest request)
{
    request.setRawHeader(QByteArrayLiteral("OCS-APIREQUEST"), QByteArrayLiteral("true"));
    return request;
}
}

namespace HVX {

JsonApiJob::JsonApiJob(AccountPtr account, const QString &path, const QByteArray &verb, const UrlQuery &arguments,
    const QNetworkRequest &request, QObject *parent)
    : JsonJob(account, account->url(), path, verb, arguments, ocsRequest(request), parent)
{
    auto urlQuery = query();
    urlQuery.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    setQuery(urlQuery);
}

JsonApiJob::JsonApiJob(AccountPtr account, const QString &path, const UrlQuery &arguments, const QNetworkRequest &request, QObject *parent)
    : JsonApiJob(std::move(account), path, QByteArrayLiteral("GET"), arguments, request, parent)
{
}

void JsonApiJob::parse(const QByteArray &bytes)
{
    static const QRegularExpression statusCodePattern(QStringLiteral("<statuscode>(\\d+)</statuscode>"));
    const auto match = statusCodePattern.match(QString::fromUtf8(bytes));
    if (match.hasMatch()) {
        _ocsStatus = match.captured(1).toInt();
        return;
    }
    if (!parseJson(bytes)) {
        return;
    }
    if (data().contains(QStringLiteral("ocs"))) {
        const auto meta = data().value(QStringLiteral("ocs")).toObject().value(QStringLiteral("meta")).toObject();
        _ocsStatus = meta.value(QStringLiteral("statuscode")).toInt();
        _ocsMessage = meta.value(QStringLiteral("message")).toString();
    } else {
        _ocsMessage = parseError().errorString();
    }
}

}
