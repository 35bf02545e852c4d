/*
 * Fetches, parses and dismisses a user's server notifications against a test server, then drives
 * the object that polls them and shows them on the desktop. Each test sets up the server's
 * notifications or a fault, starts a job through the shared fixture, waits for it to finish, and
 * reads the result from the job, the server's list or the request log. The fixture is set up once
 * and reset before each test, so a test can count requests and desktop messages from a known
 * start.
 */
#include "support/gui/accountfixture.h"

#include "application/application.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "notifications/systemnotificationmanager.h"
#include "servernotifications/accountnotifications.h"
#include "servernotifications/notification.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace Qt::StringLiterals;

using IdMap = QMap<QString, QString>;

namespace {
// Serves both to place faults on the fetch and to pick its requests out of the log, so the two
// must name the same path.
const QString notificationsPath = u"/ocs/v2.php/apps/notifications/api/v1/notifications"_s;

// Wraps the data in the OCS envelope. The status text stays "ok" for every code, so a row with 997
// differs from a good one in its statuscode alone.
QJsonObject ocsReply(int statusCode, const QJsonValue &data)
{
    const QJsonObject meta{{u"status"_s, u"ok"_s}, {u"statuscode"_s, statusCode}};
    return {{u"ocs"_s, QJsonObject{{u"meta"_s, meta}, {u"data"_s, data}}}};
}

QJsonObject entry(const QString &subject, const QJsonValue &id)
{
    QJsonObject out{{u"subject"_s, subject}, {u"message"_s, QString(subject + u" message"_s)}};
    // A default QJsonValue is null, not undefined, so passing one still writes the member, as a
    // JSON null. Leaving the member out takes an explicitly undefined value.
    if (!id.isUndefined()) {
        out.insert(u"notification_id"_s, id);
    }
    return out;
}

// A QSet has no fixed order, so the tests compare through a map sorted by id. The message is not
// part of the comparison.
IdMap byId(const QSet<Notification> &notifications)
{
    IdMap out;
    for (const auto &n : notifications) {
        out.insert(n.id(), n.title());
    }
    return out;
}
}

// The user's notifications on the server: fetched, read, shown once each and dismissed one by one.
class TestServerNotifications : public QObject
{
    Q_OBJECT

    Test::AccountFixture _fixture;

    AccountPtr account() const { return _fixture.accountState->account(); }

    // Gives false when the job has not finished within 30 seconds. The wait counts only signals
    // that arrive while it runs, so the job has to finish from the event loop and not inside
    // start(). The job stays alive afterwards for the caller to read and delete.
    bool run(JsonApiJob *job)
    {
        QSignalSpy finished(job, &JsonApiJob::finishedSignal);
        job->start();
        return finished.wait(30000);
    }

    // A notification on the server as a test gives it: the id as a JSON number or string, or none (the next
    // number).
    QJsonValue addNotification(const QString &subject, const QJsonValue &id = {})
    {
        QJsonObject body{{u"user"_s, Test::TestServer::user}, {u"subject"_s, subject}, {u"message"_s, QString(subject + u" message"_s)}};
        // A null id is left out of the body, which lets the server choose the number.
        if (!id.isNull()) {
            body.insert(u"notification_id"_s, id);
        }
        // The id comes back with the JSON type the server gave it, so a caller can check that type
        // as well as the value.
        return _fixture.server->control("POST", u"notifications"_s, body).value(u"notification_id"_s);
    }

    QStringList idsOnServer()
    {
        QStringList out;
        for (const auto &n : _fixture.server->notifications()) {
            // Going through a variant gives the same text for a number and a string: 2 and "2"
            // both become "2". The list keeps the server's order.
            out.append(n.toObject().value(u"notification_id"_s).toVariant().toString());
        }
        return out;
    }

