// The folder status model with real folders of two accounts on the test server.
#include "support/gui/guitestenvironment.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"

#include "common/utility/utility.h"
#include "configfile/configfile.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderstatusmodel/folderprogress.h"
#include "folderstatusmodel/folderstatusmodel.h"
#include "graphapi/spacesmanager.h"
#include "networkinformation/networkinformation.h"
#include "progress/progressdispatcher.h"
#include "scheduling/syncscheduler.h"
#include "syncengine/syncengine.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

using namespace HVX;
using namespace std::chrono_literals;
using Roles = FolderStatusModel::Roles;

namespace {
// Handed to addReadyFolder to pick the space; the personal folder is added without such an id. The
// same id serves twice: for the project folder and for the extra folder in rowsOfTheAccount.
const QString projectSpaceId = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$5f3e2a10-7b7c-4d2e-9f11-3a2b1c0d9e8f");
const QString bobSpaceId = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$9d1f3c2e-5b7a-4e60-8c21-7f0e6a4b2d13");

// Builds equal items on each call with the same arguments. That lets propagationTexts announce a
// folder in one loop and complete it in another with a separately built item of the same name.
SyncFileItem item(const QString &name, CSyncEnums::ItemType type, qint64 size, SyncFileItem::Direction direction = SyncFileItem::Down)
{
    SyncFileItem out(name);
    out._type = type;
    out._size = size;
    out._direction = direction;
    out.setInstruction(CSyncEnums::CSYNC_INSTRUCTION_NEW);
    return out;
}

// Returns the raw variant and leaves the conversion to the caller. An invalid variant converts to
// an empty string, 0.0 or a null folder pointer, so tests that care about the difference ask
// isValid().
QVariant roleOf(const FolderStatusModel &model, int row, Roles role)
{
    return model.data(model.index(row, 0), static_cast<int>(role));
}
}

