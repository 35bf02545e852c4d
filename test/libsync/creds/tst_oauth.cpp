#include "credentialtestsupport.h"
#include "oauthtestsupport.h"
#include "tst_oauth_data.h"
#include "support/testserver.h"

#include "configfile/configfile.h"
#include "creds/httpcredentials.h"
#include "creds/oauth.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {
using Test::successBody;
using Test::successTitle;
const QByteArray tokenPath = "^/oidc/token$";

QString queryValue(const QUrl &url, const QString &name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyEncoded);
}

QByteArray fakeIdToken(const QJsonObject &claims)
{
    const auto encode = [](const QJsonObject &o) {
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return encode({{QStringLiteral("alg"), QStringLiteral("none")}}) + '.' + encode(claims) + ".c2ln";
}

// A plain login of the test, with the access manager it uses and its results.
struct LoginRun
{
    explicit LoginRun(const QUrl &server)
        : oauth(server, &nam, {}, nullptr)
        , result(&oauth, &OAuth::result)
    {
    }
    Test::RecordingAccessManager nam;
    OAuth oauth;
    QSignalSpy result;
    Test::ScriptedBrowser browser;
    QUrl redirect;
};

// Skips discovery: no endpoints, no registration, the theme's client id and the default client authentication.
class NoDiscoveryOAuth : public OAuth
{
public:
    using OAuth::OAuth;

protected:
    void fetchWellKnown() override { Q_EMIT fetchWellKnownFinished(); }
};
}

