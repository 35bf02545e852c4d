/*
 * Checks how command-line arguments travel from a second start to the running instance: encoded
 * into one message, decoded, then acted on. Some tests compare encoder and decoder directly. The
 * others push a message through handleQuits(), which runs the handler inside a real event loop and
 * reports whether it asked that loop to end. Ordivo paths normally land in two recorder lists,
 * which init() empties between runs. One test removes the recorders to follow the paths to an
 * account's organizer, and has to put them back for the tests after it.
 */
#include "support/gui/guitestenvironment.h"
#include "support/gui/notificationrecorder.h"
#include "support/gui/urlrecorder.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "creds/httpcredentialsgui.h"
#include "ordivo/ordivoorganizer.h"

#include "application/application.h"
#include "logger/logger.h"
#include "main/instancemessage.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

using namespace HVX;

class TestInstanceMessage : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    // Filled by the callbacks set in initTestCase(), in order of arrival, and compared as whole
    // lists, so an extra or repeated request fails too.
    QStringList _opened;
    QStringList _published;

    // Handles the message inside a running event loop, as the program does; true when it asked the loop to end.
    bool handleQuits(const QByteArray &message)
    {
        // Queued rather than called directly, because a request to quit has no effect before
        // exec() has started.
        QTimer::singleShot(0, this, [message, this] {
            handleInstanceMessage(message);
            // Fallback for messages that do not quit: without it exec() would never return. It is
            // armed after the handler, so a quit made there wins.
            QTimer::singleShot(100, this, [] { QCoreApplication::exit(42); });
        });
        // quit() ends the loop with 0 and the fallback with 42, so the code tells which of them
        // ended it.
        return QCoreApplication::exec() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        setOrdivoShellRequests({[this](const QString &path) { _opened.append(path); }, [this](const QString &path) { _published.append(path); }});
    }

    // The callbacks capture this object, so they are dropped before it goes away.
    void cleanupTestCase() { setOrdivoShellRequests({}); }

    // Qt Test calls this before every data row as well, so rows do not see what earlier ones left.
    void init()
    {
        _opened.clear();
        _published.clear();
        // A "show" row leaves the dialog visible, which would spoil the visibility check of the
        // next row.
        _env->application()->settingsDialog()->hide();
    }

    // Every argument arrives as it was, also with the list's old separator, quotes, blanks or none at all.
    void roundTrip()
    {
        // The null string comes back equal because QString compares null and empty as the same.
        const QStringList arguments{u"/opt/pelmor docs/pelmordocs"_qs, u"x|--quit"_qs, u"\"quoted\""_qs, QString(), u"Grüße ✓"_qs, u"a\\b"_qs};
        const QByteArray message = InstanceMessage::encode(arguments);
        QVERIFY(message.startsWith("MSG_PARSEOPTIONS:"));
        QCOMPARE(InstanceMessage::decode(message), std::optional<QStringList>(arguments));
    }

    void refusedMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no prefix") << QByteArray(R"(["/p","-q"])");
        QTest::newRow("prefix in other case") << QByteArray(R"(msg_parseoptions:["/p","-q"])");
        QTest::newRow("joined list") << QByteArray("MSG_PARSEOPTIONS:/p|-q");
        QTest::newRow("object") << QByteArray(R"(MSG_PARSEOPTIONS:{"0":"-q"})");
        // One element that is not a string refuses the whole list; it is not skipped.
        QTest::newRow("number in the list") << QByteArray(R"(MSG_PARSEOPTIONS:["/p",1])");
        QTest::newRow("cut off") << QByteArray(R"(MSG_PARSEOPTIONS:["/p","-q")");
    }

    void refusedMessages()
    {
        QFETCH(QByteArray, message);
        QCOMPARE(InstanceMessage::decode(message), std::nullopt);
        // Most of these messages carry "-q", so a decoder that let one through would show up here
        // as a quit.
        QVERIFY(!handleQuits(message));
    }

    // What the running instance does for a second start's arguments: only "show", "quit" and the Ordivo paths act,
    // and nothing in a list can end the instance otherwise.
    void handling_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("published");
        QTest::newRow("show") << QStringList{u"-s"_qs} << false << true << QStringList() << QStringList();
        QTest::newRow("quit") << QStringList{u"-q"_qs} << true << false << QStringList() << QStringList();
        QTest::newRow("show and quit") << QStringList{u"--show"_qs, u"--quit"_qs} << true << true << QStringList() << QStringList();
        // Splitting at the bar would yield "--quit"; the argument has to stay whole.
        QTest::newRow("quit inside a word") << QStringList{u"x|--quit"_qs} << false << false << QStringList() << QStringList();
        QTest::newRow("help") << QStringList{u"--help"_qs, u"-q"_qs} << false << false << QStringList() << QStringList();
        QTest::newRow("version") << QStringList{u"-v"_qs} << false << false << QStringList() << QStringList();
        // A parse error discards the valid options beside it, here "-q".
        QTest::newRow("unknown option") << QStringList{u"--bogus"_qs, u"-q"_qs} << false << false << QStringList() << QStringList();
        QTest::newRow("log conflict") << QStringList{u"--logfile"_qs, u"a"_qs, u"--logdir"_qs, u"b"_qs, u"-q"_qs} << false << false << QStringList()
                                      << QStringList();
        QTest::newRow("logging options") << QStringList{u"--logdebug"_qs, u"--debug"_qs, u"--cmd"_qs} << false << false << QStringList() << QStringList();
        QTest::newRow("ordivo") << QStringList{u"--ordivo-publish"_qs, u"/docs/Progetti futuri/X"_qs, u"--open-in-ordivo"_qs, u"/docs/PEL-7"_qs} << false
                                << false << QStringList{u"/docs/PEL-7"_qs} << QStringList{u"/docs/Progetti futuri/X"_qs};
        QTest::newRow("program path only") << QStringList{} << false << false << QStringList() << QStringList();
    }

    void handling()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, quits);
        QFETCH(bool, shows);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, published);
        const bool logDebug = Logger::instance()->logDebug();
        // The program path goes first, as in a real argument list, so the row "program path only"
        // still sends one element.
        QCOMPARE(handleQuits(InstanceMessage::encode(QStringList{u"/usr/bin/pelmordocs"_qs} + arguments)), quits);
        // Quitting wins over showing: for "show and quit" this expects true && !true, a hidden
        // dialog.
        QCOMPARE(_env->application()->settingsDialog()->isVisible(), shows && !quits);
        QCOMPARE(_opened, opened);
        QCOMPARE(_published, published);
        QCOMPARE(Logger::instance()->logDebug(), logDebug);
    }

    // Without recorders the paths go to the organizer of the account whose sync root holds them, and nowhere else.
    void pathsGoToTheirOrganizer()
    {
        setOrdivoShellRequests({});
        // A failing check returns from the function at once, so the recorders are restored by a
        // guard.
        const auto restore = qScopeGuard([this] {
            setOrdivoShellRequests({[this](const QString &path) { _opened.append(path); }, [this](const QString &path) { _published.append(path); }});
        });
        // Declared before the guard that deletes the account, so the folder outlives the account
        // that syncs into it.
        QTemporaryDir root;
        auto account = AccountManager::createAccount(QUuid::createUuid());
        account->setUrl(QUrl(u"http://127.0.0.1:1/base"_qs));
        account->setCredentials(new HttpCredentialsGui);
        account->setDefaultSyncRoot(root.path());
        const auto state = AccountManager::instance()->addAccount(account);
        const auto remove = qScopeGuard([state] {
            AccountManager::instance()->deleteAccount(state);
            // Deferred deletions otherwise wait for an event loop; this carries them out while the
            // folder still exists.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        new OrdivoOrganizer(state.data());
        auto *desktop = Test::NotificationRecorder::install();
        Test::UrlRecorder browser;

        // Both paths lie outside the sync root, so neither a browser request nor a notification
        // may follow.
        QVERIFY(!handleQuits(InstanceMessage::encode({u"/usr/bin/pelmordocs"_qs, u"--open-in-ordivo"_qs, u"/elsewhere/x"_qs, u"--ordivo-publish"_qs,
            u"/elsewhere/y"_qs})));
        QVERIFY(browser.urls().isEmpty());
        QVERIFY(desktop->requests.isEmpty());

        QVERIFY(!handleQuits(InstanceMessage::encode({u"/usr/bin/pelmordocs"_qs, u"--open-in-ordivo"_qs, root.path() + u"/Progetti"_qs,
            u"--ordivo-publish"_qs, root.path() + u"/Progetti futuri/X"_qs})));
        // The account's "/base" path is replaced, not extended: the result is "/documenti" on the
        // same host and port.
        QCOMPARE(browser.urls(), QList<QUrl>{QUrl(u"http://127.0.0.1:1/documenti"_qs)});
        // The refusal proves that the publish request reached the organizer; it names only the
        // last path component, "X".
        QCOMPARE(desktop->texts(u"Pubblicazione non riuscita: riprova."_qs), QStringList{u"Pelmor Docs non riconosce «X» come progetto futuro."_qs});
    }

    // A message with no element at all: nothing, not even the program path, to parse.
    void emptyList() { QVERIFY(!handleQuits(QByteArrayLiteral("MSG_PARSEOPTIONS:[]"))); }
};

// Creates the QApplication before initTestCase() runs, which the widgets and exec() rely on.
QTEST_MAIN(TestInstanceMessage)
#include "tst_instancemessage.moc"
