// The account builder and the job that stores the new account's login, against the real keychain; run a
// second time without a reachable keychain, where every write fails.
#include "creds/credentialtestsupport.h"
#include "support/gui/guitestenvironment.h"
#include "support/testutils.h"

#include "creds/credentialjob.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentialsgui.h"
#include "guiutility/syncroottags.h"
#include "newwizard/setupwizardaccountbuilder.h"
#include "newwizard/storenewaccountjob.h"
#include "platform/faults.h"

#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <qt6keychain/keychain.h>

using namespace HVX;
using namespace HVX::Wizard;

namespace {

// Tells the two runs apart by the session bus address: one that contains "/nonexistent" marks the
// run without a keychain. An unset variable reads as an empty string and so counts as reachable.
bool keychainReachable()
{
    return !qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("/nonexistent"));
}

// Fills the parts that become keychain entries: refresh token, client registration and ID token.
// With all three present a store makes three writes, which stored() and storeLeavesNothingBehind()
// count on. The access token has no entry among those they check.
std::unique_ptr<OAuthLoginData> loginData()
{
    auto data = std::make_unique<OAuthLoginData>();
    data->accessToken = u"access"_qs;
    data->refreshToken = u"refresh"_qs;
    data->dynamicRegistrationData = {{u"client_id"_qs, u"registered"_qs}};
    data->idToken = IdToken(QJsonObject{{u"sub"_qs, u"alice"_qs}, {u"preferred_username"_qs, u"alice"_qs}});
    return data;
}

// Makes new login data on each call, because the builder takes it over through a unique_ptr. No
// certificate, instance or sync folder is set, so a test that needs one adds it to the returned
// builder.
SetupWizardAccountBuilder filledBuilder()
{
    SetupWizardAccountBuilder builder;
    builder.setServerUrl(QUrl(u"https://typed.example.org/"_qs));
    builder.setLoginData(loginData());
    builder.setDisplayName(u"Alice Hansen"_qs);
    return builder;
}

// Runs the job to its report.
StoreNewAccountJob *store(const SetupWizardAccountBuilder &builder)
{
    // The spy is connected only after buildAndStore() has returned, and nothing here calls
    // start(). The job therefore has to report later, from the event loop; a report sent from
    // within the call would be missed.
    auto *job = builder.buildAndStore(nullptr);
    QSignalSpy finished(job, &StoreNewAccountJob::finished);
    // A timeout or a second report only logs a warning here; the verdict is left to the caller's
    // checks on the job.
    if (!finished.wait(20000) || finished.count() != 1) {
        qWarning() << "the job reported" << finished.count() << "times";
    }
    // The job was built with a null parent, so the caller owns it; stored() puts it into a
    // unique_ptr.
    return job;
}

}

