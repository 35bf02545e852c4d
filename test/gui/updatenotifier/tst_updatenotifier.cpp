/*
 * Lets update notifiers query a local test server and checks their requests, the notice handed to
 * the desktop and the effect of its button. A check first asks the account's server for
 * config.json and then fetches the update information, and a failure at either step ends it. Most
 * tests create a notifier of their own, because one notifier checks only once. The last test uses
 * the application's notifier, whose single check is started by the capabilities of a connecting
 * account, so no other test may use it up.
 */
#include "support/gui/accountfixture.h"
#include "support/gui/logrecorder.h"
#include "support/gui/urlrecorder.h"

#include "accountmanager/accountmanager.h"
#include "application/application.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "notifications/systemnotificationmanager.h"
#include "updatenotifier/updatenotifier.h"
#include "version/version.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace Qt::StringLiterals;

// The update check against the test server's documents: what it asks, what it compares and the notice it shows.
class TestUpdateNotifier : public QObject
{
    Q_OBJECT

    Test::AccountFixture _fixture;

    // Sets the channels the server will offer. False means the server did not take the
    // configuration, so callers verify the result.
    bool offer(const QJsonObject &channels) { return _fixture.server->configure({{u"updates"_s, QJsonObject{{u"channels"_s, channels}}}}); }

    static QJsonObject stable(const QString &version, const QString &url = u"https://veltaro.eu/download/4"_s)
    {
        return {{u"stable"_s, QJsonObject{{u"current_version"_s, version}, {u"url"_s, url}}}};
    }

    QList<QJsonObject> requestsTo(const QString &path)
    {
        QList<QJsonObject> out;
        for (const auto &e : _fixture.server->requestLog()) {
            // Compares the path alone, so a request with a query, such as the one for the update
            // information, is found too.
            if (QUrl(e.toObject().value(u"url"_s).toString()).path() == path) {
                out.append(e.toObject());
            }
        }
        return out;
    }

    // A restored account that connects and then fetches the server's capabilities.
    AccountStatePtr restoredAccount()
    {
        const AccountStatePtr state = AccountManager::instance()->addAccount(Test::accountWithTokens(*_fixture.server));
        state->checkConnectivity();
        // Waits up to 30 seconds. On a timeout the caller gets an empty pointer, which it has to
        // check.
        if (!QTest::qWaitFor([&state] { return state && state->readyForSync(); }, 30000)) {
            return {};
        }
        return state;
    }

