// Runs without a reachable keychain (the session bus address points nowhere): every keychain call fails.
#include "account/account.h"
#include "configfile/configfile.h"
#include "creds/credentialjob.h"
#include "creds/credentialmanager.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <qt6keychain/keychain.h>

using namespace HVX;

// Covers both directions of a dead keychain: a write must report its failure and leave no index
// entry, and a read of an indexed key must end with an error that differs from "no such entry".
class TestCredentialStoreFailure : public QObject
{
    Q_OBJECT

    QTemporaryDir _config;
    QTemporaryDir _cache;
    AccountPtr _account;

private Q_SLOTS:
    void initTestCase()
    {
        // The failures below depend on this address, so the run stops here if the environment does
        // not supply it.
        QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("/nonexistent")));
        QVERIFY(ConfigFile::setConfDir(_config.path()));
        Account::setCommonCacheDirectory(_cache.path());
        _account = Account::create(QUuid::createUuid());
        _account->setUrl(QUrl(QStringLiteral("https://cloud.example.org/")));
    }

    void failedWriteIsReported()
    {
        auto *store = _account->credentialManager();
        QSignalSpy failed(store, &CredentialManager::writeFailed);
        // Expected warnings are registered before the call that causes them. Qt Test also fails
        // the test if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to set: \".*:http/oauthtoken\"")));
        auto *job = store->set(QStringLiteral("http/oauthtoken"), QStringLiteral("secret"));
        QSignalSpy finished(job, &QKeychain::Job::finished);
        QVERIFY(failed.wait());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("http/oauthtoken"));
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
        QCOMPARE(finished.count(), 1);
        // The key is not indexed, so a read ends without asking the keychain.
        QVERIFY(!store->contains(QStringLiteral("http/oauthtoken")));
        auto *read = store->get(QStringLiteral("http/oauthtoken"));
        QSignalSpy readFinished(read, &CredentialJob::finished);
        QVERIFY(readFinished.wait());
        QCOMPARE(read->error(), QKeychain::EntryNotFound);
    }

    void failedReadOfAnIndexedKey()
    {
        auto account = Account::create(QUuid::createUuid());
        account->setUrl(QUrl(QStringLiteral("https://cloud.example.org/")));
        {
            // The index entry is written by hand because a failing set() leaves none. The block
            // destroys the QSettings object, which flushes the value to the file before
            // credentialManager() is first called for this account.
            QSettings settings(ConfigFile::configFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Credentials/PelmorDocs_credentials:cloud.example.org:%1/http/oauthtoken")
                                  .arg(account->uuid().toString(QUuid::WithoutBraces)),
                true);
        }
        auto *store = account->credentialManager();
        QVERIFY(store->contains(QStringLiteral("http/oauthtoken")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to get password")));
        auto *read = store->get(QStringLiteral("http/oauthtoken"));
        QSignalSpy readFinished(read, &CredentialJob::finished);
        QVERIFY(readFinished.wait());
        QVERIFY(read->error() != QKeychain::NoError);
        // EntryNotFound is the answer for a key that is not indexed, as in
        // failedWriteIsReported(). Here the entry is listed, so the caller must be able to tell an
        // unreachable keychain from a missing login.
        QVERIFY(read->error() != QKeychain::EntryNotFound);
        QVERIFY(!read->errorString().isEmpty());
        QVERIFY(!read->data().isValid());
    }
};

QTEST_GUILESS_MAIN(TestCredentialStoreFailure)
#include "tst_credentialstorefailure.moc"
