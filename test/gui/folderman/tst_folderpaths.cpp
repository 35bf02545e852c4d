/*
 * Checks FolderMan's rules for sync folder locations and its status summary by running tables of
 * cases against real folders in a temporary directory. Qt Test calls a slot's `_data` partner
 * before init(), so the tables cannot know the row's directory and hold placeholders that expand()
 * fills in once the row runs. The account is created once and shared by the whole run, while
 * init() gives each row a new directory and folder manager. cleanup() then takes down the manager,
 * pending deletions and the simulated network state, so rows do not depend on their order.
 */
#include "support/gui/guitestenvironment.h"
#include "support/testutils.h"

#include "accountmanager/accountmanager.h"
#include "configfile/configfile.h"
#include "filesystem/tags.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "guiutility/syncroottags.h"
#include "networkinformation/networkinformation.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using FolderType = FolderMan::NewFolderType;

// QTest::addColumn and QFETCH need the enum as a metatype. The macro has to stand outside any
// namespace, which is why it spells out the full name instead of the alias above.
Q_DECLARE_METATYPE(HVX::FolderMan::NewFolderType)

namespace {
// The marks another program leaves on its sync root.
void markForOtherApplication(const QString &path, const QString &marker)
{
    // A failing QVERIFY leaves only this helper: the row is marked as failed, but the calling slot
    // runs on.
    QVERIFY(!FileSystem::Tags::set(FileSystem::toFilesystemPath(path), u"eu.veltaro.spaces.app"_qs, marker).isError());
    // The random UUID cannot match the fixture's account, so the folder is foreign by application
    // and by account. The table expects the message that names the application.
    QVERIFY(!FileSystem::Tags::set(FileSystem::toFilesystemPath(path), u"eu.veltaro.spaces.account-uuid"_qs, QUuid::createUuid().toString()).isError());
}
}

