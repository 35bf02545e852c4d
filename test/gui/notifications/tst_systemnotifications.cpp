#include "support/gui/guitestenvironment.h"
#include "support/gui/logrecorder.h"
#include "support/gui/privatesessionbus.h"

#include "application/application.h"
#include "notifications/freedesktop/freedesktopnotifications.h"
#include "notifications/snoretoast/snoretoast.h"
#include "notifications/systemnotificationmanager.h"
#include "resources/fonticons/fonticon.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusContext>
#include <QtDBus/QDBusMessage>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QWidget>

using namespace HVX;
using namespace Qt::StringLiterals;

namespace {
const QString fakeToastFolder = QStringLiteral(HVX_TOAST_TEST_DIR);

struct NotifyCall
{
    QString appName;
    uint replacesId;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    int timeout;
};

// The desktop's notification service as a test runs it: keeps the calls and answers with its own ids.
class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<NotifyCall> calls;
    QStringList capabilities{u"actions"_s, u"body"_s};
    bool refuse = false;
    uint nextId = 41;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary, const QString &body,
        const QStringList &actions, const QVariantMap &, int timeout)
    {
        calls.append({appName, replacesId, icon, summary, body, actions, timeout});
        if (refuse) {
            sendErrorReply(QDBusError::Failed, u"no more notifications"_s);
            return 0;
        }
        return nextId++;
    }
    QStringList GetCapabilities() { return capabilities; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};
}

// The notification manager: ids, the end of a notification, the tray message where nothing else can show it,
// and the Linux back end over the desktop's notification service on a private session bus.
class TestSystemNotifications : public QObject
{
    Q_OBJECT

    const Test::PrivateSessionBus &_bus;
    std::unique_ptr<Test::GuiTestEnvironment> _env;
    SystemNotificationManager *_manager = nullptr;
    FakeNotificationService _service;

    QDBusConnection serviceConnection() const { return QDBusConnection::connectToBus(_bus.address(), u"notification service"_s); }

    bool startService()
    {
        auto connection = serviceConnection();
        return connection.registerObject(FreedesktopNotifications::path, &_service, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && connection.registerService(FreedesktopNotifications::service);
    }

    void stopService()
    {
        auto connection = serviceConnection();
        connection.unregisterService(FreedesktopNotifications::service);
        connection.unregisterObject(FreedesktopNotifications::path);
    }

    static SystemNotificationRequest request(const QString &title, const QStringList &buttons = {})
    {
        SystemNotificationRequest r(title, u"Body of "_s + title, Resources::FontIcon(QChar(0xF0F3), Resources::FontIcon::Size::Normal, QColor()));
        r.setButtons(buttons);
        return r;
    }

    // Shows a request through the service; its id there.
    uint shown(SystemNotification *notification)
    {
        if (!notification || !QTest::qWaitFor([this] { return !_service.calls.isEmpty(); }, 10000)) {
            return 0;
        }
        return _service.nextId - 1;
    }

public:
    explicit TestSystemNotifications(const Test::PrivateSessionBus &bus)
        : _bus(bus)
    {
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_bus.isRunning(), qPrintable(_bus.errorString()));
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        _manager = _env->application()->systemNotificationManager();
    }

    void init()
    {
        _service.calls.clear();
        _service.capabilities = QStringList{u"actions"_s, u"body"_s};
        _service.refuse = false;
        _env->application()->settingsDialog()->hide();
    }

