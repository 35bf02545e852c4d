/*
 * Asks VfsPluginManager for plug-ins with wrong metadata and checks that each is refused with a
 * warning that names the reason, and that neither a Vfs nor prepare() works for that mode
 * afterwards. The manager is a single instance that remembers a refusal, so order matters: the
 * last test forbids new warnings and relies on the modes having been tried before.
 */
#include "common/utility/enums.h"
#include "vfs/vfspluginmanager.h"

#include <QtTest/QtTest>

using namespace HVX;

// Runs from a folder that holds a plug-in with wrong metadata for every mode.
class TestVfsBadPlugins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedWithTheirReason_data()
    {
        QTest::addColumn<Vfs::Mode>("mode");
        QTest::addColumn<QString>("warning");
        QTest::newRow("wrong version") << Vfs::Mode::Off << u"Plugin has wrong version .*Veltaro_vfs_off.* \"4.0.1\""_qs;
        QTest::newRow("wrong type") << Vfs::Mode::WindowsCfApi << u"Plugin has wrong type .*Veltaro_vfs_cfapi.* \"sync\""_qs;
        QTest::newRow("wrong IID") << Vfs::Mode::OpenVFS << u"Plugin has wrong IID .*Veltaro_vfs_openvfs.* \"eu.veltaro.OtherFactory\""_qs;
    }

    void refusedWithTheirReason()
    {
        QFETCH(Vfs::Mode, mode);
        QFETCH(QString, warning);
        // Tells a plug-in that was not built apart from one that was refused. For the cfapi mode
        // the file is libVeltaro_vfs_cfapi.so.
        QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() + u"/libVeltaro_vfs_"_qs + Utility::enumToString(mode) + u".so"_qs),
            "the bad plug-in is built next to the test");

        // Has to be registered before the first query for this mode, which is the one that logs
        // the reason. QtTest also fails the test if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QVERIFY(!VfsPluginManager::instance().isVfsPluginAvailable(mode));

        // The failure is remembered: no second attempt, but every request for a factory says why there is none.
        QTest::failOnWarning(QRegularExpression(u"Plugin has wrong"_qs));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"Could not load plugin: not existent or bad metadata \"Veltaro_vfs_"_qs));
        QVERIFY(!VfsPluginManager::instance().createVfsFromPlugin(mode));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"Could not load plugin: not existent or bad metadata"_qs));
        const auto prepared = VfsPluginManager::instance().prepare(QCoreApplication::applicationDirPath(), QUuid::createUuid(), mode);
        QVERIFY(!prepared);
        QCOMPARE(prepared.error(), u"The Virtual filesystem %1 is not supported on this platform"_qs.arg(Utility::enumToString(mode)));
    }

    void bestModeIsOffEvenWhenOffIsRefused()
    {
        // A failOnWarning() pattern lasts for one test function, so it is set again here.
        QTest::failOnWarning(QRegularExpression(u"Plugin has wrong"_qs));
        // Off is the answer even though its plug-in was refused in the first row above, so this
        // result does not promise that a Vfs can be created.
        QCOMPARE(VfsPluginManager::instance().bestAvailableVfsMode(), Vfs::Mode::Off);
    }
};

QTEST_GUILESS_MAIN(TestVfsBadPlugins)
#include "tst_vfsbadplugins.moc"
