/*
 * Clicks and types in the log window and checks that each control changes both the stored settings
 * and the running logger. The logger is a singleton that outlives every test, so cleanup() puts
 * back the state the tests change and deletes the temporary log folder. initTestCase() first moves
 * that folder into a directory of this test. Stored values have to be written with store() before
 * openWindow(), because the window reads them as it is built.
 */
#include "settings/logbrowser/logbrowser.h"

#include "support/gui/guitestutils.h"
#include "support/gui/urlrecorder.h"
#include "support/testutils.h"

#include "configfile/configfile.h"
#include "logger/logger.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <memory>

using namespace HVX;

namespace {

// Compared and removed as whole text, so it must be spelled exactly as the window hands it to the
// logger.
const QString httpRule = u"sync.httplogger=true"_qs;

// Whether the HTTP request log writes its lines, as a category of that name sees the rules now.
bool httpLogOpen()
{
    // Built on each call, since a new category takes on the rules in force. With the default level
    // at warning, info is off unless a rule turns it on.
    const QLoggingCategory category("sync.httplogger", QtWarningMsg);
    return category.isInfoEnabled();
}

// Bare names without the path, folders left out. A folder that doesn't exist gives an empty list
// too.
QStringList logFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files);
}

}

class TestLogBrowser : public QObject
{
    Q_OBJECT

    QTemporaryDir _temp;
    // Not reset in cleanup(): init() replaces it, so the path stays usable for the whole of a
    // test.
    std::unique_ptr<Test::ScratchSettings> _settings;
    std::unique_ptr<LogBrowser> _window;

    template <typename T>
    T *control(const char *name)
    {
        return Test::child<T>(_window.get(), name);
    }

