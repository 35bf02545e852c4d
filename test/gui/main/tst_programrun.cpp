#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"
#include "support/testutils.h"

#include "account/account.h"
#include "configfile/configfile.h"
#include "discovery/discoverysinglelocaldirectoryjob.h"
#include "main/programrun.h"
#include "vfs/vfs.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtQuickControls2/QQuickStyle>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>

using namespace HVX;

namespace {
// What the platform had set up when the run showed its first dialog.
struct Seen
{
    bool dialog = false;
    QString openSslConf;
    QString quickStyle;
};
Seen seen;

void takeSeen()
{
    seen.dialog = true;
    seen.openSslConf = qEnvironmentVariable("OPENSSL_CONF");
    seen.quickStyle = QQuickStyle::name();
}

// Each application object the run makes gets the answerer; the newer-settings dialog is answered with Quit.
void prepareAnswerer()
{
    auto *answerer = Test::DialogAnswerer::instance();
    QObject::connect(answerer, &Test::DialogAnswerer::dialogOpened, answerer, [] { takeSeen(); });
    answerer->answerNextWithButton(QStringLiteral("Quit"));
}
Q_COREAPP_STARTUP_FUNCTION(prepareAnswerer)

// A local listing that runs on when the event loop has ended, holding the last reference to its folder's
// virtual-files object.
struct LateListing
{
    bool armed = false;
    QString folder;
    bool vfsDestroyed = false;
    bool applicationAlive = false;
};
LateListing lateListing;

void armLateListing()
{
    if (!lateListing.armed) {
        return;
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        QSharedPointer<Vfs> vfs(VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off).release());
        QObject::connect(vfs.data(), &QObject::destroyed, [] {
            lateListing.vfsDestroyed = true;
            lateListing.applicationAlive = QCoreApplication::instance() != nullptr;
        });
        QThreadPool::globalInstance()->start(new DiscoverySingleLocalDirectoryJob(Account::create(QUuid::createUuid()), lateListing.folder, 0, vfs));
    });
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
Q_COREAPP_STARTUP_FUNCTION(armLateListing)
}

// The program's run in this process, for what it sets up before it decides how to go on.
class TestProgramRun : public QObject
{
    Q_OBJECT

    QTemporaryDir _runtime;
    Test::ScratchSettings _settings;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_runtime.isValid());
        QVERIFY(_settings.isValid());
        QVERIFY(QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toLocal8Bit());
    }

    // The platform object has the application before the settings-version check can show its dialog, and also
    // in a second start, which ends before that check.
    void platformBeforeAnything_data()
    {
        QTest::addColumn<bool>("secondStart");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("newer settings dialog") << false << -1;
        QTest::newRow("second start") << true << 0;
    }

    void platformBeforeAnything()
    {
        QFETCH(bool, secondStart);
        QFETCH(int, exitCode);
        qunsetenv("OPENSSL_CONF");
        seen = {};
        ConfigFile::makeQSettings().setValue(QStringLiteral("clientVersion"), QStringLiteral("5.0"));
        // Another instance holds the guard.
        QLockFile running(_runtime.filePath(QStringLiteral("PelmorDocs.instance.lock")));
        if (secondStart) {
            QVERIFY(running.tryLock(0));
        }

        // No application object yet to ask for the program's path.
        QByteArray programPath = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        char *argv[] = {programPath.data(), nullptr};
        QCOMPARE(runProgram(1, argv), exitCode);

        const QString expected = QFileInfo(programPath).absolutePath() + QStringLiteral("/openssl.cnf");
        if (secondStart) {
            QVERIFY(!seen.dialog);
            QCOMPARE(qEnvironmentVariable("OPENSSL_CONF"), expected);
        } else {
            QVERIFY(seen.dialog);
            QCOMPARE(seen.openSslConf, expected);
            QCOMPARE(seen.quickStyle, u"Fusion"_qs);
        }
    }

    // What a listing still under way when the loop ends queues for the main thread is delivered, and what it
    // holds released, while the Qt application object lives.
    void listingAfterTheEventLoop()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (int i = 0; i < 100; ++i) {
            QVERIFY(!Test::writeFile(folder.path(), QStringLiteral("file%1.txt").arg(i), "local\n").isEmpty());
        }
        ConfigFile::makeQSettings().remove(QStringLiteral("clientVersion"));
        lateListing = {true, folder.path()};
        QByteArray programPath = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        char *argv[] = {programPath.data(), nullptr};
        QCOMPARE(runProgram(1, argv), 0);
        lateListing.armed = false;
        QVERIFY(lateListing.vfsDestroyed);
        QVERIFY(lateListing.applicationAlive);
    }
};

QTEST_APPLESS_MAIN(TestProgramRun)
#include "tst_programrun.moc"
