/*
 * Tests the toast back end with a helper program that takes the tool's place: it notes each start
 * in a file and sends the replies scripted for the notification's title. Each test writes its
 * script, then calls notify(), and then waits for signals, log lines or the record file, since the
 * tool is a process of its own. The script must come before notify(), because the tool reads it
 * when it starts. One application, one manager and one run of notification ids are shared by all
 * tests, and the first test depends on being the first to make a request.
 */
#include "support/gui/guitestenvironment.h"
#include "support/gui/logrecorder.h"
#include "support/testutils.h"

#include "application/application.h"
#include "notifications/snoretoast/snoretoast.h"
#include "notifications/snoretoast/snoretoastreply.h"
#include "notifications/systemnotificationmanager.h"
#include "platform/localsockets.h"
#include "resources/fonticons/fonticon.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

using namespace HVX;
using namespace Qt::StringLiterals;

namespace {
// Writes the low byte of each code unit first, whatever the machine's own order: the ellipsis
// U+2026 becomes 0x26, 0x20.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xff));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// An icon that is not null, so that the back end has a picture to hand to the tool.
QIcon someIcon()
{
    return Resources::FontIcon(QChar(0xF0AB), Resources::FontIcon::Size::Normal, QColor(Qt::darkGreen));
}

// What happened to notifications, in order, as the producers and the application see it.
class Events : public QObject
{
public:
    // Listens to the manager from the start. All connections have this object as context and end
    // with it at the close of the test, so later notifications do not reach it.
    explicit Events(SystemNotificationManager *manager)
    {
        connect(manager, &SystemNotificationManager::notificationFinished, this,
            [this](SystemNotification *, SystemNotification::Result result) { lines.append(u"manager finished %1"_s.arg(int(result))); });
        connect(manager, &SystemNotificationManager::unknownNotificationClicked, this, [this] { lines.append(u"unknown clicked"_s); });
    }

    // Called after notify(), which is early enough as long as no event loop runs in between: the
    // tool's replies come in through the event loop.
    void follow(SystemNotification *notification)
    {
        connect(notification, &SystemNotification::buttonClicked, this, [this](const QString &button) { lines.append(u"button "_s + button); });
        connect(notification, &SystemNotification::finished, this, [this](SystemNotification::Result result) { lines.append(u"finished %1"_s.arg(int(result))); });
    }

    // Both sources write to this one list, so comparing it checks the order of the signals as well
    // as their number.
    QStringList lines;
};
}

