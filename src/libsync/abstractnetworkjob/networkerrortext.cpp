#include "abstractnetworkjob/networkerrortext.h"

#include "httplogger/httplogger.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QNetworkReply>

namespace HVX {

QString errorMessage(const QString &baseError, const QByteArray &body)
{
    const QString message = extractErrorMessage(body);
    if (message.isEmpty()) {
        return baseError;
    }
    return baseError + QStringLiteral(" (%1)").arg(message);
}

QString extractErrorMessage(const QByteArray &errorResponse)
{
    QXmlStreamReader reader(errorResponse);
    reader.readNextStartElement();
    if (reader.name() != QLatin1String("error")) {
        return {};
    }
    QString exception;
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() == QLatin1String("message")) {
            const QString message = reader.readElementText();
            if (!message.isEmpty()) {
                return message;
            }
        } else if (reader.name() == QLatin1String("exception")) {
            exception = reader.readElementText();
        }
    }
    return exception;
}

QString networkReplyErrorString(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (reason.isEmpty() || status == 0 || !reply.errorString().contains(reason)) {
        return reply.errorString();
    }
    return QCoreApplication::translate("AbstractNetworkJob", "Server replied \"%1 %2\" to \"%3 %4\"")
        .arg(QString::number(status), reason,
            QString::fromLatin1(HttpLogger::requestVerb(reply.operation(), reply.request())),
            reply.request().url().toDisplayString());
}

}
