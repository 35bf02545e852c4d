/*
 * Runs the app provider against a local test server: it reads the server's table of web apps,
 * looks entries up by file name or MIME type, and asks the server to open a file in the browser.
 * initTestCase fetches the capabilities first and then the table from the URL they name, and
 * stores both in one account that the tests share. Opening is asynchronous, so the tests wait for
 * a log message or an error signal before they judge the result. URL handlers send what would
 * reach the desktop to a recorder, and init() empties it and uploads a new file before each test.
 */
#include "account/account.h"
#include "appprovider/appprovider.h"
#include "capabilities/capabilities.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "networktestsupport/requestlog.h"
#include "networktestsupport/serverhelpers.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDesktopServices>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {

const QString openPath = QStringLiteral("/app/open-with-web");

// Stands in for the browser: records every URL the desktop services are asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices finds this slot by the name "open" given in initTestCase(), so renaming it
    // means changing that string as well.
    void open(const QUrl &url) { opened.append(url); }
};

// The messages of the app-provider category, so a test knows that a reply was handled.
QStringList appProviderMessages;
// Holds the handler that was installed before initTestCase(). recordMessages() passes messages on
// to it, and cleanupTestCase() puts it back.
QtMessageHandler previousHandler = nullptr;

void recordMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category can be null in a message context, hence the check before the comparison.
    // Messages of other categories are not recorded but are still forwarded, so the test output
    // stays complete.
    if (context.category && qstrcmp(context.category, "sync.appprovider") == 0) {
        appProviderMessages.append(message);
    }
    previousHandler(type, context, message);
}

// Includes the schemes that must not be opened. Without a handler for them, a wrongly accepted
// file or mailto link would start a real program instead of showing up in the recorder.
const QStringList recordedSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("javascript"),
    QStringLiteral("ftp"), QStringLiteral("mailto")};

}

