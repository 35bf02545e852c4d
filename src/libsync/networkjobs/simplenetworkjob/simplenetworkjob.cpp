#include "networkjobs/simplenetworkjob/simplenetworkjob.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonDocument>

namespace {
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}
}

namespace HVX {

SimpleNetworkJob::SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QByteArray &&requestBody,
    const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(std::move(account), rootUrl, path, verb, request, parent)
{
    setBodyBytes(std::move(requestBody));
}

SimpleNetworkJob::SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb,
    std::unique_ptr<QIODevice> requestBody, const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(std::move(account), rootUrl, path, verb, request, parent)
{
    _device = std::move(requestBody);
}

SimpleNetworkJob::SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb,
    const UrlQuery &arguments, const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(std::move(account), rootUrl, path, verb, request, parent)
{
    if (arguments.isEmpty()) {
        return;
    }
    if (verb == "POST" || verb == "PUT" || verb == "PATCH") {
        _request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        setBodyBytes(formEncoded(arguments));
    } else {
        QUrlQuery urlQuery;
        urlQuery.setQuery(QString::fromLatin1(formEncoded(arguments)));
        setQuery(urlQuery);
    }
}

SimpleNetworkJob::SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb,
    const QJsonObject &arguments, const QNetworkRequest &request, QObject *parent)
    : SimpleNetworkJob(std::move(account), rootUrl, path, verb, request, parent)
{
    _request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    setBodyBytes(QJsonDocument(arguments).toJson(QJsonDocument::Indented));
}

SimpleNetworkJob::SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb,
    const QNetworkRequest &request, QObject *parent)
    : AbstractNetworkJob(std::move(account), rootUrl, path, parent)
    , _request(request)
    , _verb(verb)
{
}

SimpleNetworkJob::SimpleNetworkJob(AccountPtr account, const QUrl &rootUrl, const QString &path, const QByteArray &verb, QObject *parent)
    : SimpleNetworkJob(std::move(account), rootUrl, path, verb, QNetworkRequest(), parent)
{
}

SimpleNetworkJob::~SimpleNetworkJob() = default;

QByteArray SimpleNetworkJob::formEncoded(const UrlQuery &pairs)
{
    QStringList parts;
    for (const auto &[key, value] : pairs) {
        parts.append(percentEncoded(key) + QLatin1Char('=') + percentEncoded(value));
    }
    return parts.join(QLatin1Char('&')).toUtf8();
}

void SimpleNetworkJob::setBodyBytes(QByteArray &&body)
{
    _body = std::move(body);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(_body);
    buffer->open(QIODevice::ReadOnly);
    _device = std::move(buffer);
}

void SimpleNetworkJob::start()
{
    sendRequest(_verb, _request, _device.release());
    AbstractNetworkJob::start();
}

void SimpleNetworkJob::addNewReplyHook(ReplyHook &&hook)
{
    _replyHooks.append(std::move(hook));
}

void SimpleNetworkJob::newReplyHook(QNetworkReply *reply)
{
    for (const auto &hook : std::as_const(_replyHooks)) {
        hook(reply);
    }
}

void SimpleNetworkJob::finished()
{
    if (_device) {
        _device->close();
    }
    if (auto device = body()) {
        device->close();
    }
}

}
