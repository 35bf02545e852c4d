/*
 * Runs network jobs against a test server and checks both ends: what a job reports through its
 * signals and what the server logged. Each test starts with a reset server and a new account.
 * Several plant a fault first, such as a status, a header or a stalled answer, and then request
 * status.php. Some follow a job through the account's job queue, which holds jobs back while it is
 * blocked, up to their resend, release or removal. Jobs delete themselves after their end, so
 * their results are read in slots on finishedSignal and not afterwards.
 */
#include "abstractnetworkjob/abstractnetworkjob.h"
#include "abstractnetworkjob/networkerrortext.h"
#include "accessmanager/accessmanager.h"
#include "accessmanager/cookiejar.h"
#include "account/account.h"
#include "common/utility/utility.h"
#include "jobqueue/jobqueue.h"
#include "jobqueue/jobqueueguard.h"
#include "networkjobs/simplenetworkjob/simplenetworkjob.h"
#include "networktestsupport/requestlog.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"
#include "networktestsupport/testcredentials.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
// A value that isn't an object gives an empty object, so a lookup in it ends in an empty string
// and not in an error.
QJsonObject headersOf(const QJsonValue &entry)
{
    return entry.toObject().value(QStringLiteral("headers")).toObject();
}

// JSON keys are case-sensitive, so header names are passed in lower case, as they stand in the
// server's log. An absent header gives an empty string.
QString header(const QJsonValue &entry, const char *name)
{
    return headersOf(entry).value(QLatin1String(name)).toString();
}
}