// Server, accounts, folders and the visible page are set up once in initTestCase and shared by all
// tests, while each test builds its own model. A test that pauses a folder, disables syncing or
// changes the network must therefore put it back, or the next ones start from the wrong state.
class TestFolderStatusModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;
    std::unique_ptr<FolderMan> _folderMan;
    // Removed from disk with the test object. It is declared after the folder manager and would be
    // destroyed before it, which is why cleanupTestCase ends the folder manager by hand.
    QTemporaryDir _roots;
    AccountStatePtr _alice;
    AccountStatePtr _bob;
    // Plain pointers that this class never deletes. They are set in initTestCase and not used once
    // cleanupTestCase has destroyed the folder manager.
    Folder *_personal = nullptr;
    Folder *_project = nullptr;
    Folder *_bobs = nullptr;
    // The page the model belongs to: progress reaches only a model that someone sees.
    QWidget _page;

    // A new, empty local folder below the test's roots.
    QString localFolder(const QString &name)
    {
        const QString path = _roots.filePath(name);
        // An empty string reports that the directory could not be made. mkpath also succeeds for a
        // directory that exists, so the folder is only new and empty as long as each name is used
        // once.
        return QDir().mkpath(path) ? path : QString();
    }

    // Finds the row by comparing folder pointers, so no test depends on the order of the rows.
    // Gives -1 for a folder the model does not hold, such as one of the other account.
    int rowOf(const FolderStatusModel &model, const Folder *folder)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (roleOf(model, row, Roles::Folder).value<Folder *>() == folder) {
                return row;
            }
        }
        return -1;
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test and skips the tests if a check here fails, so
    // they can use the folders and their spaces without asking again.
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        _server = Test::startTwoSpacesServer();
        QVERIFY(_server);
        SyncEngine::minimumFileAgeForUpload = 0s;
        _folderMan = FolderMan::createInstance();
        _folderMan->setSyncEnabled(true);
        // Used bytes for the quota, known from the first listing of the spaces.
        QVERIFY(_server->reset({{QStringLiteral("alice"), {{QStringLiteral("notes.txt"), "Shopping list\n"}}}}));
        _alice = Test::connectedAccountState(*_server, QStringLiteral("alice"));
        QVERIFY(_alice);
        _bob = Test::connectedAccountState(*_server, QStringLiteral("bob"));
        QVERIFY(_bob);
        _personal = Test::addReadyFolder(_alice, *_server, localFolder(QStringLiteral("personal")));
        _project = Test::addReadyFolder(_alice, *_server, localFolder(QStringLiteral("project")), projectSpaceId);
        _bobs = Test::addReadyFolder(_bob, *_server, localFolder(QStringLiteral("bob")), bobSpaceId);
        // A failed check returns at once, so the calls below never go through a null folder.
        QVERIFY(_personal && _project && _bobs);
        // As the new-account flow gives it the personal space's.
        _personal->setPriority(100);
        // The spaces arrive asynchronously. The tests read names, descriptions and the quota from
        // them, and quota() goes through space() without a null check.
        QTRY_VERIFY_WITH_TIMEOUT(_personal->space() && _project->space() && _bobs->space(), 30000);
        // These first runs give both of Alice's folders the Success state that the icon and the
        // accessible description are compared with. Bob's folder is not run, as it only serves as
        // a folder of another account.
        QCOMPARE(Test::runNow(_personal), SyncResult::Success);
        QCOMPARE(Test::runNow(_project), SyncResult::Success);
        // Stays shown for the rest of the tests, since the progress tests need a visible page. The
        // opposite case in progressThrottle uses a widget of its own.
        _page.show();
    }

    // Runs before every test and every data row. The interval and the network state outlive a
    // single test, and a failed check leaves a test before its own clean-up, so both are set back
    // here.
    void init()
    {
        FolderStatusModel::ProgressInterval = 1s;
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{});
        NetworkInformation::instance()->setForcedCaptivePortal(false);
    }

    void cleanupTestCase()
    {
        // Ends the folders while their accounts, the server and the local directories still exist.
        // Left to the order of the members, the directories and account references would go first.
        _folderMan.reset();
    }

    // Only the account's folders are rows, and the model holds up to every structural check, also across a
    // reset after a folder went.
    void rowsOfTheAccount()
    {
        FolderStatusModel model(&_page);
        // Attached before the account is set, so the tester also watches the reset that fills the
        // model. Its findings count as failures of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAccountState(_alice);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(rowOf(model, _bobs), -1);
        QVERIFY(rowOf(model, _personal) >= 0 && rowOf(model, _project) >= 0);

        FolderStatusModel bobs(&_page);
        bobs.setAccountState(_bob);
        QCOMPARE(bobs.rowCount(), 1);
        QCOMPARE(roleOf(bobs, 0, Roles::Folder).value<Folder *>(), _bobs);

        // Compares the whole map, so a role that gains a name must be added here too. Priority has
        // none, although roles() reads it through data().
        QCOMPARE(model.roleNames(),
            (QHash<int, QByteArray>{{int(Roles::AccessibleDescriptionRole), "accessibleDescription"}, {int(Roles::DisplayName), "displayName"},
                {int(Roles::Subtitle), "subtitle"}, {int(Roles::FolderErrorMsg), "errorMsg"}, {int(Roles::SyncProgressOverallPercent), "progress"},
                {int(Roles::SyncProgressOverallString), "overallText"}, {int(Roles::SyncProgressItemString), "itemText"}, {int(Roles::Quota), "quota"},
                {int(Roles::FolderStatusIcon), "statusIcon"}, {int(Roles::Folder), "folder"}}));
        QVERIFY(!model.data(model.index(0, 0), Qt::EditRole).isValid());
        // With two rows, row 5 lies past the end and must give an invalid value.
        QVERIFY(!model.data(model.index(5, 0), static_cast<int>(Roles::DisplayName)).isValid());

        // A folder of the account that goes: its row stays, without a folder, until the next reset.
        auto *extra = Test::addReadyFolder(_alice, *_server, localFolder(QStringLiteral("extra")), projectSpaceId);
        QVERIFY(extra);
        // The reset takes the new folder in, which makes 2 + 1 = 3 rows even though two of the
        // folders now belong to the same space.
        model.resetFolders();
        QCOMPARE(model.rowCount(), 3);
        // Remembered before the removal, because afterwards the row can no longer be found by its
        // folder.
        const int row = rowOf(model, extra);
        _folderMan->removeFolder(extra);
        // Waits, as the folder object may go only once the event loop runs. From here on the local
        // pointer dangles and is not used again.
        QTRY_VERIFY(!roleOf(model, row, Roles::Folder).value<Folder *>());
        QVERIFY(!roleOf(model, row, Roles::DisplayName).isValid());
        model.resetFolders();
        QCOMPARE(model.rowCount(), 2);
    }

    // The expected value is a QVariant so that strings, lists and numbers fit into one column. The
    // table is built after initTestCase, so it can use the path of the temporary directory.
    void roles_data()
    {
        QTest::addColumn<bool>("personal");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("name") << true << int(Roles::DisplayName) << QVariant(QStringLiteral("Personal"));
        QTest::newRow("subtitle: the description") << true << int(Roles::Subtitle) << QVariant(QStringLiteral("Alice's own files"));
        QTest::newRow("subtitle without a description: the local path")
            << false << int(Roles::Subtitle) << QVariant(QStringLiteral("Local folder: %1").arg(QDir::toNativeSeparators(_roots.filePath(QStringLiteral("project")))));
        QTest::newRow("no total: no quota") << false << int(Roles::Quota) << QVariant(QString());
        // The icon is a string of exactly one character, the glyph. This row relies on the
        // successful first run and on the default network state from init().
        QTest::newRow("synced, connected") << true << int(Roles::FolderStatusIcon) << QVariant(QString(QChar(0xF058)));
        QTest::newRow("no errors") << true << int(Roles::FolderErrorMsg) << QVariant(QStringList());
        QTest::newRow("no progress") << true << int(Roles::SyncProgressOverallPercent) << QVariant(0.0);
        QTest::newRow("accessible description")
            << true << int(Roles::AccessibleDescriptionRole) << QVariant(QStringLiteral("Personal,Success,Alice's own files"));
        // The personal space's priority is 100, the project's 0.
        QTest::newRow("priority key") << true << int(Roles::Priority) << QVariant(qint64(100 * 100 - 'p'));
        // By character codes the row above gives 100 * 100 - 112 = 9888 and this one 0 * 100 - 100
        // = -100. Keys can be negative, so the type has to be signed.
        QTest::newRow("priority key of priority 0") << false << int(Roles::Priority) << QVariant(qint64(-'d'));
    }

    void roles()
    {
        QFETCH(bool, personal);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        // A new model for each row has seen no progress yet, which is what the expected 0.0 of the
        // "no progress" row stands on.
        FolderStatusModel model(&_page);
        model.setAccountState(_alice);
        auto *folder = personal ? _personal : _project;
        QCOMPARE(roleOf(model, rowOf(model, folder), Roles(role)), expected);
    }

    // The space's quota with a total: what the server says is used of it.
    void quota()
    {
        FolderStatusModel model(&_page);
        model.setAccountState(_alice);
        // Read from the space instead of written as a constant, because the server does the
        // counting. The 14 bytes of notes.txt from initTestCase keep it above zero, so the next
        // check fails if no usage was reported at all.
        const qint64 used = _personal->space()->drive().getQuota().getUsed();
        QVERIFY(used > 0);
        // The total is 10 * 1024 * 1024 * 1024 = 10737418240 bytes. Both numbers go through the
        // same formatting helper as the expected text needs, so units and rounding are not
        // repeated here.
        QCOMPARE(roleOf(model, rowOf(model, _personal), Roles::Quota).toString(),
            QStringLiteral("%1 of %2 used").arg(Utility::octetsToString(used), Utility::octetsToString(10737418240)));
    }

    // The glyph tells what stops a folder from syncing: the account offline, the folder paused, or a network that
    // holds syncs back.
    void statusIcon_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QChar>("glyph");
        QTest::newRow("paused") << "paused" << QChar(0xF28B);
        QTest::newRow("metered") << "metered" << QChar(0xF28B);
        QTest::newRow("captive portal") << "portal" << QChar(0xF28B);
        // The only condition with a glyph of its own; the three above share one, since each of
        // them holds syncs back while the account itself stays usable.
        QTest::newRow("offline") << "offline" << QChar(0xE560);
    }

    void statusIcon()
    {
        QFETCH(QString, condition);
        QFETCH(QChar, glyph);
        FolderStatusModel model(&_page);
        model.setAccountState(_alice);
        const int row = rowOf(model, _personal);
        if (condition == QLatin1String("paused")) {
            _personal->setSyncPaused(true);
        } else if (condition == QLatin1String("metered")) {
            // Starts from a default state and changes one field, so that each row tests a single
            // cause.
            NetworkInformation::SystemState state;
            state.metered = true;
            NetworkInformation::instance()->setSystemStateForTesting(state);
        } else if (condition == QLatin1String("portal")) {
            NetworkInformation::SystemState state;
            state.behindCaptivePortal = true;
            NetworkInformation::instance()->setSystemStateForTesting(state);
        } else {
            NetworkInformation::SystemState state;
            state.reachability = QNetworkInformation::Reachability::Disconnected;
            NetworkInformation::instance()->setSystemStateForTesting(state);
            // Checked without waiting: the account must already have left the connected state when
            // the icon is read below.
            QCOMPARE(_alice->state(), AccountState::Disconnected);
        }
        QCOMPARE(roleOf(model, row, Roles::FolderStatusIcon).toString(), QString(glyph));

        // Undoes all conditions, whichever was set. The wait matters after the offline row,
        // because reconnecting takes time and the following tests run syncs on this account.
        _personal->setSyncPaused(false);
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{});
        QTRY_VERIFY_WITH_TIMEOUT(_alice->isConnected() && _alice->readyForSync(), 30000);
    }

    // A queued folder says so, with the other progress cleared; a finished run clears it all.
    void queuedAndFinished()
    {
        FolderStatusModel model(&_page);
        model.setAccountState(_alice);
        const int row = rowOf(model, _project);
        // With syncing disabled the queued folder cannot start, so it stays in the Queued state
        // for as long as the checks below need.
        _folderMan->setSyncEnabled(false);
        _folderMan->scheduler()->enqueueFolder(_project, SyncScheduler::Priority::Low);
        QCOMPARE(_project->syncState(), SyncResult::Queued);
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallString).toString(), Utility::enumToDisplayName(SyncResult::Queued));
        QCOMPARE(roleOf(model, row, Roles::SyncProgressItemString).toString(), QString());
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallPercent).toDouble(), 0.0);
        // Has to exist before syncing is enabled again, or a quick run could finish unseen and the
        // wait would time out.
        QSignalSpy finished(_project, &Folder::syncFinished);
        _folderMan->setSyncEnabled(true);
        QVERIFY(finished.wait(30000));
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallString).toString(), QString());
    }

    // The texts of a real run, as the model takes them over: discovery of the remote side, reconciling, then the
    // propagation counted by files and bytes up to all of it.
    void progressOfARealSync()
    {
        // Without an interval no update is held back, so phases that last only a moment are
        // recorded too. init() restores one second for the next test.
        FolderStatusModel::ProgressInterval = 0s;
        FolderStatusModel model(&_page);
        model.setAccountState(_alice);
        const int row = rowOf(model, _personal);
        // The run has to bring down the new folder Reports and two files. That makes the three
        // items of "file 3 of 3" and 3000 + 5000 = 8000 bytes.
        QVERIFY(!_server->putRemoteFile(QStringLiteral("alice"), QStringLiteral("Reports/q1.txt"), QByteArray(3000, 'a')).isEmpty());
        QVERIFY(!_server->putRemoteFile(QStringLiteral("alice"), QStringLiteral("Reports/q2.txt"), QByteArray(5000, 'b')).isEmpty());

        QStringList overall;
        QStringList items;
        QList<double> percents;
        QStringList described;
        // Copies the values at each change, since the next one overwrites them and the end of the
        // run clears them.
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from) {
            if (from.row() != row) {
                return;
            }
            overall.append(roleOf(model, row, Roles::SyncProgressOverallString).toString());
            items.append(roleOf(model, row, Roles::SyncProgressItemString).toString());
            percents.append(roleOf(model, row, Roles::SyncProgressOverallPercent).toDouble());
            // Once the run is over the description names the result instead of the running sync,
            // so it is only collected before that.
            if (_personal->isSyncRunning()) {
                described.append(roleOf(model, row, Roles::AccessibleDescriptionRole).toString());
            }
        });
        QCOMPARE(Test::runNow(_personal), SyncResult::Success);
        // The handler refers to the local lists, which are destroyed before the model because they
        // were declared after it. A later change must not reach it any more.
        disconnect(&model, nullptr, this, nullptr);

        QVERIFY2(overall.contains(QStringLiteral("Checking for changes in remote »Reports«")), qPrintable(overall.join(u'|')));
        QVERIFY(overall.contains(QStringLiteral("Reconciling changes")));
        QVERIFY2(overall.contains(QStringLiteral("%1 of %1, file 3 of 3").arg(Utility::octetsToString(8000))), qPrintable(overall.join(u'|')));
        // The model gives progress as a fraction from 0 to 1, whereas the texts tested in
        // propagationTexts carry a percentage up to 100.
        QVERIFY(percents.contains(1.0));
        QVERIFY(std::all_of(percents.cbegin(), percents.cend(), [](double p) { return p >= 0.0 && p <= 1.0; }));
        // Either file will do, as the test does not fix which one is reported or in what order.
        QVERIFY2(std::any_of(items.cbegin(), items.cend(), [](const QString &t) { return t.contains(QStringLiteral("q1.txt")) || t.contains(QStringLiteral("q2.txt")); }),
            qPrintable(items.join(u'|')));
        QVERIFY(std::any_of(described.cbegin(), described.cend(), [](const QString &t) { return t.startsWith(QStringLiteral("Personal,Sync running,")) && t.contains(u'%'); }));
        // The finished run leaves no progress behind.
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallString).toString(), QString());
        QCOMPARE(roleOf(model, row, Roles::SyncProgressItemString).toString(), QString());
    }

    // Progress of one phase at most once a second; a new phase at once; none without a visible page.
    void progressThrottle()
    {
        FolderStatusModel model(&_page);
        model.setAccountState(_alice);
        const int row = rowOf(model, _project);
        ProgressInfo progress;
        progress._status = ProgressInfo::Discovery;
        progress._remoteDiscoveryFolder = QStringLiteral("first");
        // Calls the slot directly with a hand-made progress, so no sync runs. The first update is
        // taken over at once.
        model.slotSetProgress(progress, _project);
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallString).toString(), QStringLiteral("Checking for changes in remote »first«"));
        progress._remoteDiscoveryFolder = QStringLiteral("second");
        // Same phase and well within the second that init() has set, so the update is dropped and
        // the text still names the first folder.
        model.slotSetProgress(progress, _project);
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallString).toString(), QStringLiteral("Checking for changes in remote »first«"));
        progress._remoteDiscoveryFolder.clear();
        progress._localDiscoveryFolder = QStringLiteral("here");
        // Lets the next update of the same phase through without waiting a second. With the remote
        // folder cleared, discovery speaks of the local one.
        FolderStatusModel::ProgressInterval = 0s;
        model.slotSetProgress(progress, _project);
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallString).toString(), QStringLiteral("Checking for changes in local »here«"));
        // With the full interval back, only the change of phase can explain that the next update
        // gets through.
        FolderStatusModel::ProgressInterval = 1s;
        progress._status = ProgressInfo::Reconcile;
        model.slotSetProgress(progress, _project);
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallString).toString(), QStringLiteral("Reconciling changes"));

        // Another folder's progress, or a page nobody sees, changes nothing.
        progress._status = ProgressInfo::Discovery;
        progress._remoteDiscoveryFolder = QStringLiteral("elsewhere");
        // Going from reconciling back to discovery is a new phase, so the throttle would not stop
        // this update. It is ignored because Bob's folder has no row here.
        model.slotSetProgress(progress, _bobs);
        QCOMPARE(roleOf(model, row, Roles::SyncProgressOverallString).toString(), QStringLiteral("Reconciling changes"));
        QWidget hidden;
        FolderStatusModel unseen(&hidden);
        unseen.setAccountState(_alice);
        // This is the first update for a new model and the folder is one of its rows, so only the
        // page that was never shown can keep the text empty.
        unseen.slotSetProgress(progress, _project);
        QCOMPARE(roleOf(unseen, rowOf(unseen, _project), Roles::SyncProgressOverallString).toString(), QString());
    }

    void propagationTexts_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<QString>("overallText");
        // From 0 to 100, unlike the fraction that the model's role returns.
        QTest::addColumn<float>("percent");

        const auto size = [](qint64 bytes) { return Utility::octetsToString(bytes); };
        // Folders have no size, so the progress counts items: 3 of 10 is 30 percent, and no bytes
        // are mentioned. Numbering starts at d0, which makes d2 the third and last one finished.
        QTest::newRow("3 of 10 folders") << "folders" << QStringLiteral("downloading d2") << QStringLiteral("file 3 of 10") << 30.0f;
        // 1024 + 0 files of 4096 + 1 file; with no rate yet nothing is left to wait, which the estimate trusts.
        QTest::newRow("a download without a rate")
            << "download" << QStringLiteral("downloading big.bin (%1 of %2)").arg(size(1024), size(4096))
            << QStringLiteral("%1 left, %2 of %3, file 1 of 1").arg(Utility::durationToDescriptiveString1(0), size(1024), size(4096)) << 25.0f;
        QTest::newRow("nothing in progress: the last finished item")
            << "finished" << QStringLiteral("downloading done.txt (%1 of %1)").arg(size(10)) << QStringLiteral("%1 of %1, file 1 of 1").arg(size(10))
            << 100.0f;
        // With no totals the result must be 0 and empty texts, not a division by zero.
        QTest::newRow("nothing at all") << "empty" << QString() << QString() << 0.0f;
    }

    // Needs no model, folder or server: it fills a ProgressInfo by hand and turns it into texts
    // directly.
    void propagationTexts()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, itemText);
        QFETCH(QString, overallText);
        QFETCH(float, percent);
        ProgressInfo progress;
        progress._status = ProgressInfo::Propagation;
        if (scenario == QLatin1String("folders")) {
            for (int i = 0; i < 10; ++i) {
                // Every item is announced before any is completed, as the totals are what the
                // finished items are measured against.
                progress.adjustTotalsForFile(item(QStringLiteral("d%1").arg(i), CSyncEnums::ItemTypeDirectory, 0));
            }
            for (int i = 0; i < 3; ++i) {
                progress.setProgressComplete(item(QStringLiteral("d%1").arg(i), CSyncEnums::ItemTypeDirectory, 0));
            }
        } else if (scenario == QLatin1String("download")) {
            const auto big = item(QStringLiteral("big.bin"), CSyncEnums::ItemTypeFile, 4096);
            progress.adjustTotalsForFile(big);
            // Reports 1024 of 4096 bytes, a quarter, and does not complete the file. The text
            // still says "file 1 of 1", because the file in progress is counted.
            progress.setProgressItem(big, 1024);
        } else if (scenario == QLatin1String("finished")) {
            const auto done = item(QStringLiteral("done.txt"), CSyncEnums::ItemTypeFile, 10);
            progress.adjustTotalsForFile(done);
            progress.setProgressItem(done, 5);
            // Completing the file counts all 10 bytes although only 5 were reported, and leaves
            // nothing in progress, so the text falls back to this item.
            progress.setProgressComplete(done);
        }
        const auto texts = FolderProgressTexts::fromPropagation(progress);
        QCOMPARE(texts.itemText, itemText);
        QCOMPARE(texts.overallText, overallText);
        QCOMPARE(texts.overallPercent, percent);
    }
};

// Creates the application object before the test object, which the QWidget member needs. The moc
// output is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFolderStatusModel)
#include "tst_folderstatusmodel.moc"