class TestOAuth : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::TestServer> _server;
    QTemporaryDir _config;

    QString base() const { return _server->url().toString(); }

    bool startLogin(OAuth &oauth)
    {
        QSignalSpy link(&oauth, &OAuth::authorisationLinkChanged);
        oauth.startAuthentication();
        // Without discovery the link may be ready before startAuthentication returns.
        return !link.isEmpty() || link.wait(20000);
    }

    // Runs the provider's pages up to the redirect to the listener, which is not delivered.
    QUrl browseToRedirect(OAuth &oauth, Test::ScriptedBrowser &browser)
    {
        browser.deliverRedirect = false;
        QSignalSpy reached(&browser, &Test::ScriptedBrowser::redirectReached);
        QSignalSpy failed(&browser, &Test::ScriptedBrowser::failed);
        oauth.openBrowser();
        if (!reached.wait(30000)) {
            qWarning() << "browser did not reach the redirect" << failed;
            return {};
        }
        return browser.redirect();
    }

    int addTokenFault(const QJsonObject &fault)
    {
        QJsonObject rule = fault;
        rule.insert(QStringLiteral("method"), QStringLiteral("POST"));
        rule.insert(QStringLiteral("path"), QString::fromLatin1(tokenPath));
        return _server->addFault(rule);
    }

    // A login that the browser has taken through the provider's pages up to the undelivered redirect.
    std::unique_ptr<LoginRun> loginAtRedirect()
    {
        auto run = std::make_unique<LoginRun>(_server->url());
        if (!startLogin(run->oauth)) {
            return {};
        }
        run->redirect = browseToRedirect(run->oauth, run->browser);
        return run->redirect.isValid() ? std::move(run) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ConfigFile::setConfDir(_config.path()));
        _server = std::make_unique<Test::TestServer>(Test::TestServer::Options{.tls = true});
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        Test::trustCertificate(_server->certificate());
    }

    void init() { QVERIFY(_server->clearFaults()); }

    void loginThroughProviderPages()
    {
        LoginRun run(_server->url());
        auto &nam = run.nam;
        auto &oauth = run.oauth;
        auto &result = run.result;
        QVERIFY(startLogin(oauth));
        QVERIFY(result.isEmpty());

        // WebFinger, then the issuer's discovery document, then the registration.
        const auto webfinger = nam.recordsTo(QStringLiteral("/.well-known/webfinger"));
        QCOMPARE(webfinger.size(), 1);
        const QUrlQuery webfingerQuery(webfinger.at(0).request.url());
        QCOMPARE(webfingerQuery.queryItems(QUrl::FullyDecoded),
            (QList<QPair<QString, QString>>{{QStringLiteral("resource"), base()},
                {QStringLiteral("rel"), QStringLiteral("http://openid.net/specs/connect/1.0/issuer")},
                {QStringLiteral("platform"), QStringLiteral("desktop")}}));
        QCOMPARE(nam.recordsTo(QStringLiteral("/oidc/.well-known/openid-configuration")).size(), 1);
        const auto registration = nam.recordsTo(QStringLiteral("/oidc/reg"));
        QCOMPARE(registration.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(registration.at(0).body).object(),
            (QJsonObject{{QStringLiteral("client_name"), QStringLiteral("Pelmor Docs 4.0.0.5")},
                {QStringLiteral("redirect_uris"), QJsonArray{QStringLiteral("http://127.0.0.1")}},
                {QStringLiteral("application_type"), QStringLiteral("native")},
                {QStringLiteral("token_endpoint_auth_method"), QStringLiteral("none")}}));
        for (const auto &record : nam.records) {
            QCOMPARE(record.request.attribute(HttpCredentials::DontAddCredentialsAttribute), QVariant(true));
            QCOMPARE(record.request.transferTimeout(), 30000);
        }
        const QString clientId = oauth.clientId();
        QCOMPARE(oauth.dynamicRegistrationData().value(QStringLiteral("client_id")).toString(), clientId);
        QVERIFY(clientId != QLatin1String("pelmordocs-agent"));
        QVERIFY(oauth.clientSecret().isEmpty());

        // The link, item by item and in order.
        const QUrl link = oauth.authorisationLink();
        QCOMPARE(link.scheme(), QStringLiteral("https"));
        QCOMPARE(link.authority(), _server->url().authority());
        QCOMPARE(link.path(), QStringLiteral("/oidc/auth"));
        const auto items = QUrlQuery(link).queryItems(QUrl::FullyEncoded);
        QStringList names;
        for (const auto &item : items) {
            names.append(item.first);
        }
        QCOMPARE(names,
            QStringList({"response_type", "client_id", "redirect_uri", "code_challenge", "code_challenge_method", "scope", "prompt", "state"}));
        QCOMPARE(queryValue(link, QStringLiteral("response_type")), QStringLiteral("code"));
        QCOMPARE(queryValue(link, QStringLiteral("client_id")), clientId);
        const QString redirectUri = QUrlQuery(link).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        static const QRegularExpression redirectPattern(QStringLiteral("^http://127\\.0\\.0\\.1:([1-9][0-9]*)$"));
        const auto redirectMatch = redirectPattern.match(redirectUri);
        QVERIFY2(redirectMatch.hasMatch(), qPrintable(redirectUri));
        const QString challenge = queryValue(link, QStringLiteral("code_challenge"));
        static const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]+$"));
        QCOMPARE(challenge.size(), 43);
        QVERIFY(base64Url.match(challenge).hasMatch());
        QCOMPARE(queryValue(link, QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QCOMPARE(queryValue(link, QStringLiteral("scope")), QStringLiteral("openid%20offline_access%20email%20profile"));
        // The provider serves no account selection, so discovery narrows the theme's prompt to consent.
        QCOMPARE(queryValue(link, QStringLiteral("prompt")), QStringLiteral("consent"));
        const QString state = QUrlQuery(link).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        QCOMPARE(state.size(), 44);
        QVERIFY(state.endsWith(QLatin1Char('=')));
        QVERIFY(base64Url.match(state.chopped(1)).hasMatch());

        Test::ScriptedBrowser browser;
        QSignalSpy answered(&browser, &Test::ScriptedBrowser::loopbackAnswered);
        QSignalSpy failed(&browser, &Test::ScriptedBrowser::failed);
        oauth.openBrowser();
        QCOMPARE(browser.opened(), QList<QUrl>{link});
        QVERIFY2(answered.wait(30000), qPrintable(failed.isEmpty() ? QString() : failed.at(0).at(0).toString()));
        QCOMPARE(browser.redirect().port(), redirectMatch.captured(1).toInt());
        QCOMPARE(browser.loopbackReply(), Test::expectedLoopbackReply(QStringLiteral("200 OK"), successTitle, successBody));

        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), OAuth::LoggedIn);
        const QString accessToken = result.at(0).at(1).toString();
        QVERIFY(!accessToken.isEmpty());
        QVERIFY(!result.at(0).at(2).toString().isEmpty());

        // The code exchange: the verifier behind the challenge, the redirect URI of the link, the public client.
        const auto token = nam.recordsTo(QStringLiteral("/oidc/token"));
        QCOMPARE(token.size(), 1);
        QCOMPARE(token.at(0).request.header(QNetworkRequest::ContentTypeHeader).toString(),
            QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        QVERIFY(!token.at(0).request.hasRawHeader("Authorization"));
        const QUrlQuery form(QString::fromUtf8(token.at(0).body));
        const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"));
        QCOMPARE(verifier.size(), 128);
        QVERIFY(base64Url.match(verifier).hasMatch());
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
            challenge);
        QCOMPARE(QString::fromUtf8(token.at(0).body),
            QStringLiteral("grant_type=authorization_code&code=%1&redirect_uri=%2&code_verifier=%3&client_id=%4&scope=openid%20offline_access%20email%20profile")
                .arg(queryValue(browser.redirect(), QStringLiteral("code")), redirectUri, verifier, clientId));

        QCOMPARE(oauth.idToken().preferredUsername(), QStringLiteral("alice"));
        QVERIFY(oauth.idToken().aud().contains(QVariant(clientId)));
        const auto me = _server->request("GET", QUrl(base() + QStringLiteral("graph/v1.0/me")), {}, {{"Authorization", "Bearer " + accessToken.toUtf8()}});
        QCOMPARE(me.status, 200);

        // The listener is closed after the redirect.
        Test::LoopbackClient late;
        QVERIFY(!late.connectTo(static_cast<quint16>(browser.redirect().port())));
    }

    void listenerRefusesOtherRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("delivery");

        const QByteArray tail = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        QTest::newRow("icon") << "GET /favicon.ico" + tail << "404 Not Found" << "as redirected";
        QTest::newRow("no query") << "GET /" + tail << "404 Not Found" << "split";
        QTest::newRow("other verb") << "POST /?code=c&state=STATE" + tail << "404 Not Found" << "raw padding";
        QTest::newRow("wrong state") << "GET /?code=c&state=WRONG" + tail << "400 Bad Request" << "as redirected";
        QTest::newRow("no state") << "GET /?code=c" + tail << "400 Bad Request" << "split";
        QTest::newRow("endless line") << "GET /?" + QByteArray(4000, 'a') << "400 Bad Request" << "as redirected";
    }

    void listenerRefusesOtherRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, status);
        QFETCH(QString, delivery);

        const auto run = loginAtRedirect();
        QVERIFY(run);
        const QUrl &redirect = run->redirect;
        const QSignalSpy &result = run->result;
        const auto port = static_cast<quint16>(redirect.port());

        const QString state = QUrlQuery(redirect).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        // One character off: the state of another login.
        QString wrong = state;
        wrong[3] = wrong.at(3) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        request.replace("STATE", state.toUtf8()).replace("WRONG", wrong.toUtf8());
        QCOMPARE(Test::loopbackExchange(port, {request}), Test::expectedLoopbackReply(status, status, {}));
        QVERIFY(result.isEmpty());

        QByteArray valid = Test::ScriptedBrowser::requestFor(redirect);
        QList<QByteArray> chunks{valid};
        if (delivery == QLatin1String("split")) {
            chunks = {valid.left(12), valid.mid(12)};
        } else if (delivery == QLatin1String("raw padding")) {
            QVERIFY(valid.contains("%3D"));
            chunks = {valid.replace("%3D", "=")};
        }
        QCOMPARE(Test::loopbackExchange(port, chunks), Test::expectedLoopbackReply(QStringLiteral("200 OK"), successTitle, successBody));
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), OAuth::LoggedIn);
    }

    void codeIsExchangedOnce()
    {
        const auto run = loginAtRedirect();
        QVERIFY(run);
        const auto &nam = run->nam;
        const QSignalSpy &result = run->result;
        const auto port = static_cast<quint16>(run->redirect.port());
        const QByteArray request = Test::ScriptedBrowser::requestFor(run->redirect);

        Test::LoopbackClient other;
        QVERIFY(other.connectTo(port));
        Test::LoopbackClient client;
        QVERIFY(client.connectTo(port));
        QSignalSpy sent(&run->nam, &Test::RecordingAccessManager::requestCreated);
        client.send(request);
        QVERIFY(sent.wait());
        // The same request read again on the connection, and on another connection that was already open.
        client.send(request);
        other.send(request);
        QCOMPARE(other.waitForClose(), Test::expectedLoopbackReply(QStringLiteral("400 Bad Request"), QStringLiteral("400 Bad Request"), {}));
        QCOMPARE(client.waitForClose(), Test::expectedLoopbackReply(QStringLiteral("200 OK"), successTitle, successBody));
        QCOMPARE(nam.recordsTo(QStringLiteral("/oidc/token")).size(), 1);
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), OAuth::LoggedIn);
    }

    void tokenReplyFailures_data() { Test::tokenReplyFailuresRows(); }

    void tokenReplyFailures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, status);
        QFETCH(QString, content);
        QFETCH(QStringList, headers);
        QFETCH(bool, loggedIn);

        const auto run = loginAtRedirect();
        QVERIFY(run);
        const QSignalSpy &result = run->result;
        const QString clientId = run->oauth.clientId();
        const QByteArray idToken = fakeIdToken({{QStringLiteral("aud"), clientId}, {QStringLiteral("sub"), QStringLiteral("s1")}});
        const QByteArray foreign = fakeIdToken({{QStringLiteral("aud"), QStringLiteral("someone-else")}});
        fault.insert(QStringLiteral("body"),
            fault.value(QStringLiteral("body")).toString().replace(QLatin1String("\"ID\""), QLatin1Char('"') + QString::fromLatin1(idToken) + QLatin1Char('"'))
                .replace(QLatin1String("\"FOREIGN\""), QLatin1Char('"') + QString::fromLatin1(foreign) + QLatin1Char('"')));
        if (fault.value(QStringLiteral("body")).toString().isEmpty()) {
            fault.remove(QStringLiteral("body"));
        }
        content.replace(QLatin1String("CLIENT"), clientId);

        QVERIFY(addTokenFault(fault) > 0);
        const QByteArray reply = Test::loopbackExchange(static_cast<quint16>(run->redirect.port()), {Test::ScriptedBrowser::requestFor(run->redirect)});
        if (QTest::currentDataTag() == QByteArrayLiteral("connection dropped")) {
            QVERIFY2(reply.startsWith(QByteArray("HTTP/1.1 " + status.toUtf8() + "\r\n")), reply.constData());
            QVERIFY2(reply.contains(content.toUtf8()), reply.constData());
        } else {
            const QString title = loggedIn ? successTitle : QStringLiteral("Login Error");
            QCOMPARE(reply, Test::expectedLoopbackReply(status, title, content, headers));
        }
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), loggedIn ? OAuth::LoggedIn : OAuth::Error);
        QCOMPARE(result.at(0).at(1).toString(), loggedIn ? QStringLiteral("a") : QString());
        QCOMPARE(result.at(0).at(2).toString(), loggedIn ? QStringLiteral("r") : QString());
    }

    void discovery_data() { Test::discoveryRows(); }

    void discovery()
    {
        QFETCH(QString, webfinger);
        QFETCH(QString, discovery);
        QFETCH(QString, outcome);
        QFETCH(QStringList, items);

        const auto fault = [this](const QString &path, QString spec) {
            if (spec.isEmpty()) {
                return;
            }
            spec.replace(QLatin1String("BASE"), base());
            QJsonObject rule{{QStringLiteral("path"), path}};
            if (spec == QLatin1String("500")) {
                rule.insert(QStringLiteral("status"), 500);
            } else {
                const QString type = spec.section(QLatin1Char(':'), 0, 0);
                rule.insert(QStringLiteral("status"), 200);
                rule.insert(QStringLiteral("body"), spec.section(QLatin1Char(':'), 1));
                if (type != QLatin1String("text")) {
                    rule.insert(QStringLiteral("headers"),
                        QJsonObject{{QStringLiteral("Content-Type"),
                            type == QLatin1String("CAPS") ? QStringLiteral("Application/JSON; charset=UTF-8") : QStringLiteral("application/json")}});
                }
            }
            QVERIFY(_server->addFault(rule) > 0);
        };
        if (!discovery.isEmpty() && !discovery.startsWith(QLatin1String("json:")) && discovery != QLatin1String("500")) {
            discovery.prepend(QStringLiteral("json:"));
        }
        fault(QStringLiteral("^/\\.well-known/webfinger$"), webfinger);
        fault(QStringLiteral("^/oidc/\\.well-known/openid-configuration$"), discovery);

        QNetworkAccessManager nam;
        OAuth oauth(_server->url(), &nam, {}, nullptr);
        QSignalSpy result(&oauth, &OAuth::result);
        QSignalSpy link(&oauth, &OAuth::authorisationLinkChanged);
        oauth.startAuthentication();
        if (outcome == QLatin1String("error")) {
            QVERIFY(result.wait(20000));
            QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), OAuth::Error);
            QVERIFY(result.at(0).at(1).toString().isEmpty());
            QVERIFY(link.isEmpty());
            return;
        }
        QVERIFY(link.wait(20000));
        if (outcome == QLatin1String("insecure")) {
            Test::ScriptedBrowser browser;
            QTest::ignoreMessage(QtWarningMsg, "URL validation failed");
            oauth.openBrowser();
            QVERIFY(browser.opened().isEmpty());
            QCOMPARE(result.count(), 1);
            QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), OAuth::ErrorInsecureUrl);
            return;
        }
        const QUrl url = oauth.authorisationLink();
        // The endpoint's own query item is dropped. Looked for by name: the random state, challenge and client id
        // spell out any three letters now and then.
        QVERIFY2(!QUrlQuery(url).hasQueryItem(QStringLiteral("foo")), qPrintable(url.toString()));
        const auto query = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
        QCOMPARE(query.last().first, QStringLiteral("state"));
        for (const auto &item : items) {
            QCOMPARE(queryValue(url, item.section(QLatin1Char('='), 0, 0)), item.section(QLatin1Char('='), 1));
        }
        QVERIFY(result.isEmpty());
    }

    void loginHintAndBasicClientAuthentication()
    {
        Test::RecordingAccessManager nam;
        NoDiscoveryOAuth oauth(_server->url(), &nam, {}, nullptr);
        oauth.setIdToken(IdToken(QJsonObject{{QStringLiteral("preferred_username"), QStringLiteral("alice smith")}}));
        QSignalSpy result(&oauth, &OAuth::result);
        QVERIFY(startLogin(oauth));
        const QUrl link = oauth.authorisationLink();
        // Without discovery the link has no endpoint, and the theme's prompt stands.
        QVERIFY(link.scheme().isEmpty());
        const auto items = QUrlQuery(link).queryItems(QUrl::FullyEncoded);
        QCOMPARE(items.last(), (QPair<QString, QString>(QStringLiteral("login_hint"), QStringLiteral("alice%20smith"))));
        QCOMPARE(queryValue(link, QStringLiteral("prompt")), QStringLiteral("consent%20select_account"));
        QCOMPARE(queryValue(link, QStringLiteral("client_id")), QStringLiteral("pelmordocs-agent"));

        // No token endpoint: the exchange fails on the network, the client authenticated as a basic client.
        const QString redirectUri = QUrlQuery(link).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        const QString state = queryValue(link, QStringLiteral("state"));
        const QByteArray reply = Test::loopbackExchange(static_cast<quint16>(QUrl(redirectUri).port()),
            {"GET /?code=a%2Bbc&state=" + state.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
        QVERIFY(reply.startsWith("HTTP/1.1 500 Internal Server Error\r\n"));
        QVERIFY(reply.contains("There was an error accessing the 'token' endpoint: <br><em>"));
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(0).value<OAuth::Result>(), OAuth::Error);
        const auto token = nam.records.last();
        QCOMPARE(token.request.rawHeader("Authorization"), "Basic " + QByteArray("pelmordocs-agent:").toBase64());
        QCOMPARE(QString::fromUtf8(token.body),
            QStringLiteral("grant_type=authorization_code&code=%3&redirect_uri=%1&code_verifier=%2&scope=openid%20offline_access%20email%20profile")
                .arg(redirectUri, QUrlQuery(QString::fromUtf8(token.body)).queryItemValue(QStringLiteral("code_verifier")),
                    QStringLiteral("a%2Bbc")));
    }

    void everyLoginHasItsOwnSecrets()
    {
        QNetworkAccessManager nam;
        NoDiscoveryOAuth first(_server->url(), &nam, {}, nullptr);
        NoDiscoveryOAuth second(_server->url(), &nam, {}, nullptr);
        QVERIFY(startLogin(first));
        QVERIFY(startLogin(second));
        for (const auto *name : {"state", "code_challenge", "redirect_uri"}) {
            QVERIFY(queryValue(first.authorisationLink(), QString::fromLatin1(name)) != queryValue(second.authorisationLink(), QString::fromLatin1(name)));
        }
    }
};

QTEST_MAIN(TestOAuth)
#include "tst_oauth.moc"
