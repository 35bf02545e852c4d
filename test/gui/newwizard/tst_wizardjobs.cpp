// The wizard's two jobs against the test server: resolving the typed URL (redirects, the redirect question,
// certificates) and looking up the user's instances by WebFinger.
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/guitestutils.h"
#include "support/testserver.h"

#include "abstractcorejob/corejob.h"
#include "accessmanager/accessmanager.h"
#include "application/application.h"
#include "newwizard/jobs/resolveurljobfactory.h"
#include "newwizard/jobs/webfingerinstancelookupjobfactory.h"
#include "tlserrordialog/tlserrordialog.h"
#include "updateurldialog/updateurldialog.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Wizard::Jobs;

namespace {

// A copy of what the job reported, taken while the job still exists. After a timeout finished
// stays false and the other fields say nothing, so a test checks it before it trusts them.
struct Outcome
{
    bool finished = false;
    bool success = false;
    QVariant result;
    QString error;
};

// Fills the outcome when the job finishes; the job deletes itself afterwards.
void watch(CoreJob *job, Outcome *outcome)
{
    QObject::connect(job, &CoreJob::finished, job, [job, outcome] {
        outcome->finished = true;
        outcome->success = job->success();
        outcome->result = job->result();
        outcome->error = job->errorMessage();
    });
}

// Runs the event loop until the job reports its end, so replies and signals are handled while the
// test waits. The job is already started when it comes in, so this relies on startJob not
// finishing before it returns. After 20 seconds the result comes back with finished still false.
Outcome waitFor(CoreJob *job)
{
    Outcome outcome;
    watch(job, &outcome);
    // The callers check that it finished.
    if (!QTest::qWaitFor([&outcome] { return outcome.finished; }, 20000)) {
        qWarning() << "the job did not finish";
    }
    return outcome;
}

QUrl withHost(QUrl url, const QString &host)
{
    url.setHost(host);
    return url;
}

QUrl withoutPath(QUrl url)
{
    url.setPath(QString());
    return url;
}

}

