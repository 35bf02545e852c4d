#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/logrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/gui/urlrecorder.h"
#include "support/ordinaryuser.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "capabilities/capabilities.h"
#include "common/utility/utility.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "ordivo/ordivoorganizer.h"
#include "platform/volumes.h"
#include "scheduling/syncscheduler.h"
#include "shellclient.h"
#include "socketapi/socketapi.h"
#include "syncengine/syncengine.h"
#include "version/version.h"

#include <QtCore/QDirIterator>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
const QString begin = QStringLiteral("GET_MENU_ITEMS:BEGIN");
const QString end = QStringLiteral("GET_MENU_ITEMS:END");
const QString ordivo = QStringLiteral("MENU_ITEM:OPEN_IN_ORDIVO::Apri in Ordivo");

QString versionLine()
{
    return QStringLiteral("VERSION:%1:1.1:%2").arg(Version::versionWithBuildNumber().toString()).arg(QCoreApplication::applicationPid());
}

// Writes the file, making its folder first.
bool write(const QString &path, const QByteArray &content)
{
    return QDir().mkpath(QFileInfo(path).path()) && Test::writeFile(path, content);
}
}

// The shell-integration server of a folder manager synced against the test server, with a client as a shell
// extension is one: sync roots, file states and their pushes, the context menu and the commands behind it.
class TestSocketApiFolders : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    std::unique_ptr<Test::TestServer> _server;
    std::unique_ptr<FolderMan> _folderMan;
    AccountStatePtr _alice;
    AccountStatePtr _bob;
    std::unique_ptr<QTemporaryDir> _local;
    std::unique_ptr<ShellClient> _client;
    std::unique_ptr<Test::UrlRecorder> _urls;
    Folder *_folder = nullptr;
    Capabilities _aliceCapabilities{QUrl(), {}};

    // The account's sync root, and the folder of alice's personal space in it, both without a trailing "/".
    QString syncRoot() const { return QDir(_local->path()).canonicalPath(); }
    QString root() const { return syncRoot() + QStringLiteral("/alice"); }
    QString path(const QString &relative) const { return root() + QLatin1Char('/') + relative; }

    Folder *addSyncedFolder(const QString &spaceId, const QString &name, Vfs::Mode mode)
    {
        FolderDefinition d(_alice->account()->uuid(), _server->davUrl(spaceId), spaceId, name);
        d.setLocalPath(syncRoot() + QLatin1Char('/') + name + QLatin1Char('/'));
        d.virtualFilesMode = mode;
        QDir().mkpath(d.localPath());
        auto *folder = _folderMan->addFolder(_alice, d);
        if (!folder || !Test::waitUntilReady(folder)) {
            return nullptr;
        }
        return Test::runNow(folder) == SyncResult::Undefined ? nullptr : folder;
    }

    // A change on disk as the folder watcher reports it.
    void touch(Folder *folder, const QString &absolutePath, const QByteArray &content)
    {
        QVERIFY(write(absolutePath, content));
        folder->slotWatchedPathsChanged({absolutePath}, Folder::ChangeReason::Other);
    }

    QStringList menu(const QString &argument)
    {
        _client->send(QStringLiteral("GET_MENU_ITEMS:") + argument);
        return _client->takeBlock(begin, end);
    }

    // Sends the request, then VERSION: the lines in between are all that came since, the request's answer with
    // what was pushed meanwhile.
    QStringList linesUntilVersion(const QString &request)
    {
        _client->send(request);
        _client->send(QStringLiteral("VERSION"));
        QStringList lines = _client->takeThrough([](const QString &line) { return line == versionLine(); });
        if (lines.isEmpty()) {
            return {QStringLiteral("no VERSION answer")};
        }
        lines.removeLast();
        return lines;
    }

    // The answer to a status request: the last status line of the path before the closing VERSION (pushes of
    // other paths, such as the folder watcher's news of the journal, may come in between).
    QString statusOf(const QString &request, const QString &file)
    {
        const QStringList lines = linesUntilVersion(request + file);
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->startsWith(QLatin1String("STATUS:")) && it->endsWith(QLatin1Char(':') + file)) {
                return *it;
            }
        }
        return {};
    }

    void setCapability(const QString &group, const QString &key, const QVariant &value)
    {
        QVariantMap raw = _alice->account()->capabilities().raw();
        QVariantMap part = raw.value(group).toMap();
        part.insert(key, value);
        raw.insert(group, part);
        _alice->account()->setCapabilities(Capabilities(_alice->account()->url(), raw));
    }

    // As the server writes ids into its links.
    static QString encodedId(const QString &fileId) { return QString::fromLatin1(QUrl::toPercentEncoding(fileId, "!~*'()")); }

    QString privateLink(const QString &relative)
    {
        const QString fileId = _server->metadata(QStringLiteral("alice"), relative).value(QStringLiteral("fileId")).toString();
        return _server->url().toString() + QStringLiteral("f/") + encodedId(fileId);
    }

public:
    // What changes while a question about an item is open.
    enum class Change {
        RemoveFolder,
        MoveOutAndLink,
        MoveWithinAndLink,
    };
    Q_ENUM(Change)

