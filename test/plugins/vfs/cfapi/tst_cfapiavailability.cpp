#include "platform/volumes.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QUuid>
#include <QtTest/QTest>

using namespace HVX;

// The best virtual-files mode of this machine. Run as it is, the home folder lies on a Linux volume and Cloud
// Files is not there; with HVX_TEST_HOME_FILESYSTEM=NTFS it reports NTFS, and the plug-in is chosen.
class TestCfApiAvailability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString fileSystem = qEnvironmentVariable("HVX_TEST_HOME_FILESYSTEM");
        if (!fileSystem.isEmpty()) {
            PlatformLayer::Volumes::setFileSystemNameForTesting(QDir::homePath(), fileSystem);
        }
    }

    void bestMode()
    {
        const bool ntfs = PlatformLayer::Volumes::fileSystemName(QDir::homePath()).startsWith(u"NTFS"_qs, Qt::CaseInsensitive);
        const auto &manager = VfsPluginManager::instance();
        QCOMPARE(manager.bestAvailableVfsMode(), ntfs ? Vfs::Mode::WindowsCfApi : Vfs::Mode::Off);
        QCOMPARE(manager.isVfsPluginAvailable(Vfs::Mode::WindowsCfApi), ntfs);
        QVERIFY(manager.isVfsPluginAvailable(Vfs::Mode::Off));
        const auto vfs = manager.createVfsFromPlugin(Vfs::Mode::WindowsCfApi);
        QCOMPARE(bool(vfs), ntfs);
        if (vfs) {
            QCOMPARE(vfs->mode(), Vfs::Mode::WindowsCfApi);
            QVERIFY(vfs->pinStateActionsShown());
            QVERIFY(!vfs->hydrateFile("id", QDir::tempPath()));
        } else {
            const auto prepared = manager.prepare(QDir::homePath(), QUuid::createUuid(), Vfs::Mode::WindowsCfApi);
            QVERIFY(!prepared);
            QCOMPARE(prepared.error(), u"The Virtual filesystem cfapi is not supported on this platform"_qs);
        }
    }
};

QTEST_GUILESS_MAIN(TestCfApiAvailability)
#include "tst_cfapiavailability.moc"