    // Runs one check of a notifier of its own to its end.
    bool check(UpdateNotifier &notifier)
    {
        notifier.checkForUpdates(_fixture.accountState->account());
        // The check counts as over when the notifier has no job left as a child. This needs the
        // second job to be there before the first is gone, or the wait would end between the two.
        // False means that jobs were still running after 30 seconds.
        return QTest::qWaitFor([&notifier] { return notifier.findChildren<JsonJob *>().isEmpty(); }, 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Connected before checks are on, so that the application's one check is left for the test of it.
        QVERIFY(_fixture.setUp());
        // Both settings are static, so they also apply to the application's own notifier.
        UpdateNotifier::WithUpdateNotification = true;
        UpdateNotifier::UpdateInformationUrl = _fixture.server->url().resolved(QUrl(u"desktop.json"_s));
        QVERIFY(!Version::isBeta());
        // The expected notices and the choice of channel rest on these two facts. With another
        // version this fails first, and the texts below have to follow.
        QCOMPARE(Version::version(), QVersionNumber(4, 0, 0));
    }

    // The tests count requests and notices, and some do not clear them first, so they rely on this
    // reset.
    void init() { QVERIFY(_fixture.reset()); }

    // Runs after a failed test as well, so a fault set by one test cannot disturb the next.
    void cleanup() { QVERIFY(_fixture.server->clearFaults()); }

    void offers_data()
    {
        QTest::addColumn<QJsonObject>("channels");
        QTest::addColumn<QString>("notice");

        const QString text = u"A new version %1 is available. You are using version 4.0.0."_s;
        QTest::newRow("the running version") << stable(u"4.0.0"_s) << QString();
        QTest::newRow("one patch newer") << stable(u"4.0.1"_s) << text.arg(u"4.0.1"_s);
        // Compared with the three numbers 4.0.0, the same numbers followed by a fourth count as
        // newer.
        QTest::newRow("with a build number") << stable(u"4.0.0.5"_s) << text.arg(u"4.0.0.5"_s);
        // The first number that differs decides: 3 is below 4, whatever the 12 at the end.
        QTest::newRow("older") << stable(u"3.9.12"_s) << QString();
        // Only the leading numbers 5.0.0 are compared, but the notice shows the whole text.
        QTest::newRow("text after the numbers") << stable(u"5.0.0-rc1"_s) << text.arg(u"5.0.0-rc1"_s);
        QTest::newRow("no number") << stable(u"latest"_s) << QString();
        QTest::newRow("no version") << QJsonObject{{u"stable"_s, QJsonObject{{u"url"_s, u"https://veltaro.eu/"_s}}}} << QString();
        // The same kind of entry placed under another channel, which a stable version must ignore
        // even though 9.0.0 is newer.
        QTest::newRow("only beta") << QJsonObject{{u"beta"_s, stable(u"9.0.0"_s).value(u"stable"_s)}} << QString();
        QTest::newRow("channel not an object") << QJsonObject{{u"stable"_s, u"9.0.0"_s}} << QString();
        // 4.1 against 4.0.0 is decided by the second number, so two numbers are enough.
        QTest::newRow("no url: still shown") << QJsonObject{{u"stable"_s, QJsonObject{{u"current_version"_s, u"4.1"_s}}}} << text.arg(u"4.1"_s);
    }

    // The stable channel's offer against the running three-number version.
    void offers()
    {
        QFETCH(QJsonObject, channels);
        QFETCH(QString, notice);
        QVERIFY(offer(channels));
        UpdateNotifier notifier(nullptr);
        QVERIFY(check(notifier));
        // The update information is fetched exactly once, whether or not a notice follows.
        QCOMPARE(requestsTo(u"/desktop.json"_s).size(), 1);
        if (notice.isEmpty()) {
            QVERIFY(_fixture.desktop->requests.isEmpty());
            return;
        }
        QCOMPARE(_fixture.desktop->requests.size(), 1);
        const auto &request = _fixture.desktop->requests.first();
        QCOMPARE(request.title(), u"Update available"_s);
        QCOMPARE(request.text(), notice);
        QCOMPARE(request.buttons(), QStringList{u"Open Download Page"_s});
        QVERIFY(!request.icon().isNull());
    }

    // The download button opens the page; other buttons do nothing. The notice shows for a link that is no web
    // page as well, but its button opens nothing: a local file or another scheme handed to the desktop could
    // start a program.
    void downloadButton_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a web page") << u"https://veltaro.eu/download/4.2"_s << true;
        QTest::newRow("a local program") << u"file:///bin/sh"_s << false;
        QTest::newRow("a mail") << u"mailto:someone@veltaro.eu"_s << false;
        QTest::newRow("a script") << u"javascript:alert(1)"_s << false;
    }

