#include "abstractcorejob/abstractcorejobfactory.h"
#include "abstractcorejob/corejob.h"
#include "accessmanager/cookiejar.h"
#include "account/account.h"
#include "networkjobs/checkserverjob/checkserverjobfactory.h"
#include "networkjobs/checkserverjob/checkserverjobresult.h"
#include "networkjobs/fetchuserinfojob/fetchuserinfojobfactory.h"
#include "networkjobs/fetchuserinfojob/fetchuserinforesult.h"
#include "networktestsupport/requestlog.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"
#include "networktestsupport/testcredentials.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {
struct Outcome
{
    bool success = false;
    QString error;
    QVariant result;
};

Outcome runJob(CoreJob *job)
{
    Outcome outcome;
    QObject::connect(job, &CoreJob::finished, job, [&outcome, job] {
        outcome.success = job->success();
        outcome.error = job->errorMessage();
        outcome.result = job->result();
    });
    QSignalSpy finished(job, &CoreJob::finished);
    if (!finished.wait(20000)) {
        // Every caller reads the outcome; a job that never ended fails the test here.
        QTest::qFail("the core job did not finish", __FILE__, __LINE__);
    }
    return outcome;
}
}

// Sets a job's outcome by hand, as a factory does when the job's reply ends.
class OutcomeFactory : public AbstractCoreJobFactory
{
public:
    using AbstractCoreJobFactory::AbstractCoreJobFactory;
    CoreJob *startJob(const QUrl &url, QObject *parent) override { return new CoreJob(nam()->get(QNetworkRequest(url)), parent); }
    static void result(CoreJob *job, const QVariant &value) { setJobResult(job, value); }
    static void error(CoreJob *job, const QString &message) { setJobError(job, message); }
};

