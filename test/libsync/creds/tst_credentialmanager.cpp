#include "credentialtestsupport.h"

#include "account/account.h"
#include "configfile/configfile.h"
#include "creds/credentialcodec.h"
#include "creds/credentialjob.h"
#include "creds/credentialmanager.h"
#include "theme/theme.h"

#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <qt6keychain/keychain.h>

using namespace HVX;

namespace {
AccountPtr makeAccount(const QString &url = QStringLiteral("https://cloud.example.org/"))
{
    auto account = Account::create(QUuid::createUuid());
    account->setUrl(QUrl(url));
    return account;
}

struct Read
{
    QKeychain::Error error = QKeychain::NoError;
    QVariant data;
    QString errorString;
};

Read read(CredentialManager *store, const QString &key)
{
    auto *job = store->get(key);
    Read out;
    QObject::connect(job, &CredentialJob::finished, job, [&out, job] { out = {job->error(), job->data(), job->errorString()}; });
    Test::waitForCredentialJob(job);
    return out;
}
}

class TestCredentialManager : public QObject
{
    Q_OBJECT

    QTemporaryDir _config;
    QTemporaryDir _cache;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ConfigFile::setConfDir(_config.path()));
        Account::setCommonCacheDirectory(_cache.path());
    }

    void keyFormat()
    {
        auto account = makeAccount(QStringLiteral("https://b%C3%BCro.example.org:8443/dav"));
        const QString uuid = account->uuid().toString(QUuid::WithoutBraces);
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(account->credentialManager()->account(), account.data());
        QCOMPARE(account->credentialManager()->scopedKey(QStringLiteral("http/oauthtoken")),
            QStringLiteral("PelmorDocs_credentials:büro.example.org:%1:http/oauthtoken").arg(uuid));
        CredentialManager plain(static_cast<QObject *>(nullptr));
        QVERIFY(!plain.account());
        QCOMPARE(plain.scopedKey(QStringLiteral("a/b")), QStringLiteral("PelmorDocs_credentials:a/b"));
        // Two accounts on one host never share an entry.
        QVERIFY(makeAccount()->credentialManager()->scopedKey(QStringLiteral("k")) != makeAccount()->credentialManager()->scopedKey(QStringLiteral("k")));
    }

    void unknownKeyNeverAsksTheKeychain()
    {
        auto account = makeAccount();
        auto *job = account->credentialManager()->get(QStringLiteral("http/oauthtoken"));
        QSignalSpy finished(job, &CredentialJob::finished);
        QSignalSpy destroyed(job, &QObject::destroyed);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(job->error(), QKeychain::EntryNotFound);
        QVERIFY(finished.wait());
        QVERIFY(!job->data().isValid());
        QVERIFY(job->errorString().isEmpty());
        QVERIFY(destroyed.wait());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");

        const QVariantMap map{{QStringLiteral("client_id"), QStringLiteral("c-1")}, {QStringLiteral("n"), 3}};
        QTest::newRow("string") << QVariant(QStringLiteral("refresh-Ω")) << QVariant(QStringLiteral("refresh-Ω"));
        QTest::newRow("map") << QVariant(map) << QVariant(map);
        QTest::newRow("json object") << QVariant(QJsonObject{{QStringLiteral("sub"), QStringLiteral("u1")}})
                                     << QVariant(QVariantMap{{QStringLiteral("sub"), QStringLiteral("u1")}});
    }

    void roundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        auto account = makeAccount();
        auto *store = account->credentialManager();
        const QString key = QStringLiteral("oauth/value");

        auto *write = store->set(key, value);
        // The index learns the key only once the write has succeeded.
        QCOMPARE(read(store, key).error, QKeychain::EntryNotFound);
        QVERIFY(Test::waitForKeychain(write));
        QVERIFY(store->contains(key));
        // The entry holds the value as CBOR.
        QCOMPARE(Test::readRawSecret(store->scopedKey(key)), CredentialCodec::encode(value));

        const auto result = read(store, key);
        QCOMPARE(result.error, QKeychain::NoError);
        QCOMPARE(result.data.metaType(), expected.metaType());
        QCOMPARE(result.data, expected);

        // The index lives in the configuration file, one entry per key below the account's prefix.
        QSettings settings(ConfigFile::configFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Credentials/PelmorDocs_credentials:cloud.example.org:%1").arg(account->uuid().toString(QUuid::WithoutBraces)));
        QCOMPARE(settings.value(QStringLiteral("oauth/value")), QVariant(true));

        // A second store of the same account reads through the same index.
        CredentialManager second(account.data());
        QCOMPARE(read(&second, key).data, expected);
        QVERIFY(Test::waitForKeychain(store->remove(key)));
    }

    void remove()
    {
        auto account = makeAccount();
        auto *store = account->credentialManager();
        QVERIFY(Test::waitForKeychain(store->set(QStringLiteral("http/oauthtoken"), QStringLiteral("t"))));
        auto *job = store->remove(QStringLiteral("http/oauthtoken"));
        QVERIFY(!store->contains(QStringLiteral("http/oauthtoken")));
        QVERIFY(Test::waitForKeychain(job));
        QVERIFY(Test::readRawSecret(store->scopedKey(QStringLiteral("http/oauthtoken"))).isEmpty());
        QCOMPARE(read(store, QStringLiteral("http/oauthtoken")).error, QKeychain::EntryNotFound);
    }

    void clear_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("removed");

        QTest::newRow("http") << "http" << QStringList{QStringLiteral("http/oauthtoken")};
        QTest::newRow("a key is no group") << "oauth/id_token" << QStringList{};
        QTest::newRow("everything") << "" << QStringList{QStringLiteral("http/oauthtoken"), QStringLiteral("oauth/id_token")};
    }

    void clear()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, removed);
        auto account = makeAccount();
        auto other = makeAccount();
        const QStringList keys{QStringLiteral("http/oauthtoken"), QStringLiteral("oauth/id_token")};
        for (const auto &key : keys) {
            QVERIFY(Test::waitForKeychain(account->credentialManager()->set(key, key)));
            QVERIFY(Test::waitForKeychain(other->credentialManager()->set(key, key)));
        }

        const auto jobs = account->credentialManager()->clear(group);
        QCOMPARE(jobs.size(), removed.size());
        for (const auto &job : jobs) {
            QVERIFY(Test::waitForKeychain(job));
        }
        for (const auto &key : keys) {
            QCOMPARE(account->credentialManager()->contains(key), !removed.contains(key));
            QCOMPARE(read(account->credentialManager(), key).data.isValid(), !removed.contains(key));
            QVERIFY(other->credentialManager()->contains(key));
        }
        for (const auto *store : {account->credentialManager(), other->credentialManager()}) {
            for (const auto &job : const_cast<CredentialManager *>(store)->clear()) {
                QVERIFY(Test::waitForKeychain(job));
            }
        }
    }

    void undecodableEntry()
    {
        auto account = makeAccount();
        auto *store = account->credentialManager();
        const QString key = QStringLiteral("oauth/id_token");
        QVERIFY(Test::waitForKeychain(store->set(key, QStringLiteral("x"))));
        // 0xff is a CBOR break without an open item.
        QVERIFY(Test::writeRawSecret(store->scopedKey(key), QByteArray("\xff\x01", 2)));
        const auto result = read(store, key);
        QCOMPARE(result.error, QKeychain::OtherError);
        QVERIFY2(result.errorString.startsWith(QLatin1String("Failed to parse credentials ")), qPrintable(result.errorString));
        QVERIFY(result.errorString.size() > QLatin1String("Failed to parse credentials ").size());
        QVERIFY(Test::waitForKeychain(store->remove(key)));
    }

    void hostChangeKeepsIndexGroup()
    {
        auto account = makeAccount();
        auto *store = account->credentialManager();
        QVERIFY(Test::waitForKeychain(store->set(QStringLiteral("k"), QStringLiteral("v"))));
        const QString uuid = account->uuid().toString(QUuid::WithoutBraces);
        account->setUrl(QUrl(QStringLiteral("https://moved.example.org/")));
        QCOMPARE(store->scopedKey(QStringLiteral("k")), QStringLiteral("PelmorDocs_credentials:moved.example.org:%1:k").arg(uuid));
        // The index still lists the key, so the read goes to the keychain under the new host, where nothing is.
        QVERIFY(store->contains(QStringLiteral("k")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ASSERT: \"_job->error\\(\\) != QKeychain::EntryNotFound\"")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to get password")));
        QCOMPARE(read(store, QStringLiteral("k")).error, QKeychain::EntryNotFound);
        account->setUrl(QUrl(QStringLiteral("https://cloud.example.org/")));
        QVERIFY(Test::waitForKeychain(store->remove(QStringLiteral("k"))));
    }
};

QTEST_GUILESS_MAIN(TestCredentialManager)
#include "tst_credentialmanager.moc"