    void downloadButton()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QVERIFY(offer(stable(u"4.2.0"_s, url)));
        UpdateNotifier notifier(nullptr);
        QVERIFY(check(notifier));
        QCOMPARE(_fixture.desktop->requests.size(), 1);
        // Finds the application's notification by the id the desktop received, so that the test
        // can press its buttons.
        auto *shown = _fixture.env->application()->systemNotificationManager()->notification(_fixture.desktop->requests.first().id());
        QVERIFY(shown);
        // Recorder and log must be in place before the first click.
        Test::UrlRecorder browser;
        Test::LogRecorder log(u"gui.updatenotifier"_s);
        // The label differs only in case. Neither this nor the other button may open anything, as
        // the match is exact.
        Q_EMIT shown->buttonClicked(u"open download page"_s);
        Q_EMIT shown->buttonClicked(u"Mark as read"_s);
        QVERIFY(browser.urls().isEmpty());
        Q_EMIT shown->buttonClicked(u"Open Download Page"_s);
        QCOMPARE(browser.urls(), opened ? QList<QUrl>{QUrl(url)} : QList<QUrl>());
        // A link that is not opened leaves one log line, and one that is opened leaves none.
        QCOMPARE(log.matching(QRegularExpression(u"^Not opening the download link"_s)).size(), opened ? 0 : 1);
    }

    // The server learns nothing but a digest of its address; the update server gets no credentials.
    void requests()
    {
        QVERIFY(_fixture.server->clearRequestLog());
        UpdateNotifier notifier(nullptr);
        QVERIFY(check(notifier));
        const auto config = requestsTo(u"/config.json"_s);
        QCOMPARE(config.size(), 1);
        // The account's own server does get the token, in contrast to the request checked next.
        QVERIFY(config.first().value(u"headers"_s).toObject().value(u"authorization"_s).toString().startsWith(u"Bearer "_s));

        const auto update = requestsTo(u"/desktop.json"_s);
        QCOMPARE(update.size(), 1);
        QCOMPARE(update.first().value(u"method"_s).toString(), u"GET"_s);
        QVERIFY(!update.first().value(u"headers"_s).toObject().contains(u"authorization"_s));
        const QUrlQuery query(QUrl(update.first().value(u"url"_s).toString()));
        // SHA-256 over the UTF-8 text of the server's address, written in hexadecimal.
        const QString serverDigest =
            QString::fromLatin1(QCryptographicHash::hash(_fixture.server->url().toString().toUtf8(), QCryptographicHash::Sha256).toHex());
        // The order of the parameters is compared too. The version sent has four numbers, while
        // the notice names three.
        QCOMPARE(query.queryItems(),
            (QList<QPair<QString, QString>>{{u"version"_s, u"4.0.0.5"_s}, {u"edition"_s, u"stable"_s}, {u"server"_s, serverDigest}}));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("updateRequests");
        // The first request fails, so the second is never sent, hence 0. In the next row it is
        // sent and fails itself, hence 1.
        QTest::newRow("config.json") << u"/config.json"_s << 500 << u"Update check config.json with HTTP code 500"_s << 0;
        QTest::newRow("update information") << u"/desktop.json"_s << 404 << u"Update check failed with HTTP code 404"_s << 1;
    }

    // Either request failing ends the check with a log line; the user sees nothing.
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, warning);
        QFETCH(int, updateRequests);
        // A newer version is on offer, so a missing notice can only come from the failed request.
        QVERIFY(offer(stable(u"9.0.0"_s)));
        // The pattern is anchored at both ends so that just the one path fails. A negative result
        // means the fault was not accepted.
        QVERIFY(_fixture.server->addFault({{u"method"_s, u"GET"_s}, {u"path"_s, u"^%1$"_s.arg(path)}, {u"status"_s, status}}) >= 0);
        Test::LogRecorder log(u"gui.updatenotifier"_s);
        UpdateNotifier notifier(nullptr);
        QVERIFY(check(notifier));
        // Compares all recorded lines, so a second message would fail the test as well.
        QCOMPARE(log.lines(), QStringList{warning});
        QCOMPARE(requestsTo(u"/desktop.json"_s).size(), updateRequests);
        QVERIFY(_fixture.desktop->requests.isEmpty());

        // One check per run, whatever its outcome.
        QVERIFY(_fixture.server->clearFaults());
        notifier.checkForUpdates(_fixture.accountState->account());
        // Looked at right after the call: the server would answer properly again, yet no job has
        // been started.
        QVERIFY(notifier.findChildren<JsonJob *>().isEmpty());
    }

    // The accounts' capabilities start the application's one check: not for a server that forbids checks,
    // once for the first that allows them, never again.
    void capabilitiesStartTheOneCheck()
    {
        QVERIFY(offer(stable(u"4.5.0"_s)));
        QVERIFY(_fixture.server->configure({{u"capabilities"_s, QJsonObject{{u"core"_s, QJsonObject{{u"check_for_updates"_s, false}}}}}}));
        // From here on the log covers the whole test, so the counts at the end are totals for all
        // three accounts.
        QVERIFY(_fixture.server->clearRequestLog());
        auto forbidding = restoredAccount();
        QVERIFY(forbidding);
        QVERIFY(!forbidding->account()->capabilities().checkForUpdates());
        // The account is ready and its capabilities are known, so a check would have been started
        // by now.
        QVERIFY(requestsTo(u"/config.json"_s).isEmpty());

        QVERIFY(_fixture.server->configure({{u"capabilities"_s, QJsonObject{{u"core"_s, QJsonObject{{u"check_for_updates"_s, true}}}}}}));
        auto first = restoredAccount();
        QVERIFY(first);
        // The check runs on its own after the capabilities arrive, so the notice has to be waited
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(_fixture.desktop->requests.size(), 1, 30000);
        QCOMPARE(_fixture.desktop->requests.first().text(), u"A new version 4.5.0 is available. You are using version 4.0.0."_s);

        auto second = restoredAccount();
        QVERIFY(second);
        // Still one request of each kind after another account that allows checks.
        QCOMPARE(requestsTo(u"/config.json"_s).size(), 1);
        QCOMPARE(requestsTo(u"/desktop.json"_s).size(), 1);
        QCOMPARE(_fixture.desktop->requests.size(), 1);
        // The accounts were added to the shared manager and would otherwise stay there after the
        // test.
        for (const auto &state : {forbidding, first, second}) {
            AccountManager::instance()->deleteAccount(state);
        }
    }
};

QTEST_MAIN(TestUpdateNotifier)
#include "tst_updatenotifier.moc"