private:
    // The rows of a command on docs or docs/plan.txt whose question is answered after a change: the folder is
    // removed, or docs moved out of the folder or elsewhere inside it, with a link to it in its place.
    static void addChangeWhileAskedRows(bool withDirectory)
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<Change>("change");
        QTest::newRow("the folder is removed") << u"docs/plan.txt"_qs << Change::RemoveFolder;
        QTest::newRow("its directory is moved out and linked to") << u"docs/plan.txt"_qs << Change::MoveOutAndLink;
        if (withDirectory) {
            QTest::newRow("the directory is moved out and linked to") << u"docs"_qs << Change::MoveOutAndLink;
        }
        QTest::newRow("its directory is moved within the folder and linked to") << u"docs/plan.txt"_qs << Change::MoveWithinAndLink;
    }

    // Sends the command about the item and makes the change while its dialog is open; returns the dialog and where
    // docs/plan.txt is now (empty when the change failed).
    std::pair<QDialog *, QString> changeWhileAsked(const QString &command, const QString &asked, Change change, const QTemporaryDir &outside)
    {
        auto *answerer = Test::DialogAnswerer::instance();
        _client->send(command + QLatin1Char(':') + path(asked));
        QDialog *dialog = answerer->waitForDialog();
        answerer->clear();
        if (change == Change::RemoveFolder) {
            _folderMan->removeFolder(_folder);
            _folder = nullptr;
            return {dialog, path(u"docs/plan.txt"_qs)};
        }
        const QString moved = change == Change::MoveOutAndLink ? outside.path() + u"/docs"_qs : path(u"elsewhere/docs"_qs);
        if (!QDir().mkpath(QFileInfo(moved).path()) || !QDir().rename(path(u"docs"_qs), moved) || !QFile::link(moved, path(u"docs"_qs))) {
            return {dialog, QString()};
        }
        return {dialog, moved + u"/plan.txt"_qs};
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        _server = Test::startTwoUserServer();
        QVERIFY(_server);
        SyncEngine::minimumFileAgeForUpload = 0s;
        // No retry run comes in the middle of a test.
        Folder::SyncRetryDelay = 1h;
        // The program makes the folder manager before it restores the accounts, which register with its server.
        _folderMan = FolderMan::createInstance();
        _folderMan->setSyncEnabled(true);
        _folderMan->socketApi()->startShellIntegration();
        QVERIFY(_folderMan->socketApi()->isListening());
        _alice = Test::connectedAccountState(*_server, u"alice"_qs);
        QVERIFY(_alice);
        _bob = Test::connectedAccountState(*_server, u"bob"_qs);
        QVERIFY(_bob);
        _aliceCapabilities = _alice->account()->capabilities();
        new OrdivoOrganizer(_alice.data());
        _urls = std::make_unique<Test::UrlRecorder>();
    }

    void init()
    {
        QVERIFY(_server->reset({{u"alice"_qs,
            {{u"notes.txt"_qs, "notes"}, {u"shared.txt"_qs, "shared"}, {u"docs/plan.txt"_qs, "plan"}, {u"readonly/old.txt"_qs, "old"}, {u"archive/old.txt"_qs, "old"}}}}));
        QVERIFY(_server->setPermissions(u"alice"_qs, u"shared.txt"_qs, u"RDNVWS"_qs));
        // Neither new files nor resharing in there.
        QVERIFY(_server->setPermissions(u"alice"_qs, u"readonly"_qs, u"DNVK"_qs));
        QVERIFY(_server->setPermissions(u"alice"_qs, u"archive"_qs, u"DNVK"_qs));
        _local = std::make_unique<QTemporaryDir>();
        QVERIFY(_local->isValid());
        _alice->account()->setDefaultSyncRoot(syncRoot());
        // What the first run finds only here: an excluded file and one that may not be uploaded.
        QVERIFY(write(path(u"draft.txt~"_qs), "draft"));
        QVERIFY(write(path(u"readonly/new.txt"_qs), "new"));
        _folder = addSyncedFolder(Test::TestServer::personalSpaceId, u"alice"_qs, Vfs::Mode::Off);
        QVERIFY(_folder);
        QVERIFY(_folder->canSync());
        _client = std::make_unique<ShellClient>();
        QVERIFY(_client->connectTo(SocketApi::socketPath()));
        // The sync roots come first; the tests start after them.
        _client->send(QStringLiteral("VERSION"));
        QCOMPARE(_client->takeStartingWith(QStringLiteral("VERSION:")), versionLine());
        _urls->clear();
        Test::DialogAnswerer::instance()->clear();
    }

    void cleanup()
    {
        _client.reset();
        const auto folders = _folderMan->folders();
        for (auto *folder : folders) {
            _folderMan->removeFolder(folder);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        _alice->account()->setCapabilities(_aliceCapabilities);
        PlatformLayer::Volumes::setFileSystemNameForTesting(_local->path(), QString());
        QVERIFY(_server->clearFaults());
    }

    // A client learns the account's sync root and the folders at once; a second one as well, while the first is
    // not told again; a removed folder is withdrawn from both.
    void registration()
    {
        const QString accountRoot = QStringLiteral("REGISTER_PATH:") + syncRoot();
        const QString folderRoot = QStringLiteral("REGISTER_PATH:") + root();
        ShellClient first;
        QVERIFY(first.connectTo(SocketApi::socketPath()));
        first.send(QStringLiteral("VERSION"));
        QCOMPARE(first.takeThrough([](const QString &line) { return line.startsWith(u"VERSION:"_qs); }),
            (QStringList{accountRoot, folderRoot, versionLine()}));

        ShellClient second;
        QVERIFY(second.connectTo(SocketApi::socketPath()));
        second.send(QStringLiteral("VERSION"));
        QCOMPARE(second.takeThrough([](const QString &line) { return line.startsWith(u"VERSION:"_qs); }),
            (QStringList{accountRoot, folderRoot, versionLine()}));
        first.send(QStringLiteral("VERSION"));
        QCOMPARE(first.takeThrough([](const QString &line) { return line.startsWith(u"VERSION:"_qs); }), QStringList{versionLine()});

        // Each folder is announced once; bob's account, without a sync root, never is.
        _folderMan->socketApi()->slotRegisterPath(_folder);
        _folderMan->socketApi()->registerAccount(_bob->account());
        _folderMan->socketApi()->unregisterAccount(_bob->account());

        _folderMan->removeFolder(_folder);
        const QString withdrawal = QStringLiteral("UNREGISTER_PATH:") + root();
        // The folder is paused first: its clients refresh it, then forget it.
        const QStringList removal{QStringLiteral("UPDATE_VIEW:") + root(), withdrawal, versionLine()};
        first.send(QStringLiteral("VERSION"));
        QCOMPARE(first.takeThrough([](const QString &line) { return line.startsWith(u"VERSION:"_qs); }), removal);
        second.send(QStringLiteral("VERSION"));
        QCOMPARE(second.takeThrough([](const QString &line) { return line.startsWith(u"VERSION:"_qs); }), removal);
        QVERIFY(!_folderMan->socketApi()->isRegistered(_folder));
    }

    // However many clients are connected, a new one is sent the roots and nobody else anything; the log names
    // each line by its command.
    void newConnectionIsAnnouncedToItself_data()
    {
        QTest::addColumn<int>("others");
        QTest::newRow("one client before") << 0;
        QTest::newRow("four clients before") << 3;
        QTest::newRow("twenty-one clients before") << 20;
    }

    void newConnectionIsAnnouncedToItself()
    {
        QFETCH(int, others);
        const auto isVersion = [](const QString &line) { return line == versionLine(); };
        std::vector<std::unique_ptr<ShellClient>> before;
        for (int i = 0; i < others; ++i) {
            before.push_back(std::make_unique<ShellClient>());
            QVERIFY(before.back()->connectTo(SocketApi::socketPath()));
            before.back()->send(QStringLiteral("VERSION"));
            QVERIFY(!before.back()->takeThrough(isVersion).isEmpty());
        }

        Test::LogRecorder log(u"gui.socketapi"_qs);
        ShellClient newcomer;
        QVERIFY(newcomer.connectTo(SocketApi::socketPath()));
        const QStringList roots{QStringLiteral("REGISTER_PATH:") + syncRoot(), QStringLiteral("REGISTER_PATH:") + root()};
        QVERIFY(QTest::qWaitFor([&] { return newcomer.lines().size() >= roots.size(); }, 10000));
        // Everything the connection made the server send was sent at once, while it was accepted.
        const QStringList sent = log.matching(QRegularExpression(u"^Sending SocketAPI message --> \"REGISTER_PATH\" to "_qs));
        QCOMPARE(sent.size(), roots.size());
        QVERIFY(log.matching(QRegularExpression(QRegularExpression::escape(syncRoot()))).isEmpty());

        newcomer.send(QStringLiteral("VERSION"));
        QCOMPARE(newcomer.takeThrough(isVersion), roots + QStringList{versionLine()});
        before.push_back(std::move(_client));
        for (const auto &client : before) {
            client->send(QStringLiteral("VERSION"));
            QCOMPARE(client->takeThrough(isVersion).filter(u"REGISTER_PATH"_qs), QStringList());
        }
    }

    // Every state a file can be in, as the shell asks for it.
    void fileStates()
    {
        const QList<std::pair<QString, QString>> states{
            {path(u"notes.txt"_qs), u"OK"_qs},
            {path(u"docs/plan.txt"_qs), u"OK"_qs},
            {path(u"docs"_qs), u"OK"_qs},
            {path(u"shared.txt"_qs), u"OK+SWM"_qs},
            {path(u"draft.txt~"_qs), u"IGNORE"_qs},
            {path(u"readonly/new.txt"_qs), u"ERROR"_qs},
            // An error below a folder is a warning on it.
            {path(u"readonly"_qs), u"IGNORE"_qs},
            {root(), u"IGNORE"_qs},
            {path(u"gone.txt"_qs), u"NOP"_qs},
            {syncRoot() + u"/elsewhere.txt"_qs, u"NOP"_qs},
            // Trailing separators and dots are cleaned for the lookup; the answer repeats the request.
            {path(u"docs/../notes.txt"_qs), u"OK"_qs},
            {path(u"docs/"_qs), u"OK"_qs},
        };
        for (const auto &[file, word] : states) {
            QCOMPARE(statusOf(QStringLiteral("RETRIEVE_FILE_STATUS:"), file), QStringLiteral("STATUS:%1:%2").arg(word, file));
        }

        // A local change is syncing until its run ends.
        touch(_folder, path(u"notes.txt"_qs), "changed notes");
        QCOMPARE(statusOf(QStringLiteral("RETRIEVE_FOLDER_STATUS:"), path(u"notes.txt"_qs)), QStringLiteral("STATUS:SYNC:") + path(u"notes.txt"_qs));

        // A paused folder says nothing of its files.
        _folder->setSyncPaused(true);
        QCOMPARE(statusOf(QStringLiteral("RETRIEVE_FILE_STATUS:"), path(u"docs/plan.txt"_qs)), QStringLiteral("STATUS:NOP:") + path(u"docs/plan.txt"_qs));
        _folder->setSyncPaused(false);
    }

    // A client that asked about a directory hears of every change in it, and of nothing elsewhere; after a run
    // the root's state goes to those that look at its parent, and every client refreshes the root.
    void statusPushes()
    {
        QCOMPARE(linesUntilVersion(QStringLiteral("RETRIEVE_FILE_STATUS:") + path(u"notes.txt"_qs)).size(), 1);
        QCOMPARE(linesUntilVersion(QStringLiteral("RETRIEVE_FILE_STATUS:") + root()).size(), 1);
        ShellClient unrelated;
        QVERIFY(unrelated.connectTo(SocketApi::socketPath()));
        unrelated.send(QStringLiteral("RETRIEVE_FILE_STATUS:") + path(u"docs/plan.txt"_qs));
        QVERIFY(!unrelated.takeStartingWith(QStringLiteral("STATUS:")).isEmpty());
        unrelated.clear();

        const auto isLine = [](const QString &expected) { return [expected](const QString &line) { return line == expected; }; };
        touch(_folder, path(u"notes.txt"_qs), "changed notes");
        QVERIFY(!_client->takeThrough(isLine(u"STATUS:SYNC:"_qs + path(u"notes.txt"_qs))).isEmpty());
        touch(_folder, path(u"docs/new.txt"_qs), "new");
        QVERIFY(!unrelated.takeThrough(isLine(u"STATUS:SYNC:"_qs + path(u"docs/new.txt"_qs))).isEmpty());
        // The first client sees the directory syncing, not the file in it.
        const QStringList before = _client->takeThrough(isLine(u"STATUS:SYNC:"_qs + path(u"docs"_qs)));
        QVERIFY(!before.isEmpty());

        QCOMPARE(Test::runNow(_folder), SyncResult::Problem);
        const QString refresh = QStringLiteral("UPDATE_VIEW:") + root();
        const QStringList seen = _client->takeThrough(isLine(refresh));
        QVERIFY(seen.contains(u"STATUS:OK:"_qs + path(u"notes.txt"_qs)));
        // The root's state is the last push before its refresh: a warning, for the file that may not be uploaded.
        QCOMPARE(seen.at(seen.size() - 2), u"STATUS:IGNORE:"_qs + root());
        const QStringList seenElsewhere = unrelated.takeThrough(isLine(refresh));
        QVERIFY(seenElsewhere.contains(u"STATUS:OK:"_qs + path(u"docs/new.txt"_qs)));
        QVERIFY2(seenElsewhere.filter(path(u"notes.txt"_qs)).isEmpty(), qPrintable(seenElsewhere.join(u'|')));
        QVERIFY2(!seenElsewhere.contains(u"STATUS:IGNORE:"_qs + root()), qPrintable(seenElsewhere.join(u'|')));
        QVERIFY2((before + seen).filter(u"docs/new.txt"_qs).isEmpty(), qPrintable((before + seen).join(u'|')));
    }

    void contextMenus_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("entries");
        const QString share = u"MENU_ITEM:SHARE::Share..."_qs;
        const QString copyLink = u"MENU_ITEM:COPY_PRIVATE_LINK::Copy private link to clipboard"_qs;
        const QString web = u"MENU_ITEM:OPEN_PRIVATE_LINK::Show in web browser"_qs;
        QTest::newRow("synced file") << QStringList{u"notes.txt"_qs}
                                     << QStringList{ordivo, u"MENU_ITEM:OPEN_APP_LINK::Open in TextEditor"_qs, share, copyLink, web,
                                            u"MENU_ITEM:OPEN_PRIVATE_LINK_VERSIONS::Show file versions in web browser"_qs};
        QTest::newRow("synced folder") << QStringList{u"docs"_qs} << QStringList{ordivo, share, copyLink, web};
        QTest::newRow("folder without resharing")
            << QStringList{u"archive"_qs} << QStringList{ordivo, u"MENU_ITEM:DISABLED:d:Resharing this folder is not allowed"_qs, copyLink, web};
        QTest::newRow("file not on the server")
            << QStringList{u"readonly/new.txt"_qs}
            << QStringList{ordivo, u"MENU_ITEM:OPEN_APP_LINK:d:Open in TextEditor"_qs, u"MENU_ITEM:SHARE:d:Share..."_qs,
                   u"MENU_ITEM:COPY_PRIVATE_LINK:d:Copy private link to clipboard"_qs, u"MENU_ITEM:OPEN_PRIVATE_LINK:d:Show in web browser"_qs};
        QTest::newRow("root of the folder") << QStringList{QString()} << QStringList{ordivo, web};
        QTest::newRow("sync root, outside the folder") << QStringList{u".."_qs} << QStringList{ordivo};
        QTest::newRow("two files") << QStringList{u"notes.txt"_qs, u"shared.txt"_qs} << QStringList{};
    }

    void contextMenus()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, entries);
        QStringList absolute;
        for (const QString &relative : std::as_const(paths)) {
            absolute.append(relative.isEmpty() ? root() : QDir::cleanPath(path(relative)));
        }
        QCOMPARE(menu(absolute.join(QChar(0x1E))), QStringList{begin} + entries + QStringList{end});
    }

    // A conflict copy can be renamed, or moved elsewhere with its local changes deleted where its folder takes
    // no new files; the rename proposes the name of the file it belongs to.
    void conflictCopies_data()
    {
        QTest::addColumn<bool>("uploadConflicts");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("uploaded, in a folder that takes files")
            << true << u"docs/plan.txt"_qs << QStringList{u"MENU_ITEM:MOVE_ITEM::Rename..."_qs} << u"docs/plan.txt"_qs;
        QTest::newRow("kept here, in a folder that takes files")
            << false << u"docs/plan.txt"_qs << QStringList{u"MENU_ITEM:MOVE_ITEM::Rename and upload..."_qs} << u"docs/plan.txt"_qs;
        QTest::newRow("in a folder that takes no files")
            << true << u"archive/old.txt"_qs
            << QStringList{u"MENU_ITEM:MOVE_ITEM::Move, rename and upload..."_qs, u"MENU_ITEM:DELETE_ITEM::Delete local changes"_qs}
            << u"old.txt"_qs;
    }

    void conflictCopies()
    {
        QFETCH(bool, uploadConflicts);
        QFETCH(QString, file);
        QFETCH(QStringList, entries);
        QFETCH(QString, proposed);
        QVariantMap raw = _alice->account()->capabilities().raw();
        raw.insert(u"uploadConflictFiles"_qs, uploadConflicts);
        _alice->account()->setCapabilities(Capabilities(_alice->account()->url(), raw));

        // Of another size: a change within the same second is told by its size.
        QVERIFY(write(path(file), "my own changes"));
        QVERIFY(_server->putRemoteFile(u"alice"_qs, file, "theirs").contains(u"etag"_qs));
        _folder->slotWatchedPathsChanged({path(file)}, Folder::ChangeReason::Other);
        Test::runNow(_folder);
        const QFileInfo info(path(file));
        QStringList copies = QDir(info.path()).entryList(QDir::Files);
        copies.removeIf([](const QString &name) { return !Utility::isConflictFile(name); });
        QCOMPARE(copies.size(), 1);
        const QString conflict = info.path() + QLatin1Char('/') + copies.first();
        QCOMPARE(Test::readFile(conflict), QByteArray("my own changes"));

        const QStringList got = menu(conflict);
        QCOMPARE(got.mid(got.size() - 1 - entries.size(), entries.size()), entries);

        _client->send(u"MOVE_ITEM:"_qs + conflict);
        auto *dialog = qobject_cast<QFileDialog *>(Test::DialogAnswerer::instance()->waitForDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Select new location..."_qs);
        QCOMPARE(dialog->selectedFiles(), QStringList{path(proposed)});
        // The user types a new name in the proposed folder.
        const QString target = QFileInfo(path(proposed)).path() + u"/renamed.txt"_qs;
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_qs);
        QVERIFY(name);
        name->setText(QFileInfo(target).fileName());
        static_cast<QDialog *>(dialog)->accept();
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(target); }, 5000));
        QVERIFY(!QFileInfo::exists(conflict));
        QCOMPARE(Test::readFile(target), QByteArray("my own changes"));
    }

    // The links of an item come from the server; its web views keep only the one query item that names them.
    void privateLinks()
    {
        const QString link = privateLink(u"notes.txt"_qs);
        QGuiApplication::clipboard()->clear();
        _client->send(u"COPY_PRIVATE_LINK:"_qs + path(u"notes.txt"_qs));
        QVERIFY(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == link; }, 10000));

        const QList<std::pair<QString, QUrl>> opened{
            {u"OPEN_PRIVATE_LINK:"_qs, QUrl(link)},
            {u"OPEN_PRIVATE_LINK_VERSIONS:"_qs, QUrl(link + u"?details=versions"_qs)},
        };
        for (const auto &[command, url] : opened) {
            _urls->clear();
            _client->send(command + path(u"notes.txt"_qs));
            QVERIFY2(QTest::qWaitFor([this] { return !_urls->urls().isEmpty(); }, 10000), qPrintable(command));
            QCOMPARE(_urls->urls().first(), url);
        }
        _urls->clear();
        _client->send(u"EMAIL_PRIVATE_LINK:"_qs + path(u"notes.txt"_qs));
        QVERIFY(QTest::qWaitFor([this] { return !_urls->urls().isEmpty(); }, 10000));
        const QUrl mail = _urls->urls().first();
        QCOMPARE(mail.scheme(), u"mailto"_qs);
        QCOMPARE(QUrlQuery(mail).queryItemValue(u"subject"_qs, QUrl::FullyDecoded), u"I shared something with you"_qs);
        // The body is the link's text as it stands, its "%24" included.
        QCOMPARE(QUrlQuery(mail).queryItemValue(u"body"_qs, QUrl::FullyDecoded), link);

        // Sharing is checked here and shown in the server's sharing view.
        _urls->clear();
        QCOMPARE(linesUntilVersion(u"SHARE:"_qs + path(u"notes.txt"_qs)).filter(u"SHARE:"_qs), QStringList{u"SHARE:OK:"_qs + path(u"notes.txt"_qs)});
        QVERIFY(QTest::qWaitFor([this] { return !_urls->urls().isEmpty(); }, 10000));
        QCOMPARE(_urls->urls().first(), QUrl(link + u"?details=sharing"_qs));
        QCOMPARE(linesUntilVersion(u"SHARE:"_qs + path(u"readonly/new.txt"_qs)).filter(u"SHARE:"_qs),
            QStringList{u"SHARE:NOTSYNCED:"_qs + path(u"readonly/new.txt"_qs)});
        // The root is synced, and not to be shared.
        QCOMPARE(linesUntilVersion(u"SHARE:"_qs + root()).filter(u"SHARE:"_qs), QStringList{u"SHARE:CANNOTSHAREROOT:"_qs + root()});

        // Without sharing roles the versions open in their tab, only for items on the server, and sharing opens
        // nothing.
        setCapability(u"files_sharing"_qs, u"sharing_roles"_qs, false);
        _urls->clear();
        _client->send(u"OPEN_PRIVATE_LINK_VERSIONS:"_qs + path(u"readonly/new.txt"_qs));
        _client->send(u"SHARE:"_qs + path(u"notes.txt"_qs));
        _client->send(u"OPEN_PRIVATE_LINK_VERSIONS:"_qs + path(u"notes.txt"_qs));
        QVERIFY(QTest::qWaitFor([this] { return !_urls->urls().isEmpty(); }, 10000));
        QCOMPARE(_urls->urls(), QList<QUrl>{QUrl(link + u"?details=versionsTabView"_qs)});
    }

    // The server's web application opens files it knows.
    void appLink()
    {
        const QString fileId = _server->metadata(u"alice"_qs, u"notes.txt"_qs).value(u"fileId"_qs).toString();
        _client->send(u"OPEN_APP_LINK:"_qs + path(u"readonly/new.txt"_qs));
        _client->send(u"OPEN_APP_LINK:"_qs + path(u"notes.txt"_qs));
        QVERIFY(QTest::qWaitFor([this] { return !_urls->urls().isEmpty(); }, 10000));
        QCOMPARE(_urls->urls(), QList<QUrl>{QUrl(_server->url().toString() + u"apps/web?fileId="_qs + encodedId(fileId))});
    }

    // The account's Ordivo documents page, for paths below its sync root only.
    void openInOrdivo()
    {
        QTemporaryDir elsewhere;
        _client->send(u"OPEN_IN_ORDIVO:"_qs + elsewhere.path());
        _client->send(u"OPEN_IN_ORDIVO:"_qs + path(u"docs/plan.txt"_qs));
        QVERIFY(QTest::qWaitFor([this] { return !_urls->urls().isEmpty(); }, 10000));
        QUrl documents = _server->url();
        documents.setPath(u"/documenti"_qs);
        QCOMPARE(_urls->urls(), QList<QUrl>{documents});
    }

    // Removing needs the user's yes to a question that names the item itself; moving asks for the new place.
    void deleteAndMove()
    {
        auto *answerer = Test::DialogAnswerer::instance();
        const auto question = [answerer]() -> QMessageBox * { return qobject_cast<QMessageBox *>(answerer->waitForDialog()); };

        _client->send(u"DELETE_ITEM:"_qs + path(u"docs/plan.txt"_qs));
        auto *box = question();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"Confirm deletion"_qs);
        QCOMPARE(box->text(), u"Do you want to delete the file »plan.txt« permanently?"_qs);
        QCOMPARE(box->defaultButton(), qobject_cast<QPushButton *>(box->button(QMessageBox::No)));
        answerer->clear();
        QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::No));
        QVERIFY(QFileInfo::exists(path(u"docs/plan.txt"_qs)));

        _client->send(u"DELETE_ITEM:"_qs + path(u"docs"_qs));
        box = question();
        QVERIFY(box);
        QCOMPARE(box->text(), u"Do you want to delete the directory »docs« and all its contents permanently?"_qs);
        answerer->clear();
        QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::Yes));
        QVERIFY(!QFileInfo::exists(path(u"docs"_qs)));

        _client->send(u"MOVE_ITEM:"_qs + path(u"notes.txt"_qs));
        auto *dialog = qobject_cast<QFileDialog *>(answerer->waitForDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedFiles(), QStringList{path(u"notes.txt"_qs)});
        answerer->clear();
        dialog->reject();
        QCOMPARE(Test::readFile(path(u"notes.txt"_qs)), QByteArray("notes"));
        QVERIFY(answerer->dialogs().isEmpty());
    }

    // Outside every sync folder, or on a folder's root, nothing is deleted or moved, and the user is told.
    void deleteAndMoveOnlyInsideFolders_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("root");
        QTest::newRow("delete outside") << u"DELETE_ITEM"_qs << false;
        QTest::newRow("move outside") << u"MOVE_ITEM"_qs << false;
        QTest::newRow("delete a root") << u"DELETE_ITEM"_qs << true;
        QTest::newRow("move a root") << u"MOVE_ITEM"_qs << true;
    }

    void deleteAndMoveOnlyInsideFolders()
    {
        QFETCH(QString, command);
        QFETCH(bool, root);
        QTemporaryDir elsewhere;
        const QString target = root ? this->root() : elsewhere.path() + u"/keep.txt"_qs;
        if (!root) {
            QVERIFY(write(target, "keep"));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Refusing to act on a path outside every sync folder"_qs));
        _client->send(command + QLatin1Char(':') + target);
        auto *box = qobject_cast<QMessageBox *>(Test::DialogAnswerer::instance()->waitForDialog());
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), u"»%1« is not inside a sync folder. It is left as it is."_qs.arg(target));
        QVERIFY(QFileInfo::exists(target));
        if (!root) {
            QCOMPARE(Test::readFile(target), QByteArray("keep"));
        }
        QCOMPARE(Test::DialogAnswerer::instance()->dialogs().size(), 1);
    }

    // A path through a link out of the folder is outside it, whatever its text: nothing there is deleted or
    // moved, also by a user who says yes to every question.
    void itemCommandsDoNotFollowLinksOut_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("victim");
        QTest::newRow("delete a file") << u"DELETE_ITEM"_qs << u"victim.txt"_qs;
        QTest::newRow("delete a folder") << u"DELETE_ITEM"_qs << u"victim-dir"_qs;
        QTest::newRow("move a file") << u"MOVE_ITEM"_qs << u"victim.txt"_qs;
        QTest::newRow("move a folder") << u"MOVE_ITEM"_qs << u"victim-dir"_qs;
    }

    void itemCommandsDoNotFollowLinksOut()
    {
        QFETCH(QString, command);
        QFETCH(QString, victim);
        QTemporaryDir outside;
        const QString outsidePath = QDir(outside.path()).canonicalPath();
        QVERIFY(write(outsidePath + u"/victim.txt"_qs, "victim"));
        QVERIFY(write(outsidePath + u"/victim-dir/inner.txt"_qs, "inner"));
        QVERIFY(QFile::link(outsidePath, path(u"link-out"_qs)));

        auto *answerer = Test::DialogAnswerer::instance();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Refusing to act on a path outside every sync folder"_qs));
        _client->send(command + QLatin1Char(':') + path(u"link-out/"_qs + victim));
        QDialog *dialog = answerer->waitForDialog();
        QVERIFY(dialog);
        const auto *box = qobject_cast<QMessageBox *>(dialog);
        const bool warned = box && box->icon() == QMessageBox::Warning;
        const QString text = box ? box->text() : QString();
        answerer->clear();
        if (auto *saveAs = qobject_cast<QFileDialog *>(dialog)) {
            saveAs->findChild<QLineEdit *>(u"fileNameEdit"_qs)->setText(u"moved-in"_qs);
            dialog->accept();
        } else if (!Test::DialogAnswerer::press(dialog, QDialogButtonBox::Yes)) {
            QVERIFY(Test::DialogAnswerer::press(dialog, QDialogButtonBox::Ok));
        }
        QCOMPARE(Test::readFile(outsidePath + u"/victim.txt"_qs), QByteArray("victim"));
        QCOMPARE(Test::readFile(outsidePath + u"/victim-dir/inner.txt"_qs), QByteArray("inner"));
        QVERIFY(QFileInfo(path(u"link-out"_qs)).isSymLink());
        QVERIFY(warned);
        QCOMPARE(text, u"»%1« is not inside a sync folder. It is left as it is."_qs.arg(outsidePath + QLatin1Char('/') + victim));
        QVERIFY(answerer->dialogs().isEmpty());
    }

    // A link in the folder is deleted as the link; what it points to stays as it was, read-only included.
    void linkInTheFolderIsDeletedAsTheLink_data()
    {
        QTest::addColumn<bool>("toFolder");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("link to a read-only file") << false << false;
        QTest::newRow("link to a folder") << true << false;
        QTest::newRow("link to a read-only folder") << true << true;
    }

    void linkInTheFolderIsDeletedAsTheLink()
    {
        QFETCH(bool, toFolder);
        QFETCH(bool, readOnlyFolder);
        QTemporaryDir outside;
        const QString file = outside.path() + u"/target-dir/target.txt"_qs;
        QVERIFY(write(file, "target"));
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser;
        QVERIFY(QFile::setPermissions(file, readOnly));
        const QString target = toFolder ? QFileInfo(file).path() : file;
        const QFile::Permissions folderMode = QFile::permissions(QFileInfo(file).path());
        // Else an ordinary user could not clean up after the row.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(QFileInfo(file).path(), folderMode); });
        if (readOnlyFolder) {
            QVERIFY(QFile::setPermissions(target, readOnly | QFile::ExeOwner | QFile::ExeUser));
        }
        const QFile::Permissions targetMode = QFile::permissions(target);
        QVERIFY(QFile::link(target, path(u"link"_qs)));

        auto *answerer = Test::DialogAnswerer::instance();
        _client->send(u"DELETE_ITEM:"_qs + path(u"link"_qs));
        auto *box = qobject_cast<QMessageBox *>(answerer->waitForDialog());
        QVERIFY(box);
        QCOMPARE(box->text(), u"Do you want to delete the file »link« permanently?"_qs);
        answerer->clear();
        QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::Yes));
        QVERIFY(!QFileInfo(path(u"link"_qs)).isSymLink());
        QVERIFY(QFileInfo(target).exists());
        QCOMPARE(Test::readFile(file), QByteArray("target"));
        QCOMPARE(QFile::permissions(file) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
        QCOMPARE(QFile::permissions(target), targetMode);
        // Root may write every file, and the tests run as root: an ordinary user's deletion takes another path.
        if (Test::overridesFileModes()) {
            Test::runRowAsOrdinaryUser();
        }
    }

    // The item is looked at again when the question is answered: it must still be the one asked about, inside a
    // sync folder, on the same path, with no link on the way to it and none in its place.
    void deletionIsCheckedWhenAnswered_data() { addChangeWhileAskedRows(true); }

    void deletionIsCheckedWhenAnswered()
    {
        QFETCH(QString, asked);
        QFETCH(Change, change);
        QTemporaryDir outside;
        const auto [dialog, file] = changeWhileAsked(u"DELETE_ITEM"_qs, asked, change, outside);
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        QVERIFY(!file.isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Not (acting on|deleting) "_qs));
        QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::Yes));
        QCOMPARE(Test::readFile(file), QByteArray("plan"));
    }

    // So is the item to be moved when the new place is chosen: nothing that has left the folder, or its path,
    // meanwhile is moved into it.
    void moveIsCheckedWhenChosen_data() { addChangeWhileAskedRows(false); }

    void moveIsCheckedWhenChosen()
    {
        QFETCH(QString, asked);
        QFETCH(Change, change);
        QTemporaryDir outside;
        const auto [dialog, file] = changeWhileAsked(u"MOVE_ITEM"_qs, asked, change, outside);
        auto *saveAs = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(saveAs);
        QVERIFY(!file.isEmpty());
        const QString target = path(u"moved.txt"_qs);
        // The user picks the folder's root and types a new name.
        saveAs->setDirectory(root());
        auto *name = saveAs->findChild<QLineEdit *>(u"fileNameEdit"_qs);
        QVERIFY(name);
        name->setText(QFileInfo(target).fileName());
        QSignalSpy chosen(saveAs, &QFileDialog::fileSelected);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Not acting on "_qs));
        dialog->accept();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), target);
        QCOMPARE(Test::readFile(file), QByteArray("plan"));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(Test::DialogAnswerer::instance()->dialogs().isEmpty());
    }

    // Pin states and hydration through a link out of a folder with virtual files touch nothing there.
    void virtualFilesDoNotFollowLinksOut()
    {
        PlatformLayer::Volumes::setFileSystemNameForTesting(_local->path(), u"NTFS"_qs);
        QVERIFY(_server->reset({{u"project"_qs, {{u"a.txt"_qs, "a"}}}}));
        auto *project = addSyncedFolder(Test::TestServer::projectSpaceId, u"project"_qs, Vfs::Mode::WindowsCfApi);
        QVERIFY(project);
        QVERIFY(QMetaObject::invokeMethod(&project->vfs(), "setHydrates", Q_ARG(bool, true)));
        QTemporaryDir outside;
        QVERIFY(write(outside.path() + u"/a.txt"_qs, "outside"));
        QVERIFY(QFile::link(outside.path(), project->path() + u"link-out"_qs));
        const QString linked = project->path() + u"link-out/a.txt"_qs;

        // Both are done once the answer to the next request has come.
        _client->send(u"MAKE_ONLINE_ONLY:"_qs + linked);
        linesUntilVersion(u"MAKE_AVAILABLE_LOCALLY:"_qs + linked);
        QVERIFY(!project->vfs().pinState(u"link-out/a.txt"_qs));

        const QString fileId = _server->metadata(u"project"_qs, u"a.txt"_qs).value(u"fileId"_qs).toString();
        const QJsonObject request{{u"id"_qs, u"h3"_qs}, {u"arguments"_qs, QJsonObject{{u"fileId"_qs, fileId}, {u"file"_qs, linked}}}};
        _client->send(u"V2/HYDRATE_FILE:"_qs + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        QCOMPARE(_client->takeStartingWith(u"V2/HYDRATE_FILE_RESULT:"_qs),
            u"V2/HYDRATE_FILE_RESULT:{\"arguments\":{\"error\":\"cannot hydrate unknown file\"},\"id\":\"h3\"}"_qs);
        QCOMPARE(Test::readFile(outside.path() + u"/a.txt"_qs), QByteArray("outside"));
    }

    // Pin states through the shell, and what the menu tells of them, on a folder with virtual files.
    void pinStates()
    {
        PlatformLayer::Volumes::setFileSystemNameForTesting(_local->path(), u"NTFS"_qs);
        QVERIFY(_server->reset({{u"project"_qs, {{u"a.txt"_qs, "a"}, {u"b.txt"_qs, "b"}}}}));
        auto *project = addSyncedFolder(Test::TestServer::projectSpaceId, u"project"_qs, Vfs::Mode::WindowsCfApi);
        QVERIFY(project);
        QCOMPARE(project->vfsMode(), Vfs::Mode::WindowsCfApi);
        const QString a = project->path() + u"a.txt"_qs;
        const QString b = project->path() + u"b.txt"_qs;
        const QString both = a + QChar(0x1E) + b;

        QSignalSpy finished(project, &Folder::syncFinished);
        _client->send(u"MAKE_ONLINE_ONLY:"_qs + both);
        QVERIFY(finished.wait(30000));
        QCOMPARE(project->vfs().pinState(u"a.txt"_qs), PinStateEnums::PinState::OnlineOnly);
        QCOMPARE(project->vfs().pinState(u"b.txt"_qs), PinStateEnums::PinState::OnlineOnly);
        QCOMPARE(menu(both),
            (QStringList{begin, u"MENU_SEPARATOR:d::"_qs, u"MENU_ITEM:CURRENT_PIN:d:Available online only"_qs,
                u"MENU_ITEM:MAKE_AVAILABLE_LOCALLY::Make always available locally"_qs, u"MENU_ITEM:MAKE_ONLINE_ONLY:d:Free up local space"_qs, end}));

        _client->send(u"MAKE_AVAILABLE_LOCALLY:"_qs + a);
        QVERIFY(finished.wait(30000));
        QCOMPARE(project->vfs().pinState(u"a.txt"_qs), PinStateEnums::PinState::AlwaysLocal);
        QCOMPARE(menu(both).at(2), u"MENU_ITEM:CURRENT_PIN:d:Some available online only"_qs);
        // A path outside every folder that comes first adds nothing of its own, not the folder root's state.
        QTemporaryDir elsewhere;
        QCOMPARE(menu(elsewhere.path() + u"/x.txt"_qs + QChar(0x1E) + a).at(2), u"MENU_ITEM:CURRENT_PIN:d:Always available locally"_qs);

        // Paths of two folders share no availability.
        QCOMPARE(menu(a + QChar(0x1E) + path(u"notes.txt"_qs)), (QStringList{begin, end}));
        // A folder without virtual files offers none.
        QCOMPARE(menu(path(u"notes.txt"_qs) + QChar(0x1E) + path(u"shared.txt"_qs)), (QStringList{begin, end}));
    }

    void combinedAvailability_data()
    {
        QTest::addColumn<QList<int>>("availabilities");
        QTest::addColumn<QStringList>("entries");
        using A = PinStateEnums::VfsItemAvailability;
        const auto block = [](const QString &pin, bool local, bool free) {
            return QStringList{u"MENU_SEPARATOR:d::"_qs, u"MENU_ITEM:CURRENT_PIN:d:"_qs + pin,
                u"MENU_ITEM:MAKE_AVAILABLE_LOCALLY:"_qs + (local ? u":"_qs : u"d:"_qs) + u"Make always available locally"_qs,
                u"MENU_ITEM:MAKE_ONLINE_ONLY:"_qs + (free ? u":"_qs : u"d:"_qs) + u"Free up local space"_qs};
        };
        const int noPinState = -1 - int(Vfs::AvailabilityError::NoPinState);
        const int lookupFailed = -1 - int(Vfs::AvailabilityError::LookupFailed);
        QTest::newRow("always local") << QList<int>{int(A::AlwaysLocal), int(A::AlwaysLocal)} << block(u"Always available locally"_qs, false, true);
        QTest::newRow("always local and hydrated") << QList<int>{int(A::AlwaysLocal), int(A::AllHydrated)}
                                                   << block(u"Currently available locally"_qs, true, true);
        QTest::newRow("dehydrated and online only") << QList<int>{int(A::OnlineOnly), int(A::AllDehydrated)}
                                                    << block(u"Available online only"_qs, true, false);
        QTest::newRow("local and online only") << QList<int>{int(A::AlwaysLocal), int(A::OnlineOnly)}
                                               << block(u"Some available online only"_qs, true, true);
        QTest::newRow("no pin state is left out") << QList<int>{noPinState, int(A::AlwaysLocal)} << block(u"Always available locally"_qs, false, true);
        QTest::newRow("a failed lookup is mixed") << QList<int>{lookupFailed, int(A::AlwaysLocal)} << block(u"Some available online only"_qs, true, true);
        QTest::newRow("nothing to tell") << QList<int>{noPinState, noPinState} << QStringList{};
    }

    void combinedAvailability()
    {
        QFETCH(QList<int>, availabilities);
        QFETCH(QStringList, entries);
        PlatformLayer::Volumes::setFileSystemNameForTesting(_local->path(), u"NTFS"_qs);
        QVERIFY(_server->reset({{u"project"_qs, {{u"a.txt"_qs, "a"}, {u"b.txt"_qs, "b"}}}}));
        auto *project = addSyncedFolder(Test::TestServer::projectSpaceId, u"project"_qs, Vfs::Mode::WindowsCfApi);
        QVERIFY(project);
        const QStringList files{u"a.txt"_qs, u"b.txt"_qs};
        QStringList paths;
        for (qsizetype i = 0; i < files.size(); ++i) {
            QVERIFY(QMetaObject::invokeMethod(&project->vfs(), "setAvailability", Q_ARG(QString, files.at(i)), Q_ARG(int, availabilities.at(i))));
            paths.append(project->path() + files.at(i));
        }
        QCOMPARE(menu(paths.join(QChar(0x1E))), QStringList{begin} + entries + QStringList{end});
    }

    // No back end of the system hydrates through the shell: the request is answered with a failure.
    void hydration()
    {
        const QString fileId = _server->metadata(u"alice"_qs, u"notes.txt"_qs).value(u"fileId"_qs).toString();
        const QJsonObject request{{u"id"_qs, u"h1"_qs}, {u"arguments"_qs, QJsonObject{{u"fileId"_qs, fileId}, {u"file"_qs, path(u"notes.txt"_qs)}}}};
        _client->send(u"V2/HYDRATE_FILE:"_qs + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        QCOMPARE(_client->takeStartingWith(u"V2/HYDRATE_FILE_RESULT:"_qs),
            u"V2/HYDRATE_FILE_RESULT:{\"arguments\":{\"error\":\"cannot hydrate file\"},\"id\":\"h1\"}"_qs);
    }

    // A back end that hydrates answers when the download has ended, well or not.
    void hydrationByABackEnd_data()
    {
        QTest::addColumn<bool>("knownFile");
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("known file") << true << QJsonObject{{u"status"_qs, u"OK"_qs}};
        QTest::newRow("unknown file id") << false
                                         << QJsonObject{{u"status"_qs, u"ERROR"_qs}, {u"error"_qs, u"Failed to find fileId: nope in db"_qs}};
    }

    void hydrationByABackEnd()
    {
        QFETCH(bool, knownFile);
        QFETCH(QJsonObject, answer);
        PlatformLayer::Volumes::setFileSystemNameForTesting(_local->path(), u"NTFS"_qs);
        QVERIFY(_server->reset({{u"project"_qs, {{u"a.txt"_qs, "a"}}}}));
        auto *project = addSyncedFolder(Test::TestServer::projectSpaceId, u"project"_qs, Vfs::Mode::WindowsCfApi);
        QVERIFY(project);
        QVERIFY(QMetaObject::invokeMethod(&project->vfs(), "setHydrates", Q_ARG(bool, true)));
        const QString fileId = knownFile ? _server->metadata(u"project"_qs, u"a.txt"_qs).value(u"fileId"_qs).toString() : u"nope"_qs;
        const QJsonObject request{
            {u"id"_qs, u"h2"_qs}, {u"arguments"_qs, QJsonObject{{u"fileId"_qs, fileId}, {u"file"_qs, QString(project->path() + u"a.txt"_qs)}}}};
        _client->send(u"V2/HYDRATE_FILE:"_qs + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        const QString line = _client->takeStartingWith(u"V2/HYDRATE_FILE_RESULT:"_qs);
        QCOMPARE(QJsonDocument::fromJson(line.mid(line.indexOf(QLatin1Char(':')) + 1).toUtf8()).object(),
            (QJsonObject{{u"id"_qs, u"h2"_qs}, {u"arguments"_qs, answer}}));
    }

    void listAccounts()
    {
        _client->send(u"V2/LIST_ACCOUNTS:{\"id\":\"a\"}"_qs);
        const QString line = _client->takeStartingWith(u"V2/LIST_ACCOUNTS_RESULT:"_qs);
        const QJsonObject answer = QJsonDocument::fromJson(line.mid(line.indexOf(QLatin1Char(':')) + 1).toUtf8()).object();
        QJsonArray expected;
        for (const auto &state : AccountManager::instance()->accounts()) {
            expected.append(QJsonObject{{u"name"_qs, state->account()->displayNameWithHost()},
                {u"uuid"_qs, state->account()->uuid().toString(QUuid::WithoutBraces)}});
        }
        QCOMPARE(expected.size(), 2);
        QCOMPARE(answer, (QJsonObject{{u"id"_qs, u"a"_qs}, {u"arguments"_qs, QJsonObject{{u"accounts"_qs, expected}}}}));
        QCOMPARE(expected.at(0).toObject().value(u"uuid"_qs).toString().size(), 36);
    }

    // The project's own command-line client, as people try it against the running program.
    void commandLineClient()
    {
        QProcess client;
        client.setProgram(qEnvironmentVariable("HVX_BINARY_DIR") + u"/bin/pelmordocsshell"_qs);
        client.setArguments({u"--socket"_qs, SocketApi::socketPath(), u"VERSION"_qs, u"RETRIEVE_FILE_STATUS:"_qs + path(u"notes.txt"_qs),
            u"GET_MENU_ITEMS:"_qs + path(u"docs"_qs) + u"\\x1e"_qs + path(u"notes.txt"_qs), u"BOGUS"_qs});
        QSignalSpy finished(&client, &QProcess::finished);
        client.start();
        QVERIFY2(finished.wait(20000), qPrintable(client.errorString()));
        QCOMPARE(client.exitCode(), 0);
        const QStringList output = QString::fromUtf8(client.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(output,
            (QStringList{u"REGISTER_PATH:"_qs + syncRoot(), u"REGISTER_PATH:"_qs + root(), versionLine(), u"STATUS:OK:"_qs + path(u"notes.txt"_qs), begin,
                end, u"ERROR:Function command_BOGUS(QString,SocketListener*) not found"_qs}));
    }
};

QTEST_MAIN(TestSocketApiFolders)
#include "tst_socketapifolders.moc"
