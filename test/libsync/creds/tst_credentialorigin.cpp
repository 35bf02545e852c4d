// Credentials go only to the account's own scheme, host and port, whatever URL a server names: a redirect, a
// WebDAV URL or picture in the drives listing, an upload location, an OpenID Connect issuer. Driven through the
// production access managers of both credential kinds, with a second listener of the test server as the other
// origin.
#include "cmd/tokencredentials.h"
#include "credentialtestsupport.h"
#include "networktestsupport/requestlog.h"
#include "networktestsupport/serverhelpers.h"
#include "support/testserver.h"
#include "uploadfixture.h"

#include "abstractcorejob/corejob.h"
#include "account/account.h"
#include "configfile/configfile.h"
#include "creds/accountbasedoauth.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentials.h"
#include "graphapi/space.h"
#include "graphapi/spaceimage.h"
#include "graphapi/spacesmanager.h"
#include "networkjobs/checkserverjob/checkserverjobfactory.h"
#include "networkjobs/checkserverjob/checkserverjobresult.h"
#include "networkjobs/simplenetworkjob/simplenetworkjob.h"
#include "networkjobs/webdav/propfindjob.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {
class BearerCredentials : public HttpCredentials
{
public:
    explicit BearerCredentials(const QString &accessToken)
        : HttpCredentials(accessToken)
    {
    }
    void restartOauth() override { }
};

enum class Kind { Bearer, ConsoleBasic };

QJsonObject headersOf(const QJsonValue &entry)
{
    return entry.toObject().value(QStringLiteral("headers")).toObject();
}

QString pathOf(const QJsonValue &entry)
{
    return QUrl(entry.toObject().value(QStringLiteral("url")).toString()).path();
}
}

Q_DECLARE_METATYPE(Kind)