    void openWindow()
    {
        _window = std::make_unique<LogBrowser>();
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // The settings object is local, so its destructor has flushed the values to the file by the
    // time this returns; opening() reads that file right afterwards.
    void store(const QVariantMap &values)
    {
        auto settings = ConfigFile::makeQSettings();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
    }

private Q_SLOTS:
    // Runs once, before the first init(). If the check fails, QtTest runs no test at all, which
    // matters because cleanup() deletes the log folder with everything in it.
    void initTestCase()
    {
        // The temporary log folder lives in the system's temporary folder: this test's own.
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));
        QCOMPARE(Logger::instance()->temporaryFolderLogDirPath(), QDir(_temp.path()).filePath(u"tst_logbrowser-logdir"_qs));
    }

    void init()
    {
        Test::failOnUnexpectedWarnings();
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
    }

    // The order counts: the window goes first so that it cannot react, then the logger lets go of
    // its files, and the folder is deleted last.
    void cleanup()
    {
        _window.reset();
        auto *logger = Logger::instance();
        logger->disableTemporaryFolderLogDir();
        logger->setLogFile(QString());
        logger->setLogDebug(false);
        logger->removeLogRule({httpRule});
        logger->setMaxLogFiles(5);
        // A rotated log is compressed in the background, into the folder: it must be done before the folder goes,
        // or it leaves the folder behind for the next test.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        // Succeeds as well when the folder was never made, as in tests that don't log.
        QVERIFY(QDir(logger->temporaryFolderLogDirPath()).removeRecursively());
    }

    void opening_data()
    {
        QTest::addColumn<QVariantMap>("config");
        QTest::addColumn<bool>("http");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("temporaryFolder");
        QTest::newRow("nothing stored") << QVariantMap{} << false << 5 << false;
        QTest::newRow("everything on") << QVariantMap{{u"logHttp"_qs, true}, {u"numberOfLogsToKeep"_qs, 10}, {u"logToTemporaryLogDir"_qs, true}}
                                       << true << 10 << true;
        // The stored 2 is below the spin box's minimum, so 5 is shown; opening() also checks that
        // this correction is not written back.
        QTest::newRow("fewer than five kept") << QVariantMap{{u"numberOfLogsToKeep"_qs, 2}} << false << 5 << false;
    }

    // Opening the window shows the stored settings and runs none of the handlers.
    void opening()
    {
        QFETCH(QVariantMap, config);
        QFETCH(bool, http);
        QFETCH(int, kept);
        QFETCH(bool, temporaryFolder);
        store(config);
        // Taken after store() and before the window exists, so a difference later on can come from
        // opening it alone.
        const QByteArray before = Test::readFile(ConfigFile::configFile());
        auto *logger = Logger::instance();
        const QSet<QString> rules = logger->logRules();
        const int maxLogFiles = logger->maxLogFiles();

        openWindow();
        QCOMPARE(_window->objectName(), u"HVX__LogBrowser"_qs);
        QCOMPARE(_window->windowTitle(), u"Log Output"_qs);
        QCOMPARE(control<QLabel>("locationLabel")->text(), logger->temporaryFolderLogDirPath());
        QVERIFY(!control<QLabel>("warningIcon")->pixmap().isNull());
        QCOMPARE(control<QCheckBox>("httpLogButton")->text(), u"Log Http traffic "_qs);
        QCOMPARE(control<QCheckBox>("httpLogButton")->isChecked(), http);
        QCOMPARE(control<QCheckBox>("enableLoggingButton")->isChecked(), temporaryFolder);
        QCOMPARE(control<QSpinBox>("spinBox_numberOflogsToKeep")->value(), kept);
        QCOMPARE(control<QSpinBox>("spinBox_numberOflogsToKeep")->minimum(), 5);
        QCOMPARE(control<QSpinBox>("spinBox_numberOflogsToKeep")->maximum(), 99);

        // Setting the controls up changes their values, which could run the handlers. The same
        // bytes, rules and count show that none of them stored or applied anything.
        QCOMPARE(Test::readFile(ConfigFile::configFile()), before);
        QCOMPARE(logger->logRules(), rules);
        QCOMPARE(logger->maxLogFiles(), maxLogFiles);
        // Holds for the "everything on" row too: the box is ticked from the settings, but showing
        // the window doesn't start the log.
        QVERIFY(!logger->isLoggingToFile());
        QVERIFY(!QFileInfo::exists(logger->temporaryFolderLogDirPath()));
    }

    void restoresAStoredGeometry()
    {
        {
            // The block destroys the first window before the second is made, so the size can reach
            // it through the settings alone.
            LogBrowser other;
            other.resize(700, 450);
            ConfigFile().saveGeometry(&other);
        }
        openWindow();
        QCOMPARE(_window->size(), QSize(700, 450));
    }

    // Only the rule of the HTTP log comes and goes; other rules stay.
    void httpTraffic()
    {
        auto *logger = Logger::instance();
        // Debug logging is on beforehand so that there is another rule to lose; the last two
        // checks see that it survived both clicks.
        logger->setLogDebug(true);
        openWindow();
        auto *box = control<QCheckBox>("httpLogButton");
        QVERIFY(!httpLogOpen());

        Test::click(box);
        QVERIFY(ConfigFile().logHttp());
        QVERIFY(logger->logRules().contains(httpRule));
        QVERIFY(httpLogOpen());

        Test::click(box);
        QVERIFY(!ConfigFile().logHttp());
        // Off is stored as a value of its own, not by removing the key.
        QVERIFY(ConfigFile::makeQSettings().contains(u"logHttp"_qs));
        QVERIFY(!logger->logRules().contains(httpRule));
        QVERIFY(!httpLogOpen());
        QVERIFY(logger->logRules().contains(u"gui.*.debug=true"_qs));
        QVERIFY(logger->logDebug());
    }

    // Stored first and then applied, so that a lower count holds: 10 to 6 keeps 6, not 10.
    void keptLogs()
    {
        store({{u"numberOfLogsToKeep"_qs, 10}});
        auto *logger = Logger::instance();
        // Settings and logger both start at 10, so the result below can be traced to the key
        // presses.
        logger->setMaxLogFiles(10);
        openWindow();
        auto *spin = control<QSpinBox>("spinBox_numberOflogsToKeep");
        spin->setFocus();
        // Each press is one step with its own store and apply: 9, 8, 7, 6.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(spin, Qt::Key_Down);
        }
        QCOMPARE(ConfigFile().automaticDeleteOldLogs(), 6);
        QCOMPARE(logger->maxLogFiles(), 6);

        // Typing replaces the selection. The "1" alone is below the minimum of 5 and not yet a
        // value; 12 takes effect with the second key, without Enter. This also covers a rising
        // count, from 6 to 12.
        spin->selectAll();
        QTest::keyClicks(spin, u"12"_qs);
        QCOMPARE(ConfigFile().automaticDeleteOldLogs(), 12);
        QCOMPARE(logger->maxLogFiles(), 12);
        QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(ConfigFile().automaticDeleteOldLogs(), 11);
        QCOMPARE(logger->maxLogFiles(), 11);
    }

    // The folder is made and shown even while logging to it is off.
    void openFolder()
    {
        // Made before the click, so that it catches the address the window asks the desktop to
        // open.
        Test::UrlRecorder recorder;
        openWindow();
        const QString folder = Logger::instance()->temporaryFolderLogDirPath();
        // Opening the window must not have made the folder, otherwise the check after the click
        // would prove nothing.
        QVERIFY(!QFileInfo::exists(folder));
        QTest::mouseClick(control<QPushButton>("openFolderButton"), Qt::LeftButton);
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(logFiles(folder).isEmpty());
        QCOMPARE(recorder.urls(), QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(!Logger::instance()->isLoggingToFile());
    }

    // Ticking starts debug logs in the temporary folder, clearing ends them at once.
    void permanentLogging()
    {
        auto *logger = Logger::instance();
        openWindow();
        auto *box = control<QCheckBox>("enableLoggingButton");
        Test::click(box);
        QVERIFY(ConfigFile().automaticLogDir());
        QVERIFY(logger->isLoggingToFile());
        QVERIFY(logger->logDebug());
        const QString folder = logger->temporaryFolderLogDirPath();
        // The folder is new in this test, so the first tick must leave exactly one file.
        QCOMPARE(logFiles(folder), QStringList{u"tst_logbrowser.log"_qs});

        Test::click(box);
        QVERIFY(!ConfigFile().automaticLogDir());
        QVERIFY(!logger->isLoggingToFile());
        QVERIFY(!logger->logDebug());

        Test::click(box);
        QVERIFY(logger->isLoggingToFile());
        // A new log; the one before went aside (and is compressed in the background).
        QVERIFY(logFiles(folder).contains(u"tst_logbrowser.log"_qs));
        // The expression has no end anchor, so the old log is found whether the compression has
        // already added a suffix to its name or not.
        QVERIFY(!logFiles(folder).filter(QRegularExpression(u"^tst_logbrowser-.*\\.log"_qs)).isEmpty());
    }

    // A log file of the command line stays in use whatever the box says.
    void commandLineLogFileStays()
    {
        auto *logger = Logger::instance();
        const QString logFile = _settings->path() + u"/command-line.log"_qs;
        logger->setLogFile(logFile);
        // The settings now ask for the temporary folder while a log file is already set; the setup
        // must leave that file in charge.
        store({{u"logToTemporaryLogDir"_qs, true}});
        LogBrowser::setupLoggingFromConfig();
        QVERIFY(!QFileInfo::exists(logger->temporaryFolderLogDirPath()));

        openWindow();
        auto *box = control<QCheckBox>("enableLoggingButton");
        // The box shows what is stored, even though it has no effect at the moment. The first
        // click therefore clears it and the second ticks it again.
        QVERIFY(box->isChecked());
        Test::click(box);
        QVERIFY(logger->isLoggingToFile());
        Test::click(box);
        QVERIFY(logger->isLoggingToFile());
        QVERIFY(!QFileInfo::exists(logger->temporaryFolderLogDirPath()));
        QVERIFY(QFileInfo::exists(logFile));
    }

    void closeButton()
    {
        openWindow();
        QVERIFY(_window->isVisible());
        QTest::mouseClick(control<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Close), Qt::LeftButton);
        // Closing may just hide the window: _window still owns it and is read here, so it must not
        // delete itself.
        QVERIFY(!_window->isVisible());
    }
};

QTEST_MAIN(TestLogBrowser)
#include "tst_logbrowser.moc"
