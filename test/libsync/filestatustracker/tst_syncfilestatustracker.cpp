/*
 * Drives the status tracker of an engine by hand: a test emits the engine's aboutToPropagate,
 * itemCompleted or finished signal, or calls a tracker slot, and then looks at two things. One is
 * what the tracker answers when asked through tag, the other is what it sent by itself through
 * fileStatusChanged, which _pushes collects in order. Files and journal records are made first,
 * because the answer depends on both. No sync run is started, so the item lists and their results
 * are whatever the test puts together.
 */
#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "filestatustracker/syncfilestatustracker.h"
#include "networktestsupport/testaccount.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using Tag = SyncFileStatus::SyncFileStatusTag;
using I = CSyncEnums::SyncInstruction;

namespace {
// The item is shared with the set given to the engine: a test keeps the pointer, sets _status on
// it later and emits itemCompleted with the same object.
SyncFileItemPtr makeItem(const QString &path, I instruction, SyncFileItem::Status status = SyncFileItem::NoStatus, const QString &permissions = {})
{
    auto item = SyncFileItemPtr::create(path);
    item->setInstruction(instruction);
    item->_status = status;
    item->_type = CSyncEnums::ItemTypeFile;
    item->_direction = SyncFileItem::Up;
    // Without permissions the item keeps its default _remotePerm instead of one parsed from an
    // empty string.
    if (!permissions.isEmpty()) {
        item->_remotePerm = RemotePermissions::fromServerString(permissions);
    }
    return item;
}
}

