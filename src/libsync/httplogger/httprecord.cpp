/*
 * Builds and writes the JSON records of the HTTP log. The write function masks the header,
 * describes the request or reply, and has the body turned into text or a short summary, depending
 * on its content type, its size and whether it holds login parameters. The header object must have
 * lower-case names, since both the masking and the content type lookup rely on them.
 */
#include "httplogger/httprecord.h"

#include "httplogger/httpcontext.h"
#include "httplogger/httplogger.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkReply>

namespace HVX::HttpRecord {

namespace {
    // A limit in bytes, applied before decoding; it bounds both what is logged and what is
    // searched for login parameters.
    constexpr qint64 maxBodyText = 1048576;

    QString summary(qint64 length, const QString &contentType)
    {
        return QStringLiteral("%1 bytes of %2 data").arg(QString::number(length), contentType);
    }
}

bool redacting()
{
    static const bool redact = !qEnvironmentVariableIsSet("VELTARO_HTTPLOGGER_NO_REDACT");
    return redact;
}

void redactHeaders(QJsonObject &header)
{
    // A proxy's credentials are as secret as the server's.
    for (const QString &name : {QStringLiteral("authorization"), QStringLiteral("proxy-authorization")}) {
        const QString value = header.value(name).toString();
        if (!value.isEmpty()) {
            // A value beginning with "Bearer " keeps that word; any other value is labelled Basic,
            // whatever its scheme. Absent or empty headers are not added.
            header.insert(name, value.startsWith(QLatin1String("Bearer ")) ? QStringLiteral("Bearer [redacted]") : QStringLiteral("Basic [redacted]"));
        }
    }
    for (const QString &name : {QStringLiteral("cookie"), QStringLiteral("set-cookie")}) {
        if (header.contains(name)) {
            header.insert(name, QStringLiteral("[redacted]"));
        }
    }
}

bool isTextBody(const QString &contentType)
{
    // An application type must end, or reach a semicolon, right after the listed name:
    // application/problem+json and application/json;charset=utf-8 match, application/json-seq does
    // not.
    static const QRegularExpression textType(QStringLiteral("^(text/.*?|(application/(xml|.*?json|x-www-form-urlencoded)(;|$)))"));
    return textType.match(contentType).hasMatch();
}

bool carriesLoginSecret(const QString &contentType, const QString &text)
{
    static const QRegularExpression formType(QStringLiteral("^application/x-www-form-urlencoded(;|$)"));
    static const QRegularExpression jsonType(QStringLiteral("^application/.*?json(;|$)"));
    static const QString names = QStringLiteral("(access_token|refresh_token|id_token|code|code_verifier|client_secret)");
    // The name must open the body or follow an ampersand: a=1&code=x matches, barcode=1 does not.
    static const QRegularExpression formSecret(QStringLiteral("(^|&)%1=").arg(names));
    // The quotes demand a whole key, at any depth of the JSON, with optional space before the
    // colon.
    static const QRegularExpression jsonSecret(QStringLiteral("\"%1\"\\s*:").arg(names));
    if (formType.match(contentType).hasMatch()) {
        return formSecret.match(text).hasMatch();
    }
    if (jsonType.match(contentType).hasMatch()) {
        return jsonSecret.match(text).hasMatch();
    }
    return false;
}

QJsonObject body(QIODevice *device, qint64 length, const QJsonObject &header)
{
    QJsonObject result{{QStringLiteral("length"), length}};
    // This also covers a null device, for which write passes length 0; the code below uses the
    // pointer unchecked.
    if (length <= 0) {
        return result;
    }
    const QString contentType = header.value(QStringLiteral("content-type")).toString();
    if (!isTextBody(contentType)) {
        result.insert(QStringLiteral("data"), summary(length, contentType));
        return result;
    }
    if (!device->isOpen()) {
        device->open(QIODevice::ReadOnly);
    }
    // Peeking leaves the bytes in the device for whoever reads the reply or sends the upload.
    QString data = QString::fromUtf8(device->peek(maxBodyText));
    // The login check comes first, so such a body is replaced whole and not merely cut. Otherwise
    // a body of 1048676 bytes gives its first 1048576 and a note that 100 were elided.
    if (redacting() && carriesLoginSecret(contentType, data)) {
        data = summary(length, contentType);
    } else if (length > maxBodyText) {
        data += QStringLiteral("...(%1 bytes elided)").arg(length - maxBodyText);
    }
    result.insert(QStringLiteral("data"), data);
    return result;
}

void write(const QByteArray &verb, const HttpContext &context, QJsonObject header, QIODevice *device, bool cached)
{
    if (redacting()) {
        redactHeaders(header);
    }
    // The device decides the kind of record: a reply makes a response, while an upload body or
    // null makes a request.
    auto *reply = qobject_cast<QNetworkReply *>(device);
    // A reply is a sequential device, so its size is what has not been read yet. Bytes consumed
    // before this point are missing from the record.
    const qint64 length = device ? device->size() : 0;

    QJsonObject info{{QStringLiteral("method"), QString::fromUtf8(verb)}, {QStringLiteral("id"), context.id()}, {QStringLiteral("url"), context.urlText()}};
    if (!context.redirects().isEmpty()) {
        info.insert(QStringLiteral("redirects"), QJsonArray::fromStringList(context.redirects()));
    }
    if (reply) {
        QString durationText;
        // The temporary QDebug is destroyed at the end of this statement, which completes the text
        // before it is used below.
        QDebug(&durationText).nospace() << context.timer();
        QJsonObject replyInfo{
            {QStringLiteral("status"), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()},
            {QStringLiteral("cached"), reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()},
            {QStringLiteral("duration"), static_cast<qint64>(context.timer().duration().count() / 1000000)},
            {QStringLiteral("durationString"), durationText},
            {QStringLiteral("version"),
                QStringLiteral("HTTP %1").arg(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() ? QStringLiteral("2") : QStringLiteral("1.1"))},
        };
        if (reply->error() != QNetworkReply::NoError) {
            replyInfo.insert(QStringLiteral("error"), reply->errorString());
        }
        info.insert(QStringLiteral("reply"), replyInfo);
    } else {
        info.insert(QStringLiteral("cached"), cached);
    }

    const QJsonObject record{
        {QStringLiteral("info"), info}, {QStringLiteral("header"), header}, {QStringLiteral("body"), body(device, length, header)}};
    // Asked again, as the category may have been switched off since logRequest attached its
    // handlers.
    if (lcHttpLogger().isInfoEnabled()) {
        const QJsonObject document{{reply ? QStringLiteral("response") : QStringLiteral("request"), record}};
        qCInfo(lcHttpLogger).noquote() << QStringLiteral("%1 %2 %3")
                                               .arg(reply ? QStringLiteral("RESPONSE") : QStringLiteral("REQUEST"), context.id(),
                                                   QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
    }
}

}