class TestCredentialOrigin : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    QTemporaryDir _config;
    QTemporaryDir _cache;
    QUrl _other;
    QString _bearerToken;

    AccountPtr makeAccount(Kind kind)
    {
        Account::setCommonCacheDirectory(_cache.path());
        auto account = Account::create(QUuid::createUuid());
        account->setUrl(_server.url());
        if (kind == Kind::Bearer) {
            account->setCredentials(new BearerCredentials(_bearerToken));
        } else {
            account->setCredentials(new TokenCredentials(Test::TestServer::user.toUtf8(), Test::TestServer::appToken.toUtf8()));
        }
        return account;
    }

    static QString expectedAuthorization(Kind kind, const QString &bearerToken)
    {
        return kind == Kind::Bearer ? QStringLiteral("Bearer ") + bearerToken : QString::fromLatin1(Test::TestServer::basicAuthorization());
    }

    static void addKinds()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("bearer") << Kind::Bearer;
        QTest::newRow("console basic") << Kind::ConsoleBasic;
    }

    // What reached the other origin (each refused request is sent again a few times); none of it may carry
    // an Authorization header.
    bool otherOriginSawNoCredentials(const QStringList &expectedPaths)
    {
        const auto requests = _server.requestsAt(_other);
        QStringList paths;
        for (const auto &entry : requests) {
            paths.append(pathOf(entry));
            if (headersOf(entry).contains(QStringLiteral("authorization"))) {
                qWarning() << "credentials reached" << pathOf(entry);
                return false;
            }
        }
        paths.removeDuplicates();
        if (paths != expectedPaths) {
            qWarning() << "the other origin saw" << paths << "and not" << expectedPaths;
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        QVERIFY(_cache.isValid());
        QVERIFY(ConfigFile::setConfDir(_config.path()));
        _other = _server.otherOrigin();
        QVERIFY(_other.isValid());
        QVERIFY(_other.port() != _server.url().port());
        _bearerToken = _server.issueTokens().value(QStringLiteral("access_token")).toString();
        QVERIFY(!_bearerToken.isEmpty());
    }

    void init()
    {
        QVERIFY(_server.reset());
        QVERIFY(_server.configure({{QStringLiteral("urlBases"), QJsonObject()}}));
    }

    void directJob_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("otherPort");
        QTest::newRow("bearer, other port") << Kind::Bearer << true;
        QTest::newRow("bearer, other host name") << Kind::Bearer << false;
        QTest::newRow("console basic, other port") << Kind::ConsoleBasic << true;
        QTest::newRow("console basic, other host name") << Kind::ConsoleBasic << false;
    }

    void directJob()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, otherPort);
        auto account = makeAccount(kind);
        QUrl elsewhere = _other;
        if (!otherPort) {
            elsewhere = _server.url();
            elsewhere.setHost(QStringLiteral("localhost"));
        }
        for (const QUrl &base : {_server.url(), elsewhere}) {
            QVERIFY(Test::runJob(new SimpleNetworkJob(account, base, QStringLiteral("status.php"), "GET", this)));
        }
        const auto requests = _server.requestLog();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(headersOf(requests[0]).value(QStringLiteral("authorization")).toString(), expectedAuthorization(kind, _bearerToken));
        QCOMPARE(headersOf(requests[1]).value(QStringLiteral("host")).toString(), elsewhere.authority());
        QVERIFY(!headersOf(requests[1]).contains(QStringLiteral("authorization")));
    }

    // The probe follows redirects hop by hop; the hop to the other origin goes without credentials.
    void probeRedirect_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        for (const auto &[name, kind] : {std::pair{"bearer", Kind::Bearer}, {"console basic", Kind::ConsoleBasic}}) {
            QTest::addRow("%s, 301", name) << kind << 301 << QString();
            QTest::addRow("%s, 308", name) << kind << 308 << QString();
            QTest::addRow("%s, 302", name) << kind << 302 << QStringLiteral("Illegal redirect by server");
            QTest::addRow("%s, 307", name) << kind << 307 << QStringLiteral("Illegal redirect by server");
        }
    }

    void probeRedirect()
    {
        QFETCH(Kind, kind);
        QFETCH(int, status);
        QFETCH(QString, error);
        auto account = makeAccount(kind);
        QVERIFY(_server.addFault({{"path", "^/status.php$"}, {"status", status},
                    {"headers", QJsonObject{{"Location", _other.resolved(QUrl(QStringLiteral("status.php"))).toString()}}}})
            > 0);
        // The GUI probes on a fresh access manager of the credentials, the console on the account's own.
        QObject owner;
        auto factory = kind == Kind::Bearer ? CheckServerJobFactory::createFromAccount(account, false, &owner)
                                            : CheckServerJobFactory(account->accessManager());
        auto *job = factory.startJob(account->url(), &owner);
        QSignalSpy finished(job, &CoreJob::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(job->errorMessage(), error);
        if (error.isEmpty()) {
            QCOMPARE(job->result().value<CheckServerJobResult>().serverUrl(), _other);
        }

        const auto atAccount = _server.requestsAt(_server.url());
        QCOMPARE(atAccount.size(), 1);
        QCOMPARE(headersOf(atAccount[0]).value(QStringLiteral("authorization")).toString(), expectedAuthorization(kind, _bearerToken));
        QVERIFY(otherOriginSawNoCredentials({QStringLiteral("/status.php")}));
    }

    // The drives listing names a space's WebDAV URL and picture on another origin.
    void listedUrlsElsewhere_data() { addKinds(); }

    void listedUrlsElsewhere()
    {
        QFETCH(Kind, kind);
        QVERIFY(_server.configure(
            {{QStringLiteral("urlBases"), QJsonObject{{QStringLiteral("webDav"), _other.toString()}, {QStringLiteral("spaceImages"), _other.toString()}}}}));
        auto account = makeAccount(kind);
        auto *manager = account->spacesManager();
        QSignalSpy ready(manager, &GraphApi::SpacesManager::ready);
        manager->refresh();
        QVERIFY(ready.wait(20000));
        auto *project = manager->space(Test::TestServer::projectSpaceId);
        QVERIFY(project);
        QCOMPARE(project->webdavUrl().port(), _other.port());
        // The picture's download ends, whatever its answer.
        QTRY_VERIFY_WITH_TIMEOUT(!project->image()->qmlImageUrl().toString().startsWith(QLatin1String("image://space/invalid/")), 20000);

        auto *propfind = new PropfindJob(account, project->webdavUrl(), QString(), PropfindJob::Depth::Zero, this);
        propfind->setProperties({QByteArrayLiteral("getetag")});
        QVERIFY(Test::runJob(propfind));

        const auto drives = Test::requestsTo(_server, QStringLiteral("/graph/v1.0/me/drives"));
        QCOMPARE(drives.size(), 1);
        QCOMPARE(headersOf(drives[0]).value(QStringLiteral("authorization")).toString(), expectedAuthorization(kind, _bearerToken));
        const QString imagePath = QStringLiteral("/space-images/%1/image.png").arg(Test::TestServer::projectSpaceId);
        const QString davPath = QStringLiteral("/dav/spaces/%1").arg(Test::TestServer::projectSpaceId);
        QVERIFY(otherOriginSawNoCredentials({imagePath, davPath}));
    }

    // The creation reply of a TUS upload names its chunk URL on another origin.
    void tusLocationElsewhere_data() { addKinds(); }

    void tusLocationElsewhere()
    {
        QFETCH(Kind, kind);
        QVERIFY(_server.configure({{QStringLiteral("urlBases"), QJsonObject{{QStringLiteral("tus"), _other.toString()}}}}));
        auto account = makeAccount(kind);
        Test::UploadFixture fixture(_server, Test::UploadFixture::Protocol::TusChunked, 1000, account);
        fixture.writeLocal(QStringLiteral("chunked.bin"), QByteArray(3000, 'x'));
        fixture.run({fixture.uploadItem(QStringLiteral("chunked.bin"))});
        const auto item = fixture.completed(QStringLiteral("chunked.bin"));
        QVERIFY(item);
        QVERIFY(item->_status != SyncFileItem::Success);

        const auto creation = _server.requestsAt(_server.url());
        QCOMPARE(creation.size(), 1);
        QCOMPARE(creation[0].toObject().value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(headersOf(creation[0]).value(QStringLiteral("authorization")).toString(), expectedAuthorization(kind, _bearerToken));
        const auto chunks = _server.requestsAt(_other);
        QVERIFY(!chunks.isEmpty());
        QCOMPARE(chunks[0].toObject().value(QStringLiteral("method")).toString(), QStringLiteral("PATCH"));
        for (const auto &entry : chunks) {
            QVERIFY(!headersOf(entry).contains(QStringLiteral("authorization")));
        }
    }

    // WebFinger names the issuer whose token endpoint gets the refresh token: over plain HTTP only the account's
    // own origin is taken.
    void issuerOfWebFinger_data()
    {
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("refresh, issuer on another origin") << true << true;
        QTest::newRow("refresh, issuer on the account's origin") << true << false;
        QTest::newRow("login, issuer on another origin") << false << true;
        QTest::newRow("login, issuer on the account's origin") << false << false;
    }

    void issuerOfWebFinger()
    {
        QFETCH(bool, refresh);
        QFETCH(bool, elsewhere);
        const QString issuer = (elsewhere ? _other : _server.url()).toString() + QStringLiteral("oidc");
        const QJsonObject webfinger{{QStringLiteral("subject"), _server.url().toString()},
            {QStringLiteral("links"),
                QJsonArray{QJsonObject{{QStringLiteral("rel"), QStringLiteral("http://openid.net/specs/connect/1.0/issuer")}, {QStringLiteral("href"), issuer}}}}};
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "^/\\.well-known/webfinger$"}, {"status", 200},
                    {"body", QString::fromUtf8(QJsonDocument(webfinger).toJson(QJsonDocument::Compact))},
                    {"headers", QJsonObject{{"Content-Type", "application/json"}}}})
            > 0);
        if (elsewhere) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refusing OpenID Connect issuer")));
        }

        if (refresh) {
            auto account = makeAccount(Kind::Bearer);
            const QString refreshToken = _server.issueTokens().value(QStringLiteral("refresh_token")).toString();
            QVERIFY(!refreshToken.isEmpty());
            // The client the token was issued to.
            QVERIFY(Test::waitForKeychain(account->credentialManager()->set(
                QStringLiteral("oauth/dynamicRegistration"), QVariantMap{{QStringLiteral("client_id"), QStringLiteral("pelmordocs-agent")}})));
            AccountBasedOAuth oauth(account, nullptr);
            QSignalSpy finished(&oauth, &AccountBasedOAuth::refreshFinished);
            QSignalSpy error(&oauth, &OAuth::refreshError);
            oauth.refreshAuthentication(refreshToken);
            QTRY_VERIFY_WITH_TIMEOUT(finished.count() + error.count() == 1, 20000);
            if (elsewhere) {
                QCOMPARE(error.count(), 1);
                QCOMPARE(error.at(0).at(1).toString(),
                    QStringLiteral("The server named the OpenID Connect issuer %1, which is neither on the server's own address nor reached securely").arg(issuer));
            } else {
                QCOMPARE(finished.count(), 1);
                QVERIFY(!finished.at(0).at(0).toString().isEmpty());
            }
            account->credentialManager()->clear();
        } else {
            QNetworkAccessManager nam;
            OAuth oauth(_server.url(), &nam, {}, nullptr);
            QSignalSpy result(&oauth, &OAuth::result);
            QSignalSpy link(&oauth, &OAuth::authorisationLinkChanged);
            oauth.startAuthentication();
            QTRY_VERIFY_WITH_TIMEOUT(result.count() + link.count() == 1, 20000);
            if (elsewhere) {
                QCOMPARE(result.count(), 1);
                QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), OAuth::ErrorInsecureUrl);
            } else {
                QCOMPARE(link.count(), 1);
            }
        }
        // Nothing, the discovery included, went to the other origin; a token went only to the account's.
        QVERIFY(_server.requestsAt(_other).isEmpty());
        const auto tokenRequests = Test::requestsTo(_server, QStringLiteral("/oidc/token"));
        QCOMPARE(tokenRequests.size(), refresh && !elsewhere ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestCredentialOrigin)
#include "tst_credentialorigin.moc"
