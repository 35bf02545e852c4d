/*
 * Runs the discovery against a test server, a temporary folder and a journal, and checks which
 * instruction each entry gets. Most tests start from a tree made alike in all three places, apply
 * short change strings that make them differ, and compare the items found, printed as
 * name:instruction:direction:type. Reads of file contents go through a hook that counts those made
 * on the main thread, and the count has to be zero after every test. Changes come before the run,
 * because pool threads read the virtual-file stub's sets without a lock and a new phase copies
 * some of the settings.
 */
#include "accessmanager/accessmanager.h"
#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "discovery/discoveryphase.h"
#include "discovery/discoverysingledirectoryjob.h"
#include "discovery/discoverysinglelocaldirectoryjob.h"
#include "discovery/processdirectoryjob.h"
#include "excludes/excludedfiles.h"
#include "filesystem/filesystem.h"
#include "filesystem/recordedstate.h"
#include "networktestsupport/testcredentials.h"
#include "platform/files.h"
#include "support/testserver.h"
#include "support/testutils.h"
#include "../common/journal/journaltestutils.h"
#include "vfs/vfs.h"

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

using namespace HVX;
using namespace HVX::CSyncEnums;

namespace {

// Changes on the server name the space this way, while the listings reach it through davUrl().
const QString space = QStringLiteral("alice");

// Virtual files as a row declares them: the mode, the placeholders on disk (absolute paths), which of them
// are dehydrated, the items that still need a placeholder and the folders' pin states (relative paths).
class TestVfs : public Vfs
{
public:
    // Off unless a row contains the change "vfs", so that ordinary rows run without virtual files.
    Mode _mode = Mode::Off;
    QSet<QString> _placeholders;
    // A path stands here in addition to _placeholders; one that stands only there counts as a
    // hydrated placeholder.
    QSet<QString> _dehydrated;
    // Hydrated files the user asked to free up space of.
    QSet<QString> _toDehydrate;
    // Relative paths, unlike the sets above, because they are compared with the item's local name.
    QSet<QString> _needMetadata;
    // Keyed by the folder's relative path; the root is the empty string.
    QHash<QString, PinStateEnums::PinState> _pins;

    Mode mode() const override { return _mode; }
    void stop() override { }
    void unregisterFolder() override { }
    bool pinStateActionsShown() const override { return false; }
    bool needsMetadataUpdate(const SyncFileItem &item) override { return _needMetadata.contains(item.localName()); }
    bool isDehydratedPlaceholder(const QString &filePath) override { return _dehydrated.contains(filePath); }
    // Runs on pool threads; the sets are not changed while a discovery runs.
    LocalInfo statTypeVirtualFile(const EntryInFolder &entry, ItemType type) override
    {
        const QString path = FileSystem::fromFilesystemPath(entry.path);
        // Asked before the placeholder set, so a file in both sets is reported as one to
        // dehydrate.
        if (type == ItemTypeFile && _toDehydrate.contains(path)) {
            return LocalInfo(entry, ItemTypeVirtualFileDehydration);
        }
        // Only an entry listed as an ordinary file can become a virtual one; folders and special
        // entries keep the type they were listed with.
        const bool placeholder = type == ItemTypeFile && _placeholders.contains(path);
        return LocalInfo(entry, placeholder ? ItemTypeVirtualFile : type);
    }
    bool setPinState(const QString &folderPath, PinStateEnums::PinState state) override
    {
        _pins.insert(folderPath, state);
        return true;
    }
    // Looks up exactly this folder and does not climb to its parents. A folder without an entry
    // gives an empty result, which leaves the choice to the caller.
    Optional<PinStateEnums::PinState> pinState(const QString &folderPath) override
    {
        if (const auto it = _pins.constFind(folderPath); it != _pins.cend()) {
            return *it;
        }
        return {};
    }
    // This and the conversion below report success without touching the disk: the tests stop after
    // the discovery and carry out none of its instructions.
    Result<void, QString> createPlaceholder(const SyncFileItem &) override { return {}; }
    Result<PinStateEnums::VfsItemAvailability, AvailabilityError> availability(const QString &) override
    {
        return PinStateEnums::VfsItemAvailability::AlwaysLocal;
    }
    void fileStatusChanged(const QString &, SyncFileStatus) override { }
    Result<ConvertToPlaceholderResult, QString> convertToPlaceholder(const SyncFileItem &, const QString &, const QString &) override
    {
        return ConvertToPlaceholderResult::Ok;
    }

protected:
    void startImpl(const VfsSetupParams &) override { Q_EMIT started(); }
};

// Gives the text the rows compare with, such as "a.txt:SYNC:Up:File", or "a.txt ->
// b.txt:RENAME:Up:File" when the item has a rename target. It reads the item as it is now, so a
// call made too early shows an instruction that may still change.
QString describe(const SyncFileItemPtr &item)
{
    const QString name = item->_renameTarget.isEmpty() ? item->localName() : item->localName() + QStringLiteral(" -> ") + item->_renameTarget;
    // Cuts the 18 characters of "CSYNC_INSTRUCTION_", so CSYNC_INSTRUCTION_NEW becomes NEW.
    const QString instruction = QString::fromLatin1(QMetaEnum::fromType<SyncInstruction>().valueToKey(item->instruction())).mid(18);
    const QString direction = QString::fromLatin1(QMetaEnum::fromType<SyncFileItem::Direction>().valueToKey(item->_direction));
    // Cuts the 8 characters of "ItemType", so ItemTypeDirectory becomes Directory.
    const QString type = QString::fromLatin1(QMetaEnum::fromType<ItemType>().valueToKey(item->_type)).mid(8);
    return QStringLiteral("%1:%2:%3:%4").arg(name, instruction, direction, type);
}

}

