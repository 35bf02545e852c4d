/*
 * Checks how Capabilities turns the server's nested variant map into typed answers, above all
 * which default applies when a key is missing, null or unusable. The tests write small JSON
 * documents, which caps() parses and pairs with a base URL, and then compare the getters. One test
 * reads a fuller reply from a fixture. The base URL matters where relative app provider addresses
 * are resolved, and it plays no part in equality. No state is shared and no server is needed, so
 * the tests can run in any order.
 */
#include "capabilities/capabilities.h"
#include "support/testutils.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

using namespace HVX;
using Algorithm = CheckSums::Algorithm;

namespace {
// Stops the whole run on malformed JSON. A failed parse yields an empty document, which would look
// like a server without capabilities and let the tests that expect false pass for the wrong
// reason.
QVariantMap fromJson(const char *json)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    }
    return document.object().toVariantMap();
}

// The default URL has the path /sub/ and a trailing slash on purpose: appProviderUrls() needs both
// to tell "/app/list" from "app/open".
Capabilities caps(const char *json, const QUrl &url = QUrl(QStringLiteral("https://cloud.example/sub/")))
{
    return Capabilities(url, fromJson(json));
}
}

class TestCapabilities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyMap()
    {
        // An empty map does not mean that everything is off. Update checks, the share API and
        // public links default to on, the permissions to 1 and the checksum to SHA1, while the
        // features below them default to off or empty.
        const Capabilities c(QUrl(), {});
        QVERIFY(!c.isValid());
        QVERIFY(c.checkForUpdates());
        QVERIFY(c.shareAPI());
        QVERIFY(c.sharePublicLink());
        QCOMPARE(c.defaultPermissions(), 1);
        QCOMPARE(c.preferredUploadChecksumType(), Algorithm::SHA1);
        QCOMPARE(c.uploadChecksumType(), Algorithm::SHA1);
        QVERIFY(c.supportedChecksumTypes().isEmpty());
        QCOMPARE(c.remotePollInterval(), std::chrono::seconds(0));
        QVERIFY(!c.tusSupport().isValid());
        QCOMPARE(c.tusSupport().maxChunkSize, 0u);
        QVERIFY(c.status().versionString().isEmpty());
        QVERIFY(!c.appProviders().enabled);
        QVERIFY(c.appProviders().appsUrl.isEmpty());
        QVERIFY(!c.notificationsAvailable());
        QVERIFY(!c.uploadConflictFiles());
        QVERIFY(!c.spacesSupport().isValid());
        QVERIFY(!c.migration().spaceMigrationEnabled);
    }

    // The capabilities part of a reply as the server sends it.
    void realisticMap()
    {
        const Capabilities c(QUrl(), QJsonDocument::fromJson(Test::readFixture(QStringLiteral("libsync/capabilities/data/capabilities.json"))).object().toVariantMap());
        QVERIFY(c.isValid());
        QVERIFY(!c.checkForUpdates());
        QCOMPARE(c.remotePollInterval(), std::chrono::seconds(60));
        QCOMPARE(c.status().versionString(), QStringLiteral("5.0.1"));
        QCOMPARE(c.status().version(), QVersionNumber(5, 0, 1));
        QCOMPARE(c.status().legacyVersion, QVersionNumber({10, 11, 0, 0}));
        QCOMPARE(c.status().edition, QStringLiteral("Community"));
        QVERIFY(c.privateLinkPropertyAvailable());
        QVERIFY(c.privateLinkDetailsParamAvailable());
        QVERIFY(c.versioningEnabled());
        QCOMPARE(c.blacklistedFiles(), QStringList{QStringLiteral(".htaccess")});
        QVERIFY(c.tusSupport().isValid());
        QCOMPARE(c.tusSupport().extensions, (QStringList{QStringLiteral("creation"), QStringLiteral("creation-with-upload")}));
        QCOMPARE(c.tusSupport().maxChunkSize, 10000000u);
        // The preferred type SHA256 is absent from the supported list in the next check. The two
        // values are read independently, and the preference is not dropped for that reason.
        QCOMPARE(c.preferredUploadChecksumType(), Algorithm::SHA256);
        QCOMPARE(c.supportedChecksumTypes(), (QList<Algorithm>{Algorithm::SHA1, Algorithm::MD5}));
        QCOMPARE(c.httpErrorCodesThatResetFailingChunkedUploads(), (QList<int>{500, 412}));
        // After C++ escaping the pattern is [\\:], a regular expression that matches a backslash
        // or a colon.
        QCOMPARE(c.invalidFilenameRegex(), QStringLiteral("[\\\\:]"));
        QVERIFY(c.spacesSupport().enabled);
        QVERIFY(c.spacesSupport().isValid());
        QVERIFY(c.shareResharing());
        QCOMPARE(c.defaultPermissions(), 22);
        QVERIFY(c.filesSharing().sharingRoles);
        QVERIFY(c.sharePublicLinkAllowUpload());
        QVERIFY(c.sharePublicLinkMultiple());
        QVERIFY(c.sharePublicLinkSupportsUploadOnly());
        QVERIFY(c.sharePublicLinkDefaultExpire());
        QCOMPARE(c.sharePublicLinkDefaultExpireDateDays(), 7);
        QVERIFY(c.sharePublicLinkEnforceExpireDate());
        QVERIFY(c.notificationsAvailable());
        QVERIFY(c.migration().spaceMigrationEnabled);
        QCOMPARE(c.migration().spaceMigrationEndpoint, QStringLiteral("/migrate"));
        QVERIFY(c.uploadConflictFiles());
    }

    void sharing()
    {
        // Public links depend on the share API: with api_enabled false they are off even though
        // their own flag is true.
        QVERIFY(!caps(R"({"files_sharing": {"api_enabled": false, "public": {"enabled": true}}})").sharePublicLink());
        // A key that is present but null counts as false. emptyMap() shows the contrast, where the
        // missing key counts as true.
        QVERIFY(!caps(R"({"files_sharing": {"api_enabled": null}})").shareAPI());
        QVERIFY(!caps(R"({"files_sharing": {"public": {"enabled": false}}})").sharePublicLink());
    }

    void passwordEnforcement_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("readWrite");
        QTest::addColumn<bool>("uploadOnly");
        // The entry in enforced_for wins for its own kind of link, and kinds it does not name fall
        // back to the general flag. So read_only is false here, while the other two take true from
        // "enforced".
        QTest::newRow("enforced_for overrides") << QByteArray(R"({"files_sharing": {"public": {"password": {"enforced": true, "enforced_for": {"read_only": false}}}}})")
                                                << false << true << true;
        QTest::newRow("no password map") << QByteArray(R"({"files_sharing": {"public": {}}})") << false << false << false;
        // Without the general flag the three entries decide alone, giving true, true and false.
        QTest::newRow("all from enforced_for") << QByteArray(R"({"files_sharing": {"public": {"password": {"enforced_for": {"read_only": true, "read_write": true, "upload_only": false}}}}})")
                                               << true << true << false;
    }

    void passwordEnforcement()
    {
        QFETCH(QByteArray, json);
        const auto c = caps(json.constData());
        QTEST(c.sharePublicLinkEnforcePasswordForReadOnly(), "readOnly");
        QTEST(c.sharePublicLinkEnforcePasswordForReadWrite(), "readWrite");
        QTEST(c.sharePublicLinkEnforcePasswordForUploadOnly(), "uploadOnly");
    }

    void checksums_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Algorithm>("preferred");
        QTest::addColumn<QList<Algorithm>>("supported");
        QTest::addColumn<Algorithm>("upload");
        // Names are matched regardless of case. Nothing is listed as supported, yet the preferred
        // SHA256 is used for uploads, so the preference needs no confirmation from that list.
        QTest::newRow("lower-case preferred") << QByteArray(R"({"checksums": {"preferredUploadType": "sha256"}})") << Algorithm::SHA256
                                              << QList<Algorithm>{} << Algorithm::SHA256;
        // "NONE" is no known algorithm and gives PARSE_ERROR. The upload type then comes from the
        // first supported entry, here MD5, and not from the SHA1 after it.
        QTest::newRow("NONE falls to first supported")
            << QByteArray(R"({"checksums": {"preferredUploadType": "NONE", "supportedTypes": ["MD5", "SHA1"]}})") << Algorithm::PARSE_ERROR
            << QList<Algorithm>{Algorithm::MD5, Algorithm::SHA1} << Algorithm::MD5;
        // The fallback takes the first entry without looking further. CRC32 is unknown, so the
        // upload type stays PARSE_ERROR although SHA1 follows. The unknown entry also keeps its
        // place in the supported list.
        QTest::newRow("unknown first supported stays")
            << QByteArray(R"({"checksums": {"preferredUploadType": "", "supportedTypes": ["CRC32", "SHA1"]}})") << Algorithm::PARSE_ERROR
            << QList<Algorithm>{Algorithm::PARSE_ERROR, Algorithm::SHA1} << Algorithm::PARSE_ERROR;
        // With no supported type to fall back to, the error value remains. This differs from a
        // missing key, for which emptyMap() expects SHA1.
        QTest::newRow("nothing usable") << QByteArray(R"({"checksums": {"preferredUploadType": "x"}})") << Algorithm::PARSE_ERROR
                                        << QList<Algorithm>{} << Algorithm::PARSE_ERROR;
        QTest::newRow("SHA3") << QByteArray(R"({"checksums": {"preferredUploadType": "sha3-256"}})") << Algorithm::SHA3_256
                              << QList<Algorithm>{} << Algorithm::SHA3_256;
    }

    void checksums()
    {
        QFETCH(QByteArray, json);
        const auto c = caps(json.constData());
        QTEST(c.preferredUploadChecksumType(), "preferred");
        QTEST(c.supportedChecksumTypes(), "supported");
        QTEST(c.uploadChecksumType(), "upload");
    }

    void pollInterval_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<qint64>("seconds");
        // Milliseconds are cut to whole seconds towards zero: 59999 gives 59, 999 gives 0, and
        // -1500 gives -1 where rounding down would give -2. The negative row also shows that the
        // value is not clamped to zero.
        QTest::newRow("59999") << 59999 << qint64(59);
        QTest::newRow("-1500") << -1500 << qint64(-1);
        QTest::newRow("999") << 999 << qint64(0);
    }

    void pollInterval()
    {
        QFETCH(int, milliseconds);
        const Capabilities c(QUrl(), {{QStringLiteral("core"), QVariantMap{{QStringLiteral("pollinterval"), milliseconds}}}});
        QTEST(qint64(c.remotePollInterval().count()), "seconds");
    }

    void tus()
    {
        // A version alone makes the support valid. The missing chunk size reads as 0 and the
        // extensions as an empty list.
        const auto versionOnly = caps(R"({"files": {"tus_support": {"version": "1.0.0"}}})").tusSupport();
        QVERIFY(versionOnly.isValid());
        QCOMPARE(versionOnly.maxChunkSize, 0u);
        QVERIFY(versionOnly.extensions.isEmpty());
        QVERIFY(!caps(R"({"files": {"tus_support": {}}})").tusSupport().isValid());
        // QVersionNumber expects a digit at the start, so "v1" yields a null version and the
        // support counts as invalid, just as with an empty map.
        QVERIFY(!caps(R"({"files": {"tus_support": {"version": "v1"}}})").tusSupport().isValid());
    }

    void appProviderVersion_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("appsUrl");
        // The entry is chosen by its version and not by its place: 1.0.0 is passed over although
        // it is enabled and comes first.
        QTest::newRow("second of 1.0.0 and 1.1.0") << QByteArray(R"([{"version": "1.0.0", "enabled": true, "apps_url": "/old"}, {"version": "1.1.0", "enabled": true, "apps_url": "/new"}])")
                                                   << true << "https://cloud.example/new";
        // "1.1" has two segments and is not equal to 1.1.0, so no entry is found and the default,
        // disabled one is returned.
        QTest::newRow("two segments do not match") << QByteArray(R"([{"version": "1.1", "enabled": true, "apps_url": "/x"}])") << false << "";
        // Among equal versions the first wins. The second lacks the enabled flag, so picking it
        // would change both expected values.
        QTest::newRow("first of two 1.1.0") << QByteArray(R"([{"version": "1.1.0", "enabled": true, "apps_url": "/a"}, {"version": "1.1.0", "apps_url": "/b"}])")
                                            << true << "https://cloud.example/a";
        // The text after the number is ignored in the comparison, so 1.1.0-beta counts as 1.1.0.
        QTest::newRow("beta suffix matches") << QByteArray(R"([{"version": "1.1.0-beta", "enabled": true, "apps_url": "/beta"}])") << true
                                             << "https://cloud.example/beta";
        QTest::newRow("empty list") << QByteArray("[]") << false << "";
    }

    void appProviderVersion()
    {
        QFETCH(QByteArray, entries);
        // The rows hold just the list, which is wrapped here into the files and app_providers
        // levels where the class looks for it.
        const QByteArray json = QByteArray("{\"files\": {\"app_providers\": ") + entries + "}}";
        const auto providers = caps(json.constData()).appProviders();
        QTEST(providers.enabled, "enabled");
        QTEST(providers.appsUrl.toString(), "appsUrl");
    }

    void appProviderUrls()
    {
        const auto providers = caps("{\"files\": {\"app_providers\": [{\"version\": \"1.1.0\", \"enabled\": true, \"apps_url\": \"/app/list\", \"open_url\": \"app/open\", \"open_web_url\": \"https://other.example/web\"}]}}")
                                   .appProviders();
        QCOMPARE(providers.appsUrl, QUrl(QStringLiteral("https://cloud.example/app/list")));
        QCOMPARE(providers.openUrl, QUrl(QStringLiteral("https://cloud.example/sub/app/open")));
        QCOMPARE(providers.openWebUrl, QUrl(QStringLiteral("https://other.example/web")));
        QCOMPARE(providers.newUrl, QUrl(QStringLiteral("https://cloud.example/sub/")));

        // With an empty base there is nothing to resolve against, so the relative address comes
        // back unchanged. The entry is not marked as enabled, yet its address is still read.
        const auto unresolved = Capabilities(QUrl(), fromJson(R"({"files": {"app_providers": [{"version": "1.1.0", "apps_url": "app/list"}]}})"))
                                    .appProviders();
        QCOMPARE(unresolved.appsUrl, QUrl(QStringLiteral("app/list")));
    }

    void conflictFilesOnlyAtTop()
    {
        // The flag is not looked up below "files", so a nested one must have no effect.
        QVERIFY(!caps(R"({"files": {"uploadConflictFiles": true}})").uploadConflictFiles());
    }

    void statusVersions()
    {
        const auto legacy = caps(R"({"core": {"status": {"productversion": "", "versionstring": "10.0.3", "version": "10.0.3.1"}}})").status();
        QCOMPARE(legacy.versionString(), QStringLiteral("10.0.3"));
        QCOMPARE(legacy.version(), QVersionNumber({10, 0, 3, 1}));
        // A product version that is filled in takes precedence for both getters. The text keeps
        // "-rc.1", while the number stops at 2.0.0.
        const auto product = caps(R"({"core": {"status": {"productversion": "2.0.0-rc.1", "version": "10.0.3"}}})").status();
        QCOMPARE(product.versionString(), QStringLiteral("2.0.0-rc.1"));
        QCOMPARE(product.version(), QVersionNumber(2, 0, 0));
    }

    void equality()
    {
        const auto map = fromJson(R"({"files": {"app_providers": [{"version": "1.1.0", "apps_url": "/x"}]}})");
        // The same map with two base URLs must compare equal, even though the resolved app
        // addresses would differ. Account relies on this: setting equal capabilities again emits
        // no change signal, whatever their URL.
        const Capabilities a(QUrl(QStringLiteral("https://a.example/")), map);
        const Capabilities b(QUrl(QStringLiteral("https://b.example/")), map);
        QVERIFY(a == b);
        QVERIFY(!(a != b));
        QVERIFY(a != Capabilities(QUrl(), {}));
        // The map is handed back as it was given, with "/x" still relative.
        QCOMPARE(a.raw(), map);
    }
};

// Parsing needs no windows, so a core application object is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCapabilities)
#include "tst_capabilities.moc"