    void cleanup()
    {
        stopService();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // First in this file: no request was made before.
    void requestIds()
    {
        const auto first = request(u"one"_s);
        const auto second = request(u"two"_s);
        const auto copy = first;
        QCOMPARE(first.id(), 0u);
        QCOMPARE(second.id(), 1u);
        QCOMPARE(copy.id(), 0u);
    }

    // A toast tool on the search path is not started: only one beside the program would be.
    void toolOnlyBesideTheProgram()
    {
        QVERIFY(QFileInfo(QDir(fakeToastFolder).filePath(u"SnoreToast.exe"_s)).isExecutable());
        QCOMPARE(QStandardPaths::findExecutable(u"SnoreToast.exe"_s), QDir(fakeToastFolder).filePath(u"SnoreToast.exe"_s));
        QVERIFY(SnoreToast::locateSnoreToast().isEmpty());
        QVERIFY(qobject_cast<FreedesktopNotifications *>(_manager->backend()));
    }

    // Without a notification service a request becomes a tray message, buttons left out; a click on any such
    // message is a click on nothing known.
    void trayMessage()
    {
        Test::LogRecorder log(u"gui.notifications"_s);
        QSignalSpy unknown(_manager, &SystemNotificationManager::unknownNotificationClicked);
        QCOMPARE(_manager->notify(request(u"First"_s, {u"Mark as read"_s})), nullptr);
        QCOMPARE(_manager->notify(request(u"Second"_s)), nullptr);
        QCOMPARE(log.matching(QRegularExpression(u"^Notification shown as a tray message: \"(First|Second)\" \"Body of \\1\"$"_s)).size(), 2);

        auto *tray = _env->application()->systemTrayIcon();
        QVERIFY(tray);
        Q_EMIT tray->messageClicked();
        QCOMPARE(unknown.size(), 1);
        Q_EMIT tray->messageClicked();
        QCOMPARE(unknown.size(), 2);
        QVERIFY(_env->application()->settingsDialog()->isVisible());
    }

    // What the service is asked to show.
    void notifyCall()
    {
        QVERIFY(startService());
        auto *notification = _manager->notify(request(u"Update available"_s, {u"Open Download Page"_s, u"Later"_s}));
        QVERIFY(notification);
        QVERIFY(shown(notification));
        const auto &call = _service.calls.first();
        QCOMPARE(call.appName, Theme::instance()->appNameGUI());
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.summary, u"Update available"_s);
        QCOMPARE(call.body, u"Body of Update available"_s);
        QCOMPARE(call.actions,
            QStringList({u"default"_s, u"Update available"_s, u"button-0"_s, u"Open Download Page"_s, u"button-1"_s, u"Later"_s}));
        QCOMPARE(call.timeout, -1);
        QVERIFY(!QImage(QUrl(call.icon).toLocalFile(), "png").isNull());
    }

