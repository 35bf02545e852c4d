/*
 * Fills the data tables of two login tests and builds the page texts they compare with. Each row
 * function declares its columns first and then streams values in that same order, because QTest
 * matches them by position and type. Some rows hold the literal words BASE, ID, FOREIGN and
 * CLIENT, and nothing in these functions replaces them. The token table feeds expected pages
 * through loginError(); the discovery table gives short outcome words and pieces of the login link
 * instead.
 */
#include "tst_oauth_data.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtTest/QTest>

namespace HVX::Test {

const QString successTitle = QStringLiteral("Pelmor Docs: accesso riuscito");
// Filled by a call at program start, so a static initialiser in another translation unit may run
// earlier and read an empty string.
const QString successBody = QString::fromUtf8("<h1>Pelmor Docs è collegato</h1><p>Puoi chiudere questa pagina e tornare al programma.</p>");

// The message goes into the page as it is, so the caller passes HTML that is already escaped. With
// "x" the result is "<h1>Login Error</h1><p>x</p>".
QString loginError(const QString &message)
{
    return QStringLiteral("<h1>Login Error</h1><p>%1</p>").arg(message);
}

// Not every row is a failure: "bearer in capitals" and "message url" expect a login that works,
// with loggedIn true.
void tokenReplyFailuresRows()
{
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<bool>("loggedIn");

        // Builds a fault that answers with this status and body. The content type is JSON even for
        // the "<html>" body, so that row tests the parsing and not a check of the type.
        const auto json = [](int status, const QByteArray &body) {
            return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), QString::fromUtf8(body)},
                {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}}};
        };
        // The page's own status: the failure rows expect 500 whether the token reply came with
        // 400, with 200 or not at all.
        const QString failed = QStringLiteral("500 Internal Server Error");
        // The description holds markup and the text @{CONTENT}. Expected are entities for <, > and
        // &, and numeric ones for @, { and }, so that neither reaches the page in its raw form.
        QTest::newRow("server error with markup") << json(400, R"({"error":"invalid_grant","error_description":"<b>code</b> & @{CONTENT} used"})")
                                                  << failed
                                                  << loginError(QStringLiteral("Error returned from the server: <em>&lt;b&gt;code&lt;/b&gt; &amp; "
                                                                               "&#64;&#123;CONTENT&#125; used</em>"))
                                                  << QStringList() << false;
        // With no description to show, the error code itself takes its place.
        QTest::newRow("server error without description")
            << json(400, R"({"error":"invalid_grant"})") << failed << loginError(QStringLiteral("Error returned from the server: <em>invalid_grant</em>"))
            << QStringList() << false;
        // A missing type is reported like an unknown one, so the message ends after the colon and
        // space.
        QTest::newRow("no token type") << json(200, R"({"access_token":"a","refresh_token":"r","id_token":"ID"})") << failed
                                       << loginError(QStringLiteral("Unsupported token type: ")) << QStringList() << false;
        // "<MAC>" comes back as "&lt;mac&gt;": lower-cased and escaped. Comparing in lower case is
        // also what lets "Bearer" pass further down.
        QTest::newRow("other token type") << json(200, R"({"access_token":"a","refresh_token":"r","token_type":"<MAC>","id_token":"ID"})")
                                          << failed << loginError(QStringLiteral("Unsupported token type: &lt;mac&gt;")) << QStringList() << false;
        QTest::newRow("no refresh token") << json(200, R"({"access_token":"a","token_type":"bearer","id_token":"ID"})") << failed
                                          << loginError(QStringLiteral("The reply from the server did not contain all expected fields\n:\tError: "
                                                                       "Missing field refresh_token\n"))
                                          << QStringList() << false;
        // Qt's own wording is fetched by parsing the same text, so the expected page follows the
        // Qt in use instead of a fixed sentence.
        QJsonParseError parseError;
        QJsonDocument::fromJson("<html>", &parseError);
        QTest::newRow("html") << json(200, "<html>") << failed
                              << loginError(QStringLiteral("Could not parse the JSON returned from the server: <br><em>%1</em>").arg(parseError.errorString()))
                              << QStringList() << false;
        QTest::newRow("unreadable id token") << json(200, R"({"access_token":"a","refresh_token":"r","token_type":"bearer","id_token":"abc"})")
                                             << failed << loginError(QStringLiteral("The id_token could not be parsed")) << QStringList() << false;
        QTest::newRow("foreign audience") << json(200, R"({"access_token":"a","refresh_token":"r","token_type":"bearer","id_token":"FOREIGN"})")
                                          << failed << loginError(QStringLiteral("The audience of the id_token did not contain \"CLIENT\""))
                                          << QStringList() << false;
        QTest::newRow("bearer in capitals") << json(200, R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","id_token":"ID"})")
                                            << "200 OK" << successBody << QStringList() << true;
        // The browser is sent on with 303, and the escapes %C3%A8 must reach the Location header
        // undecoded.
        QTest::newRow("message url")
            << json(200, R"({"access_token":"a","refresh_token":"r","token_type":"bearer","id_token":"ID","message_url":"https://127.0.0.1/welcome?x=%C3%A8"})")
            << "303 See Other" << successBody << QStringList{QStringLiteral("Location: https://127.0.0.1/welcome?x=%C3%A8")} << true;
        // The drop is repeated for every attempt. The expected content stops after the opening
        // <em>, because the network error's own text follows there; it is a beginning, not a whole
        // page.
        QTest::newRow("connection dropped") << QJsonObject{{QStringLiteral("drop"), true}, {QStringLiteral("times"), QStringLiteral("always")}} << failed
                                            << QStringLiteral("There was an error accessing the 'token' endpoint: <br><em>") << QStringList() << false;
}

