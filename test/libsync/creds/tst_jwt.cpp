#include "creds/idtoken.h"
#include "creds/jwt.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

using namespace HVX;

namespace {
QByteArray segment(const QByteArray &json)
{
    return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

const QByteArray header = segment(R"({"alg":"RS256","kid":"k"})");
const QByteArray payload = segment(R"({"sub":"u1","aud":"pelmordocs-agent","name":"Alice"})");
}

class TestJwt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("headerEmpty");
        QTest::addColumn<bool>("payloadEmpty");

        QTest::newRow("three parts") << header + '.' + payload + ".c2ln" << true << false << false;
        QTest::newRow("two parts") << header + '.' + payload << false << true << true;
        QTest::newRow("four parts") << header + '.' + payload + ".c2ln.eA" << false << true << true;
        QTest::newRow("empty signature") << header + '.' + payload + '.' << false << false << false;
        // Standard Base64 with "+" and "/" is not Base64url.
        QTest::newRow("standard base64 payload") << header + '.' + QByteArray(R"({"a":"??>>"})").toBase64() + ".c2ln" << false << false << true;
        QTest::newRow("payload is an array") << header + '.' + segment("[1,2]") + ".c2ln" << false << false << true;
        QTest::newRow("payload is no JSON") << header + '.' + segment("nope") + ".c2ln" << false << false << true;
        QTest::newRow("empty") << QByteArray() << false << true << true;
    }

    void parse()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, valid);
        QFETCH(bool, headerEmpty);
        QFETCH(bool, payloadEmpty);

        if (QTest::currentDataTag() == QByteArrayLiteral("standard base64 payload")) {
            QVERIFY(token.contains('+') || token.contains('/'));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to Base64url-decode JWT segment, status: \\d+$")));
        }
        const JWT jwt(token);
        QCOMPARE(jwt.isValid(), valid);
        QCOMPARE(jwt.header().isEmpty(), headerEmpty);
        QCOMPARE(jwt.payload().isEmpty(), payloadEmpty);
        QCOMPARE(jwt.serialize().isEmpty(), !valid);
    }

    void serializeKeepsSignature()
    {
        const QByteArray signature = "c2lnbmF0dXJlLWJ5dGVz_-";
        const JWT jwt(header + '.' + payload + '.' + signature);
        const auto parts = jwt.serialize().split('.');
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(2), signature);
        QCOMPARE(JWT(jwt.serialize()).payload(), jwt.payload());
        QCOMPARE(JWT(jwt.serialize()).header(), jwt.header());
    }

    void claims_data()
    {
        QTest::addColumn<QByteArray>("claims");
        QTest::addColumn<QVariantList>("aud");
        QTest::addColumn<bool>("matchesClient");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("preferredUsername");
        QTest::addColumn<QString>("name");

        QTest::newRow("single audience") << QByteArray(R"({"aud":"pelmordocs-agent","sub":"u1","preferred_username":"alice","name":"Alice"})")
                                         << QVariantList{QStringLiteral("pelmordocs-agent")} << true << "u1" << "alice" << "Alice";
        QTest::newRow("audience list") << QByteArray(R"({"aud":["other","pelmordocs-agent"],"sub":"u1"})")
                                       << QVariantList{QStringLiteral("other"), QStringLiteral("pelmordocs-agent")} << true << "u1" << "" << "";
        QTest::newRow("list without client") << QByteArray(R"({"aud":["other"]})") << QVariantList{QStringLiteral("other")} << false << ""
                                             << "" << "";
        QTest::newRow("numeric audience") << QByteArray(R"({"aud":5,"sub":7,"name":"Bob"})") << QVariantList{QString()} << false << "" << ""
                                          << "Bob";
    }

    void claims()
    {
        QFETCH(QByteArray, claims);
        QFETCH(QVariantList, aud);
        QFETCH(bool, matchesClient);
        QFETCH(QString, sub);
        QFETCH(QString, preferredUsername);
        QFETCH(QString, name);

        const IdToken token(QJsonDocument::fromJson(claims).object());
        QVERIFY(token.isValid());
        QCOMPARE(token.aud(), aud);
        QCOMPARE(token.aud().contains(QVariant(QStringLiteral("pelmordocs-agent"))), matchesClient);
        QCOMPARE(token.sub(), sub);
        QCOMPARE(token.preferredUsername(), preferredUsername);
        QCOMPARE(token.name(), name);
        // A claim of another type reads as a null string.
        if (sub.isEmpty()) {
            QVERIFY(token.sub().isNull());
        }
    }

    void emptyToken()
    {
        const IdToken token;
        QVERIFY(!token.isValid());
        QVERIFY(token.claims().isEmpty());
        QCOMPARE(token.aud(), QVariantList{QString()});
    }
};

QTEST_GUILESS_MAIN(TestJwt)
#include "tst_jwt.moc"
