/*
 * Exercises the copy hook from its decision function down to its path rules, command launcher and
 * file-backed registry. Tests that need stored data write it through PlatformRegistry and read it
 * back through an IniRegistry on the same temporary directory, so both must agree on the file's
 * format. ShellRecorder takes the place of the real shell: it gives a preset answer to message
 * boxes and records each box and program start for comparison. The directory has to be set before
 * the first write, and init then removes the hive file before every data row, so rows do not see
 * each other's entries. The tests of path comparison, quoting, lock counting and identifiers work
 * on plain values and need no stored data.
 */
#include "copyhooktestutils.h"

#include "copyhook/classid.h"
#include "copyhook/inihive.h"
#include "copyhook/iniregistry.h"
#include "copyhook/modulestate.h"
#include "copyhook/operationcheck.h"
#include "copyhook/paths.h"
#include "copyhook/protectedfolders.h"
#include "copyhook/publishlauncher.h"
#include "copyhook/shellrecorder.h"
#include "platform/registry.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::CopyHook;
using PlatformRegistry = HVX::PlatformLayer::Registry;
using HVX::Test::fromText;
using HVX::Test::toText;

namespace {
// Below this key each account has a subkey of its own, and each value in it is one text of the
// form kind|path, such as "root|C:\Sync". The value names carry no meaning for the decision.
const QString protectedKey = QStringLiteral("Software\\Veltaro\\Pelmor Docs\\Protected");
// The command line is the default value of this key, written with an empty value name. init
// registers a valid one for every row, and publishProgram replaces or removes it.
const QString verbCommand = QStringLiteral("Software\\Classes\\Directory\\shell\\PelmorDocs.OpenInOrdivo\\command");
// Used on both sides: init puts it into the verb's command, and the tests expect a publish start
// to run exactly this program.
const QString guiProgram = QStringLiteral("/opt/pelmordocs/bin/pelmordocs");
// An invented handle that is passed through and compared, to show that a box is owned by the
// window the caller handed in. Nothing here uses it as a real window.
const auto explorerWindow = reinterpret_cast<Window>(quintptr(0x5150));

// The box a row expects. Rename and RenameWithHint differ in the added sentence about dragging
// into the projects folder, which the rows expect for future projects alone.
enum class Box { None, Publish, Delete, Rename, RenameWithHint };

// Spells out the full wording again instead of taking it from the copy hook, so a changed text
// there has to be changed here too. The publish text does not contain the name, because for that
// box the name stands in the caption.
QString boxText(Box box, const QString &name)
{
    switch (box) {
    case Box::None:
        break;
    case Box::Publish:
        return QStringLiteral(
            "Pubblicare il progetto? Diventerà visibile a tutti in Panoramica e la cartella passerà in Progetti con lo stesso numero.");
    case Box::Delete:
        return QStringLiteral("«%1» non si elimina: è una cartella di Ordivo. I file e le cartelle dentro si possono eliminare come sempre.")
            .arg(name);
    case Box::Rename:
        return QStringLiteral("«%1» non si rinomina e non si sposta: nome e posto li decide Ordivo.").arg(name);
    case Box::RenameWithHint:
        return QStringLiteral("«%1» non si rinomina e non si sposta: nome e posto li decide Ordivo.\n\n"
                              "Per pubblicare il progetto trascina la cartella in «Progetti».")
            .arg(name);
    }
    // Reached for Box::None, which has no text.
    return {};
}
}

class TestCopyHook : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // A failed QVERIFY returns from this helper but not from the test that called it. The row is
    // still marked as failed, and the caller runs on with the entry absent.
    void protect(const QString &subkey, const QString &name, const QVariant &value)
    {
        QVERIFY(PlatformRegistry::setValue(PlatformRegistry::Hive::CurrentUser, protectedKey + QLatin1Char('\\') + subkey, name, value));
    }

    // Two accounts as the GUI program writes them: each with its root, group folders and space folders.
    void protectTwoAccounts()
    {
        // Holds every kind the tests distinguish. The order matters to listOrderAndSubkeys, which
        // expects the root at index 0 of the loaded list.
        const QStringList first = {QStringLiteral("root|C:\\Sync"), QStringLiteral("group:projects|C:\\Sync\\Progetti"),
            QStringLiteral("group:future|C:\\Sync\\Progetti futuri"), QStringLiteral("space:project|C:\\Sync\\Progetti\\PEL-1 Ponte"),
            QStringLiteral("space:future|C:\\Sync\\Progetti futuri\\Scuola"), QStringLiteral("space:folder|C:\\Sync\\Documenti")};
        // A second account on another drive, without an existing project or shared folder. It
        // shows that protection covers all accounts while publishing pairs a future project with
        // the projects folder of its own account.
        const QStringList second = {QStringLiteral("root|D:\\Lavoro"), QStringLiteral("group:projects|D:\\Lavoro\\Progetti"),
            QStringLiteral("group:future|D:\\Lavoro\\Progetti futuri"), QStringLiteral("space:future|D:\\Lavoro\\Progetti futuri\\Museo")};
        // The indexes stay below ten, so item0 to item5 sort by name in the same order as the
        // list.
        for (int i = 0; i < first.size(); ++i) {
            protect(QStringLiteral("0b7e4a52-5c1e-4f0e-9d55-1b2f3c4d5e6f"), QStringLiteral("item%1").arg(i), first[i]);
        }
        for (int i = 0; i < second.size(); ++i) {
            protect(QStringLiteral("7c0d9e8f-1a2b-4c3d-8e9f-a0b1c2d3e4f5"), QStringLiteral("item%1").arg(i), second[i]);
        }
    }

    // Builds the registry at the time of the call, after the test has written its entries. The
    // shell comes from the caller because its recorded boxes and starts are examined afterwards.
    int check(unsigned operation, const QString &source, const QString &destination, ShellRecorder &shell)
    {
        IniRegistry registry(_dir.path().toStdString());
        // Both converted texts are kept in locals because the callback receives raw pointers into
        // them, which have to stay valid until it returns.
        const auto from = toText(source);
        const auto to = toText(destination);
        // A null QString becomes a null pointer, while an empty but non-null one would become a
        // pointer to an empty text. The delete rows depend on this to pass no destination.
        return copyCallback(explorerWindow, operation, source.isNull() ? nullptr : from.c_str(), destination.isNull() ? nullptr : to.c_str(),
            registry, shell);
    }

    // Keeps the loader's order and drops kind and subkey, so callers can test both membership and
    // sequence.
    QStringList protectedPaths()
    {
        IniRegistry registry(_dir.path().toStdString());
        QStringList out;
        for (const auto &folder : loadProtectedFolders(registry)) {
            out.append(fromText(folder.path));
        }
        return out;
    }