// The first two columns say what each endpoint answers: a body after "json:", "CAPS:" or "text:",
// a body alone, a bare status such as 500, or nothing. The items are pieces of the login link and
// are filled only where the outcome is "link".
void discoveryRows()
{
        QTest::addColumn<QString>("webfinger");
        QTest::addColumn<QString>("discovery");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("items");

        const QString issuer = QString::fromUtf8(R"({"rel":"http://openid.net/specs/connect/1.0/issuer","href":"BASEoidc"})");
        // The parameters come in another order than the placeholders: subject is %1, links %2,
        // properties %3. One arg() call fills all three, so a percent sign in one value is not
        // replaced by the next.
        const auto finger = [](const QString &links, const QString &properties = QStringLiteral("{}"), const QString &subject = QStringLiteral("BASE")) {
            return QString::fromUtf8(R"({"subject":"%1","links":[%2],"properties":%3})").arg(subject, links, properties);
        };
        // Members without braces, so that a row can append more before closing the object. The
        // authorization endpoint already has a query of its own, foo=bar.
        const QString endpoints = QString::fromUtf8(R"("authorization_endpoint":"BASEoidc/auth?foo=bar","token_endpoint":"BASEoidc/token")");

        QTest::newRow("webfinger as plain text") << "text:{}" << "" << "error" << QStringList();
        QTest::newRow("webfinger content type in capitals") << "CAPS:" + finger(issuer) << "" << "link" << QStringList{QStringLiteral("prompt=consent")};
        QTest::newRow("webfinger not JSON") << "json:nope" << "" << "error" << QStringList();
        QTest::newRow("webfinger failing") << "500" << "" << "error" << QStringList();
        // BASEx begins with the expected subject, so a mere prefix comparison would let this row
        // pass.
        QTest::newRow("other subject") << "json:" + finger(issuer, QStringLiteral("{}"), QStringLiteral("BASEx")) << "" << "error" << QStringList();
        QTest::newRow("no issuer") << "json:" + finger(QString::fromUtf8(R"({"rel":"x","href":"BASEoidc"})")) << "" << "error" << QStringList();
        // A usable issuer follows the one without href, yet an error is expected: there is no
        // falling back to the second.
        QTest::newRow("issuer without href")
            << "json:" + finger(QString::fromUtf8(R"({"rel":"http://openid.net/specs/connect/1.0/issuer"},)") + issuer) << "" << "error" << QStringList();
        // The empty string and the number 5 drop out of the scopes; "openid" and "email" are
        // joined by an encoded space.
        QTest::newRow("issuer second, scopes filtered")
            << "json:" + finger(QString::fromUtf8(R"({"rel":"x","href":"y"},)") + issuer, QString::fromUtf8(R"({"http://veltaro.eu/ns/oidc/scopes":["openid","",5,"email"]})"))
            << "" << "link" << QStringList{QStringLiteral("scope=openid%20email")};
        // A plain string instead of a list counts as no list, so the default scopes are asked for.
        QTest::newRow("scopes not a list")
            << "json:" + finger(issuer, QString::fromUtf8(R"({"http://veltaro.eu/ns/oidc/scopes":"openid"})")) << "" << "link"
            << QStringList{QStringLiteral("scope=openid%20offline_access%20email%20profile")};
        // An empty list of supported prompts narrows nothing: both default values stay. The row
        // below, with a list that names neither, ends with an empty prompt.
        QTest::newRow("no registration endpoint")
            << "json:" + finger(issuer, QString::fromUtf8(R"({"http://veltaro.eu/ns/oidc/client-id":"from-webfinger"})"))
            << "{" + endpoints + R"(,"prompt_values_supported":[]})" << "link"
            << QStringList{QStringLiteral("client_id=from-webfinger"), QStringLiteral("prompt=consent%20select_account")};
        QTest::newRow("prompt narrowed to nothing") << "" << "{" + endpoints + R"(,"prompt_values_supported":["none","bogus"]})" << "link"
                                                    << QStringList{QStringLiteral("client_id=pelmordocs-agent"), QStringLiteral("prompt=")};
        QTest::newRow("discovery not JSON") << "" << "json:nope" << "error" << QStringList();
        QTest::newRow("discovery failing") << "" << "500" << "error" << QStringList();
        // A missing authorization endpoint ends as "insecure", the same as one reached over plain
        // http in the next row.
        QTest::newRow("no authorization endpoint") << "" << QString::fromUtf8(R"({"token_endpoint":"BASEoidc/token"})") << "insecure" << QStringList();
        QTest::newRow("http authorization endpoint") << "" << QString::fromUtf8(R"({"authorization_endpoint":"http://127.0.0.1/auth"})") << "insecure"
                                                     << QStringList();
}

}
