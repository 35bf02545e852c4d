#include "organizerfixture.h"

#include "support/testutils.h"

#include "folderman/folderman.h"
#include "notifications/systemnotificationrequest.h"
#include "ordivo/ordivoorganizer.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

#include <algorithm>

using namespace HVX;
using namespace Qt::StringLiterals;

namespace {
QString blockedTitle(const QString &name)
{
    return u"«%1» non si sincronizza"_s.arg(name);
}
}

// The organizer of an account whose spaces' sync folders can't be set up: this program folder holds no
// virtual-files plug-in.
class TestOrdivoFailedSetup : public QObject
{
    Q_OBJECT

    Test::OrganizerFixture _f;

    // Makes a file in the sync root and waits until a scan has blocked it: every item before it has been looked
    // at by then.
    bool scanned(const QString &marker)
    {
        if (Test::writeFile(_f.root, marker, "x").isEmpty()) {
            return false;
        }
        return QTest::qWaitFor([&] { return !_f.desktop->texts(blockedTitle(marker)).isEmpty(); }, 30000);
    }

    int notificationsTitled(const QString &start) const
    {
        return static_cast<int>(std::count_if(_f.desktop->requests.cbegin(), _f.desktop->requests.cend(),
            [&start](const SystemNotificationRequest &request) { return request.title().startsWith(start); }));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_f.setUp()); }
    void cleanup() { _f.stop(); }

    // The folder manager made the space's directory before the set-up failed: the directory is the program's,
    // no folder of the user's to block, and the failure is told once however often the spaces are listed.
    void folderThatFailedToBeSetUpIsNoNewItem()
    {
        QVERIFY(!VfsPluginManager::instance().isVfsPluginAvailable(Vfs::Mode::Off));
        QVERIFY(_f.start());
        _f.refresh();
        const QString personal = _f.root + u"/Personal"_s;
        QCOMPARE(_f.waitForNotification(u"La cartella di «Personal» non è pronta"_s),
            u"Non sono riuscito a prepararla per la sincronizzazione: i file di questo spazio per ora non arrivano sul PC. Se non si risolve, riavvia Pelmor Docs."_s);
        QVERIFY(QFileInfo(personal).isDir());
        QVERIFY(_f.folderMan->folders().isEmpty());
        QVERIFY(scanned(u"first.txt"_s));

        _f.refresh();
        QVERIFY(scanned(u"second.txt"_s));
        _f.refresh();
        QVERIFY(scanned(u"third.txt"_s));

        QCOMPARE(_f.desktop->texts(blockedTitle(u"Personal"_s)), QStringList());
        QVERIFY(!_f.organizer->blockedItems().contains(personal));
        QCOMPARE(notificationsTitled(u"La cartella di «Personal»"_s), 1);
        // No second directory for the same space.
        QVERIFY(!QFileInfo::exists(personal + u" (2)"_s));
    }
};

QTEST_MAIN(TestOrdivoFailedSetup)
#include "tst_ordivofailedsetup.moc"
