/*
 * Exercises an Account and the objects around it without a server: its access manager, cookie jar,
 * job queue and the guards that block that queue. Most tests build a fresh account through make()
 * and compare getters or signal counts after a few setter calls, so no account state passes from
 * one test to the next. What the tests share is the temporary cache directory, which initTestCase
 * registers before the first account is created. The origin, certificate and request id tests use
 * AccessManager directly and need no account.
 */
#include "accessmanager/accessmanager.h"
#include "accessmanager/cookiejar.h"
#include "account/account.h"
#include "jobqueue/jobqueue.h"
#include "jobqueue/jobqueueguard.h"
#include "networktestsupport/testcredentials.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkCookie>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

class TestAccount : public QObject
{
    Q_OBJECT

    QTemporaryDir _cache;

    // The random UUID gives each account its own directory below the shared cache path. The URL is
    // set here, before a caller can attach a spy, so this first change is not counted in
    // changeSignals().
    AccountPtr make(const QString &url = QStringLiteral("https://cloud.example/"))
    {
        auto account = Account::create(QUuid::createUuid());
        account->setUrl(QUrl(url));
        return account;
    }

private Q_SLOTS:
    // Qt Test runs this before the other slots. createdThroughSharedPointer() later looks for
    // accounts/ followed by the UUID without braces below this same path.
    void initTestCase() { Account::setCommonCacheDirectory(_cache.path()); }

    void createdThroughSharedPointer()
    {
        auto account = make();
        QCOMPARE(account->sharedFromThis(), account);
        QVERIFY(QDir(_cache.path() + QStringLiteral("/accounts/") + account->uuid().toString(QUuid::WithoutBraces)).exists());
        QVERIFY(!account->accessManager());
        QVERIFY(account->isHttp2Supported());
        QVERIFY(!account->hasCapabilities());
        QCOMPARE(account->serverSupportLevel(), Account::ServerSupportLevel::Supported);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // Leading, trailing and repeated blanks must not produce empty words: " Alice   Hansen "
        // gives "AH". The next row shows that the letter keeps its case, "alice" giving "a" and
        // not "A".
        QTest::newRow("spaces") << " Alice   Hansen " << "AH";
        QTest::newRow("one lower-case word") << "alice" << "a";
        QTest::newRow("empty") << "" << "";
    }

    void initials()
    {
        QFETCH(QString, name);
        auto account = make();
        account->setDavDisplayName(name);
        QTEST(account->initials(), "initials");
    }