// The toast back end against a fake toast tool beside the test: the tool's command line for each notification,
// and what its replies do.
class TestSnoreToast : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    // Holds the record and the script, the two files through which the test and the tool's process
    // talk to each other.
    QTemporaryDir _files;
    // This and the back end belong to the application in the environment; they are only borrowed
    // here.
    SystemNotificationManager *_manager = nullptr;
    SnoreToast *_toast = nullptr;

    QString recordPath() const { return _files.filePath(u"record.jsonl"_s); }

    // Replies the tool sends, by the notification's title.
    void script(const QJsonObject &replies) { QVERIFY(!Test::writeFile(_files.path(), u"script.json"_s, QJsonDocument(replies).toJson()).isEmpty()); }

    // Every start of the tool so far: its pid and arguments.
    QList<QJsonObject> starts() const
    {
        // Before the first start there is no record file; opening it then fails and the list stays
        // empty.
        QList<QJsonObject> out;
        QFile file(recordPath());
        if (file.open(QIODevice::ReadOnly)) {
            for (const auto &line : file.readAll().split('\n')) {
                // Each record ends in a line break, so two starts split into three parts, the last
                // of them empty.
                if (!line.isEmpty()) {
                    out.append(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return out;
    }

    bool waitForStarts(qsizetype count) const
    {
        // Reads the file again on each poll. More starts than asked for also end the wait, so a
        // test that wants an exact number has to compare it itself.
        return QTest::qWaitFor([&] { return starts().size() >= count; }, 10000);
    }

    // The title selects the scripted replies; text and icon are the same for all.
    SystemNotification *notify(const QString &title, const QStringList &buttons = {})
    {
        SystemNotificationRequest request(title, u"Some text"_s, someIcon());
        request.setButtons(buttons);
        return _manager->notify(request);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        QVERIFY(_files.isValid());
        // The tool inherits these variables from this process, so they must be set before the
        // first notification starts it.
        qputenv("FAKETOAST_RECORD", recordPath().toLocal8Bit());
        qputenv("FAKETOAST_SCRIPT", _files.filePath(u"script.json"_s).toLocal8Bit());
        _manager = _env->application()->systemNotificationManager();
        // The cast gives null if the manager chose another back end, which happens when the tool
        // is not found beside the program.
        _toast = qobject_cast<SnoreToast *>(_manager->backend());
        QVERIFY2(_toast, "the tool beside the program makes the toast tool the back end");
        QCOMPARE(_toast->toolPath(), QDir(QCoreApplication::applicationDirPath()).filePath(u"SnoreToast.exe"_s));
        QCOMPARE(_toast->serverName(), PlatformLayer::LocalSockets::serverPath(u"eu.veltaro.SnoreToast"_s));
    }

    void init()
    {
        // Without this, starts() would still count the tool runs of earlier rows.
        QFile::remove(recordPath());
        // An empty script means that the tool sends nothing for any title until a test writes its
        // own.
        script({});
        // Hidden before each row, so that a visible settings window afterwards can only come from
        // this row's reply.
        _env->application()->settingsDialog()->hide();
    }

    // Objects given to deleteLater() are destroyed here and do not linger into the next row.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // First in this file: the run's first request, with the id 0 that a reply without a usable id used to name.
    void replyWithoutUsableId_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("missing") << u"action=dismissed;"_s;
        QTest::newRow("empty") << u"action=dismissed;notificationId="_s;
        // A failed conversion to a number yields 0, and 0 is a real id here: taken unchecked, this
        // reply would end the first notification.
        QTest::newRow("not a number") << u"action=dismissed;notificationId=zero"_s;
        // A lenient number parser reads this as 0 as well, so the sign has to be refused before
        // the value is used.
        QTest::newRow("signed") << u"action=dismissed;notificationId=+0"_s;
    }

    void replyWithoutUsableId()
    {
        QFETCH(QString, reply);
        // Made once, in the first row, and kept for the others. Its script is empty, so nothing
        // but a misdirected reply could end it.
        static SystemNotification *first = [this] {
            script({{u"First"_s, QJsonArray{}}});
            return notify(u"First"_s);
        }();
        QVERIFY(first);
        // Ids are counted from 0 over the whole run, so a request made before this function would
        // break the check.
        QCOMPARE(first->request().id(), 0u);

        script({{u"Nameless"_s, QJsonArray{reply}}});
        Events events(_manager);
        QSignalSpy unknown(_manager, &SystemNotificationManager::unknownNotificationClicked);
        auto *other = notify(u"Nameless"_s);
        QVERIFY(other);
        events.follow(first);
        QVERIFY(unknown.wait(10000));
        // Exactly one line: the reply counted as a click on something unknown and ended neither
        // the first notification nor the one whose tool sent it.
        QCOMPARE(events.lines, QStringList{u"unknown clicked"_s});
        QCOMPARE(_manager->notification(0), first);
        QCOMPARE(_manager->notification(other->request().id()), other);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("buttonArguments");
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("no buttons") << QStringList() << QStringList() << true;
        QTest::newRow("one button") << QStringList{u"Open Download Page"_s} << QStringList{u"-b"_s, u"Open Download Page"_s} << true;
        // Several buttons share a single value, joined by semicolons. The ellipsis checks that
        // text outside Latin-1 gets through the command line.
        QTest::newRow("two buttons") << QStringList{u"Mostra in Esplora file"_s, u"Sposta…"_s} << QStringList{u"-b"_s, u"Mostra in Esplora file;Sposta…"_s}
                                     << true;
        // A null icon has no picture to write: no "-p" at all.
        QTest::newRow("null icon") << QStringList() << QStringList() << false;
        QTest::newRow("null icon, one button") << QStringList{u"Open Download Page"_s} << QStringList{u"-b"_s, u"Open Download Page"_s} << false;
    }

    // One start of the tool per notification, with the notification's texts, the server to answer on and the
    // notification's id.
    void commandLine()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, buttonArguments);
        QFETCH(bool, withIcon);
        // Quotes, semicolons and a line break would split or damage an argument passed through a
        // shell or badly quoted; each text must arrive whole.
        SystemNotificationRequest request(u"Title with \"quotes\" and ; semicolons"_s, u"A text\nover two lines"_s, withIcon ? someIcon() : QIcon());
        request.setButtons(buttons);
        auto *notification = _manager->notify(request);
        QVERIFY(notification);
        // The request has its id before it is handed over, and the notification keeps it.
        QCOMPARE(notification->request().id(), request.id());
        QCOMPARE(_manager->notification(request.id()), notification);
        QVERIFY(waitForStarts(1));

        const QStringList arguments = QJsonValue(starts().first().value(u"args"_s)).toVariant().toStringList();
        // Seven pairs of flag and value make 14, and the picture adds a pair to make 16. With an
        // icon and one button the sum is 16 + 2 = 18.
        QCOMPARE(arguments.size(), (withIcon ? 16 : 14) + buttonArguments.size());
        QCOMPARE(arguments.mid(0, 14),
            QStringList({u"-t"_s, request.title(), u"-m"_s, request.text(), u"-pipename"_s, _toast->serverName(), u"-id"_s,
                QString::number(request.id()), u"-appId"_s, u"eu.veltaro"_s, u"-pid"_s, QString::number(QCoreApplication::applicationPid()),
                u"-application"_s, QCoreApplication::applicationFilePath()}));
        if (!withIcon) {
            QVERIFY(!arguments.contains(u"-p"_s));
            // With no picture the button arguments move up to index 14.
            QCOMPARE(arguments.mid(14), buttonArguments);
            return;
        }
        QCOMPARE(arguments.at(14), u"-p"_s);
        // Loading the file as PNG shows that it exists and is complete after the tool was started,
        // and that its path was passed whole.
        const QImage picture(arguments.at(15), "png");
        QVERIFY2(!picture.isNull(), qPrintable(arguments.at(15)));
        QCOMPARE(arguments.mid(16), buttonArguments);
    }

    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("settingsShown");

        // The notification itself reports its end before the manager does. Events connects to the
        // manager first, so the order comes from the senders.
        const auto ended = [](SystemNotification::Result result) {
            return QStringList{u"finished %1"_s.arg(int(result)), u"manager finished %1"_s.arg(int(result))};
        };
        QTest::newRow("activated") << u"action=clicked;notificationId={id}"_s << ended(SystemNotification::Result::Clicked) << true;
        QTest::newRow("dismissed") << u"action=dismissed;notificationId={id}"_s << ended(SystemNotification::Result::Dismissed) << false;
        QTest::newRow("hidden") << u"action=hidden;notificationId={id}"_s << ended(SystemNotification::Result::Hidden) << false;
        QTest::newRow("timed out") << u"notificationId={id};action=timedout"_s << ended(SystemNotification::Result::TimedOut) << false;
        // The button's name is reported before the end, and the settings window stays hidden: a
        // button is not a click on the notification.
        QTest::newRow("button") << u"action=buttonClicked;notificationId={id};button=Open Download Page"_s
                                << QStringList{u"button Open Download Page"_s} + ended(SystemNotification::Result::ButtonClicked) << false;
        QTest::newRow("button without a name") << u"action=buttonClicked;notificationId={id}"_s
                                               << QStringList{u"button "_s} + ended(SystemNotification::Result::ButtonClicked) << false;
        QTest::newRow("text entered") << u"action=textEntered;notificationId={id};text=hello"_s << ended(SystemNotification::Result::Clicked) << true;
        QTest::newRow("capital C") << u"action=Clicked;notificationId={id}"_s << ended(SystemNotification::Result::Clicked) << true;
        // A word the back end does not know counts as a click, so the user still gets to see the
        // settings window.
        QTest::newRow("unknown word") << u"action=snoozed;notificationId={id}"_s << ended(SystemNotification::Result::Clicked) << true;
        // Of two values for the same key the last one counts, so this ends as dismissed and not as
        // hidden. The empty part between two semicolons is skipped.
        QTest::newRow("later key wins") << u"action=hidden;;notificationId={id};action=dismissed;"_s << ended(SystemNotification::Result::Dismissed) << false;
        // Unknown keys and a part without an equals sign must not disturb the keys that matter.
        QTest::newRow("other keys") << u"pipeName=x;action=timedout;notificationId={id};button=;noValue"_s << ended(SystemNotification::Result::TimedOut)
                                    << false;
    }

    // A reply of the tool ends its notification as the reply says; a click shows the settings window.
    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, events);
        QFETCH(bool, settingsShown);
        script({{u"Replied"_s, QJsonArray{reply}}});
        Events seen(_manager);
        auto *notification = notify(u"Replied"_s, {u"Open Download Page"_s});
        QVERIFY(notification);
        // Copied now, because the notification is not to be used any more once it has ended; only
        // its id is needed for the lookup below.
        const auto id = notification->request().id();
        seen.follow(notification);
        // Waits until the whole list matches, so a wrong or additional line lets it run into the
        // timeout.
        QTRY_COMPARE_WITH_TIMEOUT(seen.lines, events, 10000);
        // An ended notification is forgotten by the manager, and its id leads to nothing.
        QCOMPARE(_manager->notification(id), nullptr);
        QCOMPARE(_env->application()->settingsDialog()->isVisible(), settingsShown);
    }

    // A reply for a notification that has ended is a click on nothing known: the settings window comes up.
    void replyAfterTheEnd()
    {
        // The tool sends these one after the other, each on its own connection: the first ends the
        // notification, and the second finds no owner for the id.
        script({{u"Twice"_s, QJsonArray{u"action=dismissed;notificationId={id}"_s, u"action=timedout;notificationId={id}"_s}}});
        Test::LogRecorder log(u"gui.notifications.snoretoast"_s);
        Events seen(_manager);
        auto *notification = notify(u"Twice"_s);
        QVERIFY(notification);
        const auto id = notification->request().id();
        seen.follow(notification);
        // Two lines for the end and one for the late reply make three; the contents are compared
        // only once all have arrived.
        QTRY_COMPARE_WITH_TIMEOUT(seen.lines.size(), 3, 10000);
        QCOMPARE(seen.lines, QStringList({u"finished 2"_s, u"manager finished 2"_s, u"unknown clicked"_s}));
        QCOMPARE(log.matching(QRegularExpression(u"^Received notification response for unknown notification with the id: \"%1\"$"_s.arg(id))).size(), 1);
        QVERIFY(_env->application()->settingsDialog()->isVisible());
    }

    // Any process of the user can reach the server: only the tool started for a notification ends it.
    void foreignPeers()
    {
        // Its tool never answers, so any end of this notification would have come from a stranger.
        script({{u"Quiet"_s, QJsonArray{}}});
        Test::LogRecorder log(u"gui.notifications.snoretoast"_s);
        QSignalSpy unknown(_manager, &SystemNotificationManager::unknownNotificationClicked);
        auto *quiet = notify(u"Quiet"_s);
        QVERIFY(quiet);
        const auto id = quiet->request().id();
        QSignalSpy quietFinished(quiet, &SystemNotification::finished);

        // This test's own process.
        QLocalSocket socket;
        socket.connectToServer(_toast->serverName());
        QVERIFY(socket.waitForConnected(5000));
        // The reply is well formed and names a living notification; only the process that sends it
        // is the wrong one.
        socket.write(utf16le(u"action=clicked;notificationId=%1"_s.arg(id)));
        QVERIFY(socket.waitForBytesWritten(5000));
        const QRegularExpression ignored(u"^Ignored a notification response that does not come from the toast tool of notification"_s);
        // Waiting for the log line runs the event loop and makes sure the reply has been handled
        // before the test goes on.
        QVERIFY(log.waitFor(ignored));

        // The tool of another notification; its reply for its own notification still counts.
        script({{u"Meddling"_s, QJsonArray{u"action=clicked;notificationId=%1"_s.arg(id), u"action=dismissed;notificationId={id}"_s}}});
        auto *meddling = notify(u"Meddling"_s);
        QVERIFY(meddling);
        QSignalSpy meddlingFinished(meddling, &SystemNotification::finished);
        // The tool sends its replies in order, so once its own notification has ended the foreign
        // reply before it has been dealt with. Only then do the checks for things that did not
        // happen mean something.
        QVERIFY(meddlingFinished.wait(10000));
        QCOMPARE(meddlingFinished.first().first().value<SystemNotification::Result>(), SystemNotification::Result::Dismissed);
        // One from the test's own socket and one from the other notification's tool.
        QCOMPARE(log.matching(ignored).size(), 2);

        QCOMPARE(_manager->notification(id), quiet);
        QVERIFY(quietFinished.isEmpty());
        QVERIFY(unknown.isEmpty());
        QVERIFY(!_env->application()->settingsDialog()->isVisible());
    }

    void replyParsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("button");
        QTest::newRow("plain") << utf16le(u"action=buttonClicked;notificationId=4;button=Open Download Page"_s) << u"buttonClicked"_s << u"4"_s
                               << u"Open Download Page"_s;
        // 31 characters make 62 bytes, and the added one makes 63. The last byte is half a code
        // unit and must not spoil the id before it.
        QTest::newRow("odd last byte dropped") << QByteArray(utf16le(u"action=hidden;notificationId=12"_s) + 'x') << u"hidden"_s << u"12"_s << QString();
        // Only the first equals sign separates key and value; later ones belong to the value.
        QTest::newRow("value holds =") << utf16le(u"button=a=b;action=buttonClicked"_s) << u"buttonClicked"_s << QString() << u"a=b"_s;
        QTest::newRow("beyond latin") << utf16le(u"action=buttonClicked;button=Sposta…"_s) << u"buttonClicked"_s << QString() << u"Sposta…"_s;
        // No bytes give a reply without keys, and asking for a missing key gives an empty string.
        QTest::newRow("empty") << QByteArray() << QString() << QString() << QString();
    }

    void replyParsing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, action);
        QFETCH(QString, id);
        QFETCH(QString, button);
        const auto reply = SnoreToastReply::fromBytes(bytes);
        QCOMPARE(reply.value(u"action"_s), action);
        QCOMPARE(reply.value(u"notificationId"_s), id);
        QCOMPARE(reply.value(u"button"_s), button);
    }
};

int main(int argc, char **argv)
{
    // The toast server's socket lives in the user's runtime folder: one of this test's own.
    QTemporaryDir runtime;
    // Set before the application object and the environment exist, because the server's path
    // depends on it and the tool's process inherits it.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    // Declared last and so destroyed first: the environment goes while the application still
    // exists, and the runtime folder is removed after both.
    TestSnoreToast test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_snoretoast.moc"