    // The logged requests to the notifications endpoint since the log was cleared.
    QList<QJsonObject> notificationRequests()
    {
        QList<QJsonObject> out;
        for (const auto &e : _fixture.server->requestLog()) {
            // Only the path is compared, because the fetch carries a query that a comparison of
            // the whole URL would trip over.
            if (QUrl(e.toObject().value(u"url"_s).toString()).path() == notificationsPath) {
                out.append(e.toObject());
            }
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_fixture.setUp()); }

    void init() { QVERIFY(_fixture.reset()); }

    // Runs after a failed test too, so a fault it left behind cannot answer a request of the next
    // one.
    void cleanup() { QVERIFY(_fixture.server->clearFaults()); }

    void parse_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<IdMap>("expected");

        QTest::newRow("two") << ocsReply(200, QJsonArray{entry(u"A"_s, u"1"_s), entry(u"B"_s, u"2"_s)})
                             << IdMap{{u"1"_s, u"A"_s}, {u"2"_s, u"B"_s}};
        // OCS reports success as 100 in version 1 and 200 in version 2; both must yield the
        // entries.
        QTest::newRow("v1 status") << ocsReply(100, QJsonArray{entry(u"A"_s, u"1"_s)}) << IdMap{{u"1"_s, u"A"_s}};
        QTest::newRow("same id twice: the first stays") << ocsReply(200, QJsonArray{entry(u"First"_s, u"7"_s), entry(u"Second"_s, u"7"_s)})
                                                        << IdMap{{u"7"_s, u"First"_s}};
        // 1001 becomes "1001", so the third entry, whose id is already that text, counts as a
        // duplicate of A and is dropped. Two of the three remain.
        QTest::newRow("ids as numbers are their decimal text")
            << ocsReply(200, QJsonArray{entry(u"A"_s, 1001), entry(u"B"_s, 1002), entry(u"C"_s, u"1001"_s)})
            << IdMap{{u"1001"_s, u"A"_s}, {u"1002"_s, u"B"_s}};
        // Null, 1.5 and true each become the empty id. A takes it first, so B and C are dropped as
        // duplicates.
        QTest::newRow("missing or odd ids collapse") << ocsReply(200, QJsonArray{entry(u"A"_s, QJsonValue()), entry(u"B"_s, 1.5), entry(u"C"_s, true)})
                                                     << IdMap{{QString(), u"A"_s}};
        // The entry is well formed, so the empty result comes from the status code alone.
        QTest::newRow("OCS failure with data") << ocsReply(997, QJsonArray{entry(u"A"_s, u"1"_s)}) << IdMap();
        QTest::newRow("data not an array") << ocsReply(200, QJsonObject{{u"0"_s, entry(u"A"_s, u"1"_s)}}) << IdMap();
        QTest::newRow("no ocs") << QJsonObject{{u"data"_s, QJsonArray{entry(u"A"_s, u"1"_s)}}} << IdMap();
    }

    // The server's answer as the reply is read; members of the wrong type give empty texts.
    void parse()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(IdMap, expected);
        // The fault replaces the server's answer with the row's reply, under HTTP 200 and a JSON
        // content type, so the rows differ in nothing but the body. It has to be in place before
        // the job starts.
        QVERIFY(_fixture.server->addFault({{u"method"_s, u"GET"_s}, {u"path"_s, notificationsPath}, {u"status"_s, 200},
                                      {u"body"_s, QString::fromUtf8(QJsonDocument(reply).toJson())},
                                      {u"headers"_s, QJsonObject{{u"Content-Type"_s, u"application/json"_s}}}})
            >= 0);
        auto *job = Notification::getNotifications(account(), this);
        QVERIFY(run(job));
        QCOMPARE(byId(Notification::parseNotifications(job)), expected);
        // The job holds the reply that parseNotifications reads, so it may go only after that. A
        // failing check returns before this line, and the job then goes with its parent, the test
        // object.
        job->deleteLater();
    }

    // Also a request that failed before any reply was read.
    void failedFetch()
    {
        QVERIFY(_fixture.server->addFault({{u"method"_s, u"GET"_s}, {u"path"_s, notificationsPath}, {u"status"_s, 500}}) >= 0);
        auto *job = Notification::getNotifications(account(), this);
        QVERIFY(run(job));
        // The job still reports that it finished, but without an OCS reply its status stays 0,
        // which must not pass for a success.
        QCOMPARE(job->ocsStatus(), 0);
        QVERIFY(Notification::parseNotifications(job).isEmpty());
        job->deleteLater();
    }

    // The fetch is an OCS request in JSON; the server's own ids (numbers) come back as text.
    void fetchFromTheServer()
    {
        const auto first = addNotification(u"Quota"_s);
        const auto second = addNotification(u"Share"_s);
        QVERIFY(first.isDouble() && second.isDouble());
        // Cleared after the notifications were added, so that the single request expected below is
        // the fetch.
        QVERIFY(_fixture.server->clearRequestLog());
        auto *job = Notification::getNotifications(account(), this);
        QCOMPARE(job->parent(), this);
        QVERIFY(run(job));
        const auto notifications = Notification::parseNotifications(job);
        QCOMPARE(byId(notifications),
            (IdMap{{QString::number(first.toInteger()), u"Quota"_s}, {QString::number(second.toInteger()), u"Share"_s}}));
        for (const auto &n : notifications) {
            QCOMPARE(n.message(), n.title() + u" message"_s);
        }
        job->deleteLater();

        const auto requests = notificationRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value(u"method"_s).toString(), u"GET"_s);
        QCOMPARE(QUrlQuery(QUrl(requests.first().value(u"url"_s).toString())).queryItemValue(u"format"_s), u"json"_s);
        // Keys of a QJsonObject are case-sensitive, so the header is looked up in lower case, as
        // the log spells it.
        QCOMPARE(requests.first().value(u"headers"_s).toObject().value(u"ocs-apirequest"_s).toString(), u"true"_s);
    }

    void dismiss_data()
    {
        QTest::addColumn<QStringList>("dismissed");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one of two") << QStringList{u"1"_s} << QStringList{u"2"_s};
        QTest::newRow("both") << QStringList{u"1"_s, u"2"_s} << QStringList();
        // An empty set still sends its one DELETE, which the server answers with 200 and which
        // removes nothing.
        QTest::newRow("none") << QStringList() << QStringList{u"1"_s, u"2"_s};
    }

    // The dismissal is one DELETE with the ids as strings in a JSON body, which the server takes.
    void dismiss()
    {
        QFETCH(QStringList, dismissed);
        QFETCH(QStringList, left);
        // Fixed ids let the rows name the notifications in advance. They are numbers here and
        // strings in the request, so the server has to match "1" to 1.
        addNotification(u"One"_s, 1);
        addNotification(u"Two"_s, 2);
        QSet<Notification> set;
        for (const auto &id : dismissed) {
            // Title and message differ from those on the server, so the id alone decides what is
            // dismissed.
            set.insert(Notification(u"t"_s, u"m"_s, id));
        }
        QVERIFY(_fixture.server->clearRequestLog());
        auto *job = Notification::dismissNotifications(account(), set, this);
        QVERIFY(run(job));
        QCOMPARE(job->httpStatusCode(), 200);
        job->deleteLater();
        QCOMPARE(idsOnServer(), left);

        const auto requests = notificationRequests();
        QCOMPARE(requests.size(), 1);
        const auto request = requests.first();
        QCOMPARE(request.value(u"method"_s).toString(), u"DELETE"_s);
        // Unlike the fetch, the dismissal carries neither the format query nor, as checked below,
        // the OCS header.
        QVERIFY(QUrl(request.value(u"url"_s).toString()).query().isEmpty());
        QVERIFY(request.value(u"headers"_s).toObject().value(u"content-type"_s).toString().startsWith(u"application/json"_s));
        QVERIFY(!request.value(u"headers"_s).toObject().contains(u"ocs-apirequest"_s));
    }

    // The account page's duty: each new notification once on the desktop, with a button that dismisses that
    // one on the server.
    void accountNotifications()
    {
        const QString quota = QString::number(addNotification(u"Quota"_s).toInteger());
        const QString share = QString::number(addNotification(u"Share"_s).toInteger());
        AccountNotifications notifications(_fixture.accountState, nullptr);
        QSignalSpy changed(&notifications, &AccountNotifications::notificationsChanged);
        notifications.updateNotifications();
        QVERIFY(changed.wait(30000));
        QCOMPARE(byId(notifications.notifications()), (IdMap{{quota, u"Quota"_s}, {share, u"Share"_s}}));
        // The recorder keeps adding up through the whole test, so the later counts of 2 and 3
        // include these first two.
        QCOMPARE(_fixture.desktop->requests.size(), 2);
        for (const auto &request : std::as_const(_fixture.desktop->requests)) {
            QCOMPARE(request.text(), request.title() + u" message"_s);
            QCOMPARE(request.buttons(), QStringList{u"Mark as read"_s});
            QVERIFY(!request.icon().isNull());
        }

        // Nothing new: nothing shown again.
        notifications.updateNotifications();
        // The signal comes even when the set stays the same, which marks the end of the second
        // fetch. Without that wait the count below could be read too early.
        QVERIFY(changed.wait(30000));
        QCOMPARE(_fixture.desktop->requests.size(), 2);

        // "Mark as read" on the quota notification.
        const auto quotaRequest = _fixture.desktop->requests.at(_fixture.desktop->requests.at(0).title() == u"Quota"_s ? 0 : 1);
        // The recorder holds only the request; the button's signal belongs to the live
        // notification, found by the request's id.
        auto *shown = _fixture.env->application()->systemNotificationManager()->notification(quotaRequest.id());
        QVERIFY(shown);
        changed.clear();
        Q_EMIT shown->buttonClicked(u"Mark as read"_s);
        QVERIFY(changed.wait(30000));
        // The server is asked as well as the object, since an entry dropped only locally would
        // come back with the next fetch.
        QCOMPARE(idsOnServer(), QStringList{share});
        QCOMPARE(byId(notifications.notifications()), (IdMap{{share, u"Share"_s}}));

        // A new one on the server appears alone.
        const QString later = QString::number(addNotification(u"Later"_s).toInteger());
        notifications.updateNotifications();
        QVERIFY(changed.wait(30000));
        QCOMPARE(_fixture.desktop->requests.size(), 3);
        QCOMPARE(_fixture.desktop->requests.last().title(), u"Later"_s);

        // All at once.
        notifications.markNotificationsRead();
        // Polled instead of waiting for one signal, so the test does not depend on how many
        // changes the dismissal announces.
        QTRY_VERIFY_WITH_TIMEOUT(notifications.notifications().isEmpty(), 30000);
        QVERIFY(idsOnServer().isEmpty());
        // Dismissing must not show anything on the desktop, so the count stays at 3.
        QCOMPARE(_fixture.desktop->requests.size(), 3);
        Q_UNUSED(later);
    }

    // An account that is not connected asks nothing.
    void notConnected()
    {
        // Signed out before the object is made, so its first update already meets an account that
        // is not connected.
        _fixture.accountState->signOutByUi();
        QVERIFY(!_fixture.accountState->isConnected());
        addNotification(u"Unseen"_s);
        AccountNotifications notifications(_fixture.accountState, nullptr);
        notifications.updateNotifications();
        // Looked at right after the call, before a job could finish. The check relies on a started
        // job being a child of the object.
        QVERIFY(notifications.findChildren<JsonApiJob *>().isEmpty());
        QVERIFY(_fixture.desktop->requests.isEmpty());
    }
};

QTEST_MAIN(TestServerNotifications)
#include "tst_servernotifications.moc"
