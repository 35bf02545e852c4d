/*
 * Checks that the global instance pointer follows the lifetime of the application object, and that
 * showing the settings window takes the foreground only under the right conditions. The second
 * test is driven by a table and replaces the foreground-window queries with values set through
 * static test hooks, which stay in force until they are set again.
 */
#include "application/application.h"
#include "application/foregroundwindow.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

using namespace HVX;

class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void instance()
    {
        QCOMPARE(Application::instance(), nullptr);
        {
            // The raw pointer is taken before the window is moved into the application, so the
            // later comparison proves that the very same widget became the settings dialog.
            auto window = std::make_unique<QWidget>();
            auto *windowPtr = window.get();
            Application app(true, QStringLiteral("de"), std::move(window));
            QCOMPARE(Application::instance(), &app);
            QVERIFY(app.debugMode());
            QCOMPARE(app.displayLanguage(), QStringLiteral("de"));
            QCOMPARE(app.settingsDialog(), windowPtr);
        }
        QCOMPARE(Application::instance(), nullptr);
    }

    // The settings window is forced in front only of another program's window, and only when the input could be
    // attached.
    void showSettings_data()
    {
        QTest::addColumn<bool>("ownWindowInFront");
        QTest::addColumn<bool>("attachWorks");
        QTest::addColumn<int>("attached");
        QTest::addColumn<int>("broughtToFront");
        QTest::newRow("own window in front") << true << true << 0 << 0;
        QTest::newRow("other program in front") << false << true << 1 << 1;
        QTest::newRow("attaching fails") << false << false << 1 << 0;
    }

    void showSettings()
    {
        QFETCH(bool, ownWindowInFront);
        QFETCH(bool, attachWorks);
        QFETCH(int, attached);
        QFETCH(int, broughtToFront);

        Application app(false, QStringLiteral("en"), std::make_unique<QWidget>());
        ForegroundWindow::setOwnerProcessIdForTesting(ownWindowInFront ? QCoreApplication::applicationPid() : 1);
        ForegroundWindow::setAttachInputResultForTesting(attachWorks);
        // The counters are static, so they are cleared right before the call under test. The row
        // "attaching fails" then expects one attempt and no window brought to front.
        ForegroundWindow::resetCountsForTesting();
        app.showSettings();
        QVERIFY(app.settingsDialog()->isVisible());
        QCOMPARE(ForegroundWindow::attachCountForTesting(), attached);
        QCOMPARE(ForegroundWindow::bringToFrontCountForTesting(), broughtToFront);
        // An empty owner gives up the faked process id.
        ForegroundWindow::setOwnerProcessIdForTesting(std::nullopt);
        ForegroundWindow::setAttachInputResultForTesting(true);
    }
};

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
