#include "creds/oauthhttpreply.h"

#include "common/asserts/asserts.h"
#include "resources/template.h"
#include "theme/theme.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QTcpSocket>

namespace {
Q_LOGGING_CATEGORY(lcOauthReply, "sync.credentials.oauth", QtInfoMsg)

QByteArray logoBase64()
{
    QFile logo(QStringLiteral(":/client/Veltaro/theme/universal/wizard_logo.svg"));
    HV_ASSERT(logo.open(QFile::ReadOnly));
    return logo.isOpen() ? logo.readAll().toBase64() : QByteArray();
}
}

namespace HVX {

QString renderHttpTemplate(const QString &title, const QString &content)
{
    const QString icon = QString::fromLatin1(logoBase64());
    const QString background = Theme::instance()->wizardHeaderBackgroundColor().name(QColor::HexRgb);
    const QString font = Theme::instance()->wizardHeaderTitleColor().name(QColor::HexRgb);
    return Resources::Template::renderTemplateFromFile(QStringLiteral(":/client/resources/oauth/oauth.html.in"),
        {
            {QStringLiteral("TITLE"), title},
            {QStringLiteral("CONTENT"), content},
            {QStringLiteral("ICON"), icon},
            {QStringLiteral("BACKGROUND_COLOR"), background},
            {QStringLiteral("FONT_COLOR"), font},
        });
}

void httpReplyAndClose(const QPointer<QTcpSocket> &socket, const QString &code, const QString &title, const QString &body, const QStringList &additionalHeader)
{
    if (!socket) {
        return;
    }
    const QByteArray page = renderHttpTemplate(title, body.isEmpty() ? title : body).toUtf8();
    QString head = QStringLiteral("HTTP/1.1 %1\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: %2\r\n")
                       .arg(code, QString::number(page.size()));
    if (!additionalHeader.isEmpty()) {
        head += additionalHeader.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }
    const QByteArray reply = head.toUtf8() + "\r\n" + page;
    qCDebug(lcOauthReply) << "replying with HTTP response and closing socket:" << reply;
    socket->write(reply);
    socket->disconnectFromHost();
    socket->setParent(nullptr);
}

}