// Where new sync folders may go, which names they get, and the folders' state summed up for the tray. The
// folders live on disk; no server is needed.
class TestFolderPaths : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    AccountStatePtr _accountState;
    std::unique_ptr<FolderMan> _folderMan;
    // Replaced in init(), not cleared in cleanup(): the old directory is deleted when the next one
    // is assigned, by which time the folder manager that used it is gone.
    std::unique_ptr<QTemporaryDir> _dir;

    // Canonical, because results are compared as strings: with a temporary directory behind a
    // symbolic link, the same folder could otherwise appear under two spellings.
    QString root() const { return QDir(_dir->path()).canonicalPath(); }
    QUuid accountUuid() const { return _accountState->account()->uuid(); }

    // A folder of the account at root/name; made on disk when asked.
    Folder *addFolder(const QString &name, bool onDisk = true)
    {
        const QString path = root() + u'/' + name;
        if (onDisk) {
            // mkpath() also makes the levels between, so a name such as "sync/space" works with
            // nothing but the root in place.
            QDir().mkpath(path);
        }
        FolderDefinition definition(accountUuid(), QUrl(u"http://127.0.0.1:1/dav/spaces/x"_qs), u"x"_qs, name);
        definition.setLocalPath(path);
        return _folderMan->addFolder(_accountState, definition);
    }

    // Puts the fixture's names in place: "%root" and the other placeholders of the tables.
    QString expand(QString text) const
    {
        // "%appname" has to be replaced before "%app", which is its beginning. The other way
        // round, "%appname" would turn into the domain name followed by "name".
        return text.replace(u"%root"_qs, root())
            .replace(u"%appname"_qs, Theme::instance()->appNameGUI())
            .replace(u"%app"_qs, Theme::instance()->orgDomainName());
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so they may rely on _accountState
    // being set.
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
        auto account = AccountManager::createAccount(QUuid::createUuid());
        account->setUrl(QUrl(u"http://127.0.0.1:1/"_qs));
        _accountState = AccountManager::instance()->addAccount(account);
    }

    // Runs before each table row, not just once per slot, so what one row leaves on disk is not
    // seen by the next.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _folderMan = FolderMan::createInstance();
    }

    void cleanup()
    {
        // The manager goes first, then the objects it handed to deleteLater(). Those are normally
        // deleted by an event loop, so without the explicit flush they could live on into the next
        // row.
        _folderMan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Qt Test calls cleanup() after failed rows too, so a metered network set by
        // trayOverallStatus() does not reach later rows.
        NetworkInformation::instance()->setSystemStateForTesting({});
    }

    void checkPathValidityRecursive_data()
    {
        // Written as "kind:path", with the path relative to the root. "dir" makes a folder, "file"
        // a file with its parents, "ours" and "other" a folder marked as a sync root, and "config"
        // moves the configuration folder there. An empty setup prepares nothing, and an empty
        // error means that the path is accepted.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FolderType>("type");
        QTest::addColumn<bool>("sameAccount");
        QTest::addColumn<QString>("error");

        QTest::newRow("empty") << "" << "" << FolderType::SpaceFolder << true << "No valid folder selected!";
        QTest::newRow("free folder") << "dir:a" << "%root/a" << FolderType::SpaceFolder << true << "";
        QTest::newRow("levels that do not exist yet") << "dir:a" << "%root/a/b/c" << FolderType::SpaceFolder << true << "";
        QTest::newRow("a journal in it") << "file:a/.sync_abc.db" << "%root/a" << FolderType::SpaceFolder << true
                                         << "The folder »%root/a« is used in a folder sync connection!";
        // The older journal prefix is tried with the other folder type, so the two journal rows
        // together cover both prefixes and both types.
        QTest::newRow("an old client's journal") << "file:a/._sync_abc.db" << "%root/a" << FolderType::SpacesSyncRoot << true
                                                 << "The folder »%root/a« is used in a folder sync connection!";
        // This check does not look for journals further down. A registered folder below the chosen
        // one is refused by checkPathValidityForNewFolder(), which knows the manager's folders.
        QTest::newRow("a journal below does not count") << "file:a/sub/.sync_abc.db" << "%root/a" << FolderType::SpaceFolder << true << "";
        QTest::newRow("a file") << "file:a" << "%root/a" << FolderType::SpaceFolder << true << "The selected path is not a folder!";
        // "%root/a/b" does not exist, so the refusal has to come from its parent "a", which is a
        // file. Missing levels are fine only when the nearest existing one is a folder.
        QTest::newRow("below a file") << "file:a" << "%root/a/b" << FolderType::SpaceFolder << true << "The selected path is not a folder!";
        // The 260 characters come on top of the root's own length, so the row does not depend on
        // where the temporary directory lies. Only "a" is created, so the long path never has to
        // exist.
        QTest::newRow("too long") << "dir:a" << "%root/a/" + QString(260, u'x') << FolderType::SpaceFolder << true
                                  << "The path »%root/a/" + QString(260, u'x')
                + "« is too long. Please enable long paths in the Windows settings or choose a different folder.";
        QTest::newRow("another program's root above") << "other:m" << "%root/m/inner" << FolderType::SpaceFolder << true
                                                      << "The folder »%root/m« is already in use by application org.example.other!";
        QTest::newRow("another account's root above") << "ours:m" << "%root/m/inner" << FolderType::SpaceFolder << false
                                                      << "The folder »%root/m« is already in use by another account.";
        // A space may lie inside the root of its own account. The row before differs only in the
        // account that marked "m", the row after only in the type: a second account root is
        // refused there even for the same account.
        QTest::newRow("this account's root above") << "ours:m" << "%root/m/inner" << FolderType::SpaceFolder << true << "";
        QTest::newRow("a new account root below this account's root") << "ours:m" << "%root/m/inner" << FolderType::SpacesSyncRoot << true
                                                                        << "The folder »%root/m« is already in use by another account.";
        // The whole system, or the program's own settings and logs, would go into the space.
        QTest::newRow("the root of the file system") << "" << "/" << FolderType::SpaceFolder << true
                                                     << "»/« is the root of the file system. Please choose a folder inside it.";
        QTest::newRow("the root as an account root") << "" << "/" << FolderType::SpacesSyncRoot << true
                                                     << "»/« is the root of the file system. Please choose a folder inside it.";
        QTest::newRow("above the configuration folder") << "config:settings" << "%root" << FolderType::SpaceFolder << true
                                                        << "»%root« holds the settings of %appname. Please choose a different folder.";
        QTest::newRow("the configuration folder") << "config:settings" << "%root/settings" << FolderType::SpaceFolder << true
                                                  << "»%root/settings« holds the settings of %appname. Please choose a different folder.";
        QTest::newRow("beside the configuration folder") << "config:settings" << "%root/other" << FolderType::SpaceFolder << true << "";
        // Neither "new" nor "deeper" exists, so the nearest existing folder is the root, which
        // does hold the settings. The row expects the requested path to be judged here: going by
        // that ancestor alone would refuse every new folder beside the settings.
        QTest::newRow("a new folder whose parent holds the configuration folder")
            << "config:settings" << "%root/new/deeper" << FolderType::SpaceFolder << true << "";
    }

    void checkPathValidityRecursive()
    {
        QFETCH(QString, setup);
        QFETCH(QString, path);
        QFETCH(FolderType, type);
        QFETCH(bool, sameAccount);
        QFETCH(QString, error);

        const QString previousConfig = ConfigFile::configPath();
        // The configuration path is global to the process, so it must be put back even when a
        // QVERIFY or QCOMPARE returns early. Otherwise later rows would use a path inside a
        // deleted directory. previousConfig is declared first and so outlives the guard that
        // refers to it.
        const auto restoreConfig = qScopeGuard([&previousConfig] { ConfigFile::setConfDir(previousConfig); });
        if (!setup.isEmpty()) {
            const QString kind = setup.section(u':', 0, 0);
            // Everything after the first colon is the path: "file:a/.sync_abc.db" gives the kind
            // "file" and the target root/a/.sync_abc.db.
            const QString target = root() + u'/' + setup.section(u':', 1);
            if (kind == u"config"_qs) {
                QVERIFY(ConfigFile::setConfDir(target));
            } else if (kind == u"file"_qs) {
                QVERIFY(QDir().mkpath(QFileInfo(target).path()));
                QVERIFY(Test::writeFile(target, "x"));
            } else {
                // "dir", "ours" and "other" all end up here, because a folder has to exist before
                // it can be marked below.
                QVERIFY(QDir().mkpath(target));
            }
            if (kind == u"ours"_qs) {
                // sameAccount changes only the mark on disk. The check itself is always asked on
                // behalf of the fixture's account.
                Utility::markDirectoryAsSyncRoot(target, sameAccount ? accountUuid() : QUuid::createUuid());
            } else if (kind == u"other"_qs) {
                markForOtherApplication(target, u"org.example.other"_qs);
            }
        }
        QCOMPARE(FolderMan::checkPathValidityRecursive(expand(path), type, accountUuid()), expand(error));
    }

    void checkPathValidityForNewFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");

        QTest::newRow("empty") << "" << "Passingg an empty path is not supported";
        QTest::newRow("an existing folder") << "%root/sync/space" << "There is already a sync from the server to this local folder. Please pick another local folder!";
        // A trailing slash must not make the same folder look like a different one.
        QTest::newRow("an existing folder with a slash") << "%root/sync/space/" << "There is already a sync from the server to this local folder. Please pick another local folder!";
        QTest::newRow("above an existing folder") << "%root/sync"
                                                  << "The local folder »%root/sync« already contains a folder used in a folder sync connection. Please pick another local folder!";
        QTest::newRow("below an existing folder") << "%root/sync/space/deeper"
                                                  << "The local folder »%root/sync/space/deeper« is already contained in a folder used in a folder sync connection. Please pick another local folder!";
        // "space2" begins with the text "space" but is a sibling. The row fails if containment is
        // tested on bare string prefixes instead of whole path levels.
        QTest::newRow("beside") << "%root/sync/space2" << "";
        // From here on the refusal comes from the general path check, whose message is wrapped in
        // this method's own sentence. That is why the quotation marks are nested.
        QTest::newRow("a file") << "%root/file.txt" << "Please pick another local folder for »The selected path is not a folder!«.";
        QTest::newRow("a folder with a journal") << "%root/journal"
                                                 << "Please pick another local folder for »The folder »%root/journal« is used in a folder sync connection!«.";
        QTest::newRow("the root of the file system") << "/" << "Please pick another local folder for »»/« is the root of the file system. Please choose a folder inside it.«.";
    }

    void checkPathValidityForNewFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        // All rows share one scene: a registered folder at sync/space, a plain file, and an
        // unregistered folder that holds only a journal.
        QVERIFY(addFolder(u"sync/space"_qs));
        QVERIFY(Test::writeFile(root() + u"/file.txt"_qs, "x"));
        QVERIFY(QDir().mkpath(root() + u"/journal"_qs));
        QVERIFY(Test::writeFile(root() + u"/journal/.sync_other.db"_qs, "x"));
        QCOMPARE(_folderMan->checkPathValidityForNewFolder(expand(path), FolderType::SpaceFolder, accountUuid()), expand(QDir::toNativeSeparators(error)));
    }

    void findGoodPathForNewSyncFolder_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free") << QStringList() << "Docs" << "%root/Docs";
        // Numbering starts at 2, since the plain name counts as the first. With "Docs" and "Docs
        // (2)" present, the answer is "Docs (3)".
        QTest::newRow("the next free number") << QStringList{u"Docs"_qs, u"Docs (2)"_qs} << "Docs" << "%root/Docs (3)";
        // The lambda is called on the spot and yields "Docs" and "Docs (2)" to "Docs (99)", 99
        // names in all. The search then gives up and returns the plain name although it exists, so
        // a caller must not take the returned path as proof that it is free.
        QTest::newRow("every number taken") << [] {
            QStringList all{u"Docs"_qs};
            for (int i = 2; i < 100; ++i) {
                all << u"Docs (%1)"_qs.arg(i);
            }
            return all;
        }() << "Docs" << "%root/Docs";
        QTest::newRow("reserved characters") << QStringList() << "a:b" << "%root/a_b";
        // Names as a server may send them never leave the base folder.
        QTest::newRow("parent") << QStringList() << ".." << "%root/__";
        // A name of dots alone would mean the base folder or its parent, so its dots are replaced
        // one by one: "." becomes "_" and ".." becomes "__". Empty and blank names also end as
        // "_", so there is always a name to create.
        QTest::newRow("itself") << QStringList() << "." << "%root/_";
        QTest::newRow("nothing") << QStringList() << "" << "%root/_";
        QTest::newRow("blanks") << QStringList() << "   " << "%root/_";
        QTest::newRow("a path up") << QStringList() << "../../etc" << "%root/__etc";
        QTest::newRow("an absolute path") << QStringList() << "/etc/passwd" << "%root/_etc_passwd";
        // A name that shows otherwise than it is: "report<RLO>fdp.exe" would read "reportexe.pdf".
        QTest::newRow("a right-to-left override") << QStringList() << QStringLiteral("report\u202Efdp.exe") << "%root/report_fdp.exe";
        // Seven different invisible direction characters stand between eight letters, and each
        // turns into one underscore.
        QTest::newRow("direction marks, embeddings and isolates")
            << QStringList() << QStringLiteral("a\u200Eb\u200Fc\u202Ad\u202Ce\u2066f\u2069g\u061Ch") << "%root/a_b_c_d_e_f_g_h";
        // Letters written from right to left are ordinary text. Only the control characters are
        // replaced, so such a name must come back unchanged.
        QTest::newRow("right-to-left letters stay") << QStringList() << QStringLiteral("\u05E4\u05E8\u05D5\u05D9\u05E7\u05D8")
                                                    << QStringLiteral("%root/\u05E4\u05E8\u05D5\u05D9\u05E7\u05D8");
    }

    void findGoodPathForNewSyncFolder()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const QString &entry : existing) {
            QVERIFY(QDir().mkpath(root() + u'/' + entry));
        }
        const QString found = FolderMan::findGoodPathForNewSyncFolder(root(), name, FolderType::SpaceFolder, accountUuid());
        QCOMPARE(found, expand(expected));
        // Checks the location independently of the expected column. A name that kept its
        // separators, such as "../../etc", would give a parent other than the root once the path
        // is cleaned.
        QCOMPARE(QDir::cleanPath(QFileInfo(found).path()), root());
    }

    void findGoodPathInsideAFolderKeepsIt()
    {
        QVERIFY(addFolder(u"space"_qs));
        // The base is itself a sync folder here, and the name is still simply appended, with no
        // number and no move to another place.
        QCOMPARE(FolderMan::findGoodPathForNewSyncFolder(root() + u"/space"_qs, u"sub"_qs, FolderType::SpaceFolder, accountUuid()), root() + u"/space/sub"_qs);
        // Without an account only a SpacesSyncRoot may be asked for, so a null UUID with
        // SpaceFolder trips the assertion. The message must be announced before the call, and the
        // test fails if it does not appear. The pattern escapes the brackets and bars because they
        // have a meaning in regular expressions.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"ASSERT: \"!accountUuid.isNull\\(\\) \\|\\| folderType == FolderMan::NewFolderType::SpacesSyncRoot\""_qs));
        FolderMan::findGoodPathForNewSyncFolder(root(), u"x"_qs, FolderType::SpaceFolder, QUuid());
    }

    void spaceParentPath_data()
    {
        QTest::addColumn<QString>("spaceName");
        QTest::addColumn<QString>("expected");
        // Prefix and folder name are read from the theme, so the rows hold for any theme whose
        // prefix contains a capital letter. Without one, the lower-case row would equal the first
        // and contradict it.
        const QString prefix = Theme::instance()->projectSpacePrefix();
        QTest::newRow("a project") << prefix + u"12-Tower"_qs << "%root/" + Theme::instance()->projectSpacesFolderName();
        QTest::newRow("the prefix in another case") << prefix.toLower() + u"12-Tower"_qs << "%root";
        QTest::newRow("no project") << "Team" << "%root";
    }

    void spaceParentPath()
    {
        QFETCH(QString, spaceName);
        QFETCH(QString, expected);
        // The result is the folder in which the space's own folder will go, so the space's name is
        // not part of it.
        QCOMPARE(FolderMan::spaceParentPath(root(), spaceName), expand(expected));
    }

    void unsupportedConfigurationIsRemembered()
    {
        const QString shared = root() + u"/shared"_qs;
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(Test::writeFile(shared + u"/.sync_one.db"_qs, "x"));
        // A single journal is the normal state of a sync folder and no error. It takes the second
        // one below to count as sharing.
        QVERIFY(!_folderMan->unsupportedConfiguration(shared).isError());

        const QString twice = root() + u"/twice"_qs;
        QVERIFY(QDir().mkpath(twice));
        QVERIFY(Test::writeFile(twice + u"/.sync_one.db"_qs, "x"));
        QVERIFY(Test::writeFile(twice + u"/.sync_two.db"_qs, "x"));
        const QString text = u"Multiple accounts are sharing the folder »%1«.\nThis configuration is know to lead to dataloss and is no longer supported.\n"
                             "Please consider removing this folder from the account and adding it again."_qs.arg(twice);
        // Qt's debug stream puts a string in quotes and writes a line break as a backslash and
        // "n", so the expected log line is built the same way from a copy of the text.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(u"\"%1\""_qs.arg(QString(text).replace(u"\n"_qs, u"\\n"_qs))));
        const auto result = _folderMan->unsupportedConfiguration(twice);
        QVERIFY(result.isError());
        QCOMPARE(result.error(), text);
        // The answer stays for the life of the folder manager.
        QVERIFY(QFile::remove(twice + u"/.sync_two.db"_qs));
        // One journal is left, just as in "shared", so a new look at the disk would find no error.
        // Getting the old text again proves that the answer was kept.
        QCOMPARE(_folderMan->unsupportedConfiguration(twice).error(), text);
    }

    void trayOverallStatus_data()
    {
        QTest::addColumn<QList<int>>("states");
        // Runs parallel to "states": entry i of both describes folder i, so the lists must be
        // equally long.
        QTest::addColumn<QList<bool>>("paused");
        QTest::addColumn<bool>("metered");
        QTest::addColumn<SyncResult::Status>("overall");

        QTest::newRow("none") << QList<int>() << QList<bool>() << false << SyncResult::Undefined;
        QTest::newRow("one idle") << QList<int>{SyncResult::Success} << QList<bool>{false} << false << SyncResult::Success;
        // The folder itself is not paused. The metered network alone turns an idle result into
        // Paused.
        QTest::newRow("idle on a metered network") << QList<int>{SyncResult::Success} << QList<bool>{false} << true << SyncResult::Paused;
        QTest::newRow("undefined counts as a problem") << QList<int>{SyncResult::Undefined, SyncResult::Success} << QList<bool>{false, false} << false
                                                       << SyncResult::Problem;
        // Together with the next row this fixes the ranking: Error beats Paused, and Paused beats
        // SyncRunning, whichever folder brings the state.
        QTest::newRow("the worst wins") << QList<int>{SyncResult::Error, SyncResult::Success} << QList<bool>{false, true} << false << SyncResult::Error;
        QTest::newRow("paused over running") << QList<int>{SyncResult::SyncRunning, SyncResult::Success} << QList<bool>{false, true} << false
                                             << SyncResult::Paused;
    }

    void trayOverallStatus()
    {
        QFETCH(QList<int>, states);
        QFETCH(QList<bool>, paused);
        QFETCH(bool, metered);
        QFETCH(SyncResult::Status, overall);
        QList<Folder *> folders;
        for (int i = 0; i < states.size(); ++i) {
            auto *folder = addFolder(u"f%1"_qs.arg(i));
            QVERIFY(folder);
            // Waits for the folder's own start-up to finish, for up to five seconds, before the
            // row's values are put on it.
            QVERIFY(QTest::qWaitFor([folder] { return folder->isReady(); }, 5000));
            folder->setSyncPaused(paused.at(i));
            // Set after the pause flag, so the table's state is what stands when the summary is
            // taken, whatever pausing did to it. The table carries plain integers, hence the cast.
            folder->setSyncState(SyncResult::Status(states.at(i)));
            folders.append(folder);
        }
        // Given for every row, so the result does not depend on the network of the machine that
        // runs the test.
        NetworkInformation::instance()->setSystemStateForTesting(NetworkInformation::SystemState{QNetworkInformation::Reachability::Online, metered, false});
        const auto summary = FolderMan::trayOverallStatus(folders);
        QCOMPARE(summary.overallStatus().status(), overall);
    }

    void trayTooltipStatusString_data()
    {
        QTest::addColumn<SyncResult::Status>("status");
        QTest::addColumn<int>("oldConflicts");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("tooltip");

        // Old conflicts replace the plain success text, and the pause note is added to that. For
        // Problem the conflict text is the same.
        QTest::newRow("success with a conflict, paused") << SyncResult::Success << 1 << true << "Sync was successful, unresolved conflicts. (Sync is paused)";
        QTest::newRow("problem with a conflict") << SyncResult::Problem << 2 << false << "Sync was successful, unresolved conflicts.";
        // Paused as well, yet the tooltip is only the status name. The rows expect the pause note
        // just with the conflict text, and the error row shows that conflicts do not alter an
        // error's tooltip.
        QTest::newRow("success") << SyncResult::Success << 0 << true << Utility::enumToDisplayName(SyncResult::Success);
        QTest::newRow("error, paused") << SyncResult::Error << 1 << true << Utility::enumToDisplayName(SyncResult::Error);
        QTest::newRow("running") << SyncResult::SyncRunning << 0 << false << Utility::enumToDisplayName(SyncResult::SyncRunning);
    }

    void trayTooltipStatusString()
    {
        QFETCH(SyncResult::Status, status);
        QFETCH(int, oldConflicts);
        QFETCH(bool, paused);
        QFETCH(QString, tooltip);
        SyncResult result(status);
        // The count is set on a bare SyncResult: the tooltip depends on the result and the flag
        // alone, so no folder is needed.
        result.setNumOldConflictItems(oldConflicts);
        QCOMPARE(FolderMan::trayTooltipStatusString(result, paused), tooltip);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here, after the class
// is complete. Without it the Q_OBJECT members would be missing at link time.
QTEST_MAIN(TestFolderPaths)
#include "tst_folderpaths.moc"