class TestAppProvider : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    // Declared after _server, so it is released first and the server object outlives the test's
    // own reference to the account.
    AccountPtr _account;
    UrlRecorder _browser;
    QString _fileId;

    // Opens a file and waits until the reply was handled.
    bool openAndWait(const QString &localPath, const QByteArray &fileId)
    {
        // Old messages have to go first, or a previous reply would end the wait at once. The
        // result is false when the provider declines to open the file, and also when no message
        // arrives within 20 seconds.
        appProviderMessages.clear();
        if (!_account->appProvider().open(_account, localPath, fileId)) {
            return false;
        }
        return QTest::qWaitFor([] { return !appProviderMessages.isEmpty(); }, 20000);
    }

    void answerNextOpen(int status, const QJsonObject &body)
    {
        // The fault replaces the server's own answer for a POST to the open path. It must be
        // registered before the test calls open(), and the anchors ^ and $ keep it from matching
        // longer paths.
        QVERIFY(_server.addFault({{QStringLiteral("method"), QStringLiteral("POST")}, {QStringLiteral("path"), QStringLiteral("^/app/open-with-web$")},
                                     {QStringLiteral("status"), status}, {QStringLiteral("body"), QString::fromUtf8(QJsonDocument(body).toJson())}})
            > 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        previousHandler = qInstallMessageHandler(recordMessages);
        // Messages of a disabled category never reach the handler. openAndWait() depends on them,
        // so it would time out without this rule.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.appprovider.debug=true"));
        for (const auto &scheme : recordedSchemes) {
            QDesktopServices::setUrlHandler(scheme, &_browser, "open");
        }

        _account = Test::makeTestAccount(_server.url());
        auto *capabilities = new JsonApiJob(_account, QStringLiteral("ocs/v1.php/cloud/capabilities"), {}, {}, this);
        QVariantMap map;
        // The lambda writes to a local map, so the job has to finish before setCapabilities()
        // reads it. The wanted part sits inside the reply under ocs, data and capabilities.
        connect(capabilities, &AbstractNetworkJob::finishedSignal, this, [&] {
            map = capabilities->data()[QStringLiteral("ocs")][QStringLiteral("data")][QStringLiteral("capabilities")].toObject().toVariantMap();
        });
        QVERIFY(Test::runJob(capabilities));
        _account->setCapabilities(Capabilities(_account->url(), map));
        QVERIFY(_account->capabilities().appProviders().enabled);

        // The table as the account state fetches it.
        auto *list = new JsonJob(_account, _account->capabilities().appProviders().appsUrl, QString(), QByteArrayLiteral("GET"), this);
        // The request goes to appsUrl, which is known only after the capabilities were set above,
        // so the two jobs cannot change places. The finished table is stored in the account, from
        // where the tests take it.
        connect(list, &AbstractNetworkJob::finishedSignal, this, [&] { _account->setAppProvider(AppProvider(list->data())); });
        QVERIFY(Test::runJob(list));
    }

    void cleanupTestCase()
    {
        // The handlers point to _browser, a member of this test object, and must not remain
        // registered after it is gone.
        for (const auto &scheme : recordedSchemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
        qInstallMessageHandler(previousHandler);
    }

    void init()
    {
        // The reset comes before the upload, as the tests need the file on the server under the id
        // returned here. The id must contain a dollar sign, which makes its encoding in forms and
        // URLs worth testing.
        QVERIFY(_server.reset());
        _fileId = _server.putRemoteFile(Test::TestServer::personalSpaceId, QStringLiteral("notes.txt"), "text").value(QStringLiteral("fileId")).toString();
        QVERIFY(_fileId.contains(QLatin1Char('$')));
        _browser.opened.clear();
    }

    // The server's list, looked up by file name and by content where the name does not decide.
    void lookup()
    {
        // The local copy has to stay alive, because text below is a reference to an entry inside
        // it.
        const auto provider = _account->appProvider();
        const auto &text = provider.app(QStringLiteral("/somewhere/notes.txt"));
        QVERIFY(text.isValid());
        QCOMPARE(text.mimeType, QStringLiteral("text/plain"));
        QCOMPARE(text.extension, QStringLiteral("txt"));
        QCOMPARE(text.name, QStringLiteral("Text"));
        QCOMPARE(text.description, QStringLiteral("Text file"));
        QCOMPARE(text.defaultApplication, QStringLiteral("TextEditor"));
        QVERIFY(text.allowCreation);
        // Compares addresses, not contents: the lookup by MIME type must reach the very entry that
        // the lookup by file name found.
        QCOMPARE(&provider.app(QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain"))), &text);

        QTemporaryDir dir;
        // Without a suffix the name says nothing about the type, so the content decides. The file
        // is closed before the lookup to make sure that the text is on disk when it is read.
        QFile withoutSuffix(dir.filePath(QStringLiteral("notes")));
        QVERIFY(withoutSuffix.open(QIODevice::WriteOnly));
        withoutSuffix.write("plain words\n");
        withoutSuffix.close();
        QCOMPARE(provider.app(withoutSuffix.fileName()).name, QStringLiteral("Text"));

        const auto &none = provider.app(QStringLiteral("picture.png"));
        QVERIFY(!none.isValid());
        QVERIFY(!none.allowCreation);
        QVERIFY(none.name.isEmpty());
        // A provider without a table returns the same object as a failed lookup in a filled one.
        // The shared invalid entry therefore belongs to no single provider, and the reference
        // survives the temporary.
        QCOMPARE(&AppProvider().app(QStringLiteral("notes.txt")), &none);
    }

    void table_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("lookedUp");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QUrl>("icon");
        QTest::addColumn<bool>("allowCreation");

        // Entries are keyed by MIME type, so a later duplicate replaces the earlier one and
        // "Second" is found.
        QTest::newRow("second entry of a type wins")
            << QByteArray("{'mime-types': [{'mime_type': 'text/plain', 'name': 'First'}, {'mime_type': 'text/plain', 'name': 'Second'}]}")
            << QStringLiteral("text/plain") << true << QStringLiteral("Second") << QUrl() << false;
        QTest::newRow("key with an underscore") << QByteArray("{'mime_types': [{'mime_type': 'text/plain', 'name': 'Text'}]}")
                                                << QStringLiteral("text/plain") << false << QString() << QUrl() << false;
        QTest::newRow("all fields")
            << QByteArray("{'mime-types': [{'mime_type': 'application/pdf', 'name': 'Pdf', 'icon': 'https://apps.example/pdf.svg', 'allow_creation': true}]}")
            << QStringLiteral("application/pdf") << true << QStringLiteral("Pdf") << QUrl(QStringLiteral("https://apps.example/pdf.svg")) << true;
        // A value of the wrong type falls back to the empty one: the number 5 gives no name, and
        // the string 'true' does not allow creation. The entry stays valid since its MIME type is
        // usable.
        QTest::newRow("values of the wrong type")
            << QByteArray("{'mime-types': [{'mime_type': 'application/pdf', 'name': 5, 'icon': true, 'allow_creation': 'true'}]}")
            << QStringLiteral("application/pdf") << true << QString() << QUrl() << false;
        // The number 3 and the entry without a type are skipped, and neither stops the reading of
        // the Csv entry after them.
        QTest::newRow("entries without a type or no object")
            << QByteArray("{'mime-types': [3, {'name': 'Nameless'}, {'mime_type': 'text/csv', 'name': 'Csv'}]}") << QStringLiteral("text/csv") << true
            << QStringLiteral("Csv") << QUrl() << false;
        QTest::newRow("list not an array") << QByteArray("{'mime-types': {'mime_type': 'text/plain'}}") << QStringLiteral("text/plain") << false
                                           << QString() << QUrl() << false;
    }

    void table()
    {
        QFETCH(QByteArray, document);
        // The quotes are swapped before parsing, so a row must not use an apostrophe inside a
        // value.
        QFETCH(QString, lookedUp);
        // The rows write JSON with single quotes.
        const AppProvider provider(QJsonDocument::fromJson(document.replace('\'', '"')).object());
        const auto &app = provider.app(QMimeDatabase().mimeTypeForName(lookedUp));
        QTEST(app.isValid(), "valid");
        QTEST(app.name, "name");
        QTEST(app.icon, "icon");
        QTEST(app.allowCreation, "allowCreation");
    }

    // Opening posts the file id as a form to the capability's URL and opens the server's answer.
    void openInWeb()
    {
        const auto since = _server.requestLog().size();
        QVERIFY(openAndWait(QStringLiteral("/local/notes.txt"), _fileId.toUtf8()));
        const auto posts = Test::requestsTo(_server, openPath);
        QCOMPARE(posts.size(), 1);
        const auto post = posts.first().toObject();
        QCOMPARE(post.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(post.value(QStringLiteral("status")).toInt(), 200);
        QCOMPARE(post.value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-type")).toString(),
            QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
        // Exactly one request may be added to the log. Comparing with the size taken at the start
        // also catches requests to other paths, which the filtered list above would miss.
        QCOMPARE(_server.requestLog().size(), since + 1);
        // The server read the id from the form: its answer names the same file.
        QCOMPARE(_browser.opened.size(), 1);
        QCOMPARE(_browser.opened.first().host(), _server.url().host());
        // The dollar sign in the id may arrive percent-encoded, so the value is fully decoded
        // before the comparison.
        QCOMPARE(QUrlQuery(_browser.opened.first()).queryItemValue(QStringLiteral("fileId"), QUrl::FullyDecoded), _fileId);
        QVERIFY(appProviderMessages.first().startsWith(QLatin1String("start browser")));
    }

    void noProviderSendsNothing()
    {
        // Two ways to have no app: a type missing from the server's table and a provider without
        // any table. Both must return false at once, and the unchanged log size shows that nothing
        // was sent.
        const auto since = _server.requestLog().size();
        QVERIFY(!_account->appProvider().open(_account, QStringLiteral("/local/picture.png"), _fileId.toUtf8()));
        QVERIFY(!AppProvider().open(_account, QStringLiteral("/local/notes.txt"), _fileId.toUtf8()));
        QCOMPARE(_server.requestLog().size(), since);
    }

    // A refused request reaches the user as the account's error text.
    void openFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");

        QTest::newRow("403") << 403 << QStringLiteral("Forbidden");
        // Status 0 is a marker for openFails(): no fault is registered, and the server itself has
        // to refuse the id "no-such-file".
        QTest::newRow("unknown file id") << 0 << QStringLiteral("Not Found");
    }

    void openFails()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QByteArray fileId = _fileId.toUtf8();
        if (status) {
            answerNextOpen(status, {{QStringLiteral("message"), QStringLiteral("no")}});
        } else {
            fileId = "no-such-file";
        }
        // The spy is attached before open(), so the error cannot slip by unseen. open() still
        // returns true, because the request is sent and the refusal arrives later with the reply.
        QSignalSpy error(_account.data(), &Account::appProviderErrorOccured);
        QVERIFY(_account->appProvider().open(_account, QStringLiteral("/local/notes.txt"), fileId));
        QVERIFY(error.wait(20000));
        const QString text = error.first().first().toString();
        const QString prefix = QStringLiteral("Failed to open »/local/notes.txt« in web. Error: ");
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('.')));
        QVERIFY(_browser.opened.isEmpty());
    }

    // Only web addresses from the server's answer reach the browser.
    void openedSchemes_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("opened");

        QTest::newRow("https") << QStringLiteral("https://apps.example/open?x=1") << true;
        QTest::newRow("http") << QStringLiteral("http://apps.example/open") << true;
        // QUrl stores the scheme in lower case, so the recorded URL equals QUrl(uri) although the
        // text differs.
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://apps.example/open") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://apps.example/x") << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:someone@example.org") << false;
        // The scheme alone is not enough: with three slashes the host is empty, and the address
        // must be rejected despite https.
        QTest::newRow("no host") << QStringLiteral("https:///etc/passwd") << false;
        QTest::newRow("relative") << QStringLiteral("/etc/passwd") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void openedSchemes()
    {
        QFETCH(QString, uri);
        QFETCH(bool, opened);
        answerNextOpen(200, {{QStringLiteral("uri"), uri}});
        // Waiting matters most for the rejected rows. An empty recorder proves something only
        // after the reply was handled, since it is also empty while the request is under way.
        QVERIFY(openAndWait(QStringLiteral("/local/notes.txt"), _fileId.toUtf8()));
        QCOMPARE(_browser.opened, opened ? QList<QUrl>{QUrl(uri)} : QList<QUrl>());
    }

    void missingUri()
    {
        // The answer succeeds but names its address under "url" instead of "uri". It must be
        // handled without opening anything.
        answerNextOpen(200, {{QStringLiteral("url"), QStringLiteral("https://apps.example/")}});
        QVERIFY(openAndWait(QStringLiteral("/local/notes.txt"), _fileId.toUtf8()));
        QVERIFY(_browser.opened.isEmpty());
    }
};

// The desktop services belong to Qt Gui, so the test runs with a GUI application object, unlike
// the account and capabilities tests.
QTEST_MAIN(TestAppProvider)
#include "tst_appprovider.moc"