// Both servers are started once and shared by the tests. What a test changes on them has to be
// undone: cleanup removes the faults, while the WebFinger account is set by lookUp and put back by
// instances.
class TestWizardJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    // The servers are declared after the environment, so they are destroyed before it.
    std::unique_ptr<Test::TestServer> _plain;
    std::unique_ptr<Test::TestServer> _tls;

    // An access manager that trusts the TLS server, as after an accepted certificate.
    std::unique_ptr<AccessManager> trustingManager()
    {
        auto manager = std::make_unique<AccessManager>();
        // Without this the certificate dialog would open, as untrustedCertificate shows, and the
        // job would wait for an answer.
        manager->addCustomTrustedCaCertificates({_tls->certificate()});
        return manager;
    }

    // Makes the server answer GET /status.php with a 302 to the location. The pattern is anchored
    // at both ends, so a status.php in a subfolder is not caught. A negative number from addFault
    // means that it was not set up, hence the bool for the callers to verify. The fault stays
    // until cleanup.
    bool redirect(Test::TestServer &server, const QUrl &location)
    {
        return server.addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"^/status\\.php$"_qs}, {u"status"_qs, 302},
                   {u"headers"_qs, QJsonObject{{u"Location"_qs, location.toString()}}}})
            >= 0;
    }

    // Sets the server's WebFinger reply and runs one lookup against it. The scheme of the URL
    // picks the server, so the URL has to belong to one of the two. A null account selects the
    // server's default reply, which names its own base URL.
    Outcome lookUp(const QUrl &url, const QString &token, const QJsonValue &account)
    {
        Test::TestServer &server = url.scheme() == QLatin1String("https") ? *_tls : *_plain;
        if (!server.configure({{u"webfingerAccount"_qs, account}})) {
            // An outcome that never finished, so the caller's checks fail instead of testing
            // against an older reply.
            return {};
        }
        // The job gets a bare pointer to the manager. As a local it lives until waitFor has
        // returned.
        auto manager = trustingManager();
        return waitFor(WebFingerInstanceLookupJobFactory(manager.get(), token).startJob(url, nullptr));
    }

    // A token the server has issued itself. The lookup fails with a made-up one, as lookupRequest
    // shows.
    QString token(Test::TestServer &server) { return server.issueTokens().value(u"access_token"_qs).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        // When a check fails here, Qt Test does not run the test functions, so they use the
        // environment and the servers without checking them again.
        QVERIFY(_env->isValid());
        _plain = std::make_unique<Test::TestServer>();
        QVERIFY2(_plain->isRunning(), qPrintable(_plain->errorString()));
        Test::TestServer::Options options;
        options.tls = true;
        _tls = std::make_unique<Test::TestServer>(options);
        QVERIFY2(_tls->isRunning(), qPrintable(_tls->errorString()));
    }

    // Runs before each data row too. The dialog list must start empty, since the tests look at its
    // first entry or expect it to have none.
    void init()
    {
        Test::failOnUnexpectedWarnings();
        Test::DialogAnswerer::instance()->clear();
    }

    // Runs after each data row, also a failed one. A fault left behind would answer the next test:
    // the redirect from T to O, for instance, would still be there when failures asks the TLS
    // server.
    void cleanup()
    {
        QVERIFY(_plain->clearFaults());
        QVERIFY(_tls->clearFaults());
    }

    void resolvedWithoutQuestion_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("redirectTo");
        QTest::addColumn<QString>("resolved");
        // Placeholders: P is the plain server's base, T the TLS server's and O its second listener, without the
        // final "/".
        QTest::newRow("https without path") << u"T"_qs << QString() << u"T/"_qs;
        QTest::newRow("http without path") << u"P"_qs << QString() << u"P/"_qs;
        QTest::newRow("same URL") << u"P/"_qs << QString() << u"P/"_qs;
        // A new scheme or port on the same host is followed without a question. redirectQuestion
        // has the counterpart, where the host changes. The expected URL has lost the status.php of
        // the redirect target.
        QTest::newRow("http to https, same host") << u"P/"_qs << u"T/status.php"_qs << u"T/"_qs;
        QTest::newRow("https to another port") << u"T/"_qs << u"O/status.php"_qs << u"O/"_qs;
    }

    void resolvedWithoutQuestion()
    {
        QFETCH(QString, entered);
        QFETCH(QString, redirectTo);
        QFETCH(QString, resolved);
        // The replacements run one after the other on the same text. That works because the
        // inserted URLs contain no capital P, T or O that a later step could replace again.
        auto expand = [this](QString text) {
            return QUrl(text.replace(u"P"_qs, withoutPath(_plain->url()).toString())
                            .replace(u"T"_qs, withoutPath(_tls->url()).toString())
                            .replace(u"O"_qs, withoutPath(_tls->otherOrigin()).toString()));
        };
        if (!redirectTo.isEmpty()) {
            // The redirect belongs on the server that is asked first, which the first letter of
            // the entered URL tells.
            QVERIFY(redirect(entered.startsWith(u'P') ? *_plain : *_tls, expand(redirectTo)));
        }
        auto manager = trustingManager();
        const auto outcome = waitFor(ResolveUrlJobFactory(manager.get()).startJob(expand(entered), nullptr));
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.success, qPrintable(outcome.error));
        QCOMPARE(outcome.result.toUrl(), expand(resolved));
        // Neither the certificate dialog nor the redirect question may have appeared.
        QVERIFY(Test::DialogAnswerer::instance()->dialogs().isEmpty());
    }

    void failures_data()
    {
        // Each row ends in the same error text, which names the URL that was asked for and not the
        // cause.
        QTest::addColumn<QString>("fault");
        QTest::newRow("https to http") << u"downgrade"_qs;
        QTest::newRow("404") << u"404"_qs;
        QTest::newRow("unreachable") << u"closed"_qs;
    }

    void failures()
    {
        QFETCH(QString, fault);
        QUrl url = _tls->url();
        if (fault == QLatin1String("downgrade")) {
            // The reverse of the "http to https" row: here the host is the same as well, but going
            // from https to http is an error and not a question.
            QVERIFY(redirect(*_tls, _plain->url().resolved(QUrl(u"status.php"_qs))));
        } else if (fault == QLatin1String("404")) {
            QVERIFY(_tls->addFault({{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"^/status\\.php$"_qs}, {u"status"_qs, 404}}) >= 0);
        } else {
            url = QUrl(u"https://127.0.0.1:9/"_qs);
        }
        // Both messages have to be announced before the job starts, and Qt Test fails the test if
        // one does not come. The first is matched by its beginning, as the error after it differs
        // from row to row. The URL is escaped because its dots would otherwise match any
        // character.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^Failed to resolve URL %1, error: "_qs.arg(QRegularExpression::escape(url.toDisplayString()))));
        const QString expected = u"Could not detect compatible server at %1"_qs.arg(url.toDisplayString());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
        auto manager = trustingManager();
        const auto outcome = waitFor(ResolveUrlJobFactory(manager.get()).startJob(url, nullptr));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.error, expected);
    }

    void redirectQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("accept") << u"accept"_qs;
        QTest::newRow("refuse") << u"refuse"_qs;
        QTest::newRow("closed") << u"close"_qs;
    }

    void redirectQuestion()
    {
        QFETCH(QString, answer);
        // The same server under its other name: for the job the host changes, yet the redirect
        // target really answers.
        const QUrl elsewhere = withHost(_tls->url(), u"localhost"_qs);
        QVERIFY(redirect(*_tls, elsewhere.resolved(QUrl(u"status.php"_qs))));
        auto manager = trustingManager();
        // waitFor is no use here, because the job cannot finish before the question is answered,
        // and the test has to answer it in between.
        auto *job = ResolveUrlJobFactory(manager.get()).startJob(_tls->url(), nullptr);
        Outcome outcome;
        watch(job, &outcome);

        auto *host = Test::DialogAnswerer::instance()->waitForDialog(std::chrono::seconds(20));
        QVERIFY(host);
        QCOMPARE(host->parentWidget(), _env->application()->settingsDialog());
        QVERIFY(host->isModal());
        // The question is a widget inside the dialog that was found, so it is looked up as a
        // child. In untrustedCertificate the dialog is the question itself.
        auto *question = host->findChild<UpdateUrlDialog *>();
        QVERIFY(question);
        QCOMPARE(question->windowTitle(), u"Confirm new URL"_qs);
        QCOMPARE(question->content(),
            u"While accessing the server, we were redirected from<br><b>%1</b> to another URL:<br><b>%2</b>.<br><br>Do you wish to permanently use the new URL?"_qs
                .arg(_tls->url().toString(), elsewhere.toString()));
        QVERIFY(!question->requiresRestart());
        // The job must wait for the answer and not settle on either URL while the question is
        // open.
        QVERIFY(!outcome.finished);

        if (answer == QLatin1String("accept")) {
            Q_EMIT question->accepted();
        } else if (answer == QLatin1String("refuse")) {
            Q_EMIT question->rejected();
        } else {
            // Closing the surrounding dialog bypasses the question's own signals. It has to count
            // as a refusal, or the job would never finish.
            host->reject();
        }
        QTRY_VERIFY(outcome.finished);
        if (answer == QLatin1String("accept")) {
            QCOMPARE(outcome.result.toUrl(), elsewhere);
        } else {
            QCOMPARE(outcome.error, u"User rejected redirect from %1 to %2"_qs.arg(_tls->url().toDisplayString(), elsewhere.toDisplayString()));
        }
        // The entry turns null once the dialog is deleted. That may happen only after the job has
        // finished, so the check is repeated.
        QTRY_VERIFY(Test::DialogAnswerer::instance()->dialogs().first().isNull());
    }

    void untrustedCertificate_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::newRow("trusted") << true;
        QTest::newRow("refused") << false;
    }

    void untrustedCertificate()
    {
        QFETCH(bool, trust);
        // No certificate is added to this manager, so the first request fails on the server's
        // certificate and the dialog opens.
        AccessManager manager;
        auto *job = ResolveUrlJobFactory(&manager).startJob(_tls->url(), nullptr);
        QList<QSslCertificate> accepted;
        // Stays at -1 if the signal never comes, which keeps that case apart from "no request
        // yet", 0.
        int requestsWhenAccepted = -1;
        // The log still holds requests from earlier tests. The number of its last entry marks
        // where this test begins, with 0 for an empty log.
        const qint64 logStart = _tls->requestLog().isEmpty() ? 0 : _tls->requestLog().last().toObject().value(u"seq"_qs).toInteger();
        // The direct connection runs the handler inside the job's emit, so the manager trusts the
        // certificate before the job goes on. If it ran later, the second request could meet the
        // same certificate error.
        connect(
            job, &CoreJob::caCertificateAccepted, job,
            [&](const QSslCertificate &certificate) {
                accepted.append(certificate);
                manager.addCustomTrustedCaCertificates({certificate});
                requestsWhenAccepted = static_cast<int>(_tls->requestLog(logStart).size());
            },
            Qt::DirectConnection);
        Outcome outcome;
        watch(job, &outcome);

        auto *dialog = qobject_cast<TlsErrorDialog *>(Test::DialogAnswerer::instance()->waitForDialog(std::chrono::seconds(20)));
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), _env->application()->settingsDialog());
        QVERIFY(Test::DialogAnswerer::press(dialog, trust ? QDialogButtonBox::Yes : QDialogButtonBox::No));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.finished, 20000);
        if (trust) {
            // The signal may come more than once, so the list is checked for being filled and not
            // for its length. Without this check the loop below would pass on an empty list.
            QVERIFY(!accepted.isEmpty());
            for (const auto &certificate : accepted) {
                QCOMPARE(certificate, _tls->certificate());
            }
            // Trusted before the second request went out.
            QCOMPARE(requestsWhenAccepted, 0);
            QCOMPARE(outcome.result.toUrl(), _tls->url());
        } else {
            QVERIFY(accepted.isEmpty());
            QCOMPARE(outcome.error, u"User rejected invalid SSL certificate"_qs);
        }
        QTRY_VERIFY(Test::DialogAnswerer::instance()->dialogs().first().isNull());
    }

    void lookupRequest()
    {
        // The path is kept in front of /.well-known/webfinger, the query is dropped, and the
        // account is "me" at the host without its port.
        QUrl url = _plain->url();
        url.setPath(u"/sub/dir"_qs);
        url.setQuery(u"ignored=1"_qs);
        // The log must be empty, since the test reads its first entry and expects exactly one: a
        // failed lookup does not ask again.
        QVERIFY(_plain->clearRequestLog());
        // The server did not issue this token, so the lookup fails. That does no harm, because the
        // request is logged all the same.
        const auto outcome = lookUp(url, u"the-token"_qs, QJsonValue());
        QCOMPARE(outcome.error, u"Failed to retrieve user info"_qs);
        const auto log = _plain->requestLog();
        QCOMPARE(log.size(), 1);
        const auto entry = log.first().toObject();
        QCOMPARE(entry.value(u"url"_qs).toString(), u"/sub/dir/.well-known/webfinger?resource=acct:me@127.0.0.1"_qs);
        QCOMPARE(entry.value(u"headers"_qs).toObject().value(u"authorization"_qs).toString(), u"Bearer the-token"_qs);
    }

    void instances_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QJsonValue>("account");
        // "{base}" is the server's base URL in the reply; in the expectation as well.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");

        // An empty error means success, even with an empty list, as in "no links". The error
        // "parser" is not a text to compare but a mark for instances to ask Qt for its message.
        const QStringList base{u"{base}"_qs};
        QTest::newRow("default") << u"plain"_qs << QJsonValue() << base << QString();
        // The link with another rel is passed over without being checked: its foreign host does
        // not cause the refusal seen further down. The other two keep their order.
        QTest::newRow("two of three links") << u"tls"_qs
                                            << QJsonValue(QJsonObject{{u"links"_qs,
                                                   QJsonArray{QJsonObject{{u"href"_qs, u"{base}"_qs}},
                                                       QJsonObject{{u"rel"_qs, u"http://webfinger.veltaro.eu/rel/other"_qs}, {u"href"_qs, u"https://x.example/"_qs}},
                                                       QJsonObject{{u"href"_qs, u"{base}second/"_qs}}}}})
                                            << QStringList{u"{base}"_qs, u"{base}second/"_qs} << QString();
        QTest::newRow("no links") << u"tls"_qs << QJsonValue(QJsonObject{{u"links"_qs, QJsonArray()}}) << QStringList() << QString();
        QTest::newRow("a bare host") << u"plain"_qs << QJsonValue(QJsonObject{{u"links"_qs, QJsonArray{QJsonObject{{u"href"_qs, u"{host}"_qs}}}}})
                                     << QStringList{u"{host}"_qs} << QString();
        // A server reached by http may name an https instance on its host and port. The opposite
        // direction is refused below.
        QTest::newRow("upgrade to https") << u"plain"_qs
                                          << QJsonValue(QJsonObject{{u"links"_qs, QJsonArray{QJsonObject{{u"href"_qs, u"https://{host}/"_qs}}}}})
                                          << QStringList{u"https://{host}/"_qs} << QString();
        QTest::newRow("401") << u"tls"_qs << QJsonValue(QJsonObject{{u"status"_qs, 401}, {u"links"_qs, QJsonArray()}}) << QStringList()
                             << u"Failed to retrieve user info"_qs;
        // A 2xx status alone is not enough: 204 is reported like 401.
        QTest::newRow("204") << u"tls"_qs << QJsonValue(QJsonObject{{u"status"_qs, 204}, {u"body"_qs, QString()}}) << QStringList()
                             << u"Failed to retrieve user info"_qs;
        QTest::newRow("truncated") << u"tls"_qs << QJsonValue(QJsonObject{{u"body"_qs, u"{\"links\": ["_qs}}) << QStringList() << u"parser"_qs;

        // The placeholders stay in the text here, because the ports are known only at run time.
        // instances fills them in.
        const QString refused = u"The server named the instance %1, which is not on 127.0.0.1 or not reached securely"_qs;
        // The port is right and localhost is the same machine, but the host names differ, and that
        // decides.
        QTest::newRow("another host") << u"tls"_qs << QJsonValue(QJsonObject{{u"links"_qs, QJsonArray{QJsonObject{{u"href"_qs, u"https://localhost:{port}/"_qs}}}}})
                                      << QStringList() << refused.arg(u"https://localhost:{port}/"_qs);
        QTest::newRow("plain http for https") << u"tls"_qs
                                              << QJsonValue(QJsonObject{{u"links"_qs, QJsonArray{QJsonObject{{u"href"_qs, u"http://{host}/"_qs}}}}})
                                              << QStringList() << refused.arg(u"http://{host}/"_qs);
        QTest::newRow("another port") << u"plain"_qs << QJsonValue(QJsonObject{{u"links"_qs, QJsonArray{QJsonObject{{u"href"_qs, u"http://127.0.0.1:9/"_qs}}}}})
                                      << QStringList() << refused.arg(u"http://127.0.0.1:9/"_qs);
        // One foreign link spoils the whole reply: the valid one before it is not returned either.
        QTest::newRow("a valid one, then a foreign one")
            << u"tls"_qs
            << QJsonValue(QJsonObject{{u"links"_qs,
                   QJsonArray{QJsonObject{{u"href"_qs, u"{base}"_qs}}, QJsonObject{{u"href"_qs, u"https://evil.example/"_qs}}}}})
            << QStringList() << refused.arg(u"https://evil.example/"_qs);
    }

    void instances()
    {
        QFETCH(QString, server);
        QFETCH(QJsonValue, account);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        Test::TestServer &chosen = server == QLatin1String("tls") ? *_tls : *_plain;
        const QUrl url = chosen.url();
        auto expand = [&url](QString text) {
            return text.replace(u"{base}"_qs, url.toString())
                .replace(u"{host}"_qs, u"%1:%2"_qs.arg(url.host()).arg(url.port()))
                .replace(u"{port}"_qs, QString::number(url.port()));
        };
        QJsonValue reply = account;
        if (account.isObject()) {
            // Expands the placeholders at any depth by going through the JSON text and back. The
            // inserted values contain no quotes or backslashes, so the text stays valid JSON. A
            // null account skips this and stays null.
            reply = QJsonDocument::fromJson(expand(QString::fromUtf8(QJsonDocument(account.toObject()).toJson())).toUtf8()).object();
        }
        // The warning is announced just for the refusals, since an announced message that does not
        // come fails the test.
        if (!error.isEmpty() && error != QLatin1String("parser") && error.startsWith(u"The server named"_qs)) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^refusing instance"_qs));
        }
        const auto outcome = lookUp(url, token(chosen), reply);
        QVERIFY(outcome.finished);
        if (error.isEmpty()) {
            QVERIFY2(outcome.success, qPrintable(outcome.error));
            QList<QUrl> urls;
            for (const auto &text : expected) {
                urls.append(QUrl::fromUserInput(expand(text)));
            }
            QCOMPARE(outcome.result.value<QList<QUrl>>(), urls);
        } else if (error == QLatin1String("parser")) {
            QJsonParseError parseError;
            // Parses the same broken text as the "truncated" row, so the expected message is Qt's
            // own and no wording is fixed here.
            QJsonDocument::fromJson("{\"links\": [", &parseError);
            QCOMPARE(outcome.error, parseError.errorString());
        } else {
            QCOMPARE(outcome.error, expand(error));
        }
        // cleanup removes faults but not this setting, so the default reply is restored here.
        QVERIFY(chosen.configure({{u"webfingerAccount"_qs, QJsonValue::Null}}));
    }
};

QTEST_MAIN(TestWizardJobs)
#include "tst_wizardjobs.moc"
