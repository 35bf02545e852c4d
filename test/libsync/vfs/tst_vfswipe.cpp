/*
 * Runs Vfs::wipeDehydratedVirtualFiles() on a journal and a folder that hold one entry for each
 * case, once in cfapi and once in off mode, and checks which records and files are left.
 * PlaceholderVfs replaces a real plug-in: the test fills its _dehydrated set to decide which files
 * count as dehydrated, and most other methods return fixed answers. The wipe itself is the code of
 * the Vfs base class, which takes journal and folder from the parameters given to start(). In off
 * mode the listed records and files all have to stay.
 */
#include "common/journal/syncjournaldb.h"
#include "discovery/localinfo.h"
#include "networktestsupport/testaccount.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"
#include "syncfileitem/syncfileitem.h"
#include "vfs/vfs.h"

#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;

namespace {
// Placeholders are the files a test names.
class PlaceholderVfs : public Vfs
{
    Q_OBJECT
public:
    explicit PlaceholderVfs(Mode mode)
        : _mode(mode)
    {
    }

    Mode mode() const override { return _mode; }
    void stop() override { }
    void unregisterFolder() override { }
    bool pinStateActionsShown() const override { return true; }
    Result<void, QString> createPlaceholder(const SyncFileItem &) override { return {}; }
    bool needsMetadataUpdate(const SyncFileItem &) override { return false; }
    bool isDehydratedPlaceholder(const QString &filePath) override { return _dehydrated.contains(filePath); }
    LocalInfo statTypeVirtualFile(const EntryInFolder &entry, CSyncEnums::ItemType type) override { return LocalInfo(entry, type); }
    bool setPinState(const QString &, PinStateEnums::PinState) override { return true; }
    Optional<PinStateEnums::PinState> pinState(const QString &) override { return {}; }
    Result<PinStateEnums::VfsItemAvailability, AvailabilityError> availability(const QString &) override { return AvailabilityError::NoPinState; }
    void fileStatusChanged(const QString &, SyncFileStatus) override { }
    Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(const SyncFileItem &, const QString &, const QString &) override
    {
        return ConvertToPlaceholderResult::Ok;
    }

    // Full local paths, compared as exact strings, so they must be spelled the way the wipe builds
    // them from the folder and the record's path.
    QSet<QString> _dehydrated;

protected:
    // Nothing has to be prepared, so started is emitted at once and wipe() can go on directly
    // after start().
    void startImpl(const VfsSetupParams &) override { Q_EMIT started(); }

private:
    Mode _mode;
};
}

class TestVfsWipe : public QObject
{
    Q_OBJECT

    void record(SyncJournalDb &journal, const QString &path, CSyncEnums::ItemType type)
    {
        SyncFileItem item(path);
        item._type = type;
        // A real etag to begin with, so that "_invalid_" on the folder at the end of wipe() can
        // only come from the wipe.
        item._etag = u"etag"_qs;
        // The path doubles as file id, which keeps the ids of the records distinct.
        item._fileId = path.toUtf8();
        QVERIFY(journal.setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)));
    }

private Q_SLOTS:
    void wipe_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("cfapi") << int(Vfs::Mode::WindowsCfApi);
        QTest::newRow("off") << int(Vfs::Mode::Off);
    }

    void wipe()
    {
        QFETCH(int, mode);
        const bool off = Vfs::Mode(mode) == Vfs::Mode::Off;
        QTemporaryDir dir;
        SyncJournalDb journal(dir.filePath(u".sync_journal.db"_qs));
        QVERIFY(journal.open());
        SyncEngine engine(Test::makeTestAccount(QUrl(u"http://127.0.0.1:1/"_qs)), QUrl(u"http://127.0.0.1:1/dav"_qs), dir.path() + u'/', QString(), &journal);

        // In cfapi mode "folder/dehydrated" loses both record and file. "hydrated" is a virtual
        // file in the journal but not in _dehydrated, so it loses only its record. "no-file" has a
        // record without a file, and the record goes. "download" and "plain" keep both.
        record(journal, u"folder"_qs, CSyncEnums::ItemTypeDirectory);
        record(journal, u"folder/dehydrated"_qs, CSyncEnums::ItemTypeVirtualFile);
        record(journal, u"hydrated"_qs, CSyncEnums::ItemTypeVirtualFile);
        record(journal, u"download"_qs, CSyncEnums::ItemTypeVirtualFileDownload);
        record(journal, u"no-file"_qs, CSyncEnums::ItemTypeVirtualFile);
        record(journal, u"plain"_qs, CSyncEnums::ItemTypeFile);
        QVERIFY(QDir().mkpath(dir.filePath(u"folder"_qs)));
        // "no-file" is missing from this list, which gives the case of a placeholder that no
        // longer exists on disk. The files are empty, but it is _dehydrated and not their size
        // that marks a placeholder.
        for (const QString &name : {u"folder/dehydrated"_qs, u"hydrated"_qs, u"download"_qs, u"plain"_qs}) {
            QVERIFY(Test::writeFile(dir.filePath(name), ""));
        }

        // The extra parentheses are needed: without them the line would declare a function with a
        // parameter named mode.
        PlaceholderVfs vfs((Vfs::Mode(mode)));
        // "download" counts as dehydrated on disk too, yet it has to survive, so the type in the
        // journal matters as well as the state of the file.
        vfs._dehydrated = {dir.filePath(u"folder/dehydrated"_qs), dir.filePath(u"download"_qs)};
        VfsSetupParams params(engine.account(), QUrl(u"http://127.0.0.1:1/dav"_qs), u"space"_qs, u"Space"_qs, &engine);
        params.journal = &journal;
        // Has to come before the wipe, which finds nothing to do without stored parameters.
        vfs.start(params);
        vfs.wipeDehydratedVirtualFiles();

        const auto kept = [&journal](const QString &path) { return journal.getFileRecord(path).isValid(); };
        // Comparing with off covers both rows at once: the record must be gone in cfapi mode and
        // still there in off mode.
        QCOMPARE(kept(u"folder/dehydrated"_qs), off);
        QCOMPARE(kept(u"hydrated"_qs), off);
        // A download to come is stored as the plain file it becomes.
        QCOMPARE(journal.getFileRecord(u"download"_qs).type(), CSyncEnums::ItemTypeFile);
        QVERIFY(kept(u"download"_qs));
        QCOMPARE(kept(u"no-file"_qs), off);
        QVERIFY(kept(u"plain"_qs));
        QCOMPARE(QFileInfo::exists(dir.filePath(u"folder/dehydrated"_qs)), off);
        QVERIFY(QFileInfo::exists(dir.filePath(u"download"_qs)));
        // A hydrated placeholder keeps its content.
        QVERIFY(QFileInfo::exists(dir.filePath(u"hydrated"_qs)));
        QVERIFY(QFileInfo::exists(dir.filePath(u"plain"_qs)));
        // The whole remote tree is listed again next time.
        QCOMPARE(journal.getFileRecord(u"folder"_qs).etag() == u"_invalid_"_qs, !off);
    }
};

QTEST_GUILESS_MAIN(TestVfsWipe)
#include "tst_vfswipe.moc"