    void displayNameWithHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        // A port appears in the text when it is not the default of the scheme. So 8443 stays,
        // while 443 with https and 80 with http vanish although the URL spells them out.
        QTest::newRow("8443") << "https://cloud.example:8443/" << "Alice@cloud.example:8443";
        QTest::newRow("443") << "https://cloud.example:443/" << "Alice@cloud.example";
        QTest::newRow("80") << "http://cloud.example:80/" << "Alice@cloud.example";
        QTest::newRow("none") << "https://cloud.example/" << "Alice@cloud.example";
    }

    void displayNameWithHost()
    {
        QFETCH(QString, url);
        auto account = make(url);
        account->setDavDisplayName(QStringLiteral("Alice"));
        QTEST(account->displayNameWithHost(), "text");
        // The bounds 1 and 181 are the same ones that avatarGradientPresets() walks through, so a
        // wider range here needs a wider loop there.
        const int gradient = account->avatarGradient();
        QVERIFY(gradient >= 1 && gradient <= 181);
    }

    // Every badge value draws a gradient: values Qt has a preset for stay, the others take the next lower one.
    void avatarGradientPresets()
    {
        const auto presets = QMetaEnum::fromType<QGradient::Preset>();
        QList<int> moved;
        for (int value = 1; value <= 181; ++value) {
            const int preset = Account::existingGradient(value);
            QVERIFY2(preset >= 1 && preset < QGradient::NumPresets && presets.valueToKey(preset), qPrintable(QString::number(value)));
            // NumPresets is itself an enumerator of the Qt enum and has a key, so valueToKey()
            // alone would accept it as a preset. The comparison with NumPresets keeps it out.
            if (value < QGradient::NumPresets && presets.valueToKey(value)) {
                QCOMPARE(preset, value);
            } else {
                QVERIFY(preset < value);
                // Proves that the replacement is the nearest one below. For 40 the result is 38,
                // so the loop checks 39 and must find no preset there.
                for (int between = preset + 1; between < value; ++between) {
                    QVERIFY(!presets.valueToKey(between));
                }
                moved.append(value);
            }
        }
        // The exact list pins which values are replaced. A Qt release that fills one of these gaps
        // would change the list and fail here.
        QCOMPARE(moved, (QList<int>{27, 39, 40, 45, 71, 74, 105, 111, 119, 130, 135, 141, 181}));
        QCOMPARE(Account::existingGradient(40), QGradient::Preset(38));
        QCOMPARE(Account::existingGradient(181), QGradient::PerfectBlue);
    }

    void changeSignals()
    {
        auto account = make();
        QSignalSpy url(account.data(), &Account::urlChanged);
        QSignalSpy avatar(account.data(), &Account::avatarChanged);
        QSignalSpy name(account.data(), &Account::displayNameChanged);
        // The second call with an equal URL must stay silent, and so must the repeated display
        // name. The avatar differs: both calls signal even though both icons are empty, hence the
        // expected count of 2.
        account->setUrl(QUrl(QStringLiteral("https://other.example/")));
        account->setUrl(QUrl(QStringLiteral("https://other.example/")));
        account->setAvatar(QIcon());
        account->setAvatar(QIcon());
        account->setDavDisplayName(QStringLiteral("x"));
        account->setDavDisplayName(QStringLiteral("x"));
        QCOMPARE(url.count(), 1);
        QCOMPARE(avatar.count(), 2);
        QCOMPARE(name.count(), 1);
        account->setDefaultSyncRoot(QStringLiteral("/sync"));
        // An empty path must not replace a sync root that is already set, so the getter still
        // returns "/sync".
        account->setDefaultSyncRoot(QString());
        QCOMPARE(account->defaultSyncRoot(), QStringLiteral("/sync"));
    }

    void capabilitiesSignals()
    {
        auto account = make();
        QStringList order;
        connect(account.data(), &Account::capabilitiesChanged, this, [&] { order.append(QStringLiteral("caps")); });
        connect(account.data(), &Account::serverVersionChanged, this, [&] { order.append(QStringLiteral("version")); });
        // Builds a minimal capabilities map. The extra value lets a test change the map while both
        // version strings stay equal, which separates the two signals.
        const auto status = [](const QString &version, const QString &product, const QString &extra) {
            return QVariantMap{{QStringLiteral("core"), QVariantMap{{QStringLiteral("status"),
                QVariantMap{{QStringLiteral("version"), version}, {QStringLiteral("productversion"), product}, {QStringLiteral("x"), extra}}}}}};
        };
        account->setCapabilities(Capabilities(account->url(), status(QStringLiteral("1.0"), QStringLiteral("2.0"), QStringLiteral("a"))));
        QCOMPARE(order, (QStringList{QStringLiteral("caps"), QStringLiteral("version")}));
        order.clear();
        // The URL differs but the map is the same. Capabilities compare equal in that case, so
        // neither signal may fire.
        account->setCapabilities(Capabilities(QUrl(), status(QStringLiteral("1.0"), QStringLiteral("2.0"), QStringLiteral("a"))));
        QVERIFY(order.isEmpty());
        account->setCapabilities(Capabilities(account->url(), status(QStringLiteral("1.0"), QStringLiteral("2.0"), QStringLiteral("b"))));
        QCOMPARE(order, QStringList{QStringLiteral("caps")});
        order.clear();
        // "1.0" and "1.0.0" count as different versions, so the version signal follows the
        // capabilities signal again. The step before changed the extra value from "a" to "b" and
        // raised the capabilities signal alone.
        account->setCapabilities(Capabilities(account->url(), status(QStringLiteral("1.0.0"), QStringLiteral("2.0"), QStringLiteral("b"))));
        QCOMPARE(order, (QStringList{QStringLiteral("caps"), QStringLiteral("version")}));

        // With an empty product version, the plain version "1.0" decides the support level and is
        // too low. The earlier maps carried "2.0" as product version.
        account->setCapabilities(Capabilities(account->url(), status(QStringLiteral("1.0"), QString(), QString())));
        QCOMPARE(account->serverSupportLevel(), Account::ServerSupportLevel::Unsupported);
    }

    void cookiesSurviveNewCredentials()
    {
        auto account = make();
        account->setCredentials(new Test::TestCredentials);
        QNetworkCookie cookie("c", "1");
        cookie.setDomain(QStringLiteral("cloud.example"));
        QVERIFY(account->accessManager()->veltaroCookieJar()->insertCookie(cookie));
        // New credentials bring a new access manager. The QPointer turns null once the old one is
        // destroyed, and QTRY_VERIFY runs the event loop meanwhile, so a deferred deletion is
        // accepted too. The cookie has to be found in the new manager's jar.
        QPointer<AccessManager> oldManager = account->accessManager();
        account->setCredentials(new Test::TestCredentials);
        QVERIFY(account->accessManager() != oldManager);
        QCOMPARE(account->accessManager()->veltaroCookieJar()->allCookies().size(), 1);
        QTRY_VERIFY(oldManager.isNull());

        account->clearCookieJar();
        QVERIFY(account->accessManager()->veltaroCookieJar()->allCookies().isEmpty());
        // A plain Qt jar is not of the type the accessor returns, so the accessor must give null
        // instead of a wrongly cast pointer.
        account->accessManager()->setCookieJar(new QNetworkCookieJar);
        QVERIFY(!account->accessManager()->veltaroCookieJar());
    }

    void queueFollowsCredentials()
    {
        auto account = make();
        auto *credentials = new Test::TestCredentials;
        account->setCredentials(credentials);
        QSignalSpy fetched(account.data(), &Account::credentialsFetched);
        // The start of authentication blocks the queue, and both outcomes have to lift the block.
        // If a failed refresh kept it, waiting jobs would never run. The fetched signal is counted
        // after the successful refresh.
        Q_EMIT credentials->authenticationStarted();
        QVERIFY(account->jobQueue()->isBlocked());
        credentials->finishRefresh();
        QVERIFY(!account->jobQueue()->isBlocked());
        QCOMPARE(fetched.count(), 1);
        Q_EMIT credentials->authenticationStarted();
        credentials->failRefresh();
        QVERIFY(!account->jobQueue()->isBlocked());
    }

    void guards()
    {
        auto account = make();
        auto *queue = account->jobQueue();
        {
            JobQueueGuard a(queue);
            JobQueueGuard b(queue);
            // A guard holds at most one block, and its return values tell whether its own state
            // changed. Clearing without a block and blocking twice therefore return false. The
            // queue stays blocked until both a and b have let go.
            QVERIFY(!a.clear());
            QVERIFY(a.block());
            QVERIFY(!a.block());
            QVERIFY(b.block());
            QVERIFY(a.unblock());
            QVERIFY(queue->isBlocked());
            QVERIFY(!a.unblock());
            QVERIFY(b.clear());
            QVERIFY(!queue->isBlocked());
            QVERIFY(a.block());
            QVERIFY(queue->isBlocked());
        }
        // a's destruction lifted its block.
        QVERIFY(!queue->isBlocked());
        QCOMPARE(queue->size(), size_t(0));

        JobQueueGuard a(queue);
        JobQueueGuard b(queue);
        a.block();
        b.block();
        // Clearing the queue drops the blocks of both guards at once. b still believes it holds
        // one, so its unblock() returns true, and the queue must remain unblocked rather than
        // miscount.
        queue->clear();
        QVERIFY(!queue->isBlocked());
        QVERIFY(b.unblock());
        QVERIFY(!queue->isBlocked());
    }

    void sameOrigin_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("same");
        // The reference URL ends in /sub/, yet /dav/x matches: the path plays no part. Scheme,
        // host and port do, with an omitted port equal to the scheme's default and the host
        // compared regardless of case.
        QTest::newRow("path below") << "https://cloud.example/dav/x" << true;
        QTest::newRow("explicit default port") << "https://CLOUD.example:443/" << true;
        QTest::newRow("other host") << "https://evil.example/" << false;
        QTest::newRow("sub-domain") << "https://a.cloud.example/" << false;
        QTest::newRow("other port") << "https://cloud.example:8443/" << false;
        QTest::newRow("other scheme") << "http://cloud.example/" << false;
        QTest::newRow("relative") << "/dav" << false;
    }

    void sameOrigin()
    {
        QFETCH(QString, url);
        QTEST(AccessManager::isSameOrigin(QUrl(url), QUrl(QStringLiteral("https://cloud.example/sub/"))), "same");
    }

    void sslErrorFilter()
    {
        AccessManager manager;
        QVERIFY(manager.veltaroCookieJar());
        const auto certificates = QSslCertificate::fromPath(QStringLiteral("/etc/ssl/certs/*.pem"), QSsl::Pem, QSslCertificate::PatternSyntax::Wildcard);
        if (certificates.size() < 2) {
            QSKIP("no system certificates to build errors from");
        }
        manager.addCustomTrustedCaCertificates({certificates[0]});
        // The three errors carry no certificate, the added one and another one. Filtering must
        // leave the third alone. After the custom list is emptied two remain, so that list had
        // decided over one of them.
        const QList<QSslError> errors{QSslError(QSslError::UnableToGetLocalIssuerCertificate),
            QSslError(QSslError::SelfSignedCertificate, certificates[0]), QSslError(QSslError::SelfSignedCertificate, certificates[1])};
        const auto remaining = manager.filterSslErrors(errors);
        QCOMPARE(remaining.size(), 1);
        QCOMPARE(remaining.first().certificate(), certificates[1]);
        manager.setCustomTrustedCaCertificates({});
        QCOMPARE(manager.filterSslErrors(errors).size(), 2);
    }

    void requestIds()
    {
        const auto a = AccessManager::generateRequestId();
        // A UUID without braces has 32 hexadecimal digits and 4 hyphens, which makes 36
        // characters.
        QCOMPARE(a.size(), 36);
        QVERIFY(a != AccessManager::generateRequestId());
        QCOMPARE(a, a.toLower());
    }
};

QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
