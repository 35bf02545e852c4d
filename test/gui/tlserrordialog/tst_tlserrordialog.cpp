/*
 * Checks the text the TLS error dialog shows for a certificate and what follows from the user's
 * answer. Two local TLS servers supply certificates, one with a subject full of awkward characters
 * and one with the default subject. A fresh account sends a request, the errors its access manager
 * reports are collected, and the dialog is built from them. In the answer test an accepted dialog
 * adds the certificates to the account, and a second request on that account shows whether the
 * trust took effect.
 */
#include "tlserrordialog/tlserrordialog.h"

#include "dialogs/dialogrunner.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "networktestsupport/testcredentials.h"

#include "account/account.h"
#include "configfile/configfile.h"
#include "common/utility/utility.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>

#include <memory>

using namespace HVX;
using Test::DialogAnswerer;

namespace {

// A subject whose names carry markup, an ampersand and a placeholder of the description's template.
const QString markedUpSubject = u"/CN=127.0.0.1/O=Evil <b>Corp<\\/b> & Co %2/OU=Unit One/OU=Unit Two/C=IT"_qs;

// What one request came to, filled by get.
struct Answer
{
    // Stays 0 when no HTTP response arrived, as after a failed handshake.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QSslError> sslErrors;
};

// Reads the text as rendered, with real markup already consumed. A tag that still shows up here
// was therefore escaped when the dialog built its description.
QString plainText(TlsErrorDialog &dialog)
{
    return dialog.findChild<QTextBrowser *>(u"textBrowser"_qs)->toPlainText();
}

}

class TestTlsErrorDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir _config;
    // Uses the marked-up subject, and is the server the accounts connect to.
    std::unique_ptr<Test::TestServer> _server;
    // Runs without a configuration file. Only its certificate is used, no request is sent to it.
    std::unique_ptr<Test::TestServer> _plainSubjectServer;

    // A new account for each call, so a certificate approved in one data row is unknown in the
    // next.
    AccountPtr newAccount()
    {
        auto account = Account::create(QUuid::createUuid());
        account->setUrl(_server->url());
        account->setCredentials(new Test::TestCredentials);
        return account;
    }

    // One authenticated request of the account, with the TLS errors its access manager reported.
    Answer get(const AccountPtr &account)
    {
        Answer answer;
        // The handler writes into the local answer by reference, so the connection has to be cut
        // before this method returns. The access manager lives on with the account and could
        // otherwise call into a dead variable.
        auto connection = connect(account->accessManager(), &QNetworkAccessManager::sslErrors, this,
            [&answer](QNetworkReply *, const QList<QSslError> &errors) { answer.sslErrors += errors; });
        std::unique_ptr<QNetworkReply> reply(account->sendRawRequest("GET", Utility::concatUrlPath(account->url(), u"graph/v1.0/me"_qs), {}));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // A timeout only warns. The values below are then read from the unfinished reply.
        if (!finished.wait(30000)) {
            qWarning("the request did not finish");
        }
        disconnect(connection);
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = reply->error();
        return answer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before any account is created, so that configuration and cache go to the temporary
        // folder.
        QVERIFY(ConfigFile::setConfDir(_config.path()));
        Account::setCommonCacheDirectory(_config.filePath(u"cache"_qs));
        // The subject reaches the server through a configuration file, which must exist before the
        // server starts.
        const QString config = Test::writeFile(_config.path(), u"server.json"_qs,
            QJsonDocument(QJsonObject{{u"tlsSubject"_qs, markedUpSubject}}).toJson());
        _server = std::make_unique<Test::TestServer>(Test::TestServer::Options{.tls = true, .configFile = config, .root = {}});
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        _plainSubjectServer = std::make_unique<Test::TestServer>(Test::TestServer::Options{.tls = true, .configFile = {}, .root = {}});
        QVERIFY2(_plainSubjectServer->isRunning(), qPrintable(_plainSubjectServer->errorString()));
    }

    void init()
    {
        Test::failOnUnexpectedWarnings();
        // The answerer is one instance for the whole run, so it is emptied before each test.
        DialogAnswerer::instance()->clear();
    }

    // The server's own certificate, as its first request reports it, shown as text.
    void showsTheServersCertificate()
    {
        auto account = newAccount();
        const Answer answer = get(account);
        // Nothing has approved the certificate for this new account, so the request must stop at
        // the handshake.
        QCOMPARE(answer.error, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(!answer.sslErrors.isEmpty());
        const QSslCertificate certificate = answer.sslErrors.first().certificate();
        QCOMPARE(certificate, _server->certificate());

        TlsErrorDialog dialog(answer.sslErrors, account->url().host(QUrl::FullyDecoded), nullptr);
        QCOMPARE(dialog.objectName(), u"HVX__TlsErrorDialog"_qs);
        QCOMPARE(dialog.windowTitle(), u"TLS Certificate Error"_qs);
        QCOMPARE(dialog.size(), QSize(534, 493));
        QCOMPARE(dialog.findChild<QLabel *>(u"hostnameLabel"_qs)->text(), u"Cannot connect securely to 127.0.0.1"_qs);
        QCOMPARE(dialog.findChild<QLabel *>(u"label"_qs)->text(), u"Do you want to trust this certificate anyway?"_qs);

        const QString text = plainText(dialog);
        QVERIFY2(text.startsWith(answer.sslErrors.first().errorString()), qPrintable(text));
        QVERIFY2(text.contains(u"with Certificate 127.0.0.1"_qs), qPrintable(text));
        // The names arrive as text: markup, ampersand and placeholder as the certificate has them.
        const QStringList units = certificate.subjectInfo(QSslCertificate::OrganizationalUnitName);
        // Two units in one subject have to appear on a single line, joined by a comma in the order
        // the certificate lists them.
        QCOMPARE(units.size(), 2);
        // The "%2" in the organization guards against filling the template one value at a time: a
        // later arg call would then replace the placeholder inside the name. The backslash in the
        // configured subject only keeps the slash of the closing tag from separating names, and is
        // gone in the certificate.
        QVERIFY2(text.contains(u"Organization: Evil <b>Corp</b> & Co %2\nUnit: "_qs + units.join(u", "_qs) + u"\nCountry: IT"_qs), qPrintable(text));
        // The name appears twice for each error, for subject and issuer, so one error gives 2 and
        // two errors give 4.
        QCOMPARE(text.count(u"Organization: Evil <b>Corp</b> & Co %2"_qs), 2 * answer.sslErrors.size());
        QVERIFY(text.contains(u"Issuer: 127.0.0.1"_qs));
        for (const auto algorithm : {QCryptographicHash::Md5, QCryptographicHash::Sha1, QCryptographicHash::Sha256}) {
            // Hexadecimal digits in lower case with no separators, the form in which the dialog
            // has to show the digest.
            const QString digest = QString::fromLatin1(certificate.digest(algorithm).toHex());
            QVERIFY2(text.contains(digest), qPrintable(digest));
        }
        QVERIFY(text.contains(u"Effective Date: "_qs + certificate.effectiveDate().toString()));
        QVERIFY(text.contains(u"Expiration Date: "_qs + certificate.expiryDate().toString()));
    }

    void answer_data()
    {
        // Holds a button or a key as a plain number. The two sets of values do not overlap, so the
        // test can tell them apart by comparing with the two keys.
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << true;
        QTest::newRow("No") << int(QDialogButtonBox::No) << false;
        QTest::newRow("Enter takes the default, No") << int(Qt::Key_Return) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }

    // The caller trusts the certificates of an accepted dialog; the account's next request uses them.
    void answer()
    {
        QFETCH(int, how);
        QFETCH(bool, trusted);
        auto account = newAccount();
        const Answer first = get(account);
        QCOMPARE(first.error, QNetworkReply::SslHandshakeFailedError);

        auto *dialog = new TlsErrorDialog(first.sslErrors, account->url().host(), nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Becomes null when the dialog is deleted, which the test checks after the answer.
        QPointer<TlsErrorDialog> watch(dialog);
        // The account is captured by reference because the dialog is answered while this test
        // runs, whereas the errors are copied. The set folds several errors about one certificate
        // into a single entry.
        connect(dialog, &QDialog::accepted, this, [&account, errors = first.sslErrors] {
            QSet<QSslCertificate> certificates;
            for (const auto &error : errors) {
                certificates.insert(error.certificate());
            }
            account->addApprovedCerts(certificates);
        });
        QSignalSpy rejected(dialog, &QDialog::rejected);
        DialogRunner::open(dialog);
        QCOMPARE(DialogAnswerer::instance()->waitForDialog(), dialog);
        // Enter presses the default button, so this is what makes the Enter row a refusal.
        QVERIFY(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::No)->isDefault());
        if (how == Qt::Key_Return || how == Qt::Key_Escape) {
            QTest::keyClick(dialog, Qt::Key(how));
        } else {
            QVERIFY(DialogAnswerer::press(dialog, QDialogButtonBox::StandardButton(how)));
        }
        QCOMPARE(rejected.count(), trusted ? 0 : 1);
        // Deletion on close is deferred to the event loop, hence the wait.
        QTRY_VERIFY(!watch);

        QCOMPARE(account->approvedCerts().contains(_server->certificate()), trusted);
        // Same account, second request: it succeeds only if the approval is taken into account for
        // new connections.
        const Answer next = get(account);
        if (trusted) {
            QCOMPARE(next.status, 200);
            QCOMPARE(next.error, QNetworkReply::NoError);
        } else {
            QCOMPARE(next.error, QNetworkReply::SslHandshakeFailedError);
        }
    }

    void unspecifiedNames()
    {
        const QSslCertificate certificate = _plainSubjectServer->certificate();
        QVERIFY(!certificate.isNull());
        // The error is made by hand, so no connection is needed.
        TlsErrorDialog dialog({QSslError(QSslError::SelfSignedCertificate, certificate)}, u"127.0.0.1"_qs, nullptr);
        const QString text = plainText(dialog);
        // Once for the subject and once for the issuer. The angle brackets of the filler text must
        // survive rendering just like those in a name.
        QCOMPARE(text.count(u"Organization: <not specified>\nUnit: <not specified>\nCountry: <not specified>"_qs), 2);
        QVERIFY(text.contains(u"with Certificate 127.0.0.1"_qs));
    }

    void everyErrorWithItsCertificate()
    {
        const QSslCertificate certificate = _server->certificate();
        const QSslError selfSigned(QSslError::SelfSignedCertificate, certificate);
        const QSslError expired(QSslError::CertificateExpired, certificate);
        TlsErrorDialog dialog({selfSigned, expired}, u"127.0.0.1"_qs, nullptr);
        const QString text = plainText(dialog);
        // A text that is not found gives -1. Requiring 0 for the first position and a strict rise
        // after it rules that out for all four.
        const qsizetype firstError = text.indexOf(selfSigned.errorString());
        const qsizetype firstCertificate = text.indexOf(u"with Certificate"_qs);
        const qsizetype secondError = text.indexOf(expired.errorString());
        const qsizetype secondCertificate = text.lastIndexOf(u"with Certificate"_qs);
        QVERIFY(firstError == 0);
        QVERIFY(firstError < firstCertificate && firstCertificate < secondError && secondError < secondCertificate);
        QCOMPARE(text.count(u"with Certificate"_qs), 2);

        // Without errors the description is empty, but the host line is still filled in.
        TlsErrorDialog empty({}, u"127.0.0.1"_qs, nullptr);
        QVERIFY(plainText(empty).isEmpty());
        QCOMPARE(empty.findChild<QLabel *>(u"hostnameLabel"_qs)->text(), u"Cannot connect securely to 127.0.0.1"_qs);
    }
};

QTEST_MAIN(TestTlsErrorDialog)
#include "tst_tlserrordialog.moc"