class TestAccountBuilder : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    // Shared by all rows of stored(), so what one row creates is still there for the next.
    QTemporaryDir _local;

    QString localPath(const QString &name) const { return QDir::cleanPath(_local.path() + QLatin1Char('/') + name); }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
    }

    void builtAccount()
    {
        auto builder = filledBuilder();
        // Any certificate will do: a self-signed one made for this test.
        const QSslCertificate certificate(QByteArrayLiteral(
            "-----BEGIN CERTIFICATE-----\n"
            "MIIBkjCCATmgAwIBAgIUYZEVtnfLCOyjkW9JngbM/ccaLAQwCgYIKoZIzj0EAwIw\n"
            "HjEcMBoGA1UEAwwTYnVpbGRlci5leGFtcGxlLm9yZzAgFw0yNjEyMjYyMTU2MzBa\n"
            "GA8yMTI2MTIwMjIxNTYzMFowHjEcMBoGA1UEAwwTYnVpbGRlci5leGFtcGxlLm9y\n"
            "ZzBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABIunjyQ9nQXHgnypBGqupMP/ZRlW\n"
            "IyqRnClSWj6MIFtxbTGRDJ9qXWUhXGyh7GTJTqGAjoGkHTKvfY2cEKk5/hCjUzBR\n"
            "MB0GA1UdDgQWBBSMazgB0dQg7h3Fs4Uqo6EY7FCsVjAfBgNVHSMEGDAWgBSMazgB\n"
            "0dQg7h3Fs4Uqo6EY7FCsVjAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0cA\n"
            "MEQCIEucgTD9XPoDnlP75CNQ7oJ9pCwqUFHPs+8CniLAV+7WAiARf9PzsGRl/9ar\n"
            "+295u9nHsY0plHKIK6QYfbGv+T8Q/g==\n"
            "-----END CERTIFICATE-----\n"));
        // Guards the comparison of approved certificates below: had the PEM text failed to parse,
        // it would merely compare null certificates with each other.
        QVERIFY(!certificate.isNull());
        builder.addTrustedCertificate(certificate);
        builder.addTrustedCertificate(certificate);

        auto account = builder.build();
        QCOMPARE(account->url(), QUrl(u"https://typed.example.org/"_qs));
        QCOMPARE(account->davDisplayName(), u"Alice Hansen"_qs);
        // Accepted twice, held once.
        QCOMPARE(account->approvedCerts(), QSet<QSslCertificate>{certificate});
        // filledBuilder() sets no sync target, and build() must not make one up.
        QVERIFY(!account->hasDefaultSyncRoot());
        auto *credentials = qobject_cast<HttpCredentialsGui *>(account->credentials());
        QVERIFY(credentials);
        // The credentials are usable straight from the login data: no store job has run for this
        // account and nothing was read from the keychain.
        QVERIFY(credentials->ready());

        // A chosen instance wins over the typed address; each build is a new account.
        builder.setInstanceUrls({QUrl(u"https://instance.example.org/"_qs), QUrl(u"https://other.example.org/"_qs)});
        // The typed address is still set at this point, so the next comparison shows which of the
        // two build() prefers.
        builder.setSelectedInstanceUrl(builder.instanceUrls().first());
        const auto second = builder.build();
        QCOMPARE(second->url(), QUrl(u"https://instance.example.org/"_qs));
        QVERIFY(second->uuid() != account->uuid());

        // A new address drops the login made for the old one.
        builder.setServerUrl(QUrl(u"https://another.example.org/"_qs));
        QVERIFY(!builder.loginData());
    }

    // In the columns folder and root, {local} stands for the temporary directory; stored() puts
    // the real path in.
    void stored_data()
    {
        QTest::addColumn<QString>("folder");
        // Where the sync root ends up; empty for none.
        QTest::addColumn<QString>("root");
        // Part of the expected warning and of the job's error message. Empty means that only an
        // unreachable keychain can make the row fail.
        QTest::addColumn<QString>("error");
        QTest::newRow("no folder") << QString() << QString() << QString();
        QTest::newRow("new folder") << u"{local}/new/Pelmor Docs"_qs << u"{local}/new/Pelmor Docs"_qs << QString();
        QTest::newRow("existing folder") << u"{local}/existing"_qs << u"{local}/existing"_qs << QString();
        // The doubled slash, the "." part and the trailing slash must be gone from the stored
        // root, as it is compared as text with {local}/new/cleaned.
        QTest::newRow("unclean path") << u"{local}//new/./cleaned/"_qs << u"{local}/new/cleaned"_qs << QString();
        QTest::newRow("relative") << u"relative/root"_qs << QString() << u"The local folder relative/root cannot be used: the path must be absolute"_qs;
        // Starts with a slash, so it passes the check for an absolute path that stops the row
        // before; the ".." parts are what gets it refused.
        QTest::newRow("leaves the folder") << u"/../{local}/x/../../up"_qs << QString() << u"holds a name that cannot be a folder"_qs;
        QTest::newRow("control character") << u"{local}/bad\nname"_qs << QString() << u"holds a name that cannot be a folder"_qs;
        QTest::newRow("a file") << u"{local}/file"_qs << QString() << u"a file of that name exists"_qs;
    }

    void stored()
    {
        QFETCH(QString, folder);
        QFETCH(QString, root);
        QFETCH(QString, error);
        folder.replace(u"{local}"_qs, _local.path());
        root.replace(u"{local}"_qs, _local.path());
        // Runs again for every row: mkpath() also succeeds when the directory exists, and the file
        // is simply written anew.
        QVERIFY(QDir().mkpath(localPath(u"existing"_qs)));
        QVERIFY(Test::writeFile(localPath(u"file"_qs), "the user's"));

        auto builder = filledBuilder();
        builder.setDefaultSyncTargetDir(folder);
        // Rows with an error expect the same folder message in both runs, so the error is looked
        // at before the keychain.
        const bool canStore = keychainReachable() && error.isEmpty();
        if (!error.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(error)));
        } else if (!keychainReachable()) {
            // Each ignoreMessage() covers one message, and an expected message that does not come
            // fails the test. Three lines thus demand three failed writes: the first failure does
            // not keep the other two from being tried.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Failed to set"_qs));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Failed to set"_qs));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Failed to set"_qs));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"The login could not be stored in the credential store"_qs));
        }
        std::unique_ptr<StoreNewAccountJob> job(store(builder));
        QCOMPARE(job->success(), canStore);
        if (!canStore) {
            QVERIFY(!job->account());
            if (error.isEmpty()) {
                QVERIFY(job->errorMessage().startsWith(u"The login could not be stored in the credential store: "_qs));
            } else {
                QVERIFY2(job->errorMessage().contains(error), qPrintable(job->errorMessage()));
            }
            // Nothing of the account is made: no folder, no mark.
            if (!root.isEmpty()) {
                // Rows with an error have no root, so only the run without a keychain gets here.
                // The folder "existing" was made by this test and its presence says nothing, but
                // it too must carry no mark.
                QVERIFY(!QFileInfo::exists(root) || root == localPath(u"existing"_qs));
                QVERIFY(Utility::readSyncRootMarks(root).second.isNull());
            }
            QVERIFY(!QFileInfo::exists(localPath(u"up"_qs)));
            QCOMPARE(Test::readFile(localPath(u"file"_qs)), QByteArray("the user's"));
            return;
        }

        const auto account = job->account();
        QVERIFY(account);
        // The secrets are readable back from the keychain.
        auto *read = account->credentialManager()->get(u"http/oauthtoken"_qs);
        QVERIFY(Test::waitForCredentialJob(read));
        QCOMPARE(read->data().toString(), u"refresh"_qs);
        QVERIFY(account->credentialManager()->contains(u"oauth/dynamicRegistration"_qs));
        QVERIFY(account->credentialManager()->contains(u"oauth/id_token"_qs));

        // Covers the row without a folder as well: there both sides are empty.
        QCOMPARE(account->defaultSyncRoot(), root);
        if (!root.isEmpty()) {
            QVERIFY(QFileInfo(root).isDir());
            QCOMPARE(Utility::readSyncRootMarks(root).second, account->uuid());
        }
        // The entries outlive the account object and the temporary directory, so each row removes
        // its own from the real keychain.
        account->credentialManager()->clear();
    }

    // A store that refuses one of the login's writes, or a wizard closed while they run: whatever reached the
    // keychain is removed again, since the account is never created and a retry makes a new one.
    void storeLeavesNothingBehind_data()
    {
        // The write refused, counted from 0; -1 for none.
        QTest::addColumn<int>("refused");
        // The job is aborted right after its start, so the row expects no report from it.
        QTest::addColumn<bool>("aborted");
        QTest::newRow("refresh token refused") << 0 << false;
        QTest::newRow("registration refused") << 1 << false;
        QTest::newRow("ID token refused") << 2 << false;
        QTest::newRow("closed during the writes") << -1 << true;
        QTest::newRow("closed during the writes, one refused") << 1 << true;
    }

    void storeLeavesNothingBehind()
    {
        QFETCH(int, refused);
        QFETCH(bool, aborted);
        if (!keychainReachable()) {
            QSKIP("needs the keychain");
        }
        auto builder = filledBuilder();
        // Account and job are made separately instead of through buildAndStore(), so that the
        // credential manager is still at hand for the checks after the job is gone.
        const auto account = builder.build();
        auto *store = account->credentialManager();
        const QStringList keys{u"http/oauthtoken"_qs, u"oauth/dynamicRegistration"_qs, u"oauth/id_token"_qs};
        if (refused >= 0) {
            PlatformLayer::Faults::inject(PlatformLayer::Faults::Point::CredentialWrite, QKeychain::AccessDenied, refused);
            // Ties the count to a key: with refused = 1 the warning must name a scoped key ending
            // in ":oauth/dynamicRegistration". A changed write order would fail here, so keys has
            // to list the writes in their order.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Failed to set: \"[^\"]*:%1\""_qs.arg(keys.at(refused))));
        }
        // The refused write's own warning is expected even after an abort, whereas this summary
        // belongs to a job that still reports its failure.
        if (!aborted) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"The login could not be stored in the credential store: The credential store refused the write"_qs));
        }

        // A QPointer, because an aborted job deletes itself while one that has reported is deleted
        // by the test.
        QPointer<StoreNewAccountJob> job = new StoreNewAccountJob(account, *builder.loginData(), nullptr);
        QSignalSpy finished(job.data(), &StoreNewAccountJob::finished);
        job->start();
        if (aborted) {
            // No event loop runs between start() and abort(), so no queued reply can be handled
            // before the abort.
            job->abort();
            QTRY_VERIFY_WITH_TIMEOUT(job.isNull(), 20000);
            // The job's disappearance is the sole sign of its end: an aborted job must not emit
            // finished, not even when a write was refused.
            QVERIFY(finished.isEmpty());
        } else {
            QVERIFY(finished.wait(20000));
            QVERIFY(!job->success());
            QVERIFY(!job->account());
            delete job.data();
        }
        // Ends the injection before the next row starts, which sets up its own or needs none.
        PlatformLayer::Faults::clear();
        for (const auto &key : keys) {
            // The manager must have dropped the key by now, while the secret itself is polled
            // under its scoped key for up to 20 seconds, leaving the removal time to get through.
            QVERIFY(!store->contains(key));
            QTRY_VERIFY2_WITH_TIMEOUT(Test::readRawSecret(store->scopedKey(key)).isEmpty(), qPrintable(key), 20000);
        }
    }
};

QTEST_MAIN(TestAccountBuilder)
#include "tst_accountbuilder.moc"