    void markup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        const QString message = u"<img src=\"http://127.0.0.1:9/track.png\"/> <b>bold</b> & \"quoted\""_s;
        QTest::newRow("service without markup") << QStringList{u"actions"_s, u"body"_s} << message;
        QTest::newRow("service with markup")
            << QStringList{u"actions"_s, u"body"_s, u"body-markup"_s, u"body-images"_s}
            << u"&lt;img src=&quot;http://127.0.0.1:9/track.png&quot;/&gt; &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;"_s;
    }

    // The server's subject and message reach the service as text: escaped in the body of a service that reads
    // markup there, as they are otherwise; the summary is never read as markup.
    void markup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        _service.capabilities = capabilities;
        QVERIFY(startService());
        const QString subject = u"<i>Quota</i> & <img src=\"http://127.0.0.1:9/s.png\"/>"_s;
        SystemNotificationRequest request(subject, u"<img src=\"http://127.0.0.1:9/track.png\"/> <b>bold</b> & \"quoted\""_s,
            Resources::FontIcon(QChar(0xF0F3), Resources::FontIcon::Size::Normal, QColor()));
        QVERIFY(shown(_manager->notify(request)));
        const auto &call = _service.calls.first();
        QCOMPARE(call.summary, subject);
        QCOMPARE(call.body, body);
        QCOMPARE(call.actions, (QStringList{u"default"_s, subject}));
    }

    void serviceSignals_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("action");
        QTest::addColumn<uint>("reason");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<SystemNotification::Result>("result");
        QTest::newRow("clicked") << u"ActionInvoked"_s << u"default"_s << 0u << QStringList() << SystemNotification::Result::Clicked;
        QTest::newRow("second button") << u"ActionInvoked"_s << u"button-1"_s << 0u << QStringList{u"Later"_s} << SystemNotification::Result::ButtonClicked;
        QTest::newRow("expired") << u"NotificationClosed"_s << QString() << 1u << QStringList() << SystemNotification::Result::TimedOut;
        QTest::newRow("dismissed") << u"NotificationClosed"_s << QString() << 2u << QStringList() << SystemNotification::Result::Dismissed;
        QTest::newRow("closed") << u"NotificationClosed"_s << QString() << 3u << QStringList() << SystemNotification::Result::Hidden;
    }

    // The service's signals end the notification they name: finished first, then the manager's signal, each once.
    void serviceSignals()
    {
        QFETCH(QString, signal);
        QFETCH(QString, action);
        QFETCH(uint, reason);
        QFETCH(QStringList, buttons);
        QFETCH(SystemNotification::Result, result);
        QVERIFY(startService());
        auto *notification = _manager->notify(request(u"Signalled"_s, {u"Now"_s, u"Later"_s}));
        const uint serviceId = shown(notification);
        QVERIFY(serviceId);
        const auto id = notification->request().id();
        QCOMPARE(_manager->notification(id), notification);

        QStringList order;
        connect(notification, &SystemNotification::buttonClicked, this, [&order](const QString &button) { order << u"button "_s + button; });
        connect(notification, &SystemNotification::finished, this, [&order] { order << u"finished"_s; });
        QSignalSpy finished(notification, &SystemNotification::finished);
        QSignalSpy managerFinished(_manager, &SystemNotificationManager::notificationFinished);

        // Signals of the notifications of other programs, and one that a program other than the service sends.
        Q_EMIT _service.NotificationClosed(serviceId + 100, 2);
        auto impostor = QDBusConnection::connectToBus(_bus.address(), u"impostor"_s);
        auto forged = QDBusMessage::createSignal(FreedesktopNotifications::path, FreedesktopNotifications::interface, u"NotificationClosed"_s);
        forged << serviceId << 2u;
        QVERIFY(impostor.send(forged));

        if (signal == u"ActionInvoked"_s) {
            Q_EMIT _service.ActionInvoked(serviceId, action);
        } else {
            Q_EMIT _service.NotificationClosed(serviceId, reason);
        }
        QVERIFY(managerFinished.wait(10000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<SystemNotification::Result>(), result);
        QCOMPARE(managerFinished.size(), 1);
        QCOMPARE(managerFinished.first().at(1).value<SystemNotification::Result>(), result);
        QStringList expected;
        for (const auto &button : buttons) {
            expected << u"button "_s + button;
        }
        QCOMPARE(order, expected << u"finished"_s);
        QCOMPARE(_manager->notification(id), nullptr);
        QCOMPARE(_env->application()->settingsDialog()->isVisible(), result == SystemNotification::Result::Clicked);

        // The service closes a notification after its action too: that is not a second end. A later signal for
        // another notification shows that the service's earlier ones have been read.
        auto *marker = _manager->notify(request(u"Marker"_s));
        QVERIFY(QTest::qWaitFor([this] { return _service.calls.size() == 2; }, 10000));
        const uint markerId = _service.nextId - 1;
        QSignalSpy markerFinished(marker, &SystemNotification::finished);
        Q_EMIT _service.NotificationClosed(serviceId, 3);
        Q_EMIT _service.NotificationClosed(markerId, 3);
        QVERIFY(markerFinished.wait(10000));
        QCOMPARE(managerFinished.size(), 2);
        QDBusConnection::disconnectFromBus(u"impostor"_s);
    }

    // A service that refuses the notification ends it with an error.
    void refused()
    {
        QVERIFY(startService());
        _service.refuse = true;
        auto *notification = _manager->notify(request(u"Refused"_s));
        QVERIFY(notification);
        QSignalSpy finished(notification, &SystemNotification::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().value<SystemNotification::Result>(), SystemNotification::Result::Error);
    }
};

int main(int argc, char **argv)
{
    // Before anything of the process reaches for the session bus.
    HVX::Test::PrivateSessionBus bus;
    // The fake toast tool on the search path, where the program must not take it from.
    qputenv("PATH", fakeToastFolder.toLocal8Bit() + ':' + qgetenv("PATH"));
    QApplication app(argc, argv);
    TestSystemNotifications test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systemnotifications.moc"
