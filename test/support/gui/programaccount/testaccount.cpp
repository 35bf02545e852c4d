// pelmordocs-testaccount: sets up the GUI program's account of a user of the test server, as the new-account
// wizard would leave it, for the demo and for trying the program by hand.
//
//   pelmordocs-testaccount --server URL --user NAME --data-home DIR --sync-root DIR --space-id ID --space-name NAME --local DIR
//
// The refresh token comes from the test server's control interface and goes into the session's keychain.

#include "support/gui/programaccount/programaccount.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <cstdio>

namespace {

QString issueRefreshToken(const QUrl &server, const QString &user)
{
    QNetworkAccessManager network;
    QNetworkRequest request(server.resolved(QUrl(QStringLiteral("_control/tokens"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    auto *reply = network.post(request, QJsonDocument(QJsonObject{{QStringLiteral("user"), user}}).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("refresh_token")).toString();
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QStringList names{u"server"_qs, u"user"_qs, u"data-home"_qs, u"sync-root"_qs, u"space-id"_qs, u"space-name"_qs, u"local"_qs};
    for (const auto &name : names) {
        parser.addOption({name, name, name});
    }
    parser.process(app);
    for (const auto &name : names) {
        if (parser.value(name).isEmpty()) {
            std::fprintf(stderr, "--%s is missing\n", qPrintable(name));
            return 2;
        }
    }

    HVX::Test::ProgramAccount account;
    account.serverUrl = QUrl(parser.value(u"server"_qs));
    account.displayName = parser.value(u"user"_qs);
    account.refreshToken = issueRefreshToken(account.serverUrl, parser.value(u"user"_qs));
    if (account.refreshToken.isEmpty()) {
        std::fprintf(stderr, "the test server issued no token\n");
        return 1;
    }
    account.syncRoot = parser.value(u"sync-root"_qs);
    account.spaceId = parser.value(u"space-id"_qs);
    account.spaceDavUrl = account.serverUrl.resolved(QUrl(QStringLiteral("dav/spaces/") + QString::fromLatin1(QUrl::toPercentEncoding(account.spaceId)) + u"/"_qs));
    account.spaceName = parser.value(u"space-name"_qs);
    account.localPath = parser.value(u"local"_qs);
    const QString configDir = HVX::Test::programConfigDir(parser.value(u"data-home"_qs));
    if (HVX::Test::writeProgramAccount(configDir, account).isNull()) {
        return 1;
    }
    std::printf("account of %s with the folder %s written to %s\n", qPrintable(account.displayName), qPrintable(account.localPath), qPrintable(configDir));
    return 0;
}