private Q_SLOTS:
    // Runs once, ahead of the first init. If it fails, Qt Test runs none of the test functions, so
    // no test writes without the temporary directory in place.
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        PlatformRegistry::setDirectory(_dir.path());
    }

    // Qt Test calls this before every data row, not just once per test function, which is why
    // decision can store both accounts again for each row.
    void init()
    {
        // The result is ignored because there may be no file yet, as before the first row.
        QFile::remove(PlatformRegistry::hiveFilePath(PlatformRegistry::Hive::CurrentUser));
        // The two-argument arg() fills both places in one pass, so the inserted "%1" stays
        // literal. The stored command is: "/opt/pelmordocs/bin/pelmordocs" --open-in-ordivo "%1".
        QVERIFY(PlatformRegistry::setValue(PlatformRegistry::Hive::CurrentUser, verbCommand, QString(),
            QStringLiteral("\"%1\" --open-in-ordivo \"%2\"").arg(guiProgram, QStringLiteral("%1"))));
    }

    // The answer column is what the user is taken to press, and the result column is what the
    // callback returns to Explorer. In rows without a box the answer has no influence.
    void decision_data()
    {
        QTest::addColumn<unsigned>("operation");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<Box>("box");
        QTest::addColumn<bool>("started");

        // Typed constants, because the values streamed into a row must have exactly the type its
        // column was declared with.
        const unsigned move = OperationMove;
        const unsigned copy = OperationCopy;
        const unsigned del = OperationDelete;
        const unsigned rename = OperationRename;
        const QString future = QStringLiteral("C:\\Sync\\Progetti futuri\\Scuola");
        const QString intoProjects = QStringLiteral("C:\\Sync\\Progetti\\Scuola");

        // Copying leaves the source where it is, so it passes even for a protected folder and even
        // when the destination lies directly in the projects folder.
        QTest::newRow("copy of a protected folder") << copy << future << intoProjects << IdYes << IdYes << Box::None << false;
        QTest::newRow("copy of the root") << copy << "C:\\Sync" << "E:\\Sync" << IdYes << IdYes << Box::None << false;
        // Protection holds for the listed folder itself and does not extend to what lies inside
        // it. In this row C:\Sync\Documenti is listed, while its subfolder Offerte is not.
        QTest::newRow("move of a folder inside") << move << "C:\\Sync\\Documenti\\Offerte" << "C:\\Temp\\Offerte" << IdYes << IdYes << Box::None << false;
        QTest::newRow("delete of a file inside") << del << "C:\\Sync\\Documenti\\a.txt" << QString() << IdYes << IdYes << Box::None << false;
        // Only the source is checked for protection here: a folder from outside may be moved to a
        // place below a listed one.
        QTest::newRow("move into a protected folder") << move << "C:\\Temp\\Nuova" << "C:\\Sync\\Documenti\\Nuova" << IdYes << IdYes << Box::None << false;
        // C:\Sync2 begins with the listed C:\Sync, so a comparison by prefix would wrongly block
        // it.
        QTest::newRow("rename of an unlisted neighbour") << rename << "C:\\Sync2" << "C:\\Sync3" << IdYes << IdYes << Box::None << false;

        // From here on the operation is refused with IdNo although the answer is IdYes, because
        // the box has just an OK button and offers no choice.
        QTest::newRow("rename of the root") << rename << "C:\\Sync" << "C:\\Sincro" << IdYes << IdNo << Box::Rename << false;
        QTest::newRow("rename of the projects folder") << rename << "C:\\Sync\\Progetti" << "C:\\Sync\\P" << IdYes << IdNo << Box::Rename << false;
        QTest::newRow("rename of the future folder") << rename << "C:\\Sync\\Progetti futuri" << "C:\\Sync\\F" << IdYes << IdNo << Box::Rename << false;
        QTest::newRow("rename of a project") << rename << "C:\\Sync\\Progetti\\PEL-1 Ponte" << "C:\\Sync\\Progetti\\PEL-1" << IdYes << IdNo << Box::Rename << false;
        QTest::newRow("rename of a shared folder") << rename << "C:\\Sync\\Documenti" << "C:\\Sync\\Doc" << IdYes << IdNo << Box::Rename << false;
        // A future project can be published by dragging, so its refusal carries the hint. The kind
        // of the source decides this, even though the new name stays inside the same group folder.
        QTest::newRow("rename of a future project") << rename << future << "C:\\Sync\\Progetti futuri\\Liceo" << IdYes << IdNo << Box::RenameWithHint << false;
        // The match ignores letter case, but the box shows the name as the operation gave it:
        // "documenti", not the stored "Documenti".
        QTest::newRow("rename in another case") << rename << "c:\\SYNC\\documenti" << "c:\\SYNC\\doc" << IdYes << IdNo << Box::Rename << false;
        QTest::newRow("rename given with a trailing separator") << rename << "C:\\Sync\\Documenti\\" << "C:\\Sync\\Doc" << IdYes << IdNo << Box::Rename << false;
        QTest::newRow("rename given with slashes") << rename << "C:/Sync/Documenti" << "C:/Sync/Doc" << IdYes << IdNo << Box::Rename << false;
        // The destination would suit a publish drag, but the source is of kind space:folder, so it
        // is refused like any other move.
        QTest::newRow("move of a shared folder into projects") << move << "C:\\Sync\\Documenti" << "C:\\Sync\\Progetti\\Documenti" << IdYes << IdNo << Box::Rename << false;

        // Every protected kind gets the same box on deletion. A future project gets no hint here,
        // since that text is about moving and renaming.
        QTest::newRow("delete of the root") << del << "C:\\Sync" << QString() << IdYes << IdNo << Box::Delete << false;
        QTest::newRow("delete of a future project") << del << future << QString() << IdYes << IdNo << Box::Delete << false;
        QTest::newRow("delete of the other account's root") << del << "D:\\Lavoro" << QString() << IdYes << IdNo << Box::Delete << false;

        // The result is IdNo for both answers: Explorer must not carry out the move itself, and
        // Yes merely starts the program that publishes. Four things have to agree: the operation
        // is a move, the source is of kind space:future, the destination's parent C:\Sync\Progetti
        // is the projects folder of the same account, and the leaf name Scuola is unchanged.
        QTest::newRow("publish drag answered Yes") << move << future << intoProjects << IdYes << IdNo << Box::Publish << true;
        QTest::newRow("publish drag answered No") << move << future << intoProjects << IdNo << IdNo << Box::Publish << false;
        QTest::newRow("publish drag in another case") << move << future << "c:\\sync\\progetti\\SCUOLA" << IdYes << IdNo << Box::Publish << true;
        QTest::newRow("publish drag with a trailing separator") << move << future + "\\" << intoProjects + "\\" << IdYes << IdNo << Box::Publish << true;
        // Right parent, but the leaf changes from Scuola to Liceo, so it counts as a rename and
        // not as publishing.
        QTest::newRow("drag under another name") << move << future << "C:\\Sync\\Progetti\\Liceo" << IdYes << IdNo << Box::RenameWithHint << false;
        // D:\Lavoro\Progetti is a projects folder, but it is listed under the other account's
        // subkey.
        QTest::newRow("drag into the other account's projects") << move << future << "D:\\Lavoro\\Progetti\\Scuola" << IdYes << IdNo << Box::RenameWithHint << false;
        // The parent here is C:\Sync\Progetti\PEL-1 Ponte. Being somewhere below the projects
        // folder is not enough, it has to be the direct parent.
        QTest::newRow("drag into a folder below projects") << move << future << "C:\\Sync\\Progetti\\PEL-1 Ponte\\Scuola" << IdYes << IdNo << Box::RenameWithHint << false;
        QTest::newRow("drag elsewhere") << move << future << "C:\\Temp\\Scuola" << IdYes << IdNo << Box::RenameWithHint << false;
        QTest::newRow("other account's future project into its projects") << move << "D:\\Lavoro\\Progetti futuri\\Museo" << "D:\\Lavoro\\Progetti\\Museo" << IdYes << IdNo << Box::Publish << true;
        // The same two paths as in the publish drag, so the operation code alone turns the
        // question into a refusal.
        QTest::newRow("rename, not move, into projects") << rename << future << intoProjects << IdYes << IdNo << Box::RenameWithHint << false;
    }
    void decision()
    {
        QFETCH(unsigned, operation);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(Box, box);
        QFETCH(bool, started);

        // Has to come before check, which loads the entries. init has emptied the file, so these
        // ten are the complete list.
        protectTwoAccounts();
        ShellRecorder shell(answer);
        QCOMPARE(check(operation, source, destination, shell), result);

        const auto boxes = shell.boxes();
        // At most one box per operation. A failed QCOMPARE leaves the function, so boxes[0] below
        // is not reached with an empty list.
        QCOMPARE(boxes.size(), box == Box::None ? 0u : 1u);
        if (box != Box::None) {
            // Trimming comes first because the leaf of a path that ends in a separator is empty.
            // For "C:\Sync\Documenti\" it yields "Documenti".
            const QString name = fromText(leafName(trimTrailingSeparators(toText(source))));
            QCOMPARE(boxes[0].owner, explorerWindow);
            QCOMPARE(fromText(boxes[0].text), boxText(box, name));
            if (box == Box::Publish) {
                QCOMPARE(fromText(boxes[0].caption), QStringLiteral("Pubblicare «%1»?").arg(name));
                // The second button of a Yes/No box is No, so pressing Enter without reading does
                // not publish.
                QCOMPARE(boxes[0].style, BoxYesNo | BoxIconQuestion | BoxDefaultButton2);
            } else {
                QCOMPARE(fromText(boxes[0].caption), QStringLiteral("Pelmor Docs"));
                QCOMPARE(boxes[0].style, BoxOk | BoxIconInformation);
            }
        }

        const auto starts = shell.starts();
        // Checked in every row, so a refusal or an answer of No that still starts the program
        // fails the test.
        QCOMPARE(starts.size(), started ? 1u : 0u);
        if (started) {
            QCOMPARE(fromText(starts[0].verb), QStringLiteral("open"));
            QCOMPARE(fromText(starts[0].file), guiProgram);
            // The program is given the source, not the destination, and without its trailing
            // separator. For "C:\Sync\Progetti futuri\Scuola\" the argument ends in Scuola
            // followed by the closing quote.
            const QString normalised = fromText(trimTrailingSeparators(toText(source)));
            QCOMPARE(fromText(starts[0].parameters), QStringLiteral("--ordivo-publish \"%1\"").arg(normalised));
            QCOMPARE(starts[0].show, ShowNormal);
        }
    }

    void withoutProtection_data()
    {
        QTest::addColumn<bool>("accountWithoutProjects");
        QTest::newRow("no key at all") << false;
        QTest::newRow("future project without a projects folder") << true;
    }
    // Covers the two ways a publish question can lack its basis: no entries whatsoever, or a
    // future project whose account lists no projects folder.
    void withoutProtection()
    {
        QFETCH(bool, accountWithoutProjects);
        ShellRecorder shell(IdYes);
        // The loop also passes a destination for deletion, which has no effect, since an empty
        // list matches no source.
        if (!accountWithoutProjects) {
            // Nothing is protected: every operation passes without a box.
            for (const unsigned operation : {OperationMove, OperationCopy, OperationDelete, OperationRename}) {
                QCOMPARE(check(operation, QStringLiteral("C:\\Sync"), QStringLiteral("C:\\Other"), shell), IdYes);
            }
            QVERIFY(shell.boxes().empty());
            return;
        }
        // Account "a" gets a root and a future project but no group:projects entry. The projects
        // folder is stored under "b", at the very path a publish drag would aim for.
        protect(QStringLiteral("a"), QStringLiteral("item0"), QStringLiteral("root|C:\\Sync"));
        protect(QStringLiteral("a"), QStringLiteral("item1"), QStringLiteral("space:future|C:\\Sync\\Progetti futuri\\Scuola"));
        // Another account's projects folder does not count.
        protect(QStringLiteral("b"), QStringLiteral("item0"), QStringLiteral("group:projects|C:\\Sync\\Progetti"));
        // Name, parent and operation would all fit publishing. The drag is still refused with the
        // hint, because the projects folder is looked up within the source's own subkey.
        QCOMPARE(check(OperationMove, QStringLiteral("C:\\Sync\\Progetti futuri\\Scuola"), QStringLiteral("C:\\Sync\\Progetti\\Scuola"), shell), IdNo);
        QCOMPARE(shell.boxes().size(), 1u);
        QCOMPARE(fromText(shell.boxes()[0].text), boxText(Box::RenameWithHint, QStringLiteral("Scuola")));
        QVERIFY(shell.starts().empty());
    }

    // What the copy hook counts as an entry, from values as the platform layer stores them.
    void storedValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("protects");
        QTest::newRow("plain") << QVariant(QStringLiteral("space:folder|C:\\Sync\\Documenti")) << true;
        QTest::newRow("trailing separator") << QVariant(QStringLiteral("space:folder|C:\\Sync\\Documenti\\")) << true;
        QTest::newRow("forward slashes") << QVariant(QStringLiteral("space:folder|C:/Sync/Documenti/")) << true;
        QTest::newRow("other letter case") << QVariant(QStringLiteral("space:folder|c:\\sync\\DOCUMENTI")) << true;
        // The kind is not checked against a list: an entry with an unfamiliar kind still protects
        // its path.
        QTest::newRow("unknown kind") << QVariant(QStringLiteral("whatever|C:\\Sync\\Documenti")) << true;
        // The text is split at the first bar, so the stored path is "C:\Sync\Documenti|x", which
        // does not equal the folder being renamed.
        QTest::newRow("second bar belongs to the path") << QVariant(QStringLiteral("space:folder|C:\\Sync\\Documenti|x")) << false;
        QTest::newRow("without a bar") << QVariant(QStringLiteral("C:\\Sync\\Documenti")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        // An entry without a path has to be dropped. samePath treats two empty texts as equal, so
        // a kept entry could match the null source that the last check of storedValues passes.
        QTest::newRow("empty path") << QVariant(QStringLiteral("root|")) << false;
        // Its first text would protect the folder if it stood alone, but a list is stored with
        // another value type and the loader takes plain texts.
        QTest::newRow("list of texts") << QVariant(QStringList{QStringLiteral("root|C:\\Sync\\Documenti"), QStringLiteral("x")}) << false;
        QTest::newRow("binary") << QVariant(QByteArray("root|C:\\Sync\\Documenti")) << false;
        // The text ends at the first zero, so the "\x" after it is lost and the remaining path
        // equals C:\Sync\Documenti.
        QTest::newRow("zero cuts the text") << QVariant(QStringLiteral("space:folder|C:\\Sync\\Documenti") + QChar(0) + QStringLiteral("\\x")) << true;
    }
    void storedValues()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, protects);
        protect(QStringLiteral("account"), QStringLiteral("item0"), value);
        ShellRecorder shell;
        // A rename shows which case applies: IdNo means the value was taken as an entry, IdYes
        // that it was skipped. The recorder's answer is irrelevant, as no publish question can
        // arise from these values.
        QCOMPARE(check(OperationRename, QStringLiteral("C:\\Sync\\Documenti"), QStringLiteral("C:\\Sync\\Doc"), shell), protects ? IdNo : IdYes);
        // A null path from Explorer counts as empty, which names no folder.
        QCOMPARE(check(OperationDelete, QString(), QString(), shell), IdYes);
    }

    // The reads are bounded: 256 characters for subkey names, 64 for value names, 4094 bytes of data, each
    // terminating zero included.
    void bufferLimits_data()
    {
        // textLength counts the whole stored text, with the kind and the bar, not just the path.
        // Each limit is tested by a pair of rows, the longest that fits and one character more.
        QTest::addColumn<QString>("subkey");
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<bool>("read");
        QTest::newRow("255-character subkey") << QString(255, QLatin1Char('k')) << "item0" << 40 << true;
        QTest::newRow("256-character subkey") << QString(256, QLatin1Char('k')) << "item0" << 40 << false;
        QTest::newRow("63-character value name") << "account" << QString(63, QLatin1Char('v')) << 40 << true;
        QTest::newRow("64-character value name") << "account" << QString(64, QLatin1Char('v')) << 40 << false;
        // 2046 characters and the zero make 2047 units of two bytes, which is 4094 bytes. One more
        // character gives 2048 units, or 4096 bytes, and no longer fits.
        QTest::newRow("4094 bytes with the zero") << "account" << "item0" << 2046 << true;
        QTest::newRow("4096 bytes with the zero") << "account" << "item0" << 2047 << false;
    }
    void bufferLimits()
    {
        QFETCH(QString, subkey);
        QFETCH(QString, valueName);
        QFETCH(int, textLength);
        QFETCH(bool, read);

        // The prefix includes the three characters "C:\", which belong to the path as well, hence
        // the subtraction of 3 below. For 40 characters: the prefix has 16, so 24 times "p"
        // follow, the path has 27, and 13 for "space:folder|" plus 27 is 40 again.
        const QString prefix = QStringLiteral("space:folder|C:\\");
        const QString path = QStringLiteral("C:\\") + QString(textLength - prefix.size(), QLatin1Char('p'));
        QCOMPARE(prefix.size() - 3 + path.size(), textLength);
        protect(subkey, valueName, QString(QStringLiteral("space:folder|") + path));
        // The values beside the long one are read all the same.
        protect(subkey, QStringLiteral("z"), QStringLiteral("root|C:\\Beside"));

        const QStringList paths = protectedPaths();
        QCOMPARE(paths.contains(path), read);
        // A value that is too long, or whose name is, is skipped by itself and its neighbour is
        // still read. A subkey name that is too long takes all its values with it, which is the
        // one case where the neighbour is absent.
        QCOMPARE(paths.contains(QStringLiteral("C:\\Beside")), read || subkey == QStringLiteral("account"));
    }

    // Unlike an oversized value, an oversized subkey name stops the loop over accounts. Subkeys
    // come in name order, so "a-before" is read, the name of 256 times "m" ends the loop, and
    // "z-after" is not reached.
    void longSubkeyNameEndsTheEnumeration()
    {
        protect(QStringLiteral("a-before"), QStringLiteral("item0"), QStringLiteral("root|C:\\Before"));
        protect(QString(256, QLatin1Char('m')), QStringLiteral("item0"), QStringLiteral("root|C:\\Long"));
        protect(QStringLiteral("z-after"), QStringLiteral("item0"), QStringLiteral("root|C:\\After"));
        QCOMPARE(protectedPaths(), QStringList{QStringLiteral("C:\\Before")});
    }

    void listOrderAndSubkeys()
    {
        protectTwoAccounts();
        IniRegistry registry(_dir.path().toStdString());
        const auto folders = loadProtectedFolders(registry);
        // Six entries of the first account and four of the second. The subkey starting with 0
        // sorts before the one starting with 7, so index 9 is the last entry of the second
        // account.
        QCOMPARE(folders.size(), 10u);
        QCOMPARE(fromText(folders[0].kind), QStringLiteral("root"));
        QCOMPARE(fromText(folders[0].path), QStringLiteral("C:\\Sync"));
        QCOMPARE(fromText(folders[0].subkey), QStringLiteral("0b7e4a52-5c1e-4f0e-9d55-1b2f3c4d5e6f"));
        QCOMPARE(fromText(folders[9].kind), QStringLiteral("space:future"));
        QCOMPARE(fromText(folders[9].subkey), QStringLiteral("7c0d9e8f-1a2b-4c3d-8e9f-a0b1c2d3e4f5"));
    }

    // The leaf and parent columns belong to the trimmed text, not to the original one, since both
    // functions are applied after trimming.
    void pathRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<QString>("parent");
        QTest::newRow("plain") << "C:\\Sync\\Docs" << "C:\\Sync\\Docs" << "Docs" << "C:\\Sync";
        QTest::newRow("trailing separators") << "C:\\Sync\\Docs\\/\\" << "C:\\Sync\\Docs" << "Docs" << "C:\\Sync";
        // Trimming also turns the slashes inside the path into backslashes. samePath relies on
        // that, because it does not treat the two separators as equal.
        QTest::newRow("forward slashes") << "C:/Sync/Docs/" << "C:\\Sync\\Docs" << "Docs" << "C:\\Sync";
        // On Windows "C:" alone means the current folder of the drive, not its root, so the last
        // separator must stay. The leaf is then empty, which callers have to expect.
        QTest::newRow("drive root keeps its separator") << "C:\\" << "C:\\" << "" << "C:";
        QTest::newRow("drive root with a slash") << "C://" << "C:\\" << "" << "C:";
        QTest::newRow("drive") << "C:" << "C:" << "C:" << "";
        // The two leading backslashes are kept, as they mark a network path. The parent is
        // everything before the last separator, here \\server.
        QTest::newRow("network share") << "\\\\server\\share\\" << "\\\\server\\share" << "share" << "\\\\server";
        QTest::newRow("no separator") << "Docs" << "Docs" << "Docs" << "";
        QTest::newRow("empty") << "" << "" << "" << "";
    }
    void pathRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QFETCH(QString, leaf);
        QFETCH(QString, parent);
        QCOMPARE(fromText(trimTrailingSeparators(toText(text))), trimmed);
        QCOMPARE(fromText(leafName(toText(trimmed))), leaf);
        QCOMPARE(fromText(parentPath(toText(trimmed))), parent);
    }

    void samePathRule_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "C:\\Sync" << "C:\\Sync" << true;
        QTest::newRow("letter case") << "C:\\Sync\\Progetti" << "c:\\SYNC\\progetti" << true;
        QTest::newRow("accented letters") << "C:\\Città\\Été" << "C:\\CITTÀ\\éTÉ" << true;
        QTest::newRow("greek and cyrillic") << "C:\\Σχέδιο\\Проект" << "C:\\σχέδιο\\проект" << true;
        QTest::newRow("drive root and drive") << "C:\\" << "C:" << false;
        QTest::newRow("prefix only") << "C:\\Sync" << "C:\\Sync2" << false;
        // The comparison goes unit by unit, so one "ß" cannot equal the two letters "SS", although
        // full case folding would make them the same.
        QTest::newRow("one unit against two") << "C:\\Straße" << "C:\\STRASSE" << false;
        // Paths with different separators have to go through trimTrailingSeparators before they
        // are compared.
        QTest::newRow("separators are not folded") << "C:\\Sync" << "C:/Sync" << false;
        QTest::newRow("surrogate pairs") << "C:\\\U0001F4C1" << "C:\\\U0001F4C1" << true;
        QTest::newRow("empty") << "" << "" << true;
    }
    void samePathRule()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Compared in both directions, so the result may not depend on which side is the stored
        // path.
        QCOMPARE(samePath(toText(a), toText(b)), same);
        QCOMPARE(samePath(toText(b), toText(a)), same);
    }

    // An empty program column means that nothing may be started. An invalid QVariant means that
    // the key itself is removed.
    void publishProgram_data()
    {
        QTest::addColumn<QVariant>("command");
        QTest::addColumn<QString>("program");
        QTest::newRow("the verb's command") << QVariant(QStringLiteral("\"%1\" --open-in-ordivo \"%2\"").arg(guiProgram, QStringLiteral("%1"))) << guiProgram;
        QTest::newRow("with backslashes") << QVariant(QStringLiteral("\"C:\\Program Files\\Pelmor Docs\\pelmordocs\" --open-in-ordivo \"%1\""))
                                          << QStringLiteral("C:\\Program Files\\Pelmor Docs\\pelmordocs");
        QTest::newRow("another program") << QVariant(QStringLiteral("\"/usr/bin/other\" --open-in-ordivo \"%1\"")) << QString();
        // The file name is compared as a whole: "notpelmordocs" ends in the right letters but is
        // another program.
        QTest::newRow("a program that only ends like it") << QVariant(QStringLiteral("\"/usr/bin/notpelmordocs\" \"%1\"")) << QString();
        // Without quotes it is not clear where a path with blanks ends, so such a command is not
        // used, even though this one names the right program.
        QTest::newRow("not quoted") << QVariant(guiProgram + QStringLiteral(" --open-in-ordivo %1")) << QString();
        QTest::newRow("quote never closed") << QVariant(QStringLiteral("\"") + guiProgram) << QString();
        QTest::newRow("missing") << QVariant() << QString();
    }
    void publishProgram()
    {
        QFETCH(QVariant, command);
        QFETCH(QString, program);
        // init has already stored a valid command, so each row has to overwrite it or, for the
        // missing one, remove it.
        if (command.isValid()) {
            QVERIFY(PlatformRegistry::setValue(PlatformRegistry::Hive::CurrentUser, verbCommand, QString(), command));
        } else {
            QVERIFY(PlatformRegistry::removeKey(PlatformRegistry::Hive::CurrentUser, verbCommand));
        }
        IniRegistry registry(_dir.path().toStdString());
        ShellRecorder shell;
        // Called directly, without protected entries or a question: the decision has been made by
        // the time the launcher runs, and it does not check the path against the list.
        launchPublish(u"C:\\Sync\\Progetti futuri\\Scuola", registry, shell);
        const auto starts = shell.starts();
        QCOMPARE(starts.size(), program.isEmpty() ? 0u : 1u);
        if (!program.isEmpty()) {
            QCOMPARE(fromText(starts[0].file), program);
            QCOMPARE(fromText(starts[0].parameters), QStringLiteral("--ordivo-publish \"C:\\Sync\\Progetti futuri\\Scuola\""));
        }
    }

    // The path reaches the program as one argument, read back by the usual rules of Windows command lines.
    void quotedArguments_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("folder") << "C:\\Sync\\Progetti futuri\\Scuola" << "\"C:\\Sync\\Progetti futuri\\Scuola\"";
        // The backslash before the closing quote is doubled. Left single, it would turn that quote
        // into part of the argument, and the argument would not end there.
        QTest::newRow("drive root") << "C:\\" << "\"C:\\\\\"";
        QTest::newRow("quote inside") << "a\"b" << "\"a\\\"b\"";
        // One backslash before a quote becomes three: two stand for the backslash itself and the
        // third escapes the quote. In the first row the backslashes are not followed by a quote
        // and stay single.
        QTest::newRow("backslash before a quote") << "a\\\"b" << "\"a\\\\\\\"b\"";
        // An empty argument still needs its pair of quotes, or the program would receive no
        // argument in its place.
        QTest::newRow("empty") << "" << "\"\"";
    }
    void quotedArguments()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(fromText(quotedArgument(toText(argument))), quoted);
    }

    // The counters are shared by the whole process, so each lock and object is released again and
    // the test ends as it began. A server lock and a living object each keep the module loaded on
    // their own.
    void moduleLocks()
    {
        QVERIFY(ModuleState::canUnloadNow());
        ModuleState::lockServer(true);
        QVERIFY(!ModuleState::canUnloadNow());
        ModuleState::lockServer(false);
        QVERIFY(ModuleState::canUnloadNow());
        ModuleState::objectCreated();
        QCOMPARE(ModuleState::objectCount(), 1);
        QVERIFY(!ModuleState::canUnloadNow());
        ModuleState::objectDestroyed();
        QVERIFY(ModuleState::canUnloadNow());
    }

    void classIdentifier()
    {
        QCOMPARE(fromText(registryForm(classId)), QStringLiteral("{9628683F-43B0-47EE-A2D1-8E9AFE17A5AC}"));
        // Small numbers are padded with zeros to 8, 4 and 4 digits. The last eight bytes are
        // printed in order, two before the final hyphen and six after it, so C0 comes first and 46
        // last.
        QCOMPARE(fromText(registryForm(Guid{0x000214FC, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}})), QStringLiteral("{000214FC-0000-0000-C000-000000000046}"));
    }

    // The copy hook reads the file the platform layer writes: texts, names and keys come back as written.
    void fileRegistryTexts_data()
    {
        // Every row picks characters that could have a meaning in the file, such as separators,
        // comment marks, escapes or section names. The writer has to escape them and the reader
        // has to undo exactly that.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QString key = QStringLiteral("Software\\Veltaro\\Pelmor Docs");
        QTest::newRow("plain") << key << "item0" << "root|C:\\Users\\Anna\\Pelmor Docs";
        QTest::newRow("list separators and comment marks") << key << "item1" << "a,b;c=d, e";
        QTest::newRow("quotes and backslashes") << key << "item2" << "\"q\" \\\\server\\ \\";
        QTest::newRow("blanks around") << key << "item3" << "  lead and trail \t ";
        QTest::newRow("leading at sign") << key << "item4" << "@at";
        QTest::newRow("looks like a typed value") << key << "item5" << "@ByteArray(x)";
        // The literals are split after \x01 and \x7f because a C++ hex escape takes in all hex
        // digits that follow, and "b" and "f" are such digits.
        QTest::newRow("control characters and hex digits after them") << key << "item6" << QStringLiteral("a\x01" "b\tc\nd\re\x7f" "f");
        QTest::newRow("non-ASCII") << key << "item7" << "«Città» Проект 設計 \U0001F4C1";
        QTest::newRow("escape-like text") << key << "item8" << "0x12 \\0 \\x41 %41 %U0041";
        QTest::newRow("empty") << key << "item9" << "";
        // An empty name stands for the key's default value, the same form in which the verb's
        // command is stored.
        QTest::newRow("default value") << key << "" << "{9628683F-43B0-47EE-A2D1-8E9AFE17A5AC}";
        QTest::newRow("at sign as name") << key << "@" << "at";
        QTest::newRow("slash and percent in the name") << key << "50%/2F" << "slash";
        QTest::newRow("non-ASCII name") << key << "Città Проект" << "name";
        QTest::newRow("general section") << "General" << "x" << "top";
        // An empty key is the top of the hive itself, so openCurrentUser has to succeed for an
        // empty path.
        QTest::newRow("top-level value") << "" << "Top" << "top";
        QTest::newRow("key with braces, blanks and dots") << "Software\\Classes\\CLSID\\{9628683F-43B0}\\Inproc Server.32" << "ThreadingModel" << "Apartment";
        QTest::newRow("key with slash and percent") << "Software\\a/b\\50%" << "v" << "odd";
        QTest::newRow("non-ASCII key") << "Software\\Città\\\U0001F4C1" << "v" << "unicode";
    }
    void fileRegistryTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QVERIFY(PlatformRegistry::setValue(PlatformRegistry::Hive::CurrentUser, key, name, text));
        IniRegistry registry(_dir.path().toStdString());
        const auto opened = registry.openCurrentUser(toText(key));
        // Checked before the pointer is used, so a key that cannot be found fails the row instead
        // of crashing the test.
        QVERIFY(opened);
        const auto value = opened->stringValue(toText(name));
        QVERIFY(value.has_value());
        QCOMPARE(fromText(*value), text);
    }

    void fileRegistryTypes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<CopyHook::Registry::ValueType>("type");
        using Type = CopyHook::Registry::ValueType;
        QTest::newRow("text") << QVariant(QStringLiteral("a")) << Type::String;
        // Numbers have no type of their own in the file: 42 comes back as the text "42".
        QTest::newRow("number, stored as text") << QVariant(42) << Type::String;
        QTest::newRow("text with a zero") << QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << Type::String;
        // The comma inside the second text must not split it, which the byte count in
        // fileRegistryTypes verifies.
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b, c")}) << Type::MultiString;
        QTest::newRow("bytes") << QVariant(QByteArray("ab")) << Type::Binary;
        QTest::newRow("nothing") << QVariant() << Type::None;
        QTest::newRow("other type") << QVariant(QPoint(1, 2)) << Type::Binary;
    }
    void fileRegistryTypes()
    {
        QFETCH(QVariant, value);
        QFETCH(CopyHook::Registry::ValueType, type);
        const QString key = QStringLiteral("Software\\Types");
        QVERIFY(PlatformRegistry::setValue(PlatformRegistry::Hive::CurrentUser, key, QStringLiteral("v"), value));
        IniRegistry registry(_dir.path().toStdString());
        const auto opened = registry.openCurrentUser(toText(key));
        QVERIFY(opened);
        char16_t name[64];
        // Sizes go in as the room available and come out as the amount used. For names that is
        // characters without the zero, for data it is bytes with it.
        std::uint32_t nameChars = 64;
        auto read = CopyHook::Registry::ValueType::None;
        unsigned char data[64];
        std::uint32_t dataBytes = sizeof data;
        QCOMPARE(opened->enumValue(0, name, &nameChars, &read, data, &dataBytes), CopyHook::Registry::Status::Success);
        QCOMPARE(fromText(Text(name, nameChars)), QStringLiteral("v"));
        QCOMPARE(read, type);
        if (type == CopyHook::Registry::ValueType::String) {
            const QString expected = value.toString();
            // The zero is counted and each character takes two bytes: "a" gives 4, "42" gives 6,
            // and "a", zero, "b" gives 8.
            QCOMPARE(dataBytes, std::uint32_t((expected.size() + 1) * 2));
            // The length is given explicitly, because reading up to the first zero would compare
            // just the "a" of a text with a zero inside.
            QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(data), expected.size()), expected);
        }
        // For "a" and "b, c" that is 1 + 1 + 4 + 1 + 1 = 8 characters, or 16 bytes.
        if (type == CopyHook::Registry::ValueType::MultiString) {
            // Each text closed by a zero, the list by one more.
            QCOMPARE(dataBytes, std::uint32_t((1 + 1 + 4 + 1 + 1) * 2));
        }
        // The sizes still hold the results of the first call, too little room for another read.
        // The end of the list is reported all the same, before room matters.
        QCOMPARE(opened->enumValue(1, name, &nameChars, &read, data, &dataBytes), CopyHook::Registry::Status::NoMoreItems);
    }

    void fileRegistryKeys()
    {
        using Status = CopyHook::Registry::Status;
        QVERIFY(PlatformRegistry::setValue(PlatformRegistry::Hive::CurrentUser, QStringLiteral("Software\\Keys\\beta"), QStringLiteral("v"), QStringLiteral("1")));
        // "Alpha" gets no value of its own and exists just as the parent of "deep", yet it has to
        // be listed and opened like the others.
        QVERIFY(PlatformRegistry::setValue(PlatformRegistry::Hive::CurrentUser, QStringLiteral("Software\\Keys\\Alpha\\deep"), QStringLiteral("v"), QStringLiteral("2")));
        QVERIFY(PlatformRegistry::setValue(PlatformRegistry::Hive::CurrentUser, QStringLiteral("Software\\Keys\\gamma"), QStringLiteral("v"), QStringLiteral("3")));
        IniRegistry registry(_dir.path().toStdString());
        QVERIFY(!registry.openCurrentUser(u"Software\\Missing"));
        // A directory that does not exist acts like an empty registry: nothing opens, and no error
        // is raised.
        QVERIFY(!IniRegistry(QString(_dir.path() + QStringLiteral("/nowhere")).toStdString()).openCurrentUser(u"Software"));
        // The doubled and the trailing separator are ignored, so this opens the same key as
        // Software\Keys.
        const auto keys = registry.openCurrentUser(u"Software\\\\Keys\\");
        QVERIFY(keys);
        // By name without regard to case, as the registry lists them.
        QStringList names;
        char16_t name[8];
        for (std::uint32_t index = 0;; ++index) {
            // Set anew in each round, because the call replaces it with the length of the name it
            // returned.
            std::uint32_t chars = 8;
            if (keys->enumSubkey(index, name, &chars) != Status::Success) {
                break;
            }
            names.append(fromText(Text(name, chars)));
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
        // "Alpha" has five characters and needs room for six with its zero, so the call reports
        // MoreData instead of cutting the name.
        std::uint32_t small = 5;
        QCOMPARE(keys->enumSubkey(0, name, &small), Status::MoreData);
        QVERIFY(keys->openSubkey(u"Alpha"));
        QVERIFY(keys->openSubkey(u"Alpha")->openSubkey(u"deep"));
        // Opening a key respects letter case, even though the listing order above ignores it.
        QVERIFY(!keys->openSubkey(u"alpha"));
        // Values are not inherited or searched for below: "v" belongs to Alpha\deep, so Alpha
        // itself has none.
        QVERIFY(!keys->openSubkey(u"Alpha")->stringValue(u"v"));
    }

    void standardFileRegistryFolder()
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // Asked separately because an empty variable and one that is not set both give an empty
        // text above, and they have to be restored differently.
        const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "/tmp/config-home");
        QCOMPARE(QString::fromStdString(IniRegistry::standardDirectory()), QStringLiteral("/tmp/config-home/veltaro-registry"));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(QString::fromStdString(IniRegistry::standardDirectory()), QDir::homePath() + QStringLiteral("/.config/veltaro-registry"));
        // If the variable was not set to begin with, the qunsetenv above has already left the
        // environment as it was.
        if (wasSet) {
            qputenv("XDG_CONFIG_HOME", saved);
        }
    }
};

// Runs without a GUI application object, so the tests need no display.
QTEST_GUILESS_MAIN(TestCopyHook)
#include "tst_copyhook.moc"