class TestNetworkJob : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;
    // Set by makeTestAccount() through its out-parameter and never deleted here. cleanup() clears
    // it together with the account, so no test can use the pointer of an earlier one.
    Test::TestCredentials *_credentials = nullptr;

    // The job comes back unstarted, so a test can attach spies and set options first. Its parent
    // is the test object, which deletes a job that is still there at the end.
    SimpleNetworkJob *getJob(const QString &path, const QNetworkRequest &request = {})
    {
        return new SimpleNetworkJob(_account, _account->url(), path, QByteArrayLiteral("GET"), request, this);
    }

    // Jobs for the same path differ in the log only by their query, which is how a test can tell
    // their order.
    SimpleNetworkJob *queryJob(const SimpleNetworkJob::UrlQuery &query)
    {
        return new SimpleNetworkJob(_account, _account->url(), QStringLiteral("status.php"), QByteArrayLiteral("GET"), query, QNetworkRequest(), this);
    }

    // Runs the job to its end; false when it never reported.
    bool runToEnd(AbstractNetworkJob *job)
    {
        // The spy must exist before start(), or a signal emitted at once would be lost.
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        // A job that already has a reply or a retry behind it was started by the test, so it is
        // only waited for and not sent twice.
        if (job->reply() == nullptr && job->retryCount() == 0) {
            job->start();
        }
        // wait() sees only a signal that arrives while it runs, for up to 20 seconds; the count
        // covers one emitted earlier. The job isn't touched here, as it may be gone by now.
        return finished.wait(20000) || finished.count() == 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When initTestCase() fails, Qt Test skips the test functions, so a server that isn't
        // running gives one clear message.
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
    }

    void init()
    {
        // Tests count requests from zero and rely on their own faults only, so the log and the
        // faults of the previous test must be gone.
        QVERIFY(_server.reset());
        _account = Test::makeTestAccount(_server.url(), &_credentials);
    }

    void cleanup()
    {
        _credentials = nullptr;
        _account.reset();
    }

    void stampedHeaders()
    {
        auto *job = getJob(QStringLiteral("status.php"));
        QVERIFY(runToEnd(job));
        const auto requests = Test::requestsTo(_server, QStringLiteral("/status.php"));
        QCOMPARE(requests.size(), 1);
        const auto request = requests.first();
        QCOMPARE(header(request, "user-agent").toUtf8(), Utility::userAgentString());
        QCOMPARE(header(request, "accept"), QStringLiteral("*/*"));
        QCOMPARE(header(request, "accept-language"), QLocale().name());
        QCOMPARE(header(request, "x-request-id").size(), 36);
        // On the first send both ids are equal. A resend gets a new x-request-id and keeps the
        // original one, which resendAfterRefresh() checks.
        QCOMPARE(header(request, "original-request-id"), header(request, "x-request-id"));
        QVERIFY(header(request, "authorization").startsWith(QLatin1String("Basic ")));
    }

    // A refused request waits for the credentials' refresh and goes out again with the same original id.
    void resendAfterRefresh()
    {
        _credentials->setRefreshOnAuthenticationError(true);
        // Without a "times" entry the fault is used up by the first request, so the resend gets
        // 200.
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "^/status.php$"}, {"status", 401}}) > 0);
        QSignalSpy fetched(_account.data(), &Account::credentialsFetched);
        auto *job = getJob(QStringLiteral("status.php"));
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        job->start();
        QTRY_VERIFY(_credentials->refreshing());
        // The refresh has blocked the queue and the refused job waits in it, which is why it
        // hasn't reported yet.
        QVERIFY(_account->jobQueue()->isBlocked());
        QCOMPARE(_account->jobQueue()->size(), size_t(1));
        QCOMPARE(finished.count(), 0);

        // These values are read while the job emits the signal, because it may be deleted soon
        // after. One credentialsFetched by then shows that the refresh ended before the job did.
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            QCOMPARE(fetched.count(), 1);
            QCOMPARE(job->retryCount(), 1);
            QCOMPARE(job->httpStatusCode(), 200);
        });
        // Ending the refresh releases the queue, which sends the waiting job again.
        _credentials->finishRefresh();
        QVERIFY(finished.wait());
        QCOMPARE(finished.count(), 1);

        const auto requests = Test::requestsTo(_server, QStringLiteral("/status.php"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(header(requests[1], "original-request-id"), header(requests[0], "original-request-id"));
        QVERIFY(header(requests[1], "x-request-id") != header(requests[0], "x-request-id"));
    }

    // When the refresh fails the queue is cleared; a job parked with a refused reply reports that reply.
    void clearedQueueReportsStoredError()
    {
        _credentials->setRefreshOnAuthenticationError(true);
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "^/status.php$"}, {"status", 401}}) > 0);
        auto *job = getJob(QStringLiteral("status.php"));
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        QSignalSpy networkError(job, &AbstractNetworkJob::networkError);
        QPointer<AbstractNetworkJob> guard(job);
        job->start();
        QTRY_VERIFY(_credentials->refreshing());
        _credentials->failRefresh();
        QVERIFY(!_account->jobQueue()->isBlocked());
        QCOMPARE(_account->jobQueue()->size(), size_t(0));
        // Connecting after failRefresh() is early enough: the job leaves the queue at once but
        // reports later, from the event loop. The wait() below depends on that too.
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            QCOMPARE(job->reply()->error(), QNetworkReply::AuthenticationRequiredError);
            QVERIFY(job->aborted());
            QVERIFY(!job->timedOut());
            QVERIFY(!job->errorString().isEmpty());
        });
        QVERIFY(finished.wait());
        QCOMPARE(networkError.count(), 1);
        QTRY_VERIFY(guard.isNull());
        // The single entry is the refused request: a failed refresh leads to no resend.
        QCOMPARE(Test::requestsTo(_server, QStringLiteral("/status.php")).size(), 1);
    }

    // A job parked before its first send has no reply: clearing deletes it without a result.
    void clearedQueueDropsUnsentJob()
    {
        // A guard blocks the queue without a refresh, so start() parks the job before a request is
        // made.
        JobQueueGuard guard(_account->jobQueue());
        QVERIFY(guard.block());
        auto *job = getJob(QStringLiteral("status.php"));
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        QPointer<AbstractNetworkJob> alive(job);
        job->start();
        QCOMPARE(_account->jobQueue()->size(), size_t(1));
        QVERIFY(!job->reply());
        QVERIFY(guard.clear());
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(Test::requestsTo(_server, QStringLiteral("/status.php")).size(), 0);
    }

    // Jobs parked by a block are released oldest first when the last block goes.
    void blockedQueueReleasesInOrder()
    {
        JobQueueGuard first(_account->jobQueue());
        JobQueueGuard second(_account->jobQueue());
        QVERIFY(first.block());
        QVERIFY(second.block());
        auto *a = queryJob({{QStringLiteral("n"), QStringLiteral("1")}});
        auto *b = queryJob({{QStringLiteral("n"), QStringLiteral("2")}});
        QSignalSpy aFinished(a, &AbstractNetworkJob::finishedSignal);
        QSignalSpy bFinished(b, &AbstractNetworkJob::finishedSignal);
        a->start();
        b->start();
        // Blocks are counted. With two set and one taken back the queue is still blocked, and both
        // jobs stay in it.
        QVERIFY(first.unblock());
        QVERIFY(_account->jobQueue()->isBlocked());
        QCOMPARE(_account->jobQueue()->size(), size_t(2));
        QVERIFY(second.unblock());
        QVERIFY(aFinished.wait());
        // The second job may have finished while the first was awaited. wait() would miss that
        // signal, so the count is polled.
        QTRY_COMPARE(bFinished.count(), 1);
        const auto requests = Test::requestsTo(_server, QStringLiteral("/status.php"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].toObject().value(QStringLiteral("url")).toString(), QStringLiteral("/status.php?n=1"));
        QCOMPARE(requests[1].toObject().value(QStringLiteral("url")).toString(), QStringLiteral("/status.php?n=2"));
    }

    // A redirect is never followed: the same request goes out again, six times in all.
    void redirectResentToSameUrl()
    {
        // "always" keeps the fault active for the resends too. The pattern ends at status.php, so
        // a followed redirect would show up in the log under /elsewhere.
        QVERIFY(_server.addFault({{"path", "^/status.php$"}, {"status", 302}, {"times", "always"},
            {"headers", QJsonObject{{"Location", Test::serverUrl(_server, QStringLiteral("elsewhere")).toString()}}}}) > 0);
        QSignalSpy unknownState(_account.data(), &Account::unknownConnectionState);
        auto *job = getJob(QStringLiteral("status.php"));
        QSignalSpy networkError(job, &AbstractNetworkJob::networkError);
        connect(job, &AbstractNetworkJob::finishedSignal, this, [job] {
            QCOMPARE(job->httpStatusCode(), 302);
            // Qt reports no error for a redirect it doesn't follow, so the status code is what
            // tells this result from a success.
            QCOMPARE(job->reply()->error(), QNetworkReply::NoError);
            // The first send and five retries make the six requests counted below.
            QCOMPARE(job->retryCount(), 5);
        });
        QVERIFY(runToEnd(job));
        QCOMPARE(Test::requestsTo(_server, QStringLiteral("/status.php")).size(), 6);
        QCOMPARE(Test::requestsTo(_server, QStringLiteral("/elsewhere")).size(), 0);
        // Both signals come once per attempt and not once per job: six requests, six signals.
        QCOMPARE(unknownState.count(), 6);
        QCOMPARE(networkError.count(), 6);
    }

    void redirectDeliveredAtOnce_data()
    {
        QTest::addColumn<bool>("validatorHeader");
        QTest::addColumn<bool>("authenticationJob");
        // Each row sets just one of the flags, since either alone must turn the resend off.
        QTest::newRow("server probe header") << true << false;
        QTest::newRow("authentication job") << false << true;
    }

    void redirectDeliveredAtOnce()
    {
        QFETCH(bool, validatorHeader);
        QFETCH(bool, authenticationJob);
        QVERIFY(_server.addFault({{"path", "^/status.php$"}, {"status", 302}, {"times", "always"},
            {"headers", QJsonObject{{"Location", Test::serverUrl(_server, QStringLiteral("elsewhere")).toString()}}}}) > 0);
        QNetworkRequest request;
        if (validatorHeader) {
            request.setRawHeader("HV-Connection-Validator", "desktop");
        }
        auto *job = getJob(QStringLiteral("status.php"), request);
        job->setAuthenticationJob(authenticationJob);
        QVERIFY(runToEnd(job));
        // One request instead of the six in redirectResentToSameUrl(): the redirect is reported
        // after the first answer.
        QCOMPARE(Test::requestsTo(_server, QStringLiteral("/status.php")).size(), 1);
    }

    void authenticationJobNotResent()
    {
        QVERIFY(_server.addFault({{"path", "^/status.php$"}, {"status", 401}}) > 0);
        // A refresh is on offer, and an ordinary job would wait for it and go out again, as in
        // resendAfterRefresh(). For an authentication job the 401 is the final result.
        _credentials->setRefreshOnAuthenticationError(true);
        auto *job = getJob(QStringLiteral("status.php"));
        job->setAuthenticationJob(true);
        connect(job, &AbstractNetworkJob::finishedSignal, this, [job] { QCOMPARE(job->httpStatusCode(), 401); });
        QVERIFY(runToEnd(job));
        QCOMPARE(Test::requestsTo(_server, QStringLiteral("/status.php")).size(), 1);
    }

    void timeOut()
    {
        // The server leaves the request unanswered, so the job ends through its own timeout of 200
        // ms, well within the 20 seconds that runToEnd() waits.
        QVERIFY(_server.addFault({{"path", "^/status.php$"}, {"stall", true}}) > 0);
        auto *job = getJob(QStringLiteral("status.php"));
        job->setTimeout(200ms);
        connect(job, &AbstractNetworkJob::finishedSignal, this, [job] {
            // A timeout and an abort exclude each other: here only timedOut() is set, in
            // abortRunningJob() only aborted().
            QVERIFY(job->timedOut());
            QVERIFY(!job->aborted());
            QCOMPARE(job->errorString(), QStringLiteral("Connection timed out"));
        });
        QVERIFY(runToEnd(job));
    }

    void abortRunningJob()
    {
        QVERIFY(_server.addFault({{"path", "^/status.php$"}, {"stall", true}}) > 0);
        auto *job = getJob(QStringLiteral("status.php"));
        QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
        connect(job, &AbstractNetworkJob::finishedSignal, this, [job] {
            QVERIFY(job->aborted());
            QVERIFY(!job->timedOut());
        });
        job->start();
        // The request must have reached the server before the abort. Otherwise this could turn
        // into the case of the unsent job below.
        QTRY_COMPARE(Test::requestsTo(_server, QStringLiteral("/status.php")).size(), 1);
        job->abort();
        // The count is polled because abort() may emit the signal before it returns, when a wait()
        // would come too late.
        QTRY_COMPARE(finished.count(), 1);
    }

    void abortUnsentJob()
    {
        // An unsent job has no reply to report, so abort() deletes it without finishedSignal. The
        // QPointer shows the deletion, and the spy can still be read after it.
        QPointer<AbstractNetworkJob> job = getJob(QStringLiteral("status.php"));
        QSignalSpy finished(job.data(), &AbstractNetworkJob::finishedSignal);
        job->abort();
        QTRY_VERIFY(job.isNull());
        QCOMPARE(finished.count(), 0);
    }

    void errorTexts_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // errorString is the text without a look at the body, parsingBody the text after reading
        // it. They differ only where the body adds a message.
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<QString>("parsingBody");

        // %1 takes the children of the error element, so a row decides which of them are present
        // and in what order.
        const QString xmlError = QStringLiteral(
            "<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\" xmlns:s=\"http://veltaro.eu/ns\">%1</d:error>");
        const QString replied = QStringLiteral("Server replied \"%1\" to \"GET %2\"");
        const QString url = Test::serverUrl(_server, QStringLiteral("status.php")).toDisplayString();

        // The header's text replaces the usual sentence, and the message in the body isn't
        // appended to it either.
        QTest::newRow("server error header wins")
            << QJsonObject{{"status", 507}, {"body", xmlError.arg(QStringLiteral("<s:message>inner</s:message>"))},
                   {"headers", QJsonObject{{"HV-ErrorString", QStringLiteral("Quota exceeded")}}}}
            << QStringLiteral("Quota exceeded") << QStringLiteral("Quota exceeded");
        // The exception stands first in the body, yet the message is the one that is shown.
        QTest::newRow("xml message") << QJsonObject{{"status", 403}, {"body", xmlError.arg(QStringLiteral("<s:exception>E</s:exception><s:message>Not yours</s:message>"))}}
                                     << replied.arg(QStringLiteral("403 Forbidden"), url)
                                     << replied.arg(QStringLiteral("403 Forbidden"), url) + QStringLiteral(" (Not yours)");
        // An empty message counts as none, so the exception's text takes its place.
        QTest::newRow("xml exception when message empty")
            << QJsonObject{{"status", 423}, {"body", xmlError.arg(QStringLiteral("<s:message></s:message><s:exception>Sabre\\DAV\\Exception\\Locked</s:exception>"))}}
            << replied.arg(QStringLiteral("423 Locked"), url) << replied.arg(QStringLiteral("423 Locked"), url) + QStringLiteral(" (Sabre\\DAV\\Exception\\Locked)");
        QTest::newRow("json body adds nothing") << QJsonObject{{"status", 404}, {"body", QStringLiteral("{\"error\": {\"message\": \"no\"}}")}}
                                                << replied.arg(QStringLiteral("404 Not Found"), url) << replied.arg(QStringLiteral("404 Not Found"), url);
    }

    void errorTexts()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, errorString);
        QFETCH(QString, parsingBody);
        // The path is the same for all rows, so it is added here and not in the table.
        fault.insert(QStringLiteral("path"), QStringLiteral("^/status.php$"));
        QVERIFY(_server.addFault(fault) > 0);
        auto *job = getJob(QStringLiteral("status.php"));
        // A failed QCOMPARE leaves only the lambda. checked then stays false, as it does when the
        // signal never comes.
        bool checked = false;
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            QCOMPARE(job->errorString(), errorString);
            QByteArray body;
            QCOMPARE(job->errorStringParsingBody(&body), parsingBody);
            // The body comes back unchanged through the pointer, so a caller can have both the
            // error text and the raw data.
            QCOMPARE(QString::fromUtf8(body), fault.value(QStringLiteral("body")).toString());
            checked = true;
        });
        QVERIFY(runToEnd(job));
        QVERIFY(checked);
    }

    void urlOfEmptyPath()
    {
        // An empty path keeps the path of the base URL with its trailing slash, while the job's
        // query replaces the old one. So x/?old=1 with the value "1 2" for a becomes x/?a=1%202.
        auto *job = new SimpleNetworkJob(_account, Test::serverUrl(_server, QStringLiteral("x/?old=1")), QString(), QByteArrayLiteral("GET"),
            SimpleNetworkJob::UrlQuery{{QStringLiteral("a"), QStringLiteral("1 2")}}, QNetworkRequest(), this);
        const QUrl expected = Test::serverUrl(_server, QStringLiteral("x/?a=1%202"));
        QCOMPARE(job->url(), expected);
        // The job was never started, so abort() is what gets rid of it.
        job->abort();
    }

    void customVerbContentType_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("contentType");
        // For PROPFIND the job puts its own content type over the one in the request; for MKCOL
        // the caller's type is sent.
        QTest::newRow("PROPFIND replaced") << QByteArray("PROPFIND") << QStringLiteral("text/xml; charset=utf-8");
        QTest::newRow("MKCOL kept") << QByteArray("MKCOL") << QStringLiteral("application/x-test");
    }

    void customVerbContentType()
    {
        QFETCH(QByteArray, verb);
        QNetworkRequest request;
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-test"));
        auto *job = new SimpleNetworkJob(_account, _server.url(), QStringLiteral("status.php"), verb, QByteArray("x"), request, this);
        QVERIFY(runToEnd(job));
        const auto requests = Test::requestsTo(_server, QStringLiteral("/status.php"));
        QCOMPARE(requests.size(), 1);
        QTEST(header(requests.first(), "content-type"), "contentType");
    }

    void http2OnlyWhenSwitchedOn()
    {
        QNetworkRequest request;
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
        auto *job = getJob(QStringLiteral("status.php"), request);
        job->start();
        // Nothing blocks the queue, so start() sends at once and the reply exists right after it.
        // runToEnd() below finds that reply and only waits.
        QVERIFY(job->reply());
        // The request allows HTTP/2, but that holds only when the variable is 1. An unset variable
        // or one that isn't a number reads as 0, so the attribute is false by default.
        QCOMPARE(job->reply()->request().attribute(QNetworkRequest::Http2AllowedAttribute).toBool(),
            qEnvironmentVariableIntValue("VELTARO_USE_HTTP2") == 1);
        QVERIFY(runToEnd(job));
    }

    void extractedMessages_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("message") << QByteArray("<error><message>m</message></error>") << "m";
        // The empty message is passed over, and of the two exceptions the later one counts: b, not
        // a.
        QTest::newRow("last exception") << QByteArray("<error><exception>a</exception><message/><exception>b</exception></error>") << "b";
        // A message counts only below a root element named error, even if the XML is well-formed.
        QTest::newRow("other root") << QByteArray("<multistatus><message>m</message></multistatus>") << "";
        QTest::newRow("json") << QByteArray("{\"message\": \"m\"}") << "";
    }

    void extractedMessages()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(extractErrorMessage(body), message);
        // The message m gives "base (m)". Without a message the base text stays as it is, with no
        // empty parentheses.
        QCOMPARE(errorMessage(QStringLiteral("base"), body), message.isEmpty() ? QStringLiteral("base") : QStringLiteral("base (%1)").arg(message));
    }
};

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestNetworkJob)
#include "tst_networkjob.moc"