// The server lives as long as the class, while init() gives each data row a new folder, journal,
// account, exclude list and virtual-file stub. A test sets these up first and then calls
// discover(), or makePhase() and runPhase() when it has to adjust the phase in between.
class TestDiscovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::TestServer> _server;
    std::unique_ptr<QTemporaryDir> _local;
    // The journal has a folder of its own, so its database files never show up in the listing of
    // the synchronised folder.
    std::unique_ptr<QTemporaryDir> _dbDir;
    std::unique_ptr<SyncJournalDb> _journal;
    AccountPtr _account;
    QSharedPointer<TestVfs> _vfs;
    std::unique_ptr<ExcludedFiles> _excludes;
    // Copied by makePhase(); a change made later does not reach a phase that already exists.
    int _parallelJobs = 6;
    // Folders that a row keeps from being listed on disk.
    QSet<QString> _notListedLocally;
    // Contents opened on the thread of the windows, which no discovery may do; and what a test does before
    // each open, on the opening thread.
    std::atomic<int> _mainThreadOpens{0};
    // Runs on whichever thread opens the file, so it may touch only atomics or data that nothing
    // else changes meanwhile. A test sets it before the run and clears it before the locals it
    // captures go.
    std::function<void(const QString &)> _beforeOpen;

    QUrl davUrl() const { return _server->davUrl(Test::TestServer::personalSpaceId); }
    // Takes a path relative to the synchronised folder, without a leading slash; a trailing slash
    // is kept.
    QString localPath(const QString &path) const { return _local->path() + QLatin1Char('/') + path; }

    // The texts in items belong to the entries of raw at the same positions. The raw items stay
    // reachable for tests that need a status or an error text.
    struct Outcome
    {
        QStringList items;
        QString fatalError;
        QList<SyncFileItemPtr> raw;
        bool anotherSyncNeeded = false;
        QStringList silentlyExcluded;
    };

    // Builds a phase that is ready to run but not started, so that a test can still set its
    // filters, black list or written paths. The journal and the excludes are handed over as plain
    // pointers and have to outlive it.
    std::unique_ptr<DiscoveryPhase> makePhase()
    {
        SyncOptions options(_vfs);
        // Copied into the lambda, so the phase keeps the limit it was made with and does not
        // depend on this object's member.
        const int jobs = _parallelJobs;
        options._parallelNetworkJobs = [jobs] { return jobs; };
        auto phase = std::make_unique<DiscoveryPhase>(_account, options, davUrl());
        phase->_localDir = _local->path() + QLatin1Char('/');
        phase->_remoteFolder = QStringLiteral("/");
        phase->_journal = _journal.get();
        phase->_excludedFiles = _excludes.get();
        // True means that the folder is listed on disk. The set is copied, and with the usual
        // empty set every folder is listed; the root is asked for as the empty string.
        phase->_shouldDiscoverLocally = [skip = _notListedLocally](const QString &path) { return !skip.contains(path); };
        return phase;
    }

    // Starts the root job and runs the event loop until the phase finishes or reports a fatal
    // error, for at most 20 seconds. The connected lambdas write into a local of this function, so
    // a phase goes through here once.
    Outcome runPhase(DiscoveryPhase *phase)
    {
        Outcome outcome;
        connect(phase, &DiscoveryPhase::itemDiscovered, this, [&](const SyncFileItemPtr &item) {
            outcome.items.append(describe(item));
            outcome.raw.append(item);
        });
        connect(phase, &DiscoveryPhase::fatalError, this, [&](const QString &e) { outcome.fatalError = e; });
        connect(phase, &DiscoveryPhase::silentlyExcluded, this, [&](const QString &path) { outcome.silentlyExcluded.append(path); });
        // Two spies, because a run ends with one signal or the other; waiting for finished alone
        // would use up the whole timeout after a fatal error.
        QSignalSpy finished(phase, &DiscoveryPhase::finished);
        QSignalSpy fatal(phase, &DiscoveryPhase::fatalError);
        // The root starts as always local: a new file on the server becomes a real file unless a
        // pin state set by the row says otherwise.
        auto *root = new ProcessDirectoryJob(phase, PinStateEnums::PinState::AlwaysLocal, phase);
        phase->startJob(root);
        // A fatal error ends the run without finished.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !fatal.isEmpty(), 20000); }();
        // Items are final only once the phase ends; describe them again for renames that cancelled a removal.
        outcome.items.clear();
        // The raw items are shared pointers, so they show what the phase changed in them after
        // reporting them; the texts made in the slot do not.
        for (const auto &item : std::as_const(outcome.raw)) {
            outcome.items.append(describe(item));
        }
        outcome.anotherSyncNeeded = phase->_anotherSyncNeeded;
        return outcome;
    }

    Outcome discover()
    {
        auto phase = makePhase();
        return runPhase(phase.get());
    }

    // Lists one folder of the server and waits for the answer. A failed listing leaves a warning
    // and an empty list, which a caller cannot tell from an empty folder.
    QList<RemoteInfo> listServer(const QString &folder)
    {
        // The listing deletes itself when it has finished.
        auto *job = new DiscoverySingleDirectoryJob(_account, davUrl(), QLatin1Char('/') + folder);
        QList<RemoteInfo> entries;
        // Set by the slot in both cases; the job itself cannot be asked afterwards, as it is gone
        // by then.
        bool done = false;
        connect(job, &DiscoverySingleDirectoryJob::finished, this, [&](const HttpResult<QList<RemoteInfo>> &result) {
            if (result) {
                entries = *result;
            } else {
                qWarning() << "listing failed" << result.error().message;
            }
            done = true;
        });
        job->start();
        // The macro returns without a value when it fails, which does not compile in a function
        // that returns a list, so it gets a lambda of its own.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }();
        return entries;
    }

    // Finds one entry by listing its parent: for "d/x" it lists "d" and picks "x", for "a.txt" it
    // lists the root. An entry not found comes back as a default RemoteInfo.
    RemoteInfo serverEntry(const QString &path)
    {
        const QString folder = path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, -2) : QString();
        for (const auto &e : listServer(folder)) {
            if (e.name() == path.section(QLatin1Char('/'), -1)) {
                return e;
            }
        }
        return {};
    }

    // Writes the journal as a finished sync of the current server and local trees would leave it.
    void recordSynced(const QString &folder)
    {
        // Goes by what the server lists, so a file that is only on disk gets no record and will
        // look new to the discovery.
        for (const auto &e : listServer(folder)) {
            // Journal paths have no leading slash: "a.txt" in the root, "d/x" below d.
            const QString path = folder.isEmpty() ? e.name() : folder + QLatin1Char('/') + e.name();
            const LocalInfo local(FileSystem::toFilesystemPath(localPath(path)));
            SyncFileItem item(path);
            item._type = e.isDirectory() ? ItemTypeDirectory : ItemTypeFile;
            // The server's half of the record, from the listing. The fields after the checksum
            // come from the file on disk; with both halves current, neither side looks changed.
            item._etag = e.etag();
            item._fileId = e.fileId();
            item._remotePerm = e.remotePerm();
            item._checksumHeader = e.checksumHeader();
            item._inode = local.inode();
            item._changeTime = local.changeTime();
            item._modtime = local.modtime();
            item._size = local.size();
            QVERIFY(_journal->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)));
            // Children are recorded after their folder. Nothing is committed on the way; the
            // callers do that once, after the whole walk.
            if (e.isDirectory()) {
                recordSynced(path);
            }
        }
    }

    // Changes one journal record as the given function says.
    void editRecord(const QString &path, const std::function<void(SyncFileItem &)> &edit)
    {
        // The record is turned into an item, edited and written back, which spares the rows any
        // knowledge of the database layout. A path without a record fails the test instead of
        // quietly creating one.
        const SyncJournalFileRecord record = _journal->getFileRecord(path);
        QVERIFY2(record.isValid(), qPrintable(path));
        auto item = SyncFileItem::fromSyncJournalFileRecord(record);
        edit(*item);
        QVERIFY(_journal->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*item)));
        _journal->commit(QStringLiteral("test"));
    }

    // Makes the tree on disk and on the server and records it as synchronised. Names ending in a
    // slash are folders, and a file's content is its own path. That is why "L= a.txt a.txt"
    // rewrites the same content, while "L= a.txt A.TXT" changes it and keeps the size of five
    // bytes.
    void makeTree(const QStringList &tree)
    {
        QMap<QString, QByteArray> files;
        for (const auto &p : tree) {
            files.insert(p, p.endsWith(QLatin1Char('/')) ? QByteArray() : p.toUtf8());
            if (p.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(localPath(p)));
            } else {
                QVERIFY(!Test::writeFile(QFileInfo(localPath(p)).path(), QFileInfo(p).fileName(), p.toUtf8()).isEmpty());
            }
        }
        // Replaces everything the server held by exactly this tree. The records are made after it,
        // because they take their ids, ETags and permissions from the server's listing.
        QVERIFY(_server->reset({{space, files}}));
        recordSynced(QString());
        _journal->commit(QStringLiteral("test"));
    }

    // Parts are percent-encoded. S+/L+ path [content [mtime]]: a new or changed file ("path/" a folder) on the server or on disk; S-/L-:
    // deleted; S>/L>: moved; P path letters: server permissions; "=": the journal takes the current state.
    // On disk also L~ path [content]: a later modtime (and new content); L= path content: new content of the
    // same size, modtime kept; L@ path: the same file anew (another inode); L& from to: a hard link; LS target
    // link: a symbolic link; JC path now|checkonce|unknown: the record's change time;
    // JK path header: the record's checksum; LN folder:
    // the folder is not listed on disk ("/" the root). In the journal: J path type (an ItemType name without
    // "ItemType"), J path ignored (the server holds ignored children) and JP path letters (permissions); U path: the upload record of this
    // client for the server's current content and the local file. Virtual files: vfs (mode on), V path and
    // VD path (a placeholder, hydrated or not, also in the journal), VF path (a hydrated file to free up space
    // of), M path (needs a placeholder), pin folder
    // state. F rule: a fault rule in JSON. jobs N: at most N listings at a time (folders one after another).
    void applyChange(const QString &change)
    {
        // Used after changes of permissions on the server: once recorded, they no longer count as
        // a change themselves, and only what the row does next is tested.
        if (change == QLatin1String("=")) {
            recordSynced(QString());
            _journal->commit(QStringLiteral("test"));
            return;
        }
        // Split first and decoded afterwards, so "t%20" stays one part and becomes "t ". Two
        // spaces in a row give an empty part: "S+ a.txt  1700000000" means empty content with that
        // modtime.
        QStringList parts = change.split(QLatin1Char(' '));
        for (auto &part : parts) {
            // "%20" stands for a space inside a name.
            part = QUrl::fromPercentEncoding(part.toUtf8());
        }
        const QString op = parts.value(0);
        const QString path = parts.value(1);
        // The default applies only when the part is missing; a part that is there but empty gives
        // an empty file.
        const QByteArray content = parts.value(2, QStringLiteral("changed content")).toUtf8();
        // Without a fourth part no time is passed on, and the file has the time of its writing.
        const std::optional<qint64> mtime = parts.size() > 3 ? std::optional<qint64>(parts.at(3).toLongLong()) : std::nullopt;
        const auto fsPath = [&](const QString &p) { return FileSystem::toFilesystemPath(localPath(p)); };
        if (op == QLatin1String("S+")) {
            if (path.endsWith(QLatin1Char('/'))) {
                // The helper takes the folder's name without the slash that marks it in the row.
                QVERIFY(!_server->makeRemoteFolder(space, path.chopped(1)).isEmpty());
            } else {
                QVERIFY(!_server->putRemoteFile(space, path, content, mtime).isEmpty());
            }
        } else if (op == QLatin1String("S-")) {
            QVERIFY(_server->deleteRemote(space, path));
        } else if (op == QLatin1String("S>")) {
            QVERIFY(!_server->moveRemote(space, path, parts.value(2)).isEmpty());
        } else if (op == QLatin1String("P")) {
            QVERIFY(_server->setPermissions(space, path, parts.value(2)));
        } else if (op == QLatin1String("F")) {
            // Uses the raw text after "F " and not the decoded parts, since the JSON itself may
            // contain spaces and percent signs.
            QVERIFY(_server->addFault(QJsonDocument::fromJson(change.mid(2).toUtf8()).object()) >= 0);
        } else if (op == QLatin1String("L+")) {
            if (path.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(localPath(path)));
            } else {
                QVERIFY(!Test::writeFile(QFileInfo(localPath(path)).path(), QFileInfo(path).fileName(), content).isEmpty());
                // The time is set after the content, because writing would move it again.
                if (mtime) {
                    QVERIFY(FileSystem::setModTime(fsPath(path), *mtime));
                }
            }
        } else if (op == QLatin1String("L-")) {
            const QFileInfo info(localPath(path));
            // A folder goes with everything below it.
            QVERIFY(info.isDir() ? QDir(localPath(path)).removeRecursively() : QFile::remove(localPath(path)));
        } else if (op == QLatin1String("L>")) {
            QVERIFY(QDir().rename(localPath(path), localPath(parts.value(2))));
        } else if (op == QLatin1String("L~") || op == QLatin1String("L=")) {
            // Read before the content is written, as the write itself sets a new modtime.
            const qint64 before = FileSystem::getModTime(fsPath(path));
            if (parts.size() > 2) {
                // Opened without truncating, so the file keeps its inode and the new bytes replace
                // the old from the start. Content shorter than before would leave the old end
                // standing.
                QFile file(localPath(path));
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.write(content) == content.size());
            }
            // The file object above has gone out of scope and written its data by now; a later
            // flush would undo the time set here. Even with the modtime restored, the file's
            // change time has moved, which is what several rows rely on.
            QVERIFY(FileSystem::setModTime(fsPath(path), op == QLatin1String("L~") ? before + 10 : before));
        } else if (op == QLatin1String("L@")) {
            const qint64 before = FileSystem::getModTime(fsPath(path));
            // Copied while the original still exists, so the copy cannot be given the same inode.
            // After the rename the name, content and modtime are as before, and the inode is
            // another one.
            QVERIFY(QFile::copy(localPath(path), localPath(path + QStringLiteral(".copy"))));
            QVERIFY(QFile::remove(localPath(path)));
            QVERIFY(QFile::rename(localPath(path + QStringLiteral(".copy")), localPath(path)));
            QVERIFY(FileSystem::setModTime(fsPath(path), before));
        } else if (op == QLatin1String("LS")) {
            std::error_code ec;
            // The row names the existing file first and the link second, and so does the call. The
            // hard link below takes them in the same order.
            std::filesystem::create_symlink(fsPath(path), fsPath(parts.value(2)), ec);
            QVERIFY2(!ec, ec.message().c_str());
        } else if (op == QLatin1String("L&")) {
            std::error_code ec;
            std::filesystem::create_hard_link(fsPath(path), fsPath(parts.value(2)), ec);
            QVERIFY2(!ec, ec.message().c_str());
        } else if (op == QLatin1String("JC")) {
            // The record's change time: the file's current one, the check once, or none (an older journal).
            const QString value = parts.value(2);
            // Read before the record is edited, so "now" makes the record agree with the file as
            // earlier changes left it. It therefore has to come after those changes in a row.
            const auto now = LocalInfo(fsPath(path)).changeTime();
            editRecord(path, [&](SyncFileItem &item) {
                // Both "unknown" and "checkonce" leave no usable change time in the record; the
                // flag set on the next line is what tells them apart.
                item._changeTime = value == QLatin1String("now") ? now : RecordedState::ChangeTimeUnknown;
                item._readInChangeTick = value == QLatin1String("checkonce");
            });
        } else if (op == QLatin1String("JK")) {
            // Without a third part the header becomes empty, which gives a record without a
            // checksum.
            editRecord(path, [&](SyncFileItem &item) { item._checksumHeader = parts.value(2).toUtf8(); });
        } else if (op == QLatin1String("LN")) {
            // The phase asks for the root as an empty string, so "/" is translated to that.
            _notListedLocally.insert(path == QLatin1String("/") ? QString() : path);
        } else if (op == QLatin1String("J")) {
            if (parts.value(2) == QLatin1String("ignored")) {
                editRecord(path, [](SyncFileItem &item) { item._serverHasIgnoredFiles = true; });
            } else {
                bool ok = false;
                // "VirtualFileDownload" becomes ItemTypeVirtualFileDownload; a misspelt name fails
                // the row instead of storing a wrong number.
                const int type = QMetaEnum::fromType<ItemType>().keyToValue(("ItemType" + parts.value(2)).toLatin1(), &ok);
                QVERIFY2(ok, qPrintable(change));
                // Written past the journal, which keeps the marks of a requested download or dehydration only
                // from the file actions that set them.
                QVERIFY(_journal->getFileRecord(path).isValid());
                const QString file = _journal->databaseFilePath();
                // Our own connection is closed before the database is edited directly. The raw one
                // closes at the end of its block, before the journal is opened again, so the two
                // never hold the file together.
                _journal.reset();
                {
                    Test::RawDb db(file);
                    QVERIFY(db.exec("UPDATE metadata SET type=" + QByteArray::number(type) + " WHERE path='" + path.toUtf8() + "'"));
                }
                _journal = std::make_unique<SyncJournalDb>(file);
                QVERIFY(_journal->open());
            }
        } else if (op == QLatin1String("JP")) {
            // Changes the journal only, whereas P changes the server only; either makes the
            // permissions differ between the two.
            editRecord(path, [&](SyncFileItem &item) { item._remotePerm = RemotePermissions::fromServerString(parts.value(2)); });
        } else if (op == QLatin1String("U")) {
            // Size and modtime are those of the file on disk, the checksum is the server's.
            // Together they say that this client uploaded just this content, so a later change on
            // either side no longer matches the record.
            const LocalInfo local(fsPath(path));
            SyncJournalDb::UploadInfo info;
            info._valid = true;
            info._size = local.size();
            info._modtime = local.modtime();
            info._contentChecksum = serverEntry(path).checksumHeader();
            // Without a checksum there would be nothing to compare the server's content with, and
            // the row would test something else.
            QVERIFY(!info._contentChecksum.isEmpty());
            _journal->setUploadInfo(path, info);
            _journal->commit(QStringLiteral("test"));
        } else if (op == QLatin1String("jobs")) {
            // Takes effect because the phase is made only after all changes of the row have been
            // applied.
            _parallelJobs = path.toInt();
        } else if (op == QLatin1String("vfs")) {
            _vfs->_mode = Vfs::Mode::WindowsCfApi;
        } else if (op == QLatin1String("V") || op == QLatin1String("VD")) {
            _vfs->_placeholders.insert(localPath(path));
            if (op == QLatin1String("VD")) {
                _vfs->_dehydrated.insert(localPath(path));
            }
            // A placeholder without a record is a case of its own, so a missing record is left
            // missing here.
            if (_journal->getFileRecord(path).isValid()) {
                editRecord(path, [](SyncFileItem &item) { item._type = ItemTypeVirtualFile; });
            }
        } else if (op == QLatin1String("VF")) {
            _vfs->_toDehydrate.insert(localPath(path));
        } else if (op == QLatin1String("M")) {
            _vfs->_needMetadata.insert(path);
        } else if (op == QLatin1String("pin")) {
            bool ok = false;
            const auto state = static_cast<PinStateEnums::PinState>(QMetaEnum::fromType<PinStateEnums::PinState>().keyToValue(parts.value(2).toLatin1(), &ok));
            QVERIFY2(ok, qPrintable(change));
            // Stored for the folder itself; as the stub does not climb, a pin on "/" is found for
            // the root only, and whatever applies below is passed down by the discovery.
            _vfs->setPinState(path == QLatin1String("/") ? QString() : path, state);
        } else {
            // A mistyped change has to fail, or its row would quietly test an unchanged tree.
            QFAIL(qPrintable(QStringLiteral("unknown change ") + change));
        }
    }

    // The order of the changes counts, for example when "=" is to record some and not others.
    Outcome runScenario(const QStringList &tree, const QStringList &changes)
    {
        makeTree(tree);
        for (const auto &change : changes) {
            applyChange(change);
            // A failing check inside applyChange() leaves only that function, so the loop has to
            // look for itself. The caller gets an empty outcome and asks the same question again
            // before comparing.
            if (QTest::currentTestFailed()) {
                return {};
            }
        }
        return discover();
    }