class TestCoreJobs : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    AccountPtr _account;

    QJsonObject redirect(const QString &fromPath, int status, const QString &to, int times = 1)
    {
        return {{"path", QStringLiteral("^%1$").arg(fromPath)}, {"status", status}, {"times", times},
            {"headers", QJsonObject{{"Location", to}}}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccount(_server.url());
    }

    void init() { QVERIFY(_server.reset()); }

    void probe_data()
    {
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<QList<QJsonObject>>("faults");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("resultPath");

        const QString status = QStringLiteral("{\"installed\": false, \"version\": \"1.0\"}");
        const auto served = [&](const QString &path) {
            return QJsonObject{{"path", QStringLiteral("^%1$").arg(path)}, {"status", 200}, {"body", status}};
        };
        QTest::newRow("plain") << "" << QList<QJsonObject>{} << "" << "/";
        QTest::newRow("installed false still a result") << "a/" << QList<QJsonObject>{served("/a/status.php")} << "" << "/a/";
        QTest::newRow("permanent 301 moves the URL")
            << "a" << QList<QJsonObject>{redirect("/a/status.php", 301, "/b/status.php"), served("/b/status.php")} << "" << "/b/";
        QTest::newRow("permanent 308 moves the URL")
            << "a" << QList<QJsonObject>{redirect("/a/status.php", 308, "/b/status.php"), served("/b/status.php")} << "" << "/b/";
        QTest::newRow("temporary 302 elsewhere")
            << "a" << QList<QJsonObject>{redirect("/a/status.php", 302, "/b/status.php"), served("/b/status.php")}
            << "Illegal redirect by server" << "";
        QTest::newRow("temporary 307 to the same URL") << ""
                                                       << QList<QJsonObject>{redirect("/status.php", 307, "/status.php")} << ""
                                                       << "/";
        QTest::newRow("too many permanent redirects")
            << "" << QList<QJsonObject>{redirect("/status.php", 301, "/status.php", 6)} << "Too many redirects" << "";
        QTest::newRow("five permanent redirects are fine")
            << "" << QList<QJsonObject>{redirect("/status.php", 301, "/status.php", 5)} << "" << "/";
        QTest::newRow("no installed member") << "" << QList<QJsonObject>{{{"path", "^/status.php$"}, {"status", 200}, {"body", "{\"x\": 1}"}}}
                                             << "Did not receive expected reply from server" << "";
        QTest::newRow("body longer than 4096 bytes")
            << "" << QList<QJsonObject>{{{"path", "^/status.php$"}, {"status", 200}, {"body", QStringLiteral("{\"installed\": true, \"pad\": \"%1\"}").arg(QString(5000, QLatin1Char('x')))}}}
            << "Did not receive expected reply from server" << "";
        QTest::newRow("empty 200") << "" << QList<QJsonObject>{{{"path", "^/status.php$"}, {"status", 200}}}
                                   << "Invalid HTTP status code received for status.php: 200" << "";
        QTest::newRow("404") << "" << QList<QJsonObject>{{{"path", "^/status.php$"}, {"status", 404}}}
                             << "Invalid HTTP status code received for status.php: 404" << "";
    }

    void probe()
    {
        QFETCH(QString, serverPath);
        QFETCH(QList<QJsonObject>, faults);
        QFETCH(QString, error);
        QFETCH(QString, resultPath);
        for (const auto &fault : faults) {
            QVERIFY(_server.addFault(fault) > 0);
        }
        QObject owner;
        auto factory = CheckServerJobFactory::createFromAccount(_account, false, &owner);
        const auto outcome = runJob(factory.startJob(Test::serverUrl(_server, serverPath), &owner));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.success, error.isEmpty());
        if (outcome.success) {
            const auto result = outcome.result.value<CheckServerJobResult>();
            QVERIFY(result.statusObject().contains(QStringLiteral("installed")));
            QCOMPARE(result.serverUrl().path(), resultPath);
        }
        for (const auto &entry : _server.requestLog()) {
            QCOMPARE(entry.toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("hv-connection-validator")).toString(),
                QStringLiteral("desktop"));
        }
    }

    void refusedConnection()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QNetworkAccessManager nam;
        const auto outcome = runJob(CheckServerJobFactory(&nam).startJob(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), this));
        QCOMPARE(outcome.error, QStringLiteral("Invalid HTTP status code received for status.php: 0"));
    }

    void cookiesCopiedIntoTheProbe()
    {
        auto *jar = _account->accessManager()->veltaroCookieJar();
        QNetworkCookie cookie("session", "abc");
        cookie.setDomain(_server.url().host());
        cookie.setPath(QStringLiteral("/"));
        QVERIFY(jar->insertCookie(cookie));
        QObject owner;
        // This edition's theme keeps cookies even when the caller asks to clear them.
        auto factory = CheckServerJobFactory::createFromAccount(_account, true, &owner);
        QVERIFY(runJob(factory.startJob(_server.url(), &owner)).success);
        QVERIFY(Test::requestsTo(_server, QStringLiteral("/status.php")).first().toObject().value(QStringLiteral("headers")).toObject()
                    .value(QStringLiteral("cookie")).toString().contains(QLatin1String("session=abc")));
    }

    void userInfo_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("error");
        QTest::newRow("valid token") << "alice-token" << "";
        QTest::newRow("refused token") << "wrong" << "Failed to retrieve user info";
    }

    void userInfo()
    {
        QFETCH(QString, token);
        QFETCH(QString, error);
        QNetworkAccessManager nam;
        auto factory = FetchUserInfoJobFactory::fromBasicAuthCredentials(&nam, QStringLiteral("alice"), token);
        const auto outcome = runJob(factory.startJob(_server.url(), this));
        QCOMPARE(outcome.error, error);
        if (error.isEmpty()) {
            const auto result = outcome.result.value<FetchUserInfoResult>();
            QCOMPARE(result.userName(), QStringLiteral("alice"));
            QCOMPARE(result.displayName(), QStringLiteral("Alice Hansen"));
        }
        const auto request = _server.requestLog().last().toObject();
        QCOMPARE(request.value(QStringLiteral("url")).toString(), QStringLiteral("/ocs/v2.php/cloud/user?format=json"));
        QCOMPARE(request.value(QStringLiteral("headers")).toObject().value(QStringLiteral("authorization")).toString(),
            QStringLiteral("Basic ") + QString::fromLatin1(QStringLiteral("alice:%1").arg(token).toUtf8().toBase64()));
    }

    void userInfoWithoutDisplayName()
    {
        QVERIFY(_server.addFault({{"path", "^/ocs/v2.php/cloud/user$"}, {"status", 200}, {"body", "{\"ocs\": {\"data\": {\"id\": \"bob\"}}}"}}) > 0);
        QNetworkAccessManager nam;
        const auto outcome = runJob(FetchUserInfoJobFactory::fromOAuth2Credentials(&nam, QStringLiteral("t")).startJob(_server.url(), this));
        QVERIFY(outcome.success);
        QCOMPARE(outcome.result.value<FetchUserInfoResult>().userName(), QStringLiteral("bob"));
        QVERIFY(outcome.result.value<FetchUserInfoResult>().displayName().isEmpty());
        QCOMPARE(_server.requestLog().last().toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("authorization")).toString(),
            QStringLiteral("Bearer t"));
    }

    // A job ends once: a second outcome is refused, whatever the first one was.
    void secondOutcomeRefused_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::newRow("result") << QVariant(QStringLiteral("r"));
        QTest::newRow("null result") << QVariant();
    }

    void secondOutcomeRefused()
    {
        QFETCH(QVariant, first);
        QNetworkAccessManager nam;
        OutcomeFactory factory(&nam);
        QPointer<CoreJob> job = factory.startJob(_server.url(), this);
        QSignalSpy finished(job.data(), &CoreJob::finished);
        OutcomeFactory::result(job, first);
        if (!first.isNull()) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ASSERT: \"_result\\.isNull\\(\\)\"")));
        }
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ASSERT: \"!_success\"")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ENSURE: \"assertNotFinished\\(\\)\"")));
        OutcomeFactory::error(job, QStringLiteral("late"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(job->success());
        QVERIFY(job->errorMessage().isEmpty());
        QTRY_VERIFY(job.isNull());
    }

    // The user's token never follows a redirect.
    void userInfoRedirectNotFollowed()
    {
        QUrl other = _server.url();
        other.setHost(QStringLiteral("localhost"));
        QVERIFY(_server.addFault(redirect(QStringLiteral("/ocs/v2.php/cloud/user"), 301, other.toString())) > 0);
        QNetworkAccessManager nam;
        const auto outcome = runJob(FetchUserInfoJobFactory::fromOAuth2Credentials(&nam, QStringLiteral("t")).startJob(_server.url(), this));
        QCOMPARE(outcome.error, QStringLiteral("Failed to retrieve user info"));
        QCOMPARE(_server.requestLog().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCoreJobs)
#include "tst_corejobs.moc"