// The tracker of a real engine on a real folder and journal; the engine's run signals are emitted by the test.
class TestSyncFileStatusTracker : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // The engine works on a plain pointer to this journal, whose file lies in _dir. Hence the
    // order of the three members: each outlives the ones declared after it.
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<SyncEngine> _engine;
    // Absolute path and status of each push, in order of arrival. Some tests clear it midway to
    // look at one phase alone.
    QList<QPair<QString, SyncFileStatus>> _pushes;

    SyncFileStatusTracker &tracker() { return _engine->syncFileStatusTracker(); }
    QString root() const { return _dir->path() + QLatin1Char('/'); }
    // Turns a relative path into the form the tracker pushes. The empty path is the sync root,
    // which is pushed without the trailing slash that root() has.
    QString system(const QString &relative) const { return relative.isEmpty() ? _dir->path() : root() + relative; }

    void createFiles(const QStringList &paths)
    {
        for (const QString &path : paths) {
            QVERIFY(QDir().mkpath(QFileInfo(root() + path).path()));
            QVERIFY(Test::writeFile(root() + path, "x"));
        }
    }

    // Makes the path known to the journal. Folders are entered this way too and then also carry
    // the file type; the tests read back no more than the tag and the shared flag.
    void record(const QString &path, const QString &permissions = {})
    {
        SyncFileItem item(path);
        item._type = CSyncEnums::ItemTypeFile;
        item._etag = u"e"_qs;
        item._fileId = "id";
        item._remotePerm = RemotePermissions::fromServerString(permissions);
        QVERIFY(_journal->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)));
    }

    // Asks the tracker anew, whereas pushesOf shows what was announced. The two can differ when a
    // change is not pushed, so many tests check both.
    Tag tag(const QString &path) { return tracker().fileStatus(path).tag(); }

    // The pushes of one path, in order.
    QList<Tag> pushesOf(const QString &relative) const
    {
        QList<Tag> tags;
        for (const auto &push : _pushes) {
            if (push.first == system(relative)) {
                tags << push.second.tag();
            }
        }
        return tags;
    }

    void propagate(const QList<SyncFileItemPtr> &items)
    {
        // The tests compare _pushes right after this returns, with no event loop run in between,
        // so the tracker has to answer within the emit.
        SyncFileItemSet set(items.cbegin(), items.cend());
        Q_EMIT _engine->aboutToPropagate(set);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no counts,
    // problems or records carry over.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _journal = std::make_unique<SyncJournalDb>(_dir->filePath(u".sync_journal.db"_qs));
        QVERIFY(_journal->open());
        _engine = std::make_unique<SyncEngine>(Test::makeTestAccount(QUrl(u"http://127.0.0.1:1/"_qs)), QUrl(u"http://127.0.0.1:1/dav"_qs), root(),
            QString(), _journal.get());
        // The excluded row of diskAndJournal_data needs this pattern. It is added before the
        // reload, ahead of any status question.
        _engine->addManualExclude(u"*.tmp"_qs);
        QVERIFY(_engine->reloadExcludes());
        // The test object lives through all the tests, so pushes of the test before would still be
        // in the list.
        _pushes.clear();
        connect(&tracker(), &SyncFileStatusTracker::fileStatusChanged, this,
            [this](const QString &path, SyncFileStatus status) { _pushes.append({path, status}); });
    }

    // Takes down in reverse order of init: the engine uses the journal, and the journal has its
    // file open in the folder that QTemporaryDir deletes.
    void cleanup()
    {
        _engine.reset();
        _journal.reset();
        _dir.reset();
    }

    void syncingShowsOnEveryParent()
    {
        createFiles({u"a/b/c.txt"_qs});
        const auto item = makeItem(u"a/b/c.txt"_qs, I::CSYNC_INSTRUCTION_NEW);
        propagate({item});
        // The empty string stands for the sync root, which shows the syncing state like any other
        // parent.
        for (const QString &path : {u"a/b/c.txt"_qs, u"a/b"_qs, u"a"_qs, QString()}) {
            QCOMPARE(pushesOf(path), QList<Tag>{SyncFileStatus::StatusSync});
            QCOMPARE(tag(path), SyncFileStatus::StatusSync);
        }
        // Must come before the completion: once the file no longer counts as syncing, the tracker
        // looks at the journal to choose between StatusUpToDate and StatusNone.
        record(u"a/b/c.txt"_qs);
        item->_status = SyncFileItem::Success;
        Q_EMIT _engine->itemCompleted(item);
        QCOMPARE(pushesOf(u"a/b/c.txt"_qs), (QList<Tag>{SyncFileStatus::StatusSync, SyncFileStatus::StatusUpToDate}));
        for (const QString &path : {u"a/b"_qs, u"a"_qs}) {
            // Not in the journal: nothing to show once done.
            QCOMPARE(pushesOf(path), (QList<Tag>{SyncFileStatus::StatusSync, SyncFileStatus::StatusNone}));
        }
        // The root has no record either, yet it ends up to date where a and a/b end with no
        // status.
        QCOMPARE(pushesOf(QString()), (QList<Tag>{SyncFileStatus::StatusSync, SyncFileStatus::StatusUpToDate}));
    }

    void twoItemsBelowOneFolderPushItOnce()
    {
        createFiles({u"a/x"_qs, u"a/y"_qs});
        const auto x = makeItem(u"a/x"_qs, I::CSYNC_INSTRUCTION_SYNC);
        const auto y = makeItem(u"a/y"_qs, I::CSYNC_INSTRUCTION_SYNC);
        propagate({x, y});
        // Two items raise the count of a to 2, but a push is due only when the count leaves 0.
        // When x completes it falls to 1, which is no change to show; when y completes it reaches
        // 0 and the second push comes.
        QCOMPARE(pushesOf(u"a"_qs).size(), 1);
        x->_status = SyncFileItem::Success;
        Q_EMIT _engine->itemCompleted(x);
        QCOMPARE(pushesOf(u"a"_qs).size(), 1);
        QCOMPARE(tag(u"a"_qs), SyncFileStatus::StatusSync);
        // A completion nobody counted up lowers nothing.
        Q_EMIT _engine->itemCompleted(x);
        // If the repeated completion of x were counted, a would drop from 1 to 0 here and look
        // finished while y is still under way.
        QCOMPARE(tag(u"a"_qs), SyncFileStatus::StatusSync);
        y->_status = SyncFileItem::Success;
        Q_EMIT _engine->itemCompleted(y);
        QCOMPARE(pushesOf(u"a"_qs).size(), 2);
        QCOMPARE(tag(u"a"_qs), SyncFileStatus::StatusNone);
    }

    void problems_data()
    {
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Tag>("expected");
        const QStringList none;
        // An error shows as such on the file itself and as a warning on each folder above it, up
        // to the root. An ignored file shows as excluded and leaves its folders alone.
        QTest::newRow("error itself") << QStringList{u"a/b/c.txt"_qs} << none << u"a/b/c.txt"_qs << SyncFileStatus::StatusError;
        QTest::newRow("error below folder") << QStringList{u"a/b/c.txt"_qs} << none << u"a/b"_qs << SyncFileStatus::StatusWarning;
        QTest::newRow("error further below") << QStringList{u"a/b/c.txt"_qs} << none << u"a"_qs << SyncFileStatus::StatusWarning;
        QTest::newRow("error below root") << QStringList{u"a/b/c.txt"_qs} << none << QString() << SyncFileStatus::StatusWarning;
        QTest::newRow("warning does not rise") << none << QStringList{u"a/b/d.txt"_qs} << u"a/b"_qs << SyncFileStatus::StatusUpToDate;
        QTest::newRow("warning itself") << none << QStringList{u"a/b/d.txt"_qs} << u"a/b/d.txt"_qs << SyncFileStatus::StatusExcluded;
        // The name a/b-x begins with the text a/b but lies beside that folder, so a bare prefix
        // comparison would give a wrong warning.
        QTest::newRow("sibling name is no child") << QStringList{u"a/b-x"_qs} << none << u"a/b"_qs << SyncFileStatus::StatusUpToDate;
        // In byte order '-' comes before '/', so a/b-x sorts between a/b and a/b/c.txt. A search
        // that gives up at the first entry that is no child would miss the error.
        QTest::newRow("child found past a sibling") << QStringList{u"a/b-x"_qs, u"a/b/c.txt"_qs} << none << u"a/b"_qs << SyncFileStatus::StatusWarning;
        QTest::newRow("other case") << QStringList{u"a/b/c.txt"_qs} << none << u"A/B/C.txt"_qs
                                    << (Utility::fsCasePreserving() ? SyncFileStatus::StatusError : SyncFileStatus::StatusNone);
    }

    void problems()
    {
        QFETCH(QStringList, errors);
        QFETCH(QStringList, warnings);
        QFETCH(QString, path);
        // The folders need records, or they would show StatusNone instead of StatusUpToDate in the
        // rows where nothing rises to them.
        for (const QString &folder : {u"a"_qs, u"a/b"_qs}) {
            QVERIFY(QDir().mkpath(root() + folder));
            record(folder);
        }
        createFiles(errors + warnings);
        // Linux keeps case: the other-case name needs a file of its own to be looked up.
        if (!path.isEmpty() && !QFileInfo::exists(root() + path)) {
            createFiles({path});
        }
        for (const QString &file : errors + warnings) {
            record(file);
        }
        QList<SyncFileItemPtr> items;
        for (const QString &error : errors) {
            // With the instruction NONE the item does not count as syncing, so its error shows at
            // once.
            items << makeItem(error, I::CSYNC_INSTRUCTION_NONE, SyncFileItem::NormalError);
        }
        for (const QString &warning : warnings) {
            items << makeItem(warning, I::CSYNC_INSTRUCTION_IGNORE, SyncFileItem::FileIgnored);
        }
        propagate(items);
        QTEST(tag(path), "expected");
    }

    void problemsGoAwayWithTheNextRun()
    {
        createFiles({u"a/c.txt"_qs});
        record(u"a"_qs);
        record(u"a/c.txt"_qs);
        propagate({makeItem(u"a/c.txt"_qs, I::CSYNC_INSTRUCTION_NONE, SyncFileItem::NormalError)});
        QCOMPARE(tag(u"a"_qs), SyncFileStatus::StatusWarning);
        _pushes.clear();
        // A run without items replaces the problems of the last one. The paths that lose their
        // mark, here the file, its folder and the root, are each pushed once with their new
        // status.
        propagate({});
        QCOMPARE(tag(u"a"_qs), SyncFileStatus::StatusUpToDate);
        QCOMPARE(pushesOf(u"a/c.txt"_qs), QList<Tag>{SyncFileStatus::StatusUpToDate});
        QCOMPARE(pushesOf(u"a"_qs), QList<Tag>{SyncFileStatus::StatusUpToDate});
        QCOMPARE(pushesOf(QString()), QList<Tag>{SyncFileStatus::StatusUpToDate});
    }

    void diskAndJournal_data()
    {
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<bool>("inJournal");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Tag>("expected");
        QTest::addColumn<bool>("shared");
        // A file that is not on disk has no status, even with a journal record.
        QTest::newRow("missing on disk") << false << true << QString() << u"f.txt"_qs << SyncFileStatus::StatusNone << false;
        QTest::newRow("unknown") << true << false << QString() << u"f.txt"_qs << SyncFileStatus::StatusNone << false;
        QTest::newRow("known") << true << true << u"WD"_qs << u"f.txt"_qs << SyncFileStatus::StatusUpToDate << false;
        // The S in the permissions sets the shared flag beside the tag and leaves the tag as it
        // is.
        QTest::newRow("known and shared") << true << true << u"WDS"_qs << u"f.txt"_qs << SyncFileStatus::StatusUpToDate << true;
        // The exclude pattern wins over the journal record.
        QTest::newRow("excluded") << true << true << QString() << u"f.tmp"_qs << SyncFileStatus::StatusExcluded << false;
    }

    void diskAndJournal()
    {
        QFETCH(bool, onDisk);
        QFETCH(bool, inJournal);
        QFETCH(QString, permissions);
        QFETCH(QString, name);
        if (onDisk) {
            createFiles({name});
        }
        if (inJournal) {
            record(name, permissions);
        }
        const auto status = tracker().fileStatus(name);
        QTEST(status.tag(), "expected");
        QTEST(status.shared(), "shared");
    }

    void missingFileWinsOverSyncCount()
    {
        // The file is never created. The item counts as syncing, which would give StatusSync for
        // an existing file, but the look at the disk comes first.
        propagate({makeItem(u"gone.txt"_qs, I::CSYNC_INSTRUCTION_NEW)});
        QCOMPARE(tag(u"gone.txt"_qs), SyncFileStatus::StatusNone);
    }

    void touchedUntilNextPropagation()
    {
        createFiles({u"t.txt"_qs, u"other.txt"_qs});
        record(u"t.txt"_qs);
        record(u"other.txt"_qs);
        // This slot takes absolute paths, unlike fileStatus and slotAddSilentlyExcluded, which
        // take paths relative to the root.
        tracker().slotPathTouched(root() + u"t.txt"_qs);
        tracker().slotPathTouched(root() + u"other.txt"_qs);
        QCOMPARE(pushesOf(u"t.txt"_qs), QList<Tag>{SyncFileStatus::StatusSync});
        QCOMPARE(tag(u"t.txt"_qs), SyncFileStatus::StatusSync);
        propagate({makeItem(u"t.txt"_qs, I::CSYNC_INSTRUCTION_NONE, SyncFileItem::NoStatus)});
        QCOMPARE(tag(u"t.txt"_qs), SyncFileStatus::StatusUpToDate);
        // A touched path the run did not take up is pushed as it is now.
        QCOMPARE(pushesOf(u"other.txt"_qs), (QList<Tag>{SyncFileStatus::StatusSync, SyncFileStatus::StatusUpToDate}));
    }

    void silentlyExcluded()
    {
        createFiles({u"skip/x"_qs});
        record(u"skip"_qs);
        // Pushed at once, without waiting for a run, and the journal record of the folder does not
        // outweigh it.
        tracker().slotAddSilentlyExcluded(u"skip"_qs);
        QCOMPARE(pushesOf(u"skip"_qs), QList<Tag>{SyncFileStatus::StatusExcluded});
        QCOMPARE(tag(u"skip"_qs), SyncFileStatus::StatusExcluded);
    }

    void finishFlushesCountsThenRoot()
    {
        createFiles({u"d/f"_qs});
        propagate({makeItem(u"d/f"_qs, I::CSYNC_INSTRUCTION_NEW)});
        QCOMPARE(tag(QString()), SyncFileStatus::StatusSync);
        _pushes.clear();
        // The item never completed, so d/f, d and the root are still counted as syncing. The end
        // of the run has to drop these counts itself, or they would show StatusSync for good.
        Q_EMIT _engine->finished(false);
        QCOMPARE(tag(u"d"_qs), SyncFileStatus::StatusNone);
        QCOMPARE(tag(QString()), SyncFileStatus::StatusUpToDate);
        QVERIFY(!_pushes.isEmpty());
        // The root comes last, after the paths below it have settled.
        QCOMPARE(_pushes.last().first, _dir->path());
        QCOMPARE(_pushes.last().second.tag(), SyncFileStatus::StatusUpToDate);
        QCOMPARE(pushesOf(u"d/f"_qs), QList<Tag>{SyncFileStatus::StatusNone});
    }
};

int main(int argc, char *argv[])
{
    // Being set is enough, even to an empty value. The override has to be in place before the
    // tests run, since the "other case" row takes its expected status from it.
    if (qEnvironmentVariableIsSet("HVX_TEST_CASE_PRESERVING")) {
        fsCasePreserving_override = true;
    }
    QCoreApplication app(argc, argv);
    TestSyncFileStatusTracker test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncfilestatustracker.moc"