private Q_SLOTS:
    // One server serves the whole class; init() resets its content for each row.
    void initTestCase()
    {
        _server = std::make_unique<Test::TestServer>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
    }
    void cleanupTestCase() { _server.reset(); }
    void init()
    {
        // Clears faults and permission overrides of the previous row.
        QVERIFY(_server->reset());
        _local = std::make_unique<QTemporaryDir>();
        _dbDir = std::make_unique<QTemporaryDir>();
        _journal = std::make_unique<SyncJournalDb>(_dbDir->filePath(QStringLiteral(".sync_journal.db")));
        QVERIFY(_journal->open());
        _account = Account::create(QUuid::createUuid());
        _account->setUrl(_server->url());
        _account->setCredentials(new Test::TestCredentials);
        // A new stub for each row, so no placeholder, pin state or mode carries over.
        _vfs = QSharedPointer<TestVfs>::create();
        _excludes = std::make_unique<ExcludedFiles>();
        _parallelJobs = 6;
        _notListedLocally.clear();
        _mainThreadOpens = 0;
        _beforeOpen = {};
        // Installed for every test, so that reads on the main thread are counted even where a test
        // sets no hook of its own. It counts first and calls the test's function afterwards, on
        // the same thread.
        PlatformLayer::Files::setBeforeContentOpenForTesting([this](const std::filesystem::path &path) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++_mainThreadOpens;
            }
            if (_beforeOpen) {
                _beforeOpen(FileSystem::fromFilesystemPath(path));
            }
        });
    }
    void cleanup()
    {
        // Pool tasks may still run the hook, which uses this object and its members. They have to
        // end before the hook, the journal and the account go.
        QThreadPool::globalInstance()->waitForDone();
        PlatformLayer::Files::setBeforeContentOpenForTesting({});
        _journal.reset();
        _account.reset();
        // Stands last because a failing comparison leaves the function, and the rest of the
        // clean-up has to be done by then.
        QCOMPARE(_mainThreadOpens.load(), 0);
    }

    // The expected items stand in the order in which the discovery reports them, and the order is
    // compared too. What is in a folder comes before the folder, so "d/x" precedes "d".
    void scenarios_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("expected");

        const QStringList one{"a.txt"};
        const QStringList folder{"a.txt", "d/", "d/x"};
        // Remote side
        QTest::newRow("unchanged") << folder << QStringList{} << QStringList{"a.txt:NONE:None:File", "d/x:NONE:None:File", "d:NONE:None:Directory"};
        QTest::newRow("server edit") << one << QStringList{"S+ a.txt"} << QStringList{"a.txt:SYNC:Down:File"};
        QTest::newRow("server new file") << one << QStringList{"S+ b.txt"} << QStringList{"a.txt:NONE:None:File", "b.txt:NEW:Down:File"};
        QTest::newRow("server new folder") << one << QStringList{"S+ n/", "S+ n/f"}
                                           << QStringList{"a.txt:NONE:None:File", "n/f:NEW:Down:File", "n:NEW:Down:Directory"};
        QTest::newRow("server delete") << one << QStringList{"S- a.txt"} << QStringList{"a.txt:REMOVE:Down:File"};
        QTest::newRow("server delete folder") << folder << QStringList{"S- d"}
                                              << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Down:File", "d:REMOVE:Down:Directory"};
        // One item covers the change of kind: there is no separate removal of the file.
        QTest::newRow("server file became folder") << one << QStringList{"S- a.txt", "S+ a.txt/"} << QStringList{"a.txt:TYPE_CHANGE:Down:Directory"};
        // The old name is met first and taken for deleted. When b.txt turns out to be the same
        // file, the first item is reset to NONE and a second one tells the rename.
        QTest::newRow("server move") << one << QStringList{"S> a.txt b.txt"}
                                     << QStringList{"a.txt:NONE:Down:File", "a.txt -> b.txt:RENAME:Down:File"};
        // The folder has nothing to transfer, but its record has to take over the ETag that
        // changed with the file below.
        QTest::newRow("server folder edit") << folder << QStringList{"S+ d/x"}
                                            << QStringList{"a.txt:NONE:None:File", "d/x:SYNC:Down:File", "d:UPDATE_METADATA:Down:Directory"};
        // Local side
        QTest::newRow("local edit") << one << QStringList{"L+ a.txt"} << QStringList{"a.txt:SYNC:Up:File"};
        QTest::newRow("local new file") << one << QStringList{"L+ c.txt"} << QStringList{"a.txt:NONE:None:File", "c.txt:NEW:Up:File"};
        QTest::newRow("local new folder") << one << QStringList{"L+ n/", "L+ n/f"}
                                          << QStringList{"a.txt:NONE:None:File", "n/f:NEW:Up:File", "n:NEW:Up:Directory"};
        QTest::newRow("local delete") << one << QStringList{"L- a.txt"} << QStringList{"a.txt:REMOVE:Up:File"};
        QTest::newRow("local delete folder") << folder << QStringList{"L- d"}
                                             << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Up:File", "d:REMOVE:Up:Directory"};
        QTest::newRow("local move") << one << QStringList{"L> a.txt b.txt"}
                                    << QStringList{"a.txt:NONE:Up:File", "a.txt -> b.txt:RENAME:Up:File"};
        QTest::newRow("local file became folder") << one << QStringList{"L- a.txt", "L+ a.txt/"} << QStringList{"a.txt:TYPE_CHANGE:Up:Directory"};
        // Both sides, permissions, exclusions
        QTest::newRow("both edited") << one << QStringList{"S+ a.txt server-edit", "L+ a.txt local-edit"} << QStringList{"a.txt:CONFLICT:None:File"};
        // Gone on both sides leaves nothing to do, so not even an item is reported.
        QTest::newRow("both deleted") << one << QStringList{"S- a.txt", "L- a.txt"} << QStringList{};
        // The permissions lack C, by which a folder allows new files. The "=" puts them in the
        // journal first, so the folder itself looks unchanged.
        QTest::newRow("new file without C") << QStringList{"ro/"} << QStringList{"P ro RDNVK", "=", "L+ ro/f"}
                                            << QStringList{"ro/f:ERROR:Up:File", "ro:NONE:None:Directory"};
        // The edit may not go up, so the item is a conflict whose direction is down: the server's
        // version is taken.
        QTest::newRow("edit without W") << one << QStringList{"P a.txt RDNV", "=", "L+ a.txt"} << QStringList{"a.txt:CONFLICT:Down:File"};
        // A deletion that is not allowed is undone by downloading the file again.
        QTest::newRow("delete without D") << one << QStringList{"P a.txt RNVW", "=", "L- a.txt"} << QStringList{"a.txt:NEW:Down:File"};
        QTest::newRow("excluded by list") << one << QStringList{"L+ x.tmp"} << QStringList{"a.txt:NONE:None:File", "x.tmp:IGNORE:None:Unsupported"};
        // The setting that ignores hidden files is left alone here; exclusionReasons() switches it
        // on and gets the opposite result.
        QTest::newRow("hidden name passes") << one << QStringList{"L+ .profile"} << QStringList{".profile:NEW:Up:File", "a.txt:NONE:None:File"};

        const QStringList two{"a.txt", "b.txt"};
        // In the JSON "\\." is a backslash and a period, so the pattern matches a literal period.
        // It ends right after the name, so a request for b.txt itself is hit while the folder's
        // listing gets through.
        const QString rename404 = R"(F {"method":"PROPFIND","path":"/b\\.txt$","status":404})";
        const QString rename207 = R"(F {"method":"PROPFIND","path":"/b\\.txt$","status":207})";
        const QString rename500 = R"(F {"method":"PROPFIND","path":"/b\\.txt$","status":500})";
        // Repeated for every request, so that neither the listing nor a later question brings a
        // checksum.
        const QString noChecksums = R"(F {"method":"PROPFIND","removeProps":["checksums"],"times":"always"})";
        // Server side, row by row
        QTest::newRow("server entry without id") << one << QStringList{R"(F {"method":"PROPFIND","removeProps":["id"],"times":"always"})"}
                                                 << QStringList{"a.txt:ERROR:None:File"};
        QTest::newRow("server permissions changed") << one << QStringList{"JP a.txt RDNV"} << QStringList{"a.txt:UPDATE_METADATA:Down:File"};
        // The edit outweighs the deletion: the file comes back with the new content.
        QTest::newRow("server edit, local deleted") << one << QStringList{"S+ a.txt", "L- a.txt"} << QStringList{"a.txt:NEW:Down:File"};
        // A folder that is not listed on disk is judged by its records. The result matches that of
        // a listed folder, as nothing changed in it here.
        QTest::newRow("server edit, folder not listed on disk") << folder << QStringList{"S+ d/x", "LN d"}
                                                                << QStringList{"a.txt:NONE:None:File", "d/x:SYNC:Down:File", "d:UPDATE_METADATA:Down:Directory"};
        QTest::newRow("server folder became file") << folder << QStringList{"S- d", "S+ d server-file"}
                                                   << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Down:File", "d:TYPE_CHANGE:Down:File"};
        // The edited file has no folder to go up to any more, so it is an error, and the folder
        // meets the server's file as a conflict.
        QTest::newRow("server folder became file, local edit below") << folder << QStringList{"S- d", "S+ d server-file", "L+ d/x"}
                                                                     << QStringList{"a.txt:NONE:None:File", "d/x:ERROR:Up:File", "d:CONFLICT:Down:File"};
        QTest::newRow("new on both sides") << one << QStringList{"S+ b.txt server", "L+ b.txt local"} << QStringList{"a.txt:NONE:None:File", "b.txt:CONFLICT:None:File"};
        QTest::newRow("new folder on both sides") << one << QStringList{"S+ n/", "L+ n/"} << QStringList{"a.txt:NONE:None:File", "n:UPDATE_METADATA:Down:Directory"};
        // The conflict is reported for the name alone; n/f gets no item, as nothing below it is
        // walked.
        QTest::newRow("server file, local folder") << one << QStringList{"S+ n server", "L+ n/", "L+ n/f"} << QStringList{"a.txt:NONE:None:File", "n:CONFLICT:None:File"};
        // The new name sorts before the old one, so the discovery meets a.txt while it does not
        // yet know whether b.txt is gone. It asks the server about b.txt first, and only the
        // answer "not found" makes this a rename.
        QTest::newRow("server move, source checked: gone") << QStringList{"b.txt"} << QStringList{"S> b.txt a.txt"}
                                                           << QStringList{"b.txt:NONE:Down:File", "b.txt -> a.txt:RENAME:Down:File"};
        // 207 says that the source still exists. Then this is no move, and the two names are
        // handled separately.
        QTest::newRow("server move, source checked: 207") << QStringList{"b.txt"} << QStringList{"S> b.txt a.txt", rename207}
                                                          << QStringList{"b.txt:REMOVE:Down:File", "a.txt:NEW:Down:File"};
        // An answer that says neither "gone" nor "still there" ends the whole discovery. The move
        // made on disk in "local move, source check fails" is treated more mildly and only loses
        // its rename.
        QTest::newRow("server move, source checked: 500") << QStringList{"b.txt"} << QStringList{"S> b.txt a.txt", rename500}
                                                          << QStringList{"fatal: Error while doing a rename, unhandled status code: 500"};
        // Renaming would carry the local edit to a name where the server has other content, so
        // both files are kept under their own names.
        QTest::newRow("server move, source edited locally") << one << QStringList{"S> a.txt b.txt", "L+ a.txt"}
                                                            << QStringList{"a.txt:NEW:Up:File", "b.txt:NEW:Down:File"};
        QTest::newRow("server move, then edited") << one << QStringList{"S> a.txt b.txt", "S+ b.txt"}
                                                  << QStringList{"a.txt:REMOVE:Down:File", "b.txt:NEW:Down:File"};
        // Both sides already have the folder under the name e, so there is nothing left to rename.
        // Its entries are compared as if new: n goes up, and x comes down although it had been
        // deleted here.
        QTest::newRow("server folder move, new local folder with the old inode") << QStringList{"d/", "d/x"} << QStringList{"S> d e", "L- d/x", "L+ d/n", "L> d e"}
                                                                                  << QStringList{"e/n:NEW:Up:File", "e/x:NEW:Down:File", "e:UPDATE_METADATA:Down:Directory"};
        // The file below shows its new place on both sides of the arrow; only the folder's line
        // still names the old one.
        QTest::newRow("server folder move") << folder << QStringList{"S> d e"}
                                            << QStringList{"a.txt:NONE:None:File", "e/x -> e/x:RENAME:Down:File", "d -> e:RENAME:Down:Directory"};
        // Local side, row by row
        QTest::newRow("server delete, folder not listed on disk") << folder << QStringList{"S- d/x", "LN d"}
                                                                  << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Down:File", "d:UPDATE_METADATA:Down:Directory"};
        // The request stands in the journal, so it is found even though the folder is not looked
        // at on disk.
        QTest::newRow("dehydration asked, folder not listed on disk") << folder << QStringList{"J d/x VirtualFileDehydration", "LN d"}
                                                                      << QStringList{"a.txt:NONE:None:File", "d/x:SYNC:Down:VirtualFileDehydration", "d:NONE:None:Directory"};
        QTest::newRow("download asked, folder not listed on disk") << folder << QStringList{"J d/x VirtualFileDownload", "LN d"}
                                                                   << QStringList{"a.txt:NONE:None:File", "d/x:SYNC:Down:VirtualFileDownload", "d:NONE:None:Directory"};
        // The server still holds ignored files in the folder, so the folder stays there and only
        // the file known to the journal is removed.
        QTest::newRow("local delete, server holds ignored files") << folder << QStringList{"J d ignored", "L- d"}
                                                                  << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Up:File", "d:NONE:None:Directory"};
        QTest::newRow("dehydration asked") << one << QStringList{"J a.txt VirtualFileDehydration"} << QStringList{"a.txt:SYNC:Down:VirtualFileDehydration"};
        QTest::newRow("download asked") << one << QStringList{"J a.txt VirtualFileDownload"} << QStringList{"a.txt:SYNC:Down:VirtualFileDownload"};
        // A new inode makes the content be read; it is as recorded, so only the record is brought
        // up to date.
        QTest::newRow("new inode") << one << QStringList{"L@ a.txt"} << QStringList{"a.txt:UPDATE_METADATA:Down:File"};
        // The local edit outweighs the deletion, as the server's edit does the other way round.
        QTest::newRow("server delete, local edit") << one << QStringList{"S- a.txt", "L+ a.txt"} << QStringList{"a.txt:NEW:Up:File"};
        QTest::newRow("local folder became file") << folder << QStringList{"L- d", "L+ d"} << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Up:File", "d:TYPE_CHANGE:Up:File"};
        QTest::newRow("server edit, local type change") << one << QStringList{"S+ a.txt", "L- a.txt", "L+ a.txt/"} << QStringList{"a.txt:CONFLICT:None:File"};
        // Mail files are compared by content when only their time changed. An unchanged one costs
        // a new record and no upload, while a.txt, touched in the same way, is uploaded.
        QTest::newRow("mail file touched") << QStringList{"m.eml"} << QStringList{"L~ m.eml"} << QStringList{"m.eml:UPDATE_METADATA:Up:File"};
        QTest::newRow("mail file in capitals touched") << QStringList{"M.EML"} << QStringList{"L~ M.EML"} << QStringList{"M.EML:UPDATE_METADATA:Up:File"};
        // "M.EML" is as long as "m.eml", so the size does not show the edit and only the content
        // does.
        QTest::newRow("mail file edited, same size") << QStringList{"m.eml"} << QStringList{"L~ m.eml M.EML"} << QStringList{"m.eml:SYNC:Up:File"};
        QTest::newRow("other file touched") << one << QStringList{"L~ a.txt"} << QStringList{"a.txt:SYNC:Up:File"};
        // Again the new name comes before the old one, so the source has to be checked on the
        // server before the rename is decided.
        QTest::newRow("local move, source checked") << QStringList{"b.txt"} << QStringList{"L> b.txt a.txt"}
                                                    << QStringList{"b.txt:NONE:Up:File", "b.txt -> a.txt:RENAME:Up:File"};
        // With the source gone on the server there is nothing to rename there: the file is
        // uploaded under its new name.
        QTest::newRow("local move, source gone on server") << QStringList{"b.txt"} << QStringList{"L> b.txt a.txt", rename404}
                                                           << QStringList{"b.txt:REMOVE:Up:File", "a.txt:NEW:Up:File"};
        QTest::newRow("local move, source check fails") << QStringList{"b.txt"} << QStringList{"L> b.txt a.txt", rename500}
                                                        << QStringList{"b.txt:REMOVE:Up:File", "a.txt:NEW:Up:File"};
        // The server's edit would be lost in a rename, so it comes down under the old name and the
        // moved file goes up as a new one.
        QTest::newRow("local move, source edited on server") << QStringList{"b.txt"} << QStringList{"L> b.txt a.txt", "S+ b.txt"}
                                                             << QStringList{"b.txt:NEW:Down:File", "a.txt:NEW:Up:File"};
        // With a 500 for the old folder its move is still expected as a rename, whereas a file's
        // move falls apart into a removal and an upload in that case.
        QTest::newRow("local folder move, source check fails") << QStringList{"e/", "e/x"} << QStringList{"L> e d", R"(F {"method":"PROPFIND","path":"/e$","status":500})"}
                                                               << QStringList{"d/x -> d/x:RENAME:Up:File", "e -> d:RENAME:Up:Directory"};
        // Another folder made at the old path on the server (another id) is not the one moved here: it is not
        // moved away to this name, whether the check of the source or the removal found there first says so.
        QTest::newRow("local folder move, another folder at the old path") << QStringList{"e/", "e/x"} << QStringList{"L> e d", "S- e", "S+ e/", "S+ e/y"}
                                                                       << QStringList{"d/x:NEW:Up:File", "d:NEW:Up:Directory", "e/y:NEW:Down:File", "e:NEW:Down:Directory"};
        QTest::newRow("local folder move, another folder at the old path, its removal found first")
            << QStringList{"a/", "a/x"} << QStringList{"L> a b", "S- a", "S+ a/", "S+ a/y"}
            << QStringList{"b/x:NEW:Up:File", "b:NEW:Up:Directory", "a/y:NEW:Down:File", "a:NEW:Down:Directory"};
        QTest::newRow("local folder move, another folder at the old path, found in a removed folder")
            << QStringList{"R/", "R/a/", "R/a/x", "S/", "S/s"} << QStringList{"L> R/a S/b", "L- R", "S- S", "S- R/a", "S+ R/a/", "S+ R/a/y"}
            << QStringList{"R/a/y:NEW:Down:File", "R/a:NEW:Down:Directory", "R:NEW:Down:Directory", "S/s:REMOVE:Down:File", "S/b/x:NEW:Up:File",
                   "S/b:NEW:Up:Directory", "S:NEW:Up:Directory"};
        QTest::newRow("local move, content changed") << one << QStringList{"L> a.txt b.txt", "L+ b.txt other"}
                                                     << QStringList{"a.txt:REMOVE:Up:File", "b.txt:NEW:Up:File"};
        // Size and modtime are those of the record, as "x.txt" is five bytes long too. Only the
        // checksum shows that the moved file has other content.
        QTest::newRow("local move, same size and modtime, checksum differs") << one << QStringList{"L> a.txt b.txt", "L= b.txt x.txt"}
                                                                             << QStringList{"a.txt:REMOVE:Up:File", "b.txt:NEW:Up:File"};
        // Its only file is neither at a recorded name nor as recorded: nothing shows the folder is the one moved.
        QTest::newRow("local folder move, file renamed inside, checksum differs") << QStringList{"e/", "e/x"} << QStringList{"L= e/x zzz", "L> e/x e/y", "L> e d"}
                                                                                   << QStringList{"d/y:NEW:Up:File", "d:NEW:Up:Directory", "e/x:REMOVE:Up:File", "e:REMOVE:Up:Directory"};
        // The link changes the change time of a.txt: its content is read, found as recorded.
        QTest::newRow("local copy kept") << one << QStringList{"L& a.txt b.txt"} << QStringList{"a.txt:UPDATE_METADATA:Down:File", "b.txt:NEW:Up:File"};
        // Two names now share the inode of the old file. The first one met takes the rename, and
        // the other is an ordinary new file.
        QTest::newRow("local move, source already renamed") << one << QStringList{"L> a.txt b.txt", "L& b.txt c.txt"}
                                                            << QStringList{"a.txt:NONE:Up:File", "a.txt -> b.txt:RENAME:Up:File", "c.txt:NEW:Up:File"};
        // The source was met first and already dealt with as deleted when the move is refused. It
        // cannot be brought back in this run, so another one is asked for.
        QTest::newRow("local move into folder without C") << QStringList{"a.txt", "ro/"} << QStringList{"P ro RDNVK", "=", "L> a.txt ro/a.txt"}
                                                          << QStringList{"a.txt:NONE:Up:File", "ro/a.txt:ERROR:Up:File", "ro:NONE:None:Directory", "another sync"};
        // With one listing at a time folder a is finished before b. The refused move is known when
        // b/x is met, so the file is fetched again in this same run and no further one is needed.
        QTest::newRow("local move into folder without C, source later") << QStringList{"a/", "b/", "b/x"} << QStringList{"jobs 1", "P a RDNVK", "=", "L> b/x a/x"}
                                                                        << QStringList{"a/x:ERROR:Up:File", "a:NONE:None:Directory", "b/x:NEW:Down:File", "b:NONE:None:Directory"};
        // Inside a folder a rename needs N. Without it the same change is made as a removal and an
        // upload.
        QTest::newRow("local rename without N") << QStringList{"d/", "d/a"} << QStringList{"P d/a RDVW", "=", "L> d/a d/b"}
                                                << QStringList{"d/a:REMOVE:Up:File", "d/b:NEW:Up:File", "d:NONE:None:Directory"};
        QTest::newRow("local rename without V") << QStringList{"d/", "d/a"} << QStringList{"P d/a RDNW", "=", "L> d/a d/b"}
                                                << QStringList{"d/a:NONE:Up:File", "d/a -> d/b:RENAME:Up:File", "d:NONE:None:Directory"};
        // In the root it is the other way round: V is needed, and the next row shows that N is
        // not.
        QTest::newRow("local move in the root needs V") << one << QStringList{"P a.txt RDNW", "=", "L> a.txt b.txt"}
                                                        << QStringList{"a.txt:REMOVE:Up:File", "b.txt:NEW:Up:File"};
        QTest::newRow("local move in the root, no N needed") << one << QStringList{"P a.txt RDVW", "=", "L> a.txt b.txt"}
                                                             << QStringList{"a.txt:NONE:Up:File", "a.txt -> b.txt:RENAME:Up:File"};
        // Conflicts
        QTest::newRow("both edited, settled by upload record") << one << QStringList{"S+ a.txt same", "L+ a.txt same", "U a.txt"}
                                                               << QStringList{"a.txt:UPDATE_METADATA:Up:File"};
        // The record shows that the server holds this client's own upload. What was changed here
        // since then is therefore a plain edit and no conflict.
        QTest::newRow("both edited, edited again after upload") << one << QStringList{"S+ a.txt same", "L+ a.txt same", "U a.txt", "L+ a.txt again!"}
                                                                << QStringList{"a.txt:SYNC:Up:File"};
        // The server's content is no longer the uploaded one, so the record settles nothing.
        QTest::newRow("both edited, upload record of other content") << one << QStringList{"S+ a.txt same", "L+ a.txt same", "U a.txt", "S+ a.txt third"}
                                                                     << QStringList{"a.txt:CONFLICT:None:File"};
        // Both files are empty and have the same modtime. Without a checksum, equal size and time
        // are enough to call them alike; the next row differs by 100 in the time alone and is a
        // conflict.
        QTest::newRow("both edited alike, no checksum") << one << QStringList{"S+ a.txt  1700000000", "L+ a.txt  1700000000", noChecksums}
                                                        << QStringList{"a.txt:UPDATE_METADATA:Down:File"};
        QTest::newRow("both edited, other modtime, no checksum") << one << QStringList{"S+ a.txt  1700000000", "L+ a.txt  1700000100", noChecksums}
                                                                 << QStringList{"a.txt:CONFLICT:None:File"};
        QTest::newRow("both edited alike, with checksum") << one << QStringList{"S+ a.txt  1700000000", "L+ a.txt  1700000000"}
                                                          << QStringList{"a.txt:UPDATE_METADATA:Down:File"};
        // Permissions and folders given up or restored
        QTest::newRow("new folder without K") << QStringList{"ro/"} << QStringList{"P ro RDNVC", "=", "L+ ro/n/", "L+ ro/n/f"}
                                              << QStringList{"ro/n:ERROR:Up:Directory", "ro:NONE:None:Directory"};
        QTest::newRow("new file with C") << QStringList{"ro/"} << QStringList{"P ro RDNVC", "=", "L+ ro/f"} << QStringList{"ro/f:NEW:Up:File", "ro:NONE:None:Directory"};
        // The letters contain C but not K. The new entry is a folder, for which K counts, as in
        // "new folder without K".
        QTest::newRow("type change without C") << QStringList{"ro/", "ro/a"} << QStringList{"P ro RDNVC", "=", "L- ro/a", "L+ ro/a/"}
                                               << QStringList{"ro/a:ERROR:Up:Directory", "ro:NONE:None:Directory"};
        QTest::newRow("edit with W") << one << QStringList{"P a.txt W", "=", "L+ a.txt"} << QStringList{"a.txt:SYNC:Up:File"};
        // The permissions of both entries forbid the deletion, so the folder and its file are
        // downloaded again.
        QTest::newRow("delete folder without D") << folder << QStringList{"P d RNVCK", "P d/x RNVW", "=", "L- d"}
                                                 << QStringList{"a.txt:NONE:None:File", "d/x:NEW:Down:File", "d:NEW:Down:Directory"};
        // The edited file needs its folder, so the folder is made again on the server instead of
        // being removed here.
        QTest::newRow("server delete folder, local edit below") << folder << QStringList{"S- d", "L+ d/x"}
                                                                << QStringList{"a.txt:NONE:None:File", "d/x:NEW:Up:File", "d:NEW:Up:Directory"};
        // An ignored file is never uploaded and must not be lost either. The folder therefore
        // stays on disk, while d/x goes.
        QTest::newRow("server delete folder, ignored file below") << folder << QStringList{"S- d", "L+ d/y.tmp"}
                                                                  << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Down:File", "d/y.tmp:IGNORE:None:Unsupported", "d:NONE:Down:Directory"};
        // A folder holding nothing but ignored files is not made on the other side; the next row
        // shows the same for the server.
        QTest::newRow("local new folder, only an ignored file") << one << QStringList{"L+ n/", "L+ n/y.tmp"}
                                                                << QStringList{"a.txt:NONE:None:File", "n/y.tmp:IGNORE:None:Unsupported", "n:NONE:Up:Directory"};
        QTest::newRow("server new folder, only an ignored file") << one << QStringList{"S+ n/", "S+ n/y.tmp"}
                                                                 << QStringList{"a.txt:NONE:None:File", "n/y.tmp:IGNORE:None:Unsupported", "n:NONE:Down:Directory"};
        QTest::newRow("server delete folder, new local folder below with only an ignored file")
            << folder << QStringList{"S- d", "L+ d/n/", "L+ d/n/y.tmp"}
            << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Down:File", "d/n/y.tmp:IGNORE:None:Unsupported", "d/n:NONE:Up:Directory", "d:NONE:Down:Directory"};
        // Virtual files
        QTest::newRow("virtual: server new file") << one << QStringList{"vfs", "pin / OnlineOnly", "S+ b.txt"}
                                                  << QStringList{"a.txt:NONE:None:File", "b.txt:NEW:Down:VirtualFile"};
        // No pin state is set, so the root's always-local state from runPhase() applies and the
        // file is downloaded in full.
        QTest::newRow("virtual: server new file, pinned local") << one << QStringList{"vfs", "S+ b.txt"}
                                                                << QStringList{"a.txt:NONE:None:File", "b.txt:NEW:Down:File"};
        // Unspecified is not the same as always local: here the new file becomes a placeholder.
        QTest::newRow("virtual: server folder became file") << folder << QStringList{"vfs", "pin / Unspecified", "S- d", "S+ d server-file"}
                                                            << QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Down:File", "d:TYPE_CHANGE:Down:VirtualFile"};
        QTest::newRow("virtual: unchanged") << one << QStringList{"vfs", "V a.txt"} << QStringList{"a.txt:NONE:None:VirtualFile"};
        // A placeholder has no content to replace, so an edit on the server only updates what is
        // recorded about the file.
        QTest::newRow("virtual: server edit") << one << QStringList{"vfs", "V a.txt", "S+ a.txt"} << QStringList{"a.txt:UPDATE_METADATA:Down:VirtualFile"};
        QTest::newRow("virtual: server delete") << one << QStringList{"vfs", "V a.txt", "S- a.txt"} << QStringList{"a.txt:REMOVE:Down:VirtualFile"};
        QTest::newRow("virtual: placeholder needed") << one << QStringList{"vfs", "M a.txt"} << QStringList{"a.txt:UPDATE_METADATA:Down:File"};
        QTest::newRow("virtual: placeholder without record") << one << QStringList{"vfs", "S+ b.txt", "L+ b.txt", "V b.txt"}
                                                             << QStringList{"a.txt:NONE:None:File", "b.txt:UPDATE_METADATA:Down:VirtualFile"};
        // Neither the journal nor the server knows it and it holds no content of its own, so
        // removing it loses nothing.
        QTest::newRow("virtual: dehydrated placeholder, nothing else") << one << QStringList{"vfs", "L+ v", "VD v"}
                                                                       << QStringList{"a.txt:NONE:None:File", "v:REMOVE:Down:VirtualFile"};
        // Not dehydrated, so it may hold content. It is left alone instead of being removed like
        // the one above.
        QTest::newRow("virtual: odd placeholder, nothing else") << one << QStringList{"vfs", "L+ v", "V v"}
                                                                << QStringList{"a.txt:NONE:None:File", "v:IGNORE:Up:VirtualFile"};
        // The journal remembers a placeholder, but a real file with other content lies on disk.
        // The server's side of the conflict then has to be downloaded, which the type says.
        QTest::newRow("virtual: both edited") << one << QStringList{"vfs", "J a.txt VirtualFile", "S+ a.txt", "L+ a.txt"}
                                              << QStringList{"a.txt:CONFLICT:None:VirtualFileDownload"};
        QTest::newRow("virtual: server move") << one << QStringList{"vfs", "V a.txt", "S> a.txt b.txt"}
                                              << QStringList{"a.txt:NONE:Down:VirtualFile", "a.txt -> b.txt:RENAME:Down:VirtualFile"};
        // The placeholder to make at the old path is of another file than the one moved here: it stays.
        QTest::newRow("virtual: local move, another file at the old path") << one << QStringList{"vfs", "V a.txt", "L> a.txt b.txt", "S- a.txt", "S+ a.txt other"}
                                                                         << QStringList{"a.txt:NEW:Down:VirtualFile", "b.txt:NEW:Up:File"};
        // The pending download would not survive a plain rename. The old entry is removed and the
        // new name is downloaded.
        QTest::newRow("virtual: server move of a file to download") << one << QStringList{"J a.txt VirtualFileDownload", "S> a.txt b.txt"}
                                                                    << QStringList{"a.txt:REMOVE:Down:VirtualFile", "b.txt:NEW:Down:VirtualFileDownload"};
        // Without a placeholder mode in this row the new name comes down as an ordinary file.
        QTest::newRow("virtual: server move of a file to dehydrate") << one << QStringList{"J a.txt VirtualFileDehydration", "S> a.txt b.txt"}
                                                                     << QStringList{"a.txt:REMOVE:Down:File", "b.txt:NEW:Down:File"};
    }
    void scenarios()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, expected);

        _excludes->addManualExclude(QStringLiteral("*.tmp"));
        const auto outcome = runScenario(tree, changes);
        if (QTest::currentTestFailed()) {
            return;
        }
        // A fatal error replaces the whole list by one line; otherwise a request for another run
        // is added at the end. Rows that do not expect such a request therefore fail if one is
        // made.
        QStringList got = outcome.items;
        if (!outcome.fatalError.isEmpty()) {
            // What was discovered before a fatal error does not matter.
            got = QStringList{QStringLiteral("fatal: ") + outcome.fatalError};
        } else if (outcome.anotherSyncNeeded) {
            got.append(QStringLiteral("another sync"));
        }
        QCOMPARE(got, expected);
    }

    // Size and time as recorded: the inode (the record's, another record's, a new one) and the change time (the
    // record's, another) decide whether the content is read; the content (the same, changed) what it is.
    void sizeAndTimeAsRecorded_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("expected");
        // How many contents the run reads. This is what tells a decision made by looking at the
        // file from one made by its inode and times alone.
        QTest::addColumn<int>("reads");

        // Two files alike on both sides, with a fixed modtime, and then recorded. Their contents
        // differ but have the same length.
        const QStringList two{"S+ a.txt aaaaa 1700000000", "L+ a.txt aaaaa 1700000000", "S+ b.txt bbbbb 1700000000",
            "L+ b.txt bbbbb 1700000000", "="};
        // The same with equal contents, so that either file still fits the other's checksum after
        // taking over its inode.
        const QStringList same{"S+ a.txt same! 1700000000", "L+ a.txt same! 1700000000", "S+ b.txt same! 1700000000",
            "L+ b.txt same! 1700000000", "="};
        const QString aNone = "a.txt:NONE:None:File", bNone = "b.txt:NONE:None:File";
        const QString aRecorded = "a.txt:UPDATE_METADATA:Down:File", bRecorded = "b.txt:UPDATE_METADATA:Down:File";
        const QString aUp = "a.txt:SYNC:Up:File", bUp = "b.txt:SYNC:Up:File";
        // The files exchange names by way of t, so each name now has the other's inode and content
        // while size and modtime stay.
        const QStringList swap{"L> a.txt t", "L> b.txt a.txt", "L> t b.txt"};
        // Removes a.txt and links b.txt to its name, which gives both names the inode recorded for
        // b.txt.
        const QStringList link{"L- a.txt", "L& b.txt a.txt"};

        QTest::newRow("record's inode, record's change time") << two << QStringList{aNone, bNone} << 0;
        // Nothing shows a write in the tick the record was made: that is what the check once is for.
        QTest::newRow("record's inode, record's change time, content changed") << two + QStringList{"L= a.txt zzzzz", "JC a.txt now"}
                                                                               << QStringList{aNone, bNone} << 0;
        // The same bytes are written and the modtime is put back, but the change time moved. One
        // read finds the content as recorded.
        QTest::newRow("record's inode, another change time") << two + QStringList{"L= a.txt aaaaa"} << QStringList{aRecorded, bNone} << 1;
        QTest::newRow("record's inode, another change time, content changed") << two + QStringList{"L= a.txt zzzzz"} << QStringList{aUp, bNone} << 1;
        // The record is given the file's present change time, so only the inode differs, and that
        // alone has to cause the read.
        QTest::newRow("new inode, record's change time") << two + QStringList{"L@ a.txt", "JC a.txt now"} << QStringList{aRecorded, bNone} << 1;
        QTest::newRow("new inode, record's change time, content changed") << two + QStringList{"L@ a.txt", "L= a.txt zzzzz", "JC a.txt now"}
                                                                          << QStringList{aUp, bNone} << 1;
        QTest::newRow("new inode, another change time") << two + QStringList{"L@ a.txt"} << QStringList{aRecorded, bNone} << 1;
        QTest::newRow("new inode, another change time, content changed") << two + QStringList{"L@ a.txt", "L= a.txt zzzzz"}
                                                                         << QStringList{aUp, bNone} << 1;
        // b.txt's link count changed: its change time too.
        QTest::newRow("another record's inode, another change time") << same + link << QStringList{aRecorded, bRecorded} << 2;
        // Both records now have the right change time. b.txt also has its own inode and is not
        // read; a.txt has the inode of b.txt and is.
        QTest::newRow("another record's inode, record's change time") << same + link + QStringList{"JC a.txt now", "JC b.txt now"}
                                                                      << QStringList{aRecorded, bNone} << 1;
        QTest::newRow("another record's inode, another change time, content changed") << two + swap << QStringList{aUp, bUp} << 2;
        QTest::newRow("another record's inode, record's change time, content changed") << two + swap + QStringList{"JC a.txt now", "JC b.txt now"}
                                                                                       << QStringList{aUp, bUp} << 2;
        // Any checksum tells a change of content: a server that lists only ADLER32 leaves no other.
        QTest::newRow("ADLER32 checksum, another change time") << two + QStringList{"JK a.txt ADLER32:5b401e6", "L= a.txt aaaaa"}
                                                               << QStringList{aRecorded, bNone} << 1;
        QTest::newRow("ADLER32 checksum, another change time, content changed") << two + QStringList{"JK a.txt ADLER32:5b401e6", "L= a.txt zzzzz"}
                                                                                << QStringList{aUp, bNone} << 1;
        // Reading would not help, as there is nothing to compare with: the file is uploaded
        // unread.
        QTest::newRow("no checksum, another change time") << two + QStringList{"JK a.txt", "L= a.txt aaaaa"} << QStringList{aUp, bNone} << 0;
        // Made in the tick of its change time.
        QTest::newRow("same tick") << two + QStringList{"JC a.txt checkonce"} << QStringList{aRecorded, bNone} << 1;
        QTest::newRow("same tick, content changed") << two + QStringList{"L= a.txt zzzzz", "JC a.txt checkonce"} << QStringList{aUp, bNone} << 1;
        // A journal from before: the change time found is taken unread, once.
        QTest::newRow("journal from before") << two + QStringList{"JC a.txt unknown", "JC b.txt unknown"} << QStringList{aRecorded, bRecorded} << 0;
        // An unknown change time is accepted unread only while the inode is the recorded one; a
        // new inode still has to be checked.
        QTest::newRow("journal from before, new inode") << two + QStringList{"L@ a.txt", "JC a.txt unknown"} << QStringList{aRecorded, bNone} << 1;
        // The size tells the change, unread, whatever the change time.
        QTest::newRow("journal from before, another size, time kept") << two + QStringList{"L= a.txt aaaaaaa", "JC a.txt unknown"}
                                                                      << QStringList{aUp, bNone} << 0;
    }

    void sizeAndTimeAsRecorded()
    {
        QFETCH(QStringList, changes);
        QFETCH(QStringList, expected);
        QFETCH(int, reads);

        // The counter runs on from row to row, so only the difference made by this one counts.
        const qint64 readsBefore = RecordedState::contentReads();
        const auto outcome = runScenario({}, changes);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(outcome.items, expected);
        QCOMPARE(RecordedState::contentReads() - readsBefore, reads);
    }

    // Each read of the analysis (the content check, the mail-file check, a move candidate's checksum, the conflict
    // check, the walk of a folder that may have moved here) is made on the thread pool, and decides as before.
    void analysisReadsOnThePool_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("changes");
        // Paths handed to the phase as written, on top of what their times show.
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("expected");
        const QStringList one{"a.txt"};
        QTest::newRow("content check, another change time") << one << QStringList{"L= a.txt a.txt"} << QStringList{}
                                                            << QStringList{"a.txt:UPDATE_METADATA:Down:File"};
        QTest::newRow("content check, another change time, content changed") << one << QStringList{"L= a.txt A.TXT"} << QStringList{}
                                                                             << QStringList{"a.txt:SYNC:Up:File"};
        QTest::newRow("content check, two levels down") << QStringList{"p/", "p/q/", "p/q/a.txt"} << QStringList{"L= p/q/a.txt P/Q/A.TXT"}
                                                        << QStringList{} << QStringList{"p/q/a.txt:SYNC:Up:File", "p/q:NONE:None:Directory", "p:NONE:None:Directory"};
        // The record's change time is made to fit, so inode, size and times all agree. Only the
        // entry in the written paths causes the read that finds the edit; in
        // sizeAndTimeAsRecorded_data() the same state goes unread.
        QTest::newRow("content check of a file written in place") << one << QStringList{"L= a.txt A.TXT", "JC a.txt now"} << QStringList{"a.txt"}
                                                                  << QStringList{"a.txt:SYNC:Up:File"};
        QTest::newRow("mail file touched") << QStringList{"m.eml"} << QStringList{"L~ m.eml"} << QStringList{} << QStringList{"m.eml:UPDATE_METADATA:Up:File"};
        // Before space is freed the content is checked, since dehydrating an edited file would
        // lose the edit.
        QTest::newRow("content check of a file to free up space of") << one << QStringList{"vfs", "VF a.txt", "L= a.txt a.txt"} << QStringList{}
                                                                     << QStringList{"a.txt:SYNC:Down:VirtualFileDehydration"};
        QTest::newRow("move candidate") << one << QStringList{"L> a.txt b.txt"} << QStringList{}
                                        << QStringList{"a.txt:NONE:Up:File", "a.txt -> b.txt:RENAME:Up:File"};
        QTest::newRow("move candidate, checksum differs") << one << QStringList{"L> a.txt b.txt", "L= b.txt x.txt"} << QStringList{}
                                                          << QStringList{"a.txt:REMOVE:Up:File", "b.txt:NEW:Up:File"};
        QTest::newRow("both edited alike") << one << QStringList{"S+ a.txt same 1700000000", "L+ a.txt same 1700000000"} << QStringList{}
                                           << QStringList{"a.txt:UPDATE_METADATA:Down:File"};
        // Both sides look changed, but the read finds the local content as last synchronised, so
        // the server's edit simply comes down.
        QTest::newRow("touched here, edited on the server") << one << QStringList{"S+ a.txt server-edit", "L~ a.txt"} << QStringList{}
                                                            << QStringList{"a.txt:SYNC:Down:File"};
        // The folder is recognised by the content of its file, which has another name now. The
        // file is then a rename of its own inside the moved folder.
        QTest::newRow("folder moved, its file renamed in it") << QStringList{"e/", "e/x"} << QStringList{"L> e/x e/y", "L> e d"} << QStringList{}
                                                              << QStringList{"d/x:NONE:Up:File", "e/x -> d/y:RENAME:Up:File", "e -> d:RENAME:Up:Directory"};
        QTest::newRow("folder moved on both sides, to other names") << QStringList{"d/", "d/x"} << QStringList{"S> d e", "L> d/x d/y", "L> d f"}
                                                                    << QStringList{} << QStringList{"e/x:NONE:Up:File", "e/x -> e/y:RENAME:Up:File", "f -> e:RENAME:Down:Directory"};
    }

    void analysisReadsOnThePool()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, written);
        QFETCH(QStringList, expected);
        // The steps of runScenario() are spelt out here, because the written paths have to be set
        // on the phase before it runs.
        makeTree(tree);
        for (const auto &change : std::as_const(changes)) {
            applyChange(change);
        }
        std::atomic<int> poolOpens{0};
        _beforeOpen = [&poolOpens](const QString &) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
                ++poolOpens;
            }
        };
        // Declared after the counter, so it runs first on the way out and the hook never refers to
        // a counter that is gone.
        const auto noHook = qScopeGuard([this] { _beforeOpen = {}; });
        auto phase = makePhase();
        phase->_writtenPaths = std::set<QString>(written.cbegin(), written.cend());
        const auto outcome = runPhase(phase.get());
        QCOMPARE(outcome.fatalError, QString());
        QVERIFY2(outcome.items == expected, qPrintable(outcome.items.join(QLatin1String("\", \""))));
        // At least one read has to be seen on the pool; without that, finding none on the main
        // thread would prove nothing.
        QVERIFY(poolOpens > 0);
        QCOMPARE(_mainThreadOpens.load(), 0);
    }

    // A discovery aborted while one of its reads is held: the read ends, nothing of it reaches the discovery, and
    // what it read may go right after the abort.
    void abortWhileAReadIsHeld()
    {
        // The files in question lie two levels down, so that entries further up can be reported
        // before the abort, and d/s itself is still open at that time.
        makeTree({"a.txt", "d/", "d/s/", "d/s/x", "d/s/y"});
        // Writes the same content again: the changed change time makes the discovery read the
        // file, which is the read to be held.
        applyChange(QStringLiteral("L= d/s/x d/s/x"));
        applyChange(QStringLiteral("L= d/s/y d/s/y"));
        auto phase = makePhase();
        // Fetched on the main thread before the start. The hook only polls the flag and otherwise
        // keeps away from the phase.
        const std::atomic<bool> *cancelled = phase->_poolTasks.cancelledFlag();
        std::atomic<bool> held{false};
        std::atomic<bool> endedByTheAbort{false};
        // Blocks the pool thread that is about to open d/s/x until the abort raises the flag.
        // Other files pass at once.
        _beforeOpen = [&, target = localPath(QStringLiteral("d/s/x"))](const QString &path) {
            if (path != target) {
                return;
            }
            held = true;
            // A generous limit: the abort raises the flag at once.
            for (int waited = 0; waited < 30000 && !cancelled->load(); ++waited) {
                // 30000 waits of a millisecond each end the hold after some 30 seconds even if no
                // abort comes.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            endedByTheAbort = cancelled->load();
        };
        const auto noHook = qScopeGuard([this] { _beforeOpen = {}; });
        QStringList items;
        connect(phase.get(), &DiscoveryPhase::itemDiscovered, this, [&items](const SyncFileItemPtr &item) { items << item->localName(); });
        QSignalSpy finished(phase.get(), &DiscoveryPhase::finished);
        QSignalSpy fatal(phase.get(), &DiscoveryPhase::fatalError);
        phase->startJob(new ProcessDirectoryJob(phase.get(), PinStateEnums::PinState::AlwaysLocal, phase.get()));
        // Makes sure that a read is really under way before the abort.
        QTRY_VERIFY_WITH_TIMEOUT(held.load(), 20000);

        phase->abort();
        // Already set when abort() returns, although the hook may have slept until then: the abort
        // waits for the held read to end.
        QVERIFY(endedByTheAbort.load());
        // Gives anything still queued its chance to arrive, so that the checks below would notice
        // a late result.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(finished.isEmpty());
        QVERIFY(fatal.isEmpty());
        // Only a.txt had been decided. Neither d/s nor d may be reported, as what is below them
        // was never finished.
        QCOMPARE(items, QStringList{"a.txt"});
        // The phase, the journal and the folder go.
        phase.reset();
        // Objects marked for later deletion go now, while the database and files they may have
        // used are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString journalFile = _journal->databaseFilePath();
        _journal.reset();
        QVERIFY(QDir(localPath(QStringLiteral("d"))).removeRecursively());
        QCoreApplication::processEvents();

        // A new discovery of the same journal goes whole.
        _journal = std::make_unique<SyncJournalDb>(journalFile);
        QVERIFY(_journal->open());
        const auto outcome = discover();
        QCOMPARE(outcome.fatalError, QString());
        // With d deleted on disk a removal on the server is expected, which shows that the aborted
        // run left the folder's record standing.
        QVERIFY2(outcome.items.contains(QStringLiteral("d:REMOVE:Up:Directory")), qPrintable(outcome.items.join(QLatin1Char(' '))));
    }

    // A journal that fails while discovery runs: the run learns of it from the event loop, outside the journal's
    // calls (whose callbacks hold the journal that reads on the pool may wait for), and the folder that met the
    // failure never finishes, so that no partial discovery passes for a finished one.
    void databaseErrorEndsTheDiscovery()
    {
        makeTree({"a.txt", "d/", "d/x"});
        // The change on the server makes d need a listing, so the discovery still has work to do
        // after a.txt.
        applyChange(QStringLiteral("S+ d/x"));
        auto phase = makePhase();
        // Closes the journal from within the report of the first entry, so the reads for d that
        // follow meet a closed database.
        connect(phase.get(), &DiscoveryPhase::itemDiscovered, this, [this](const SyncFileItemPtr &item) {
            if (item->localName() == QLatin1String("a.txt")) {
                _journal->close();
            }
        });
        QSignalSpy finished(phase.get(), &DiscoveryPhase::finished);
        QSignalSpy fatal(phase.get(), &DiscoveryPhase::fatalError);
        phase->startJob(new ProcessDirectoryJob(phase.get(), PinStateEnums::PinState::AlwaysLocal, phase.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!fatal.isEmpty(), 20000);
        QCOMPARE(fatal.first().first().toString(), QStringLiteral("Error while reading the database"));
        // What was still to come of the discovery has come, and other folders' jobs ask for more jobs meanwhile.
        for (int i = 0; i < 10; ++i) {
            // Asking for more jobs must not get the run past the folder that failed. A phase that
            // finished here would make the entries never reached look as if they had been dealt
            // with.
            phase->startMoreJobs();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QVERIFY(finished.isEmpty());
        phase->abort();
    }

    // Right before its content is read the entry is swapped for something that is not the file listed: nothing is
    // decided for it (no upload, no download, no removal), its record stays, and another run is asked for. No link
    // is followed, no FIFO waited for.
    void entryNoLongerListedIsLeftAlone_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("swapped");
        QTest::addColumn<QString>("kind");
        // The entries that get no instruction and keep their records.
        QTest::addColumn<QStringList>("leftAlone");
        // Each kind of replacement meets each of the checks that read a content: the plain one,
        // three variations of it, and the checks for mail files, moves and conflicts have a row
        // apiece.
        for (const QString &kind : Test::swapKinds()) {
            QTest::addRow("content check, %s", qPrintable(kind)) << QStringList{"a.txt", "b.txt"} << QStringList{"L= b.txt b.txt"} << "b.txt" << kind
                                                                 << QStringList{"b.txt"};
            QTest::addRow("content check, server edit, %s", qPrintable(kind)) << QStringList{"a.txt", "b.txt"} << QStringList{"L= b.txt b.txt", "S+ b.txt server"}
                                                                              << "b.txt" << kind << QStringList{"b.txt"};
            // The folder is in the list too: it must not be removed on disk while an entry below
            // it is undecided.
            QTest::addRow("content check of a folder removed on the server, %s", qPrintable(kind))
                << QStringList{"d/", "d/b.txt"} << QStringList{"L= d/b.txt d/b.txt", "S- d"} << "d/b.txt" << kind << QStringList{"d/b.txt", "d"};
            QTest::addRow("mail-file check, %s", qPrintable(kind)) << QStringList{"m.eml"} << QStringList{"L~ m.eml"} << "m.eml" << kind << QStringList{"m.eml"};
            // The old name is in the list as well. As long as b.txt cannot be judged, a.txt must
            // not be taken for deleted.
            QTest::addRow("move candidate, %s", qPrintable(kind)) << QStringList{"a.txt"} << QStringList{"L> a.txt b.txt"} << "b.txt" << kind
                                                                  << QStringList{"a.txt", "b.txt"};
            QTest::addRow("conflict check, %s", qPrintable(kind)) << QStringList{"a.txt"} << QStringList{"S+ a.txt same 1700000000", "L+ a.txt same 1700000000"}
                                                                  << "a.txt" << kind << QStringList{"a.txt"};
        }
    }

    void entryNoLongerListedIsLeftAlone()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, changes);
        QFETCH(QString, swapped);
        QFETCH(QString, kind);
        QFETCH(QStringList, leftAlone);
        makeTree(tree);
        for (const auto &change : std::as_const(changes)) {
            applyChange(change);
        }
        // Also keeps the absence of a record: b.txt in the move row has none, and has to have none
        // afterwards.
        QMap<QString, SyncJournalFileRecord> before;
        for (const QString &path : std::as_const(leftAlone)) {
            before.insert(path, _journal->getFileRecord(path));
        }
        QTemporaryDir outside;
        const QString outsideFile = outside.filePath(QStringLiteral("outside"));
        // The file outside gets the same content as the entry. Reading through a link would then
        // find everything as recorded, so the run must notice the replacement itself and cannot
        // rely on a differing content.
        QVERIFY(Test::writeFile(outsideFile, Test::readFile(localPath(swapped))));
        std::atomic<int> swaps{0};
        std::atomic<bool> swapFailed{false};
        _beforeOpen = [&, target = localPath(swapped)](const QString &path) {
            // Only the first opening swaps the entry, but the counter goes on, so the check for
            // exactly 1 below also proves that the entry was not opened a second time.
            if (path == target && swaps++ == 0 && !Test::swapEntry(path, kind, outsideFile)) {
                swapFailed = true;
            }
        };
        const auto noHook = qScopeGuard([this] { _beforeOpen = {}; });

        const auto outcome = discover();
        QCOMPARE(swaps.load(), 1);
        QVERIFY(!swapFailed);
        QCOMPARE(outcome.fatalError, QString());
        QVERIFY(outcome.anotherSyncNeeded);
        for (const auto &item : outcome.raw) {
            // An entry may be missing from the items altogether; if it is reported, it has to be
            // without an instruction.
            if (leftAlone.contains(item->localName())) {
                QVERIFY2(item->instruction() == CSYNC_INSTRUCTION_NONE, qPrintable(describe(item)));
            }
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const auto now = _journal->getFileRecord(it.key());
            QCOMPARE(now.isValid(), it->isValid());
            QCOMPARE(now.inode(), it->inode());
            QCOMPARE(now.changeTime(), it->changeTime());
            QCOMPARE(now.checksumHeader(), it->checksumHeader());
            QCOMPARE(now.modtime(), it->modtime());
            // A folder's ETag may differ, because it is made invalid to force a new listing; that
            // is checked further down.
            if (!now.isDirectory()) {
                QCOMPARE(now.etag(), it->etag());
            }
        }
        // The folders above it are listed on the server again: what the server changed of it is not taken as
        // seen with their ETags.
        for (qsizetype slash = swapped.indexOf(QLatin1Char('/')); slash > 0; slash = swapped.indexOf(QLatin1Char('/'), slash + 1)) {
            const auto folder = _journal->getFileRecord(swapped.left(slash));
            QVERIFY2(!folder.isValid() || folder.etag() == QLatin1String("_invalid_"), qPrintable(folder.etag()));
        }
    }

    // Why an entry is left out, with the status the user sees.
    void exclusionReasons_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("status");

        const int none = SyncFileItem::NoStatus;
        const int excluded = SyncFileItem::Excluded;
        QTest::newRow("listed") << QStringList{"L+ x.tmp"} << "x.tmp" << "The file is listed on the ignore list." << excluded;
        QTest::newRow("period at the end") << QStringList{"L+ x."} << "x." << "File names ending with a period are not supported on this file system." << none;
        // The name holds two unsuitable characters, and the message names the colon although the
        // bar comes first.
        QTest::newRow("colon before bar") << QStringList{"L+ a|b:c"} << "a|b:c" << "File names containing the character ':' are not supported on this file system." << none;
        QTest::newRow("server pattern") << QStringList{"L+ bad.txt"} << "bad.txt" << "File name contains at least one invalid character" << none;
        // Found on disk the reserved name has the status Excluded; known only from the server, in
        // the next row, it has none.
        QTest::newRow("reserved name on disk") << QStringList{"L+ CON"} << "CON" << "The file name is a reserved name on this file system." << excluded;
        QTest::newRow("reserved name on the server") << QStringList{"S+ CON"} << "CON" << "The file name is a reserved name on this file system." << none;
        QTest::newRow("trailing space") << QStringList{"L+ t%20"} << "t " << "Filename contains trailing spaces." << none;
        // 255 characters is the longest name common Linux file systems take, so the file can still
        // be made for the test.
        QTest::newRow("too long") << QStringList{"L+ " + QString(255, QLatin1Char('n'))} << QString(255, QLatin1Char('n')) << "Filename is too long." << none;
        QTest::newRow("hidden") << QStringList{"L+ .h"} << ".h" << "File/Folder is ignored because it's hidden." << excluded;
        QTest::newRow("conflict copy") << QStringList{"L+ a%20(conflicted%20copy%202024-01-01%20101010).txt"} << "a (conflicted copy 2024-01-01 101010).txt"
                                       << "Conflict: Server version downloaded, local copy renamed and not uploaded." << int(SyncFileItem::Conflict);
        QTest::newRow("conflict copy, only on the server") << QStringList{"S+ x_conflict-20240101-000000.txt"} << "x_conflict-20240101-000000.txt"
                                                           << "Conflict copy uploaded to the server by another client, not downloaded." << int(SyncFileItem::Conflict);
        QTest::newRow("blacklisted on the server") << QStringList{"L+ bl.txt"} << "bl.txt" << "The filename is blacklisted on the server." << none;
        // With no file on disk the black list does not apply, and the entry is downloaded like any
        // other.
        QTest::newRow("blacklisted, only on the server") << QStringList{"S+ bl.txt"} << "bl.txt" << QString() << none;
        // The link's name also fits the pattern *.tmp, so the row shows that being a symbolic link
        // is reported ahead of the ignore list.
        QTest::newRow("symbolic link") << QStringList{"L& a.txt hard", "LS a.txt link.tmp"} << "link.tmp" << "Symbolic links are not supported in syncing." << none;
        QTest::newRow("deselected and changed") << QStringList{"L+ d/x"} << "d/x" << "Selective sync: Ignored because its path is deselected" << int(SyncFileItem::FileIgnored);
    }
    void exclusionReasons()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QFETCH(int, status);

        _excludes->addManualExclude(QStringLiteral("*.tmp"));
        _excludes->setExcludeConflictFiles(true);
        makeTree({"a.txt", "d/", "d/x"});
        for (const auto &change : std::as_const(changes)) {
            applyChange(change);
        }
        auto phase = makePhase();
        // These settings belong to the phase and have to be made before it runs. They hold for all
        // rows, so a row's name must not fit a rule other than its own by accident.
        phase->_invalidFilenameRegex = QRegularExpression(QStringLiteral("bad"));
        phase->_serverBlacklistedFiles = QStringList{QStringLiteral("bl.txt")};
        phase->_ignoreHiddenFiles = true;
        phase->setSelectiveSyncBlackList({QStringLiteral("d/")});
        const auto outcome = runPhase(phase.get());
        QCOMPARE(outcome.fatalError, QString());
        SyncFileItemPtr found;
        for (const auto &item : outcome.raw) {
            if (item->localName() == path) {
                found = item;
            }
        }
        // The reason doubles as the mark of the one row that expects a download, so the checks for
        // an ignored entry are skipped there.
        if (reason.isEmpty()) {
            // Not excluded: an ordinary download.
            QVERIFY(found);
            QCOMPARE(found->instruction(), CSYNC_INSTRUCTION_NEW);
            return;
        }
        QVERIFY2(found, qPrintable(outcome.items.join(QLatin1Char(' '))));
        QCOMPARE(found->instruction(), CSYNC_INSTRUCTION_IGNORE);
        QCOMPARE(found->_errorString, reason);
        QCOMPARE(int(found->_status), status);
    }

    // An excluded name known only to the journal loses its records; one excluded to be removed is reported
    // silently, without an item.
    void excludedEntriesLeaveNoTrace()
    {
        // The bracket in front marks a pattern whose matches are to be removed. junk.rm is
        // therefore reported through silentlyExcluded and has no item, whereas "gone" has no such
        // mark and gets one.
        _excludes->addManualExclude(QStringLiteral("]*.rm"));
        _excludes->addManualExclude(QStringLiteral("gone"));
        makeTree({"a.txt", "gone/", "gone/x"});
        // Deleted on disk and on the server, so that the name is left in the journal only.
        applyChange(QStringLiteral("L- gone"));
        applyChange(QStringLiteral("S- gone"));
        applyChange(QStringLiteral("L+ junk.rm"));
        const auto outcome = discover();
        QCOMPARE(outcome.fatalError, QString());
        QCOMPARE(outcome.items, (QStringList{"a.txt:NONE:None:File", "gone:IGNORE:None:Unsupported"}));
        QCOMPARE(outcome.silentlyExcluded, QStringList{"junk.rm"});
        // The records of the folder and of the file below it both have to go, or the names would
        // turn up again in every run.
        QVERIFY(!_journal->getFileRecord(QStringLiteral("gone")).isValid());
        QVERIFY(!_journal->getFileRecord(QStringLiteral("gone/x")).isValid());
    }

    // A move that may not be made and whose source was already seen deleted: the source comes back from the
    // server in the next run.
    void refusedMoveKeepsSource()
    {
        makeTree({"a.txt", "ro/"});
        // The folder allows folders to be added but no files. As "=" has recorded that, the
        // refused move is the only change.
        for (const auto &change : {"P ro RDNVK", "=", "L> a.txt ro/a.txt"}) {
            applyChange(QString::fromLatin1(change));
        }
        const auto outcome = discover();
        QCOMPARE(outcome.fatalError, QString());
        QVERIFY(outcome.anotherSyncNeeded);
        // Without a record, the file still on the server looks new to the next run and is
        // downloaded, which undoes the half of the move that took place.
        QVERIFY(!_journal->getFileRecord(QStringLiteral("a.txt")).isValid());
        QVERIFY(_server->metadata(space, QStringLiteral("a.txt")).contains(QStringLiteral("fileId")));
    }

    // The checksum of a moved file tells its content from another one of the same size and modtime: when it
    // cannot be made, here of a file that cannot be read, the file is no move.
    void movedFileWithoutChecksumIsNoMove()
    {
        makeTree({"a.txt"});
        applyChange(QStringLiteral("L> a.txt b.txt"));
        // Takes away every permission, so that opening the file for its checksum fails.
        QVERIFY(QFile::setPermissions(localPath(QStringLiteral("b.txt")), {}));
        // Root reads any file: then the discovery runs with the rights of the user nobody.
        const bool asRoot = geteuid() == 0;
        if (asRoot) {
            // The temporary folder belongs to root alone, so others are let in first; otherwise
            // the whole listing would fail and not only the one file.
            QVERIFY(QFile::setPermissions(_local->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
            // The group is given up before the user, because without root's user id the process
            // could no longer change its group.
            QVERIFY(setegid(65534) == 0);
            QVERIFY(seteuid(65534) == 0);
        }
        Outcome outcome;
        {
            // Goes back in the opposite order, user first. Failing to do so ends the program,
            // since the tests that follow would run with the wrong rights.
            const auto restore = qScopeGuard([asRoot] {
                if (asRoot && (seteuid(0) != 0 || setegid(0) != 0)) {
                    qFatal("cannot act as root again");
                }
            });
            // The block ends right after the run, so the rights are restored before a comparison
            // can leave the function.
            outcome = discover();
        }
        QCOMPARE(outcome.fatalError, QString());
        QCOMPARE(outcome.items, (QStringList{"a.txt:REMOVE:Up:File", "b.txt:NEW:Up:File"}));
    }

    // The server lists each folder's own entry last: nothing may look deleted or new.
    void folderListedLast()
    {
        makeTree({"a.txt", "d/", "d/x"});
        // The fault hits every listing and stays, so the root and d both come with their own entry
        // last.
        QVERIFY(_server->addFault({{"method", "PROPFIND"}, {"path", ".*"}, {"reorder", true}, {"times", "always"}}) >= 0);
        const auto outcome = discover();
        QCOMPARE(outcome.fatalError, QString());
        QCOMPARE(outcome.items, (QStringList{"a.txt:NONE:None:File", "d/x:NONE:None:File", "d:NONE:None:Directory"}));
    }

    // The hrefs are relative to the listed folder; the empty one is the folder itself. Entries
    // that are no direct child with a usable name are dropped, but a listing without the folder's
    // own entry fails as a whole.
    void listingRecognisesFolderAndRejectsBadNames_data()
    {
        QTest::addColumn<QStringList>("hrefs");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("folder first") << QStringList{"", "a"} << true << QStringList{"a"};
        QTest::newRow("folder last") << QStringList{"a", "b", ""} << true << QStringList{"a", "b"};
        // "/" gives a doubled slash after the folder and so an entry without a name, which is left
        // out.
        QTest::newRow("empty name") << QStringList{"", "/", "a"} << true << QStringList{"a"};
        QTest::newRow("grandchild") << QStringList{"", "a/b", "c"} << true << QStringList{"c"};
        // Left out with a warning; the rest of the listing stands.
        QTest::newRow("dot") << QStringList{"", ".", "a"} << true << QStringList{"a"};
        // Neither the parent nor anything reached through it may appear as a child: taken as a
        // name, it would lead out of the folder.
        QTest::newRow("dot dot") << QStringList{"", "..", "../b", "a"} << true << QStringList{"a"};
        QTest::newRow("folder missing") << QStringList{"a"} << false << QStringList{};
    }
    void listingRecognisesFolderAndRejectsBadNames()
    {
        QFETCH(QStringList, hrefs);
        QFETCH(bool, success);
        QFETCH(QStringList, names);

        const QString folder = QStringLiteral("/dav/spaces/") + Test::TestServer::personalSpaceId + QStringLiteral("/sub");
        QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:v=\"http://veltaro.eu/ns\">";
        for (const auto &h : hrefs) {
            const QString href = folder + QLatin1Char('/') + h;
            // The slashes stay unescaped so that the path keeps its levels. The ETag is made from
            // the href, which gives the folder itself, with its empty href, the ETag "e-".
            body += "<d:response><d:href>" + QUrl::toPercentEncoding(href, "/") + "</d:href><d:propstat><d:prop>"
                    "<d:getetag>\"e-" + h.toUtf8() + "\"</d:getetag><d:getcontentlength>0</d:getcontentlength><v:id>id-" + h.toUtf8()
                + "</v:id><v:permissions>RDNVW</v:permissions><d:resourcetype/></d:prop>"
                  "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
        }
        body += "</d:multistatus>";
        // The made-up answer replaces the listing of "sub", so the folder does not have to exist
        // on the server.
        QVERIFY(_server->addFault({{"method", "PROPFIND"}, {"path", ".*/sub/?$"}, {"status", 207}, {"body", QString::fromUtf8(body)},
                    {"headers", QJsonObject{{"Content-Type", "application/xml; charset=utf-8"}}}})
            >= 0);

        auto *job = new DiscoverySingleDirectoryJob(_account, davUrl(), QStringLiteral("/sub"));
        QSignalSpy etagSpy(job, &DiscoverySingleDirectoryJob::etag);
        bool done = false;
        QStringList got;
        bool ok = false;
        connect(job, &DiscoverySingleDirectoryJob::finished, this, [&](const HttpResult<QList<RemoteInfo>> &result) {
            ok = bool(result);
            if (result) {
                for (const auto &r : *result) {
                    got.append(r.name());
                }
            }
            done = true;
        });
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(ok, success);
        QCOMPARE(got, names);
        if (success) {
            // The folder's own ETag, wherever its entry stands.
            QCOMPARE(etagSpy.value(0).value(0).toString(), QStringLiteral("e-"));
        }
    }

    void localListingOfAFileEndsWithAnError()
    {
        // The job gets the path of a file where it expects a folder.
        const QString file = Test::writeFile(_local->path(), QStringLiteral("plain"), "x");
        auto *job = new DiscoverySingleLocalDirectoryJob(_account, file, 0, _vfs);
        // run() is called directly and not through a pool. The job has to outlive it for the spies
        // and is deleted by hand.
        job->setAutoDelete(false);
        QSignalSpy ok(job, &DiscoverySingleLocalDirectoryJob::finished);
        QSignalSpy fatal(job, &DiscoverySingleLocalDirectoryJob::finishedFatalError);
        QSignalSpy nonFatal(job, &DiscoverySingleLocalDirectoryJob::finishedNonFatalError);
        QSignalSpy notAsListed(job, &DiscoverySingleLocalDirectoryJob::finishedNotAsListed);
        job->run();
        // Exactly one of the four ends may be reported; a second signal would end the same listing
        // twice for the directory job.
        QCOMPARE(ok.count() + fatal.count() + nonFatal.count() + notAsListed.count(), 1);
        // No folder is there any more: it is not the folder listed.
        QCOMPARE(notAsListed.count(), 1);
        delete job;
    }

    // Special entries and names that are not UTF-8 are listed too: the directory job must see them to leave them
    // alone. Such a name comes as its display form and is marked, so that it matches no other.
    void localListingKeepsEntriesThatCannotBeSynchronised()
    {
        QVERIFY(!Test::writeFile(_local->path(), QStringLiteral("plain"), "x").isEmpty());
        // The path is kept as bytes, because the byte 0xFE cannot occur in UTF-8 and would not
        // survive the way through a QString.
        const QByteArray root = QFile::encodeName(_local->path()) + '/';
        const QByteArray folder = root + "dir\xfe";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        // The temporary folder's removal reaches no name that is not UTF-8.
        const auto removeFolder = qScopeGuard([&] { ::rmdir(folder.constData()); });
        QVERIFY(::mkfifo(QByteArray(root + "pipe").constData(), 0600) == 0);

        auto *job = new DiscoverySingleLocalDirectoryJob(_account, _local->path(), 0, _vfs);
        job->setAutoDelete(false);
        QSignalSpy ok(job, &DiscoverySingleLocalDirectoryJob::finished);
        job->run();
        QCOMPARE(ok.count(), 1);
        QStringList listed;
        for (const auto &info : ok.first().first().value<QList<LocalInfo>>()) {
            // The third part tells whether the name is the real one or only its display form, as
            // for the folder whose byte is shown as \xFE.
            listed << QStringLiteral("%1:%2:%3").arg(info.name(), QString::number(int(info.type())), info.nameDecodes() ? QStringLiteral("exact") : QStringLiteral("display"));
        }
        // The file system returns entries in no fixed order.
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("dir\\xFE:%1:display").arg(int(ItemTypeDirectory)),
                              QStringLiteral("pipe:%1:exact").arg(int(ItemTypeUnsupported)), QStringLiteral("plain:%1:exact").arg(int(ItemTypeFile))}));
        delete job;
    }

    // A sub-folder replaced by a file after its parent was listed is skipped; the run goes on.
    void folderReplacedByFileIsSkipped()
    {
        makeTree({"a.txt", "d/", "d/x"});
        auto phase = makePhase();
        // Nothing is renamed in this test, so all four paths are the same.
        ProcessDirectoryJob::PathTuple path{"d", "d", "d", "d"};
        auto dirItem = SyncFileItemPtr::create(QStringLiteral("d"));
        dirItem->_type = ItemTypeDirectory;
        // Swapped before the job starts while the item still says folder, as if the parent had
        // been listed earlier.
        QVERIFY(QDir(localPath("d")).removeRecursively());
        QVERIFY(!Test::writeFile(_local->path(), QStringLiteral("d"), "now a file").isEmpty());
        // Never started: it serves only as the parent the child needs.
        auto *root = new ProcessDirectoryJob(phase.get(), PinStateEnums::PinState::AlwaysLocal, phase.get());
        auto *child = new ProcessDirectoryJob(path, dirItem, ProcessDirectoryJob::NormalQuery, ProcessDirectoryJob::NormalQuery, root);
        QSignalSpy finished(child, &ProcessDirectoryJob::finished);
        QSignalSpy fatal(phase.get(), &DiscoveryPhase::fatalError);
        child->start();
        QVERIFY(finished.wait(20000));
        QCOMPARE(fatal.count(), 0);
        // The folder is passed over with an explanation in its item, and no fatal error stops the
        // rest.
        QCOMPARE(dirItem->instruction(), CSYNC_INSTRUCTION_IGNORE);
        QVERIFY(!dirItem->_errorString.isEmpty());
    }

    // Paths to restore end in a slash. "a/" covers "a" itself and everything below, but not "ab",
    // which merely begins with the same letter.
    void restorationCoversNestedPaths_data()
    {
        QTest::addColumn<QStringList>("restore");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<bool>("restored");

        QTest::newRow("below the outer path") << QStringList{"a/", "a/b/"} << "a/c" << true;
        QTest::newRow("below the inner path") << QStringList{"a/", "a/b/"} << "a/b/x" << true;
        QTest::newRow("the path itself") << QStringList{"a/"} << "a" << true;
        QTest::newRow("a sibling prefix") << QStringList{"a/"} << "ab" << false;
        QTest::newRow("elsewhere") << QStringList{"a/", "a/b/"} << "z" << false;
    }
    void restorationCoversNestedPaths()
    {
        QFETCH(QStringList, restore);
        QFETCH(QString, removed);
        QFETCH(bool, restored);

        auto phase = makePhase();
        for (const auto &p : restore) {
            phase->_pathsToRestore.insert(p);
        }
        ProcessDirectoryJob job(phase.get(), PinStateEnums::PinState::AlwaysLocal, nullptr);
        auto item = SyncFileItemPtr::create(removed);
        item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
        item->_direction = SyncFileItem::Up;
        // Looks at an item that was about to remove something on the server. A path to be restored
        // turns it round: it becomes new, comes down and is marked as a restoration.
        QVERIFY(job.checkPermissions(item));
        QCOMPARE(item->instruction(), restored ? CSYNC_INSTRUCTION_NEW : CSYNC_INSTRUCTION_REMOVE);
        QCOMPARE(item->_direction, restored ? SyncFileItem::Down : SyncFileItem::Up);
        QCOMPARE(item->_isRestoration, restored);
    }

    // The renames are listed flat, old and new name in turn.
    void renamedPaths_data()
    {
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty table") << QStringList{} << "A/B/c" << "A/B/c";
        QTest::newRow("parent renamed") << QStringList{"A/B", "X/Y"} << "A/B/c/d" << "X/Y/c/d";
        // Only parents are looked up. A path that was itself renamed comes back unchanged, even
        // though it stands in the table.
        QTest::newRow("path itself is not looked up") << QStringList{"A/B", "X/Y"} << "A/B" << "A/B";
        // Both A and A/C are in the table. A/C is the nearer parent of "A/C/e", so the result is
        // "B/D/e"; going by A would give "B/C/e".
        QTest::newRow("deepest parent wins") << QStringList{"A", "B", "A/C", "B/D"} << "A/C/e" << "B/D/e";
        // Cutting at the leading slash would leave an empty parent, and the table has an entry for
        // exactly that. It must not be used.
        QTest::newRow("leading slash separates nothing") << QStringList{"", "X"} << "/a" << "/a";
    }
    void renamedPaths()
    {
        QFETCH(QStringList, renames);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QHash<QString, QString> table;
        // Takes two entries at a time.
        for (qsizetype i = 0; i + 1 < renames.size(); i += 2) {
            table.insert(renames.at(i), renames.at(i + 1));
        }
        QCOMPARE(adjustRenamedPath(table, path), expected);
    }

    void selectiveSyncLookup_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("listed");

        // "/" alone stands for everything. As soon as another folder is listed beside it, it no
        // longer covers the rest: x is found and y is not.
        QTest::newRow("only root") << QStringList{"/"} << "y" << true;
        QTest::newRow("root and x, x") << QStringList{"/", "x/"} << "x" << true;
        QTest::newRow("root and x, y") << QStringList{"/", "x/"} << "y" << false;
        QTest::newRow("folder") << QStringList{"a/"} << "a" << true;
        QTest::newRow("below") << QStringList{"a/"} << "a/b" << true;
        QTest::newRow("sibling prefix") << QStringList{"a/"} << "ab" << false;
    }
    void selectiveSyncLookup()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, path);
        QFETCH(bool, listed);
        auto phase = makePhase();
        phase->setSelectiveSyncBlackList(QSet<QString>(list.begin(), list.end()));
        QCOMPARE(phase->isInSelectiveSyncBlackList(path), listed);
    }

    void deselectedFolderIsRemovedLocally()
    {
        makeTree({"a.txt", "d/", "d/x"});
        auto phase = makePhase();
        // The folder was synchronised before and is deselected now, so its local copy goes, with
        // direction down, although nothing on the server changed.
        phase->setSelectiveSyncBlackList({QStringLiteral("d/")});
        const auto outcome = runPhase(phase.get());
        QCOMPARE(outcome.fatalError, QString());
        QCOMPARE(outcome.items, (QStringList{"a.txt:NONE:None:File", "d/x:REMOVE:Down:File", "d:REMOVE:Down:Directory"}));
    }

    // A folder that the server refuses or cannot deliver is skipped. 401 concerns the login and
    // not the folder, so it ends the run.
    void subFolderServerErrorSkipsFolder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fatal");
        QTest::newRow("403") << 403 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("401") << 401 << true;
    }
    void subFolderServerErrorSkipsFolder()
    {
        QFETCH(int, status);
        QFETCH(bool, fatal);
        makeTree({"a.txt", "d/", "d/x"});
        // A change below makes the folder's listing necessary.
        applyChange(QStringLiteral("S+ d/x"));
        // The pattern takes the folder with or without a closing slash, but not d/x.
        QVERIFY(_server->addFault({{"method", "PROPFIND"}, {"path", ".*/d/?$"}, {"status", status}, {"times", "always"}}) >= 0);
        const auto outcome = discover();
        QCOMPARE(!outcome.fatalError.isEmpty(), fatal);
        if (!fatal) {
            // d/x gets no item: without the server's listing nothing can be said about it, least
            // of all that it was deleted.
            QCOMPARE(outcome.items, (QStringList{"a.txt:NONE:None:File", "d:IGNORE:Down:Directory"}));
        }
    }

    void rootMissingOnServer()
    {
        makeTree({"a.txt"});
        // For the root there is no parent to go on with, so the 404 that only skips a sub-folder
        // is fatal here and has a message of its own.
        QVERIFY(_server->addFault({{"method", "PROPFIND"}, {"path", ".*"}, {"status", 404}, {"times", "always"}}) >= 0);
        QCOMPARE(discover().fatalError, QStringLiteral("This Space is currently unavailable"));
    }

    void parallelLimitOfOne()
    {
        // The limit is set to 0 and the run still has to finish: one listing at a time is always
        // allowed, as otherwise none would ever start.
        _parallelJobs = 0;
        makeTree({"a/", "a/x", "b/", "b/y"});
        const auto outcome = discover();
        QCOMPARE(outcome.fatalError, QString());
        QCOMPARE(outcome.items, (QStringList{"a/x:NONE:None:File", "a:NONE:None:Directory", "b/y:NONE:None:File", "b:NONE:None:Directory"}));
    }

    // A start of more listings that was queued before the abort lists nothing: no listing follows the one whose
    // answer the phase was aborted at.
    void abortedPhaseStartsNoListing_data()
    {
        QTest::addColumn<int>("jobs");
        // The entry whose discovery ends the phase, and the folders listed until then.
        QTest::addColumn<QString>("abortAt");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("one listing at a time, aborted at the root's listing") << 1 << "top.txt" << QStringList{""};
        QTest::newRow("one listing at a time, aborted at the first folder's listing") << 1 << "a/x" << QStringList{"", "a"};
        QTest::newRow("six at a time, aborted at the root's listing") << 6 << "top.txt" << QStringList{""};
    }

    void abortedPhaseStartsNoListing()
    {
        QFETCH(int, jobs);
        QFETCH(QString, abortAt);
        QFETCH(QStringList, listed);
        _parallelJobs = jobs;
        makeTree({"top.txt", "a/", "a/x", "b/", "b/y", "c/", "c/z"});
        // Every folder changed on the server: each is listed there.
        for (const char *file : {"a/x", "b/y", "c/z"}) {
            applyChange(QStringLiteral("S+ ") + QLatin1String(file));
        }
        // Preparing the tree listed folders as well; only the requests of the phase are to be
        // counted.
        QVERIFY(_server->clearRequestLog());
        auto phase = makePhase();
        bool aborted = false;
        connect(phase.get(), &DiscoveryPhase::itemDiscovered, this, [&](const SyncFileItemPtr &item) {
            // Aborts once only, even if the same entry were reported again.
            if (item->localName() == abortAt && !std::exchange(aborted, true)) {
                phase->abort();
            }
        });
        phase->startJob(new ProcessDirectoryJob(phase.get(), PinStateEnums::PinState::AlwaysLocal, phase.get()));
        QTRY_VERIFY_WITH_TIMEOUT(aborted, 20000);
        // One listing of the test's own, after the queued starts ran: a listing they made came before it.
        QCoreApplication::processEvents();
        // The server logs requests in the order of their arrival. This listing of the root comes
        // last and closes the log, so any listing the phase still made would stand before it.
        listServer(QString());
        QStringList propfinds;
        for (const auto &entry : _server->requestLog()) {
            if (entry[u"method"_qs].toString() == u"PROPFIND"_qs) {
                // Cuts off the address of the space, so the root is empty and a folder is just
                // "a", with or without a slash at the end.
                QString path = QUrl(entry[u"url"_qs].toString()).path().mid(davUrl().path().size());
                if (path.endsWith(QLatin1Char('/'))) {
                    path.chop(1);
                }
                propfinds << path;
            }
        }
        // The last empty path is the test's own listing.
        QCOMPARE(propfinds, listed + QStringList{QString()});
    }

    // ---- A folder deleted on one side while the other side changes something below it

    // Every folder on the way to the change is made again where it was deleted, whatever the depth; only
    // what nobody changed goes.
    void changeBelowADeletedFolder_data()
    {
        // The rows are worked out for depths 1 to 3, with the change made in d, d/s or d/s/t. They
        // are written for a folder deleted here and turned round where the server deleted it.
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("expected");
        const QStringList chain{"d", "d/s", "d/s/t"};
        for (int depth = 1; depth <= 3; ++depth) {
            const QString folder = chain.at(depth - 1);
            // Every level has one unchanged file, and each of these goes in any case.
            QStringList expected{"d/x:REMOVE:Up:File", "d/s/x:REMOVE:Up:File", "d/s/t/x:REMOVE:Up:File"};
            for (int level = 2; level <= 3; ++level) {
                // Folders deeper than the change hold nothing new and go with their files. At
                // depth 1 these are d/s and d/s/t, at depth 3 there are none.
                if (level > depth) {
                    expected << chain.at(level - 1) + ":REMOVE:Up:Directory";
                }
            }
            // A second list for the ignored file: the folders above it are not made again on the
            // server, they are only kept on disk, hence NONE instead of NEW.
            QStringList kept = expected;
            for (int level = 1; level <= depth; ++level) {
                expected << chain.at(level - 1) + ":NEW:Down:Directory";
                kept << chain.at(level - 1) + ":NONE:Down:Directory";
            }
            QStringList placeholder = expected;
            placeholder << folder + "/n:NEW:Down:VirtualFile";
            if (depth == 1) {
                // Below d/s, unchanged on the server and deleted here, nothing is walked: it goes whole.
                placeholder.removeOne("d/s/t/x:REMOVE:Up:File");
            }
            QTest::addRow("virtual: server new file, folder deleted here, depth %d", depth)
                << QStringList{"vfs", "pin / OnlineOnly", "L- d", "S+ " + folder + "/n"} << placeholder;
            expected << folder + "/n:NEW:Up:File";
            // Turns the directions round: files and folders removed here instead of there, folders
            // made on the server instead of on disk. The line of the new file ends in File and
            // keeps its direction.
            QTest::addRow("new file here, folder deleted on the server, depth %d", depth) << QStringList{"S- d", "L+ " + folder + "/n"}
                                                                                    << QStringList(expected).replaceInStrings(":REMOVE:Up:", ":REMOVE:Down:").replaceInStrings(":NEW:Down:Directory", ":NEW:Up:Directory");
            kept << folder + "/n.tmp:IGNORE:None:Unsupported";
            QTest::addRow("ignored file here, folder deleted on the server, depth %d", depth)
                << QStringList{"S- d", "L+ " + folder + "/n.tmp"} << QStringList(kept).replaceInStrings(":REMOVE:Up:", ":REMOVE:Down:");
        }
    }

    void changeBelowADeletedFolder()
    {
        QFETCH(QStringList, changes);
        QFETCH(QStringList, expected);
        _excludes->addManualExclude(QStringLiteral("*.tmp"));
        const auto outcome = runScenario({"d/", "d/x", "d/s/", "d/s/x", "d/s/t/", "d/s/t/x"}, changes);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(outcome.fatalError, QString());
        QStringList got = outcome.items;
        // Both lists are sorted, because this test is about what happens to each entry and not
        // about the order.
        got.sort();
        expected.sort();
        QVERIFY2(got == expected, qPrintable(got.join(QLatin1Char(' '))));
    }

    // Both sides look changed; the local content decides whether it is a conflict, with or without the
    // server's checksum.
    void touchedFileAgainstAServerEdit_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("expected");
        const QString noChecksums = R"(F {"method":"PROPFIND","removeProps":["checksums"],"times":"always"})";
        // Only the time changed here, so there is no local edit to lose and the server's version
        // comes down.
        QTest::newRow("touched") << QStringList{"S+ a.txt server-edit", "L~ a.txt"} << "a.txt:SYNC:Down:File";
        // "A.TXT" has the size of the recorded content, so only reading it shows the edit and with
        // it the conflict.
        QTest::newRow("edited, same size") << QStringList{"S+ a.txt server-edit", "L~ a.txt A.TXT"} << "a.txt:CONFLICT:None:File";
        // The server's content is what was last synchronised: only its time and ETag changed.
        QTest::newRow("touched on both sides") << QStringList{"S+ a.txt a.txt 1700000000", "L~ a.txt"} << "a.txt:UPDATE_METADATA:Down:File";
        // The server's content is still the recorded one, so the edit here is the only real change
        // and goes up.
        QTest::newRow("touched on the server, edited here") << QStringList{"S+ a.txt a.txt 1700000000", "L~ a.txt A.TXT!"} << "a.txt:SYNC:Up:File";
        // Only an empty file may come without a checksum.
        QTest::newRow("touched, emptied on the server without checksum") << QStringList{"S+ a.txt  1700000000", "L~ a.txt", noChecksums}
                                                                         << "a.txt:SYNC:Down:File";
        QTest::newRow("edited, emptied on the server without checksum") << QStringList{"S+ a.txt  1700000000", "L~ a.txt A.TXT", noChecksums}
                                                                        << "a.txt:CONFLICT:None:File";
    }

    void touchedFileAgainstAServerEdit()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, expected);
        const auto outcome = runScenario({"a.txt"}, changes);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(outcome.items, QStringList{expected});
    }

    // Folders whose local listing fails while their server listing still runs: the listing on the server is
    // cancelled at once and reports nothing of its own, and the failure is an ordinary one, no critical error. A
    // folder gone or replaced since its parent was listed is put off to the next run, not failed.
    void folderFailingLocallyCancelsItsServerListing_data()
    {
        QTest::addColumn<bool>("replacedByFile");
        QTest::newRow("replaced by a file") << true;
        QTest::newRow("renamed") << false;
    }

    void folderFailingLocallyCancelsItsServerListing()
    {
        QFETCH(bool, replacedByFile);
        makeTree({"a.txt", "d/", "d/x"});
        // The server never answers for d, so the local failure is sure to come first and finds the
        // server's listing still running.
        QVERIFY(_server->addFault({{"method", "PROPFIND"}, {"path", ".*/d/?$"}, {"stall", true}, {"times", "always"}}) >= 0);
        auto phase = makePhase();
        ProcessDirectoryJob::PathTuple path{"d", "d", "d", "d"};
        auto dirItem = SyncFileItemPtr::create(QStringLiteral("d"));
        dirItem->_type = ItemTypeDirectory;
        if (replacedByFile) {
            QVERIFY(QDir(localPath("d")).removeRecursively());
            QVERIFY(!Test::writeFile(_local->path(), QStringLiteral("d"), "now a file").isEmpty());
        } else {
            QVERIFY(QDir(_local->path()).rename(QStringLiteral("d"), QStringLiteral("e")));
        }
        auto *root = new ProcessDirectoryJob(phase.get(), PinStateEnums::PinState::AlwaysLocal, phase.get());
        auto *child = new ProcessDirectoryJob(path, dirItem, ProcessDirectoryJob::NormalQuery, ProcessDirectoryJob::NormalQuery, root);
        QSignalSpy finished(child, &ProcessDirectoryJob::finished);
        QSignalSpy fatal(phase.get(), &DiscoveryPhase::fatalError);
        QStringList cancelled;
        // Watches the network layer itself, because the discovery reports nothing about the
        // cancelled request.
        const auto watch = connect(_account->accessManager(), &QNetworkAccessManager::finished, this, [&](QNetworkReply *reply) {
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                cancelled << reply->url().path().mid(davUrl().path().size());
            }
        });
        // The slot writes to a local list, so it is disconnected before that list goes.
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        // Has to be announced before the job starts; the test also fails if the warning does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not the folder that was listed: .*/d\"")));
        child->start();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !fatal.isEmpty(), 20000);
        // Exactly one request was cancelled, and it was the one for d.
        QCOMPARE(cancelled, QStringList{QStringLiteral("d")});
        QCOMPARE(fatal.count(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dirItem->instruction(), CSYNC_INSTRUCTION_IGNORE);
        // The status is that of a folder put off, and another run is asked for, so the folder is
        // not taken for done.
        QCOMPARE(dirItem->_status, SyncFileItem::Message);
        QVERIFY(phase->_anotherSyncNeeded);
        // Nothing of the folder counts as running any more.
        QCOMPARE(phase->_activeJobCount, 0);
    }
};

// Runs with a QCoreApplication and no display. The thread comparisons above need that object to
// exist.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
