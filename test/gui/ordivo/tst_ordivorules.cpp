/*
 * Checks the rules that decide what happens to a new local item, which group a space belongs to,
 * which names are accepted, and how folders, web addresses and requests are formed. Each _data()
 * function fills a table, and the slot of the same name reads a row by column name and type. The
 * server's answers are built in memory by entryOf() and answerWith(), so no server runs; just
 * moveToServerName() works on disk, in a temporary folder. Where letter case matters, a CaseRule
 * object switches the comparison for as long as it lives, so it has to be created before the call
 * under test.
 */
#include "ordivo/ordivo.h"

#include "support/caserule.h"
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Ordivo;

namespace {

using Test::CaseRule;

// The default id is the one groupForSpace() asks for. A plant number of 0 means that the space has
// no plant page, as the siteUrl() rows show.
SpaceEntry entryOf(SpaceKind kind, const QString &name, const QString &id = QStringLiteral("space-1"), qint32 plantId = 0)
{
    SpaceEntry e;
    e.spaceId = id;
    e.kind = kind;
    e.name = name;
    e.plantId = plantId;
    return e;
}

// "kind:name" items, kind one of p (project), f (future project) and s (shared folder).
SpacesInfo answerWith(bool canPlan, bool canManageFolders, const QStringList &entries)
{
    SpacesInfo info;
    info.canPlan = canPlan;
    info.canManageFolders = canManageFolders;
    // Numbers the ids from 1 in list order: the second item becomes "space-2". entryLookups()
    // relies on this order.
    int n = 0;
    for (const auto &item : entries) {
        // Whatever does not start with "p:" or "f:" becomes a shared folder, and mid(2) cuts two
        // characters off in each case, so an item needs its prefix.
        const auto kind = item.startsWith(QLatin1String("p:")) ? SpaceKind::Project
            : item.startsWith(QLatin1String("f:"))             ? SpaceKind::FutureProject
                                                               : SpaceKind::SharedFolder;
        const auto e = entryOf(kind, item.mid(2), QStringLiteral("space-%1").arg(++n));
        info.entries.insert(e.spaceId, e);
    }
    return info;
}

}

// The test tables store these enums as metatypes. The macro specializes a template, so it stands
// at global scope, with full names, and before the first addColumn() that uses the type.
Q_DECLARE_METATYPE(HVX::Ordivo::Group)
Q_DECLARE_METATYPE(HVX::Ordivo::LocalAction)
Q_DECLARE_METATYPE(HVX::Ordivo::MoveResult)
Q_DECLARE_METATYPE(HVX::Ordivo::SpaceKind)

class TestOrdivoRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the order of the checks: file, name already known, missing right, project code,
    // default name, and creation last. When two reasons apply, the earlier one is reported:
    // "PEL-12" in the sync root without the folder right gives RejectTopLevelFolder, not
    // RejectProjectCode.
    void actionForNewItem_data()
    {
        QTest::addColumn<Group>("group");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("canPlan");
        QTest::addColumn<bool>("canManageFolders");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<LocalAction>("action");

        const auto root = Group::SharedFolders;
        const auto projects = Group::Projects;
        const auto future = Group::FutureProjects;
        const QStringList none;
        // The known shared folder "Gare" doesn't help a file of that name: being a file is checked
        // before the name is looked up.
        QTest::newRow("a file, even with a known name") << root << false << "Gare" << true << true << QStringList{"s:Gare"} << false << LocalAction::RejectFile;
        QTest::newRow("a file in the projects") << projects << false << "offerta.pdf" << true << true << none << false << LocalAction::RejectFile;
        // Both rights are missing and the name looks like a project code, yet the folder is
        // accepted as known. Otherwise folders that mirror the server would be rejected for users
        // without rights.
        QTest::newRow("known in the group, no rights") << future << true << "PEL-7-Scuola" << false << false << QStringList{"f:PEL-7-Scuola"} << false
                                                       << LocalAction::AlreadyOnServer;
        // Names are looked up within the group of the new item, so a project called "Gare" doesn't
        // stand in the way of a shared folder "Gare".
        QTest::newRow("known as a project, not as a shared folder") << root << true << "Gare" << false << true << QStringList{"p:Gare"} << false
                                                                   << LocalAction::CreateSharedFolder;
        QTest::newRow("known in other case, case-sensitive") << future << true << "scuola" << true << false << QStringList{"f:Scuola"} << false
                                                            << LocalAction::CreateFutureProject;
        QTest::newRow("known in other case, case-insensitive") << future << true << "scuola" << true << false << QStringList{"f:Scuola"} << true
                                                              << LocalAction::AlreadyOnServer;
        // Both project groups ask for the planning right and the sync root asks for the folder
        // right. In these rows the other right is granted, which shows that one does not replace
        // the other.
        QTest::newRow("projects without the planning right") << projects << true << "Scuola" << false << true << none << false << LocalAction::RejectInProjects;
        QTest::newRow("future projects without the planning right") << future << true << "Scuola" << false << true << none << false
                                                                   << LocalAction::RejectFutureProject;
        QTest::newRow("sync root without the folder right") << root << true << "Scuola" << true << false << none << false << LocalAction::RejectTopLevelFolder;
        QTest::newRow("the right comes before the project code") << root << true << "PEL-12" << true << false << none << false
                                                                << LocalAction::RejectTopLevelFolder;
        QTest::newRow("a project code in the projects") << projects << true << "PEL-12" << true << false << none << false << LocalAction::RejectProjectCode;
        // The code is recognized in lower case too, and with words after it.
        QTest::newRow("a project code in other case") << root << true << "pel-123 Test" << false << true << none << false << LocalAction::RejectProjectCode;
        QTest::newRow("the code comes before the default name") << future << true << "PEL-1" << true << false << none << false << LocalAction::RejectProjectCode;
        // A folder that still has the file manager's default name is neither created nor rejected
        // but waits to be renamed. This holds in the groups as well as in the sync root.
        QTest::newRow("a default name") << projects << true << "Nuova cartella (2)" << true << false << none << false << LocalAction::WaitForName;
        QTest::newRow("a default name in the sync root") << root << true << "New folder" << false << true << none << false << LocalAction::WaitForName;
        // A new folder among the projects also becomes a future project: there is no action that
        // creates a published one directly.
        QTest::newRow("a new project in the projects") << projects << true << "Scuola" << true << false << none << false << LocalAction::CreateFutureProject;
        QTest::newRow("a new future project") << future << true << "Scuola" << true << false << none << false << LocalAction::CreateFutureProject;
        QTest::newRow("a new shared folder") << root << true << "Scuola" << false << true << none << false << LocalAction::CreateSharedFolder;
    }

    void actionForNewItem()
    {
        QFETCH(Group, group);
        QFETCH(bool, isDirectory);
        QFETCH(QString, name);
        QFETCH(bool, canPlan);
        QFETCH(bool, canManageFolders);
        QFETCH(QStringList, known);
        QFETCH(bool, caseInsensitive);
        QFETCH(LocalAction, action);
        // Has to be a named object: a temporary would be gone again before the call below.
        const CaseRule rule(caseInsensitive);
        // The namespace is needed because the slot has the same name and would hide the function
        // under test; the other slots qualify their calls for the same reason.
        QCOMPARE(Ordivo::actionForNewItem(group, isDirectory, name, answerWith(canPlan, canManageFolders, known)), action);
    }

    // Four name tests share this table, and the first column selects the function that nameTests()
    // calls. The row names must therefore tell the cases apart across the four.
    void nameTests_data()
    {
        QTest::addColumn<QString>("test");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("result");

        const QString ignored = QStringLiteral("ignored");
        // The lock mark is "~$" at the start of the name. The rows further down show that a tilde
        // alone or the mark in the middle is not enough.
        QTest::newRow("office lock file") << ignored << "~$offerta.docx" << true;
        QTest::newRow("journal") << ignored << ".sync_journal.db" << true;
        // Compared without regard to letter case although no CaseRule is set: "Bozza.TMP" and
        // "Desktop.INI" are ignored too.
        QTest::newRow("temporary file") << ignored << "Bozza.TMP" << true;
        QTest::newRow("desktop.ini") << ignored << "Desktop.INI" << true;
        QTest::newRow("thumbs.db") << ignored << "Thumbs.db" << true;
        // The carriage return belongs to the name of the file in which macOS keeps a folder's
        // icon; "Icon" without it is an ordinary name.
        QTest::newRow("icon file") << ignored << "Icon\r" << true;
        QTest::newRow("recycle bin") << ignored << "$RECYCLE.BIN" << true;
        // An empty name counts as ignored, so callers get no item to act on from it.
        QTest::newRow("empty name") << ignored << "" << true;
        QTest::newRow("a tilde alone") << ignored << "~offerta.docx" << false;
        QTest::newRow("lock mark in other case position") << ignored << "a~$b" << false;
        QTest::newRow("tmp inside the name") << ignored << "tmp.docx" << false;
        QTest::newRow("icon without carriage return") << ignored << "Icon" << false;

        const QString def = QStringLiteral("default");
        // Blanks around the name are dropped, letter case doesn't matter, and a number may follow
        // after exactly one blank, plain or in round brackets.
        QTest::newRow("new folder with blanks and number") << def << "  New Folder 3 " << true;
        QTest::newRow("untitled with bracketed number") << def << "cartella senza titolo (12)" << true;
        QTest::newRow("nuova cartella") << def << "NUOVA CARTELLA" << true;
        QTest::newRow("untitled folder") << def << "untitled folder (2)" << true;
        // From here on, names close to a default that a user may have chosen: they must not be
        // held back waiting for a new name.
        QTest::newRow("number glued to the name") << def << "Nuova cartella2" << false;
        QTest::newRow("letters in brackets") << def << "Nuova cartella (a)" << false;
        QTest::newRow("two blanks before the number") << def << "New folder  2" << false;
        QTest::newRow("more words") << def << "Nuova cartella progetto" << false;

        const QString code = QStringLiteral("projectCode");
        // After the blanks around it are dropped, the name has to begin with the prefix in either
        // case and a decimal digit right behind it; what comes after the digit is free.
        QTest::newRow("code with words") << code << "pel-7 Scuola" << true;
        QTest::newRow("code with blanks around") << code << "  PEL-12 " << true;
        // U+0663 is the Arabic-Indic digit three: the test is for a Unicode decimal digit, not for
        // 0 to 9.
        QTest::newRow("a non-ASCII decimal digit") << code << QStringLiteral("PEL-\u0663") << true;
        // U+1D7CE takes two UTF-16 units, a surrogate pair. Looking at the single QChar after the
        // prefix would see half a character and miss the digit.
        QTest::newRow("a decimal digit outside the BMP") << code << QStringLiteral("PEL-\U0001D7CE") << true;
        QTest::newRow("the prefix alone") << code << "PEL-" << false;
        QTest::newRow("a letter after the prefix") << code << "PEL-A1" << false;
        QTest::newRow("a digit later") << code << "Scuola PEL-1" << false;

        const QString safe = QStringLiteral("safe");
        QTest::newRow("a plain name") << safe << "PEL-7-Scuola" << true;
        // Two dots are a problem just when they make up the whole name; in "v1.2 ..finale" they
        // are ordinary characters.
        QTest::newRow("dots inside") << safe << "v1.2 ..finale" << true;
        QTest::newRow("a dot file name") << safe << ".config" << true;
        QTest::newRow("empty") << safe << "" << false;
        QTest::newRow("dot") << safe << "." << false;
        QTest::newRow("dot dot") << safe << ".." << false;
        // Names made up of dots and blanks are refused whatever their mixture, not just "." and
        // "..": Windows drops trailing dots and blanks, which would leave nothing of such a name.
        QTest::newRow("dots and blanks") << safe << ". . " << false;
        QTest::newRow("three dots") << safe << "..." << false;
        QTest::newRow("blanks only") << safe << "   " << false;
        QTest::newRow("a slash") << safe << "a/b" << false;
        QTest::newRow("parent and slash") << safe << "../Documents" << false;
        // Refused on each platform, also where a backslash is an ordinary character in a file
        // name, because the same name would be a path on Windows.
        QTest::newRow("a backslash") << safe << "a\\b" << false;
        QTest::newRow("a line feed") << safe << "a\nb" << false;
        // Joined from parts, so that the nul is surely a character of the string and not its end.
        QTest::newRow("a nul character") << safe << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
        // Shown reversed or reordered, the name is another than it looks: "report<RLO>fdp.exe" reads "reportexe.pdf".
        QTest::newRow("a right-to-left override") << safe << QStringLiteral("report\u202Efdp.exe") << false;
        // The remaining direction marks, embeddings and isolates, with a row for each. The code
        // point in the row name, such as U+061C, tells which one failed.
        for (const char16_t control : {u'\u061C', u'\u200E', u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) {
            QTest::addRow("direction control U+%04X", unsigned(control)) << safe << QStringLiteral("Team") + QChar(control) + QStringLiteral("files") << false;
        }
        // Letters that run from right to left by nature are fine; the refusal is for the invisible
        // controls.
        QTest::newRow("right-to-left letters") << safe << QStringLiteral("\u05E4\u05E8\u05D5\u05D9\u05E7\u05D8") << true;
    }

    void nameTests()
    {
        QFETCH(QString, test);
        QFETCH(QString, name);
        QFETCH(bool, result);
        if (test == QLatin1String("ignored")) {
            QCOMPARE(Ordivo::isIgnoredEntry(name), result);
        } else if (test == QLatin1String("default")) {
            QCOMPARE(Ordivo::isDefaultFolderName(name), result);
        } else if (test == QLatin1String("projectCode")) {
            QCOMPARE(Ordivo::looksLikeProjectCode(name), result);
        } else {
            // The last branch takes whatever the others did not, so a new value in the first
            // column needs a branch of its own before this one.
            QCOMPARE(Ordivo::isSafeFolderName(name), result);
        }
    }

    // Three situations are covered. Without an answer the name alone decides; with an answer that
    // lacks the space, a project name gets no group; with an entry, its kind decides. In each of
    // them a name that can't be a folder at its place gets no group.
    void groupForSpace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withAnswer");
        // The kind of the space's entry in the answer; -1: the answer lacks the space.
        QTest::addColumn<int>("entryKind");
        // -1: no group.
        QTest::addColumn<int>("group");

        const int none = -1;
        const int root = int(Group::SharedFolders);
        const int projects = int(Group::Projects);
        const int future = int(Group::FutureProjects);
        // Without an answer the prefix is enough, with no digit after it, but it is
        // case-sensitive: "pel-12" in the next row lands among the shared folders. This is another
        // test than the one for project codes above.
        QTest::newRow("prefix without digit, no answer") << "PEL-Scuola" << false << none << projects;
        QTest::newRow("prefix in other case, no answer") << "pel-12" << false << none << root;
        QTest::newRow("plain name, no answer") << "Gare" << false << none << root;
        // Once there is an answer, a name like this is no longer placed by guess: the space could
        // be a project or a future one, and the answer doesn't say which.
        QTest::newRow("project name missing from the answer") << "PEL-12" << true << none << none;
        QTest::newRow("plain name missing from the answer") << "Gare" << true << none << root;
        // The entry calls it a shared folder, so the name's project code has no say.
        QTest::newRow("entry decides over the name") << "PEL-12" << true << int(SpaceKind::SharedFolder) << root;
        QTest::newRow("future project entry") << "Scuola" << true << int(SpaceKind::FutureProject) << future;
        QTest::newRow("project entry") << "PEL-9-Ponte" << true << int(SpaceKind::Project) << projects;
        QTest::newRow("dot dot, no answer") << ".." << false << none << none;
        QTest::newRow("dot dot as a shared folder") << ".." << true << int(SpaceKind::SharedFolder) << none;
        QTest::newRow("dot dot as a project") << ".." << true << int(SpaceKind::Project) << none;
        QTest::newRow("dot") << "." << true << int(SpaceKind::SharedFolder) << none;
        QTest::newRow("empty name") << "" << true << int(SpaceKind::SharedFolder) << none;
        QTest::newRow("separator") << "Gare/2025" << true << int(SpaceKind::SharedFolder) << none;
        QTest::newRow("backslash") << "..\\Desktop" << false << none << none;
        // A shared folder lies directly in the sync root, where this name is the group folder's
        // own. As a project it would lie one level deeper, at Progetti/Progetti, and is accepted
        // in the last row.
        QTest::newRow("projects folder as a shared folder") << "Progetti" << true << int(SpaceKind::SharedFolder) << none;
        QTest::newRow("future folder as a shared folder") << "Progetti futuri" << false << none << none;
        QTest::newRow("a project may be called Progetti") << "Progetti" << true << int(SpaceKind::Project) << projects;
    }

    void groupForSpace()
    {
        QFETCH(QString, name);
        QFETCH(bool, withAnswer);
        QFETCH(int, entryKind);
        QFETCH(int, group);
        Optional<SpacesInfo> answer;
        if (withAnswer) {
            answer.emplace();
            // A decoy with the same name under another id. If the space were looked up by name,
            // the rows where the answer lacks it would find this project and return its group.
            answer->entries.insert(QStringLiteral("other"), entryOf(SpaceKind::Project, name, QStringLiteral("other")));
            if (entryKind >= 0) {
                answer->entries.insert(QStringLiteral("space-1"), entryOf(SpaceKind(entryKind), name));
            }
        }
        const auto result = Ordivo::groupForSpace(QStringLiteral("space-1"), name, answer);
        // An empty result is turned into -1, the table's value for no group.
        QCOMPARE(result ? int(*result) : -1, group);
    }

    // Group folders, their recognition and the one case rule used for paths and names.
    void groupPaths()
    {
        const QString root = QStringLiteral("/home/anna/Pelmor Docs");
        QCOMPARE(groupPath(root + QStringLiteral("/"), Group::SharedFolders), root);
        // The path is cleaned before the group's folder is added: "//x/.." folds back to the root.
        QCOMPARE(groupPath(root + QStringLiteral("//x/.."), Group::Projects), root + QStringLiteral("/Progetti"));
        QCOMPARE(groupPath(root, Group::FutureProjects), root + QStringLiteral("/Progetti futuri"));
        // Without a sync root there is no group folder either; the result must not become
        // "/Progetti" at the top of the file system.
        QCOMPARE(groupPath(QString(), Group::Projects), QString());

        // Tells which group the items directly inside a folder belong to: those in the sync root
        // itself are shared folders, those in "Progetti futuri" are future projects.
        QCOMPARE(groupOfParent(root, root + QStringLiteral("/./")), Group::SharedFolders);
        QCOMPARE(groupOfParent(root, root + QStringLiteral("/Progetti futuri/")), Group::FutureProjects);
        // One level too deep: what lies inside a project belongs to no group, and neither does
        // what lies above the sync root.
        QCOMPARE(groupOfParent(root, root + QStringLiteral("/Progetti/PEL-7")), std::nullopt);
        QCOMPARE(groupOfParent(root, QStringLiteral("/home/anna")), std::nullopt);
        // An empty root followed by "/Progetti" would give exactly this path, so the empty root
        // has to be ruled out separately.
        QCOMPARE(groupOfParent(QString(), QStringLiteral("/Progetti")), std::nullopt);
        QCOMPARE(groupOfParent(root, root + QStringLiteral("/progetti")), std::nullopt);
        {
            // The rule holds to the end of this block. The checks after it repeat the comparisons
            // with letter case counting again.
            const CaseRule windows(true);
            // The case rule covers the whole path, the root included, not just the group folder's
            // name.
            QCOMPARE(groupOfParent(root, root.toUpper() + QStringLiteral("/progetti")), Group::Projects);
            // Cleaning comes first: "/a/B/../c/" becomes "/a/c", which then equals "/A/c" when
            // case is ignored.
            QVERIFY(samePath(QStringLiteral("/a/B/../c/"), QStringLiteral("/A/c")));
            QVERIFY(isGroupFolderName(QStringLiteral("PROGETTI futuri")));
            // Where case is ignored, "progetti" would be the same folder as the projects group and
            // can't be used in the sync root. Where case counts, the two can stand side by side,
            // as the last line checks.
            QVERIFY(!isUsableSpaceName(Group::SharedFolders, QStringLiteral("progetti")));
        }
        QVERIFY(samePath(QStringLiteral("/a/b/../c/"), QStringLiteral("/a/c")));
        QVERIFY(!samePath(QStringLiteral("/a/B"), QStringLiteral("/a/b")));
        // Whole paths are compared; a common beginning is not enough.
        QVERIFY(!samePath(QStringLiteral("/a/bc"), QStringLiteral("/a/b")));
        QVERIFY(!isGroupFolderName(QStringLiteral("progetti")));
        QVERIFY(isUsableSpaceName(Group::SharedFolders, QStringLiteral("progetti")));
    }

    // An empty path stands for no result. The names of the refused rows say where the space's
    // folder would have ended up, such as "/s" for ".." in the sync root "/s/root".
    void spaceFolderPath_data()
    {
        QTest::addColumn<Group>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("a shared folder") << Group::SharedFolders << "Gare 2025" << "/s/root/Gare 2025";
        QTest::newRow("a project") << Group::Projects << "PEL-7-Ponte" << "/s/root/Progetti/PEL-7-Ponte";
        QTest::newRow("dot dot would be the home folder") << Group::SharedFolders << ".." << "";
        QTest::newRow("dot would be the sync root") << Group::SharedFolders << "." << "";
        QTest::newRow("dot dot would be the sync root") << Group::Projects << ".." << "";
        QTest::newRow("empty would be the group folder") << Group::FutureProjects << "" << "";
        QTest::newRow("climbing with a separator") << Group::Projects << "../../etc" << "";
        QTest::newRow("a group folder's place") << Group::SharedFolders << "Progetti futuri" << "";
        // The group folders' names are reserved directly in the sync root; inside a group they are
        // ordinary names.
        QTest::newRow("a group folder's name in a group") << Group::FutureProjects << "Progetti" << "/s/root/Progetti futuri/Progetti";
    }

    void spaceFolderPath()
    {
        QFETCH(Group, group);
        QFETCH(QString, name);
        QFETCH(QString, path);
        // The root is passed with a trailing slash, which must not show up doubled in the result.
        const auto result = Ordivo::spaceFolderPath(QStringLiteral("/s/root/"), group, name);
        QCOMPARE(result.value_or(QString()), path);
    }

    void moveToServerName_data()
    {
        // Folders end in "/"; the folder to move holds a file of the user's, which must end up in movedTo.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("targetDir");
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<MoveResult>("result");
        QTest::addColumn<QString>("movedTo");
        QTest::addColumn<QStringList>("after");

        // The common starting tree: the folder to move and the two group folders. with() adds one
        // item to it, and groups is what remains besides the moved folder.
        const QStringList start{QStringLiteral("Scuola/"), QStringLiteral("Progetti/"), QStringLiteral("Progetti futuri/")};
        const auto with = [&](const char *item) { return start + QStringList{QString::fromUtf8(item)}; };
        const QStringList groups{QStringLiteral("Progetti/"), QStringLiteral("Progetti futuri/")};
        QTest::newRow("to the server's name in its place") << start << "Scuola" << "" << "Scuola Media" << false << MoveResult::Moved << "Scuola Media"
                                                           << (QStringList{"Scuola Media/"} + groups);
        QTest::newRow("to another group folder") << (QStringList{"Progetti/Scuola/"} + groups) << "Progetti/Scuola/" << "Progetti futuri"
                                                 << "PEL-101-Scuola" << false << MoveResult::Moved << "Progetti futuri/PEL-101-Scuola"
                                                 << (QStringList{"Progetti futuri/PEL-101-Scuola/"} + groups);
        // Where case is ignored, a look for "SCUOLA" finds the folder itself. That must not count
        // as taken, or a change of case from the server could never be followed.
        QTest::newRow("letter case only") << start << "Scuola" << "" << "SCUOLA" << false << MoveResult::Moved << "SCUOLA"
                                          << (QStringList{"SCUOLA/"} + groups);
        QTest::newRow("letter case only, case-insensitive") << start << "Scuola" << "" << "SCUOLA" << true << MoveResult::Moved << "SCUOLA"
                                                           << (QStringList{"SCUOLA/"} + groups);
        // When the name is taken the tree stays as it was: no merging, no replacing and no
        // alternative name. The next row asks the same when a file holds the name.
        QTest::newRow("taken by another folder") << with("Gare/") << "Scuola" << "" << "Gare" << false << MoveResult::NameTaken << "Scuola"
                                                 << with("Gare/");
        QTest::newRow("taken by a file") << with("Gare") << "Scuola" << "" << "Gare" << false << MoveResult::NameTaken << "Scuola"
                                         << with("Gare");
        // Without a server name the folder keeps its own, and the target is the place where it
        // already is. Nothing has to be done, and that counts as moved.
        QTest::newRow("no server name, in place") << start << "Scuola" << "/" << "" << false << MoveResult::Moved << "Scuola" << start;
        QTest::newRow("no server name, elsewhere") << start << "Scuola" << "Progetti futuri" << "" << false << MoveResult::Moved
                                                   << "Progetti futuri/Scuola" << (QStringList{"Progetti futuri/Scuola/"} + groups);
        // A missing target folder is not created; the move fails and the folder stays in its
        // place.
        QTest::newRow("the target folder is missing") << start << "Scuola" << "Altro" << "Scuola" << false << MoveResult::MoveFailed << "Scuola"
                                                      << start;
        // A server name that can't be a folder name is dropped in favour of the local one, and the
        // result is still Moved. In the next row the folder goes to "Progetti" but not to where
        // "../../x" points.
        QTest::newRow("dot dot from the server keeps the name") << start << "Scuola" << "" << ".." << false << MoveResult::Moved << "Scuola" << start;
        QTest::newRow("a climbing name keeps the name") << start << "Scuola" << "Progetti" << "../../x" << false << MoveResult::Moved
                                                        << "Progetti/Scuola" << (QStringList{"Progetti/Scuola/"} + groups);
    }

    void moveToServerName()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, folder);
        QFETCH(QString, targetDir);
        QFETCH(QString, serverName);
        QFETCH(bool, caseInsensitive);
        QFETCH(MoveResult, result);
        QFETCH(QString, movedTo);
        QFETCH(QStringList, after);
        const CaseRule rule(caseInsensitive);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The tree lies one level below the temporary folder. A move that followed "../../x" from
        // "Progetti" would end beside "root", still within what is removed at the end.
        const QString root = dir.path() + QStringLiteral("/root/");
        for (const auto &item : before) {
            if (item.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(root + item));
            } else {
                QVERIFY(!Test::writeFile(root, item, "a file").isEmpty());
            }
        }
        // The user's file is written after the tree and creates no extra entry to expect, since
        // the listing below skips it by name.
        QVERIFY(!Test::writeFile(root + folder, QStringLiteral("offerta.txt"), "offerta").isEmpty());

        QCOMPARE(Ordivo::moveToServerName(root + folder, root + targetDir, serverName), result);

        // Checked for failed moves as well: movedTo then names the old place, so the file has to
        // be there unharmed.
        QCOMPARE(Test::readFile(root + movedTo + QStringLiteral("/offerta.txt")), QByteArray("offerta"));
        QStringList found;
        // Hidden and nested entries are listed too, so that temporary folders or other leftovers
        // of a move would show up in the comparison.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.fileName() != QLatin1String("offerta.txt")) {
                // Cuts off the root, whose length includes its trailing slash, and marks folders
                // with "/" as the table does.
                found.append(info.filePath().mid(root.size()) + (info.isDir() ? QStringLiteral("/") : QString()));
            }
        }
        // The iterator returns entries in no fixed order, so both lists are sorted before they are
        // compared.
        found.sort();
        after.sort();
        QCOMPARE(found, after);
    }

    void siteUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<SpaceKind>("kind");
        QTest::addColumn<int>("plantId");
        QTest::addColumn<QString>("spaceId");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("url");

        // The base carries a port, a path, a query and a fragment to show what becomes of each.
        // The page replaces the path, and the port and fragment stay. The query stays on plant
        // pages, while the documents page puts its own in its place.
        const QString base = QStringLiteral("https://docs.example.org:8443/pelmor/sub?lang=it#top");
        const QString id = QStringLiteral("store$a1!b~c");
        // The empty path and the "/" in the next row both mean the root of the space, which for a
        // project or future project with a plant number leads to the plant page.
        QTest::newRow("plant page of a project") << base << SpaceKind::Project << 42 << id << "" << QByteArray("https://docs.example.org:8443/impianti/42?lang=it#top");
        QTest::newRow("plant page of a future project") << base << SpaceKind::FutureProject << 7 << id << "/"
                                                        << QByteArray("https://docs.example.org:8443/impianti/7?lang=it#top");
        // Below the root there is no plant page to show, so the documents page opens with the
        // space and the folder.
        QTest::newRow("a folder inside a project") << base << SpaceKind::Project << 42 << id << "/A b/c"
                                                   << QByteArray("https://docs.example.org:8443/documenti?spazio=store%24a1%21b~c&percorso=/A%20b/c#top");
        // The plant number 42 is set but not used: a shared folder has no plant page whatever its
        // entry says. For the root the path item is left out.
        QTest::newRow("root of a shared folder") << base << SpaceKind::SharedFolder << 42 << id << "/"
                                                 << QByteArray("https://docs.example.org:8443/documenti?spazio=store%24a1%21b~c#top");
        QTest::newRow("future project without a plant") << base << SpaceKind::FutureProject << 0 << id << ""
                                                        << QByteArray("https://docs.example.org:8443/documenti?spazio=store%24a1%21b~c#top");
        // In the id, "&" and "=" would split the query and become %26 and %3D. In the path "/"
        // stays readable, "+" becomes %2B because many readers take it for a blank, and "à" is
        // written as its two UTF-8 bytes, %C3%A0.
        QTest::newRow("characters that mean something in a URL")
            << "http://h/" << SpaceKind::SharedFolder << 0 << "a&b=c" << QStringLiteral("/Città & Co/50% #1?+=.-_~")
            << QByteArray("http://h/documenti?spazio=a%26b%3Dc&percorso=/Citt%C3%A0%20%26%20Co/50%25%20%231%3F%2B%3D.-_~");
    }

    void siteUrl()
    {
        QFETCH(QString, base);
        QFETCH(SpaceKind, kind);
        QFETCH(int, plantId);
        QFETCH(QString, spaceId);
        QFETCH(QString, path);
        QFETCH(QByteArray, url);
        SpaceEntry entry = entryOf(kind, QStringLiteral("name"), spaceId, plantId);
        const QUrl result = Ordivo::siteUrl(QUrl(base), entry, path);
        // Compares the encoded bytes, because a decoded form would hide whether a character had
        // been escaped.
        QCOMPARE(result.toEncoded(), url);
        QVERIFY(result.isValid());
        // What a browser reads back is what was meant.
        if (result.path() == QLatin1String("/documenti")) {
            const QUrlQuery query(result);
            QCOMPARE(query.queryItemValue(QStringLiteral("spazio"), QUrl::FullyDecoded), spaceId);
            // For "" and "/" the address has no path item, so there is nothing to read back.
            if (path.size() > 1) {
                QCOMPARE(query.queryItemValue(QStringLiteral("percorso"), QUrl::FullyDecoded), path);
            }
        }
    }

    void entryLookups()
    {
        // The ids follow the list: space-1 is the future project, space-2 the shared folder "Gare"
        // and space-3 the project "Gare". The shared name shows that entryByName() keeps the
        // groups apart.
        SpacesInfo info = answerWith(true, true, {QStringLiteral("f:PEL-7-Scuola"), QStringLiteral("s:Gare"), QStringLiteral("p:Gare")});
        QCOMPARE(info.entry(QStringLiteral("space-2"))->name, QStringLiteral("Gare"));
        // Ids are compared exactly, in contrast to names, which follow the case rule at the end of
        // this test.
        QCOMPARE(info.entry(QStringLiteral("SPACE-2")), nullptr);
        QCOMPARE(SpacesInfo().entry(QStringLiteral("space-2")), nullptr);
        QCOMPARE(info.entryByName(Group::SharedFolders, QStringLiteral("Gare"))->kind, SpaceKind::SharedFolder);
        QCOMPARE(info.entryByName(Group::Projects, QStringLiteral("Gare"))->kind, SpaceKind::Project);
        QCOMPARE(info.entryByName(Group::Projects, QStringLiteral("PEL-7-Scuola")), nullptr);
        // The trailing blank counts: names are not trimmed for the lookup.
        QCOMPARE(info.entryByName(Group::FutureProjects, QStringLiteral("PEL-7-Scuola ")), nullptr);
        QCOMPARE(info.entryByName(Group::FutureProjects, QStringLiteral("pel-7-scuola")), nullptr);
        // Created here and not at the top, because the same lookup just above has to fail while
        // letter case counts.
        const CaseRule windows(true);
        QCOMPARE(info.entryByName(Group::FutureProjects, QStringLiteral("pel-7-scuola"))->spaceId, QStringLiteral("space-1"));
    }

    void requests()
    {
        // Blanks and tabs around the name are removed before it is sent; the blank between the
        // words stays.
        QCOMPARE(futureProjectRequest(QStringLiteral("  Scuola Media \t")), QJsonObject({{QStringLiteral("name"), QStringLiteral("Scuola Media")}}));
        QCOMPARE(publishPath(42), QStringLiteral("/api/plants/42/publish"));
    }
};

QTEST_MAIN(TestOrdivoRules)
#include "tst_ordivorules.moc"
