// The console program's credentials: HTTP Basic with user and token on every request that may carry it.
#include "cmd/tokencredentials.h"
#include "cmd/tokensaccessmanager.h"

#include "account/account.h"
#include "support/testserver.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace HVX;
using namespace HVX::Test;

class TestTokenCredentials : public QObject
{
    Q_OBJECT

    // Sends one GET and returns the Authorization header the server saw (null when there was none).
    QByteArray sentAuthorization(QNetworkAccessManager *nam, QNetworkRequest request)
    {
        if (!_server.clearRequestLog()) {
            return QByteArrayLiteral("<log not cleared>");
        }
        request.setUrl(_server.url().resolved(QUrl(QStringLiteral("status.php"))));
        std::unique_ptr<QNetworkReply> reply(nam->get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(10000)) {
            return QByteArrayLiteral("<no reply>");
        }
        const QJsonArray log = _server.requestLog();
        if (log.size() != 1) {
            return QByteArrayLiteral("<log size %1>").replace("%1", QByteArray::number(log.size()));
        }
        const QJsonValue value = log.at(0).toObject().value(QLatin1String("headers")).toObject().value(QLatin1String("authorization"));
        return value.isUndefined() ? QByteArray() : value.toString().toUtf8();
    }

    // The credentials send their token only to their account's server.
    AccountPtr accountOnServer(TokenCredentials *credentials)
    {
        auto account = Account::create(QUuid::createUuid());
        account->setUrl(_server.url());
        account->setCredentials(credentials);
        return account;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        Account::setCommonCacheDirectory(_cache.path());
    }

    void testAuthorizationHeader_data()
    {
        QTest::addColumn<QVariant>("dontAdd");
        QTest::addColumn<QByteArray>("presetHeader");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray alice = "Basic " + QByteArray("alice:alice-token").toBase64();
        QTest::newRow("no attribute") << QVariant() << QByteArray() << QByteArray("alice") << alice;
        QTest::newRow("attribute false") << QVariant(false) << QByteArray() << QByteArray("alice") << alice;
        QTest::newRow("attribute true") << QVariant(true) << QByteArray() << QByteArray("alice") << QByteArray();
        QTest::newRow("header replaced") << QVariant() << QByteArray("Bearer other") << QByteArray("alice") << alice;
        QTest::newRow("attribute true keeps a caller's header") << QVariant(true) << QByteArray("Bearer other") << QByteArray("alice")
                                                               << QByteArray("Bearer other");
        QTest::newRow("empty user") << QVariant() << QByteArray() << QByteArray() << ("Basic " + QByteArray(":alice-token").toBase64());
        QTest::newRow("utf-8 user") << QVariant() << QByteArray() << QString(QStringLiteral("j\u00f6rg")).toUtf8()
                                    << ("Basic " + QByteArray(QString(QStringLiteral("j\u00f6rg")).toUtf8() + ":alice-token").toBase64());
    }

    void testAuthorizationHeader()
    {
        QFETCH(QVariant, dontAdd);
        QFETCH(QByteArray, presetHeader);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, expected);

        auto account = accountOnServer(new TokenCredentials(user, "alice-token"));
        QNetworkRequest request;
        if (dontAdd.isValid()) {
            request.setAttribute(TokensAccessManager::DontAddCredentialsAttribute, dontAdd);
        }
        if (!presetHeader.isEmpty()) {
            request.setRawHeader("Authorization", presetHeader);
        }
        QCOMPARE(sentAuthorization(account->accessManager(), request), expected);
    }

    void testAttributeIsUserAttribute() { QCOMPARE(int(TokensAccessManager::DontAddCredentialsAttribute), 1000); }

    void testCredentials()
    {
        TokenCredentials credentials("alice", "alice-token");
        QVERIFY(credentials.ready());
        AccessManager *first = credentials.createAM();
        QVERIFY(first);
        QCOMPARE(credentials.createAM(), first);
        QCOMPARE(first->parent(), &credentials);
        QCOMPARE(credentials.metaObject()->className(), "HVX::TokenCredentials");
        QCOMPARE(first->metaObject()->className(), "HVX::TokensAccessManager");
        // Nothing to fetch, store or forget.
        credentials.fetchFromKeychain();
        credentials.persist();
        credentials.invalidateToken();
        credentials.forgetSensitiveData();
        QVERIFY(credentials.ready());
    }

    // Only an authentication failure is reported; any other failure is left to the job.
    void testAuthenticationFailed_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("emitted");
        const QString personal = QStringLiteral("dav/spaces/%1/").arg(TestServer::personalSpaceId);
        QTest::newRow("wrong token") << QByteArray("wrong") << personal << 1;
        QTest::newRow("right token") << QByteArray("alice-token") << personal << 0;
        QTest::newRow("not found") << QByteArray("alice-token") << (personal + QStringLiteral("missing.txt")) << 0;
    }

    void testAuthenticationFailed()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, path);
        QFETCH(int, emitted);

        auto *credentials = new TokenCredentials("alice", token);
        auto account = accountOnServer(credentials);
        QSignalSpy failed(credentials, &AbstractCredentials::authenticationFailed);
        std::unique_ptr<QNetworkReply> reply(account->accessManager()->get(QNetworkRequest(_server.url().resolved(QUrl(path)))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(failed.count(), emitted);
    }

    void testConnectionRefusedIsNoAuthenticationFailure()
    {
        TokenCredentials credentials("alice", "alice-token");
        QSignalSpy failed(&credentials, &AbstractCredentials::authenticationFailed);
        std::unique_ptr<QNetworkReply> reply(credentials.createAM()->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:1/")))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QCOMPARE(failed.count(), 0);
    }

private:
    TestServer _server;
    QTemporaryDir _cache;
};

QTEST_GUILESS_MAIN(TestTokenCredentials)
#include "tst_tokencredentials.moc"
