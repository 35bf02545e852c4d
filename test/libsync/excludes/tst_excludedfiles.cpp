/*
 * Checks how ExcludedFiles judges paths: against glob patterns added by hand or read from list
 * files, against built-in name rules, and against hidden entries and a base folder. Most tests are
 * table-driven: a slot ending in _data fills rows, and QtTest runs the slot of the same name once
 * per row with a fresh ExcludedFiles or a call to one of the static helpers. The helper tests
 * cover the steps a pattern passes through, from expanding escapes to regular expression text and
 * the file name trigger. The remaining tests build state over several calls, where the order of
 * adding, reloading, clearing and asking matters.
 */
#include "excludes/excludedfiles.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/utility.h"
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <atomic>

using namespace HVX;
using ItemType = CSyncEnums::ItemType;

// Lets addColumn, the row operator and QFETCH carry the enum as a metatype. The macro has to stand
// at global scope and ahead of the first use of the type.
Q_DECLARE_METATYPE(CSYNC_EXCLUDE_TYPE)

namespace {

// Restores the process-wide case flag however a test ends.
struct CasePreserving
{
    // The member initializer runs before the body, so _saved holds the value from before the
    // override. Instances may nest, since the inner one puts back what the outer one had set.
    explicit CasePreserving(bool on)
        : _saved(fsCasePreserving_override)
    {
        fsCasePreserving_override = on;
    }
    ~CasePreserving() { fsCasePreserving_override = _saved; }
    bool _saved;
};

}

// QtTest finds the tests as private slots through the meta-object, so a new test has to be
// declared in this section to run at all.
class TestExcludedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values are streamed in the order of the columns, and the two neighbouring bools are easy to
    // swap unnoticed: the first is wildcardsMatchSlash, the second casePreserving.
    void traversal_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<bool>("wildcardsMatchSlash");
        QTest::addColumn<bool>("casePreserving");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<CSYNC_EXCLUDE_TYPE>("expected");

        const QStringList tmp{QStringLiteral("*.tmp")};
        // A pattern without a slash is matched against the name at any depth, so *.tmp hits
        // a/b.tmp.
        QTest::newRow("name pattern below a folder") << tmp << true << false << "a/b.tmp" << false << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("name pattern, other name") << tmp << true << false << "a/b.txt" << false << CSYNC_EXCLUDE_NONE;
        // A leading ] is not part of the glob. It changes the result from plain exclusion to
        // exclude-and-remove for the same match.
        QTest::newRow("remove prefix") << QStringList{"]*.tmp"} << true << false << "a/b.tmp" << false << CSYNC_EXCLUDE_AND_REMOVE;
        // The trailing slash limits a pattern to folders. The path itself carries no slash, so
        // only the item type passed in separates this row from the next one.
        QTest::newRow("folder-only pattern, folder") << QStringList{"build/"} << true << false << "src/build" << true << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("folder-only pattern, file") << QStringList{"build/"} << true << false << "src/build" << false << CSYNC_EXCLUDE_NONE;
        QTest::newRow("folder-only remove pattern") << QStringList{"]build/"} << true << false << "build" << true << CSYNC_EXCLUDE_AND_REMOVE;
        // A pattern with an inner slash is tied to the path from its start. Here * may also cover
        // slashes, so it takes x/y in docs/x/y.pdf.
        QTest::newRow("path pattern across folders") << QStringList{"docs/*.pdf"} << true << false << "docs/x/y.pdf" << false << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("path pattern, direct child") << QStringList{"docs/*.pdf"} << true << false << "docs/y.pdf" << false << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("path pattern, elsewhere") << QStringList{"docs/*.pdf"} << true << false << "other/y.pdf" << false << CSYNC_EXCLUDE_NONE;
        QTest::newRow("no slash wildcard, direct child") << QStringList{"docs/*.pdf"} << false << false << "docs/y.pdf" << false << CSYNC_EXCLUDE_BY_LIST;
        // With slash matching off, * stops at the next slash: docs/y.pdf still matches in the row
        // above, but x/y can no longer be covered.
        QTest::newRow("no slash wildcard, deeper") << QStringList{"docs/*.pdf"} << false << false << "docs/x/y.pdf" << false << CSYNC_EXCLUDE_NONE;
        QTest::newRow("path pattern with remove") << QStringList{"]docs/*.pdf"} << true << false << "docs/y.pdf" << false << CSYNC_EXCLUDE_AND_REMOVE;
        QTest::newRow("folder path pattern on folder") << QStringList{"a/b/"} << true << false << "a/b" << true << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("folder path pattern on file") << QStringList{"a/b/"} << true << false << "a/b" << false << CSYNC_EXCLUDE_NONE;
        QTest::newRow("negated class, other letter") << QStringList{"[!a]*.log"} << true << false << "b.log" << false << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("negated class, excluded letter") << QStringList{"[!a]*.log"} << true << false << "a.log" << false << CSYNC_EXCLUDE_NONE;
        // A bracket that is never closed stands for itself, so [abc matches the file named [abc
        // and, in the next row, not the single letter a.
        QTest::newRow("unclosed bracket is literal") << QStringList{"[abc"} << true << false << "[abc" << false << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("unclosed bracket, letter") << QStringList{"[abc"} << true << false << "a" << false << CSYNC_EXCLUDE_NONE;
        QTest::newRow("question mark") << QStringList{"a?c"} << true << false << "abc" << false << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("escaped star is no wildcard") << QStringList{"\\*"} << true << false << "abc" << false << CSYNC_EXCLUDE_NONE;
        // A case-preserving file system treats a.TMP and a.tmp as one file, so matching ignores
        // case. With the flag off in the next row the same pair does not match.
        QTest::newRow("case ignored when case-preserving") << QStringList{"*.TMP"} << true << true << "a.tmp" << false << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("case kept when case-sensitive") << QStringList{"*.TMP"} << true << false << "a.tmp" << false << CSYNC_EXCLUDE_NONE;
        // The plain x decides although ]x was added first, so a file matching both is excluded
        // without being marked for removal.
        QTest::newRow("exclude wins over remove") << QStringList{"]x", "x"} << true << false << "x" << false << CSYNC_EXCLUDE_BY_LIST;
        // CON.tmp also matches *.tmp. The expected value shows that the name rule is reported
        // ahead of the list.
        QTest::newRow("name rules come first") << tmp << true << false << "CON.tmp" << false << CSYNC_EXCLUDE_INVALID_NAME;
        // One invalid pattern also silences the valid one beside it: *.tmp alone would exclude
        // a.tmp, but together with [] nothing matches.
        QTest::newRow("invalid pattern matches nothing") << QStringList{"[]", "*.tmp"} << true << false << "a.tmp" << false << CSYNC_EXCLUDE_NONE;
    }
    void traversal()
    {
        QFETCH(QStringList, patterns);
        QFETCH(bool, wildcardsMatchSlash);
        QFETCH(bool, casePreserving);
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        QFETCH(CSYNC_EXCLUDE_TYPE, expected);

        // Set before the rules are built and restored after excludes is destroyed, so building and
        // matching see the same flag within a row.
        CasePreserving cp(casePreserving);
        ExcludedFiles excludes;
        excludes.setWildcardsMatchSlash(wildcardsMatchSlash);
        for (const auto &p : patterns) {
            excludes.addManualExclude(p);
        }
        QCOMPARE(excludes.traversalPatternMatch(path, isDir ? ItemType::ItemTypeDirectory : ItemType::ItemTypeFile), expected);
    }

    // No patterns are added in this test, so the results come from the built-in rules alone.
    void nameRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<CSYNC_EXCLUDE_TYPE>("expected");

        QTest::newRow("CON") << "CON" << CSYNC_EXCLUDE_INVALID_NAME;
        // Reserved device names count in either case and also with an extension: con.txt is judged
        // by con.
        QTest::newRow("con.txt") << "con.txt" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("drive") << "C:" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("lpt1.doc") << "lpt1.doc" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("aux below a folder") << "x/aux" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("system volume information") << "System Volume Information" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("recycle bin") << "$recycle.bin" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("clock") << "CLOCK$" << CSYNC_EXCLUDE_INVALID_NAME;
        // Only the whole name before the extension counts, so console is allowed although it
        // starts with con, and COM10 is allowed because of its second digit.
        QTest::newRow("console") << "console" << CSYNC_EXCLUDE_NONE;
        QTest::newRow("COM10") << "COM10" << CSYNC_EXCLUDE_NONE;
        // The two rows mark the boundary: 254 characters pass, 255 are too long.
        QTest::newRow("255 characters") << QString(255, QLatin1Char('a')) << CSYNC_EXCLUDE_NAME_TOO_LONG;
        QTest::newRow("254 characters") << QString(254, QLatin1Char('a')) << CSYNC_EXCLUDE_NONE;
        // The length is taken from the last component only. The folder has 300 characters, but the
        // name b has one.
        QTest::newRow("long folder, short name") << QString(300, QLatin1Char('a')) + QStringLiteral("/b") << CSYNC_EXCLUDE_NONE;
        // A trailing space has a result of its own, while a trailing period counts as an invalid
        // name. Names made of just one such character are let through below.
        QTest::newRow("trailing space") << "a " << CSYNC_EXCLUDE_TRAILING_SPACE;
        QTest::newRow("trailing period") << "a." << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("single period") << "." << CSYNC_EXCLUDE_NONE;
        QTest::newRow("single space") << " " << CSYNC_EXCLUDE_NONE;
        QTest::newRow("colon") << "a:b" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("vertical bar") << "a|b" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("backslash") << "a\\b" << CSYNC_EXCLUDE_INVALID_NAME;
        // Unlike the length rule, the character rule covers parent components too: the tab is in
        // the folder, and the file name c is fine.
        QTest::newRow("control character in a folder") << "a\tb/c" << CSYNC_EXCLUDE_INVALID_NAME;
        QTest::newRow("conflict copy") << "d/a_conflict-1.txt" << CSYNC_EXCLUDE_CONFLICT_FILE;
        QTest::newRow("conflicted copy") << "a (conflicted copy 2024-01-01 120000).txt" << CSYNC_EXCLUDE_CONFLICT_FILE;
        QTest::newRow("plain") << "d/e.txt" << CSYNC_EXCLUDE_NONE;
    }
    void nameRules()
    {
        QFETCH(QString, path);
        QFETCH(CSYNC_EXCLUDE_TYPE, expected);
        ExcludedFiles excludes;
        QCOMPARE(excludes.traversalPatternMatch(path, ItemType::ItemTypeFile), expected);
    }

    // Conflict copies are excluded by default, and the switch takes effect on the next question
    // without a reload.
    void conflictFilesSwitch()
    {
        ExcludedFiles excludes;
        const QString name = QStringLiteral("a_conflict-1.txt");
        QCOMPARE(excludes.traversalPatternMatch(name, ItemType::ItemTypeFile), CSYNC_EXCLUDE_CONFLICT_FILE);
        excludes.setExcludeConflictFiles(false);
        QCOMPARE(excludes.traversalPatternMatch(name, ItemType::ItemTypeFile), CSYNC_EXCLUDE_NONE);
    }

    // Expected values are the exact expression text without anchors. Backslashes are doubled for
    // C++, so "\\*" is the two characters \* in the pattern.
    void regexpSyntax_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("wildcardsMatchSlash");
        QTest::addColumn<QString>("expected");

        // The period is escaped while the star becomes .*; otherwise *.tmp would also accept names
        // such as axtmp.
        QTest::newRow("star") << "*.tmp" << true << ".*\\.tmp";
        QTest::newRow("star without slash") << "*.tmp" << false << "[^/]*\\.tmp";
        QTest::newRow("question") << "a?" << false << "a[^/]";
        QTest::newRow("negated class") << "[!a]b" << true << "[^a]b";
        QTest::newRow("class kept") << "[a-c]" << true << "[a-c]";
        // The escaped ] is a member of the class, and the class ends at the second ]. The text
        // passes through unchanged.
        QTest::newRow("escaped bracket does not close") << "[a\\]b]" << true << "[a\\]b]";
        QTest::newRow("unclosed bracket") << "[abc" << true << "\\[abc";
        QTest::newRow("escaped star") << "\\*" << true << "\\*";
        QTest::newRow("escaped backslash") << "\\\\" << true << "\\\\";
        // A backslash with nothing after it is doubled, so it matches itself instead of escaping
        // whatever is appended to the expression.
        QTest::newRow("trailing backslash") << "a\\" << true << "a\\\\";
        // Before an ordinary letter the backslash is literal and has to be doubled, as \x would
        // start a hexadecimal escape in a regular expression.
        QTest::newRow("backslash and letter") << "\\x" << true << "\\\\x";
    }
    void regexpSyntax()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, wildcardsMatchSlash);
        QFETCH(QString, expected);
        QCOMPARE(ExcludedFiles::convertToRegexpSyntax(pattern, wildcardsMatchSlash), expected);
    }

    void regexpMatches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");

        QTest::newRow("escaped star, star") << "\\*" << "*" << true;
        QTest::newRow("escaped star, other") << "\\*" << "ab" << false;
        QTest::newRow("backslash x") << "\\x" << "\\x" << true;
        QTest::newRow("backslash x, x") << "\\x" << "x" << false;
    }
    void regexpMatches()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        // The converted text has no anchors and hasMatch accepts a hit anywhere in the name, so ^
        // and $ are added to demand a match of the whole name.
        const QRegularExpression re(QLatin1Char('^') + ExcludedFiles::convertToRegexpSyntax(pattern, true) + QLatin1Char('$'));
        // An invalid expression matches nothing, which would let the rows expecting false pass for
        // the wrong reason.
        QVERIFY(re.isValid());
        QCOMPARE(re.match(name).hasMatch(), matches);
    }

    // The trigger is a pattern for the file name alone. It must accept the name of any path that
    // the full pattern accepts, or matching paths would be missed.
    void bnameTrigger_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("wildcardsMatchSlash");
        QTest::addColumn<QString>("expected");

        // With slash matching the star may cover a slash: a/foo/xbar matches the full pattern, and
        // its name is xbar. Only the part after the star is certain to be in the name, which gives
        // *bar.
        QTest::newRow("star in the middle") << "a/foo*bar" << true << "*bar";
        // A trailing wildcard has no text after it, so the cut is made at the earlier star and the
        // last one is kept.
        QTest::newRow("trailing star") << "a/foo*bar*" << true << "*bar*";
        // The ? turns into * because it may stand for the slash itself: in a/foo/bar the name is
        // just bar, which ?bar would miss.
        QTest::newRow("question") << "a/foo?bar" << true << "*bar";
        QTest::newRow("no wildcard") << "a/foobar" << true << "foobar";
        QTest::newRow("only wildcards") << "a/*?*" << true << "*?*";
        // Without slash matching the name cannot begin inside the wildcard, so the whole last
        // component is kept.
        QTest::newRow("without slash wildcards") << "a/foo*bar" << false << "foo*bar";
    }
    void bnameTrigger()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, wildcardsMatchSlash);
        QFETCH(QString, expected);
        QCOMPARE(ExcludedFiles::extractBnameTrigger(pattern, wildcardsMatchSlash), expected);
    }

    void escapes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        // The columns are QByteArray, so the values are wrapped explicitly; a bare literal would
        // be streamed as a QString and not fit the column type.
        QTest::newRow("quote hash apostrophe question") << QByteArray("\\\"\\#\\'\\?") << QByteArray("\"#'?");
        QTest::newRow("control letters") << QByteArray("\\a\\b\\f\\n\\r\\t\\v") << QByteArray("\a\b\f\n\r\t\v");
        // Escapes that mean something to the glob conversion keep their backslash here. Dropping
        // it would turn a literal star or bracket into a wildcard.
        QTest::newRow("star stays") << QByteArray("a\\*b") << QByteArray("a\\*b");
        QTest::newRow("bracket stays") << QByteArray("\\[x") << QByteArray("\\[x");
        // The two backslashes are taken as a pair, so the second one does not join the n to form a
        // newline.
        QTest::newRow("doubled backslash stays") << QByteArray("\\\\n") << QByteArray("\\\\n");
        QTest::newRow("trailing backslash") << QByteArray("x\\") << QByteArray("x\\");
        QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc");
    }
    void escapes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // Expands in place. QFETCH made input a local copy, so the row data is not touched.
        csync_exclude_expand_escapes(input);
        QCOMPARE(input, expected);
    }

    // These rows take a pattern the whole way from file bytes through trimming, comments, version
    // directives and escapes to the match.
    void listFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("clientVersion");
        QTest::addColumn<QString>("path");
        QTest::addColumn<CSYNC_EXCLUDE_TYPE>("expected");

        QTest::newRow("blanks trimmed") << QByteArray("  *.bak  \r\n") << "5.0.0" << "a.bak" << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("comment") << QByteArray("# *.bak\n") << "5.0.0" << "a.bak" << CSYNC_EXCLUDE_NONE;
        QTest::newRow("escaped hash") << QByteArray("\\#x\n") << "5.0.0" << "#x" << CSYNC_EXCLUDE_BY_LIST;
        // Escape expansion drops the backslash before ?, leaving a?c, which matches abc. The star
        // in the next row keeps its backslash and stays literal.
        QTest::newRow("escaped question is a wildcard") << QByteArray("a\\?c\n") << "5.0.0" << "abc" << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("escaped star stays literal") << QByteArray("a\\*c\n") << "5.0.0" << "abc" << CSYNC_EXCLUDE_NONE;
        QTest::newRow("escaped bracket stays literal") << QByteArray("\\[ab]\n") << "5.0.0" << "[ab]" << CSYNC_EXCLUDE_BY_LIST;
        // A directive guards the line after it. 4.2.0 < 5.0.0 holds, so *.bak is kept; in the next
        // row 4.2.0 < 1.0.0 fails and the pattern is dropped.
        QTest::newRow("below version, older client") << QByteArray("#!version < 5.0.0\n*.bak\n") << "4.2.0" << "a.bak" << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("below version, later client") << QByteArray("#!version < 1.0.0\n*.bak\n") << "4.2.0" << "a.bak" << CSYNC_EXCLUDE_NONE;
        QTest::newRow("directive only affects next line") << QByteArray("#!version < 1.0.0\n*.bak\n*.old\n") << "4.2.0" << "a.old" << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("equal version, equal") << QByteArray("#!version == 4.0.0\n*.bak\n") << "4.0.0" << "a.bak" << CSYNC_EXCLUDE_BY_LIST;
        // QVersionNumber does not treat missing segments as zeros: 4.0 sorts before 4.0.0 and is
        // not equal to it, so the pattern is dropped.
        QTest::newRow("equal version, two segments") << QByteArray("#!version == 4.0.0\n*.bak\n") << "4.0" << "a.bak" << CSYNC_EXCLUDE_NONE;
        QTest::newRow("equal version, other") << QByteArray("#!version == 4.0.0\n*.bak\n") << "4.0.1" << "a.bak" << CSYNC_EXCLUDE_NONE;
        QTest::newRow("at most") << QByteArray("#!version <= 4.0.0\n*.bak\n") << "4.0.0" << "a.bak" << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("greater, not") << QByteArray("#!version > 4.0.0\n*.bak\n") << "4.0.0" << "a.bak" << CSYNC_EXCLUDE_NONE;
        QTest::newRow("at least") << QByteArray("#!version >= 4.0.0\n*.bak\n") << "4.0.0" << "a.bak" << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("unknown operator keeps") << QByteArray("#!version != 1.0.0\n*.bak\n") << "4.2.0" << "a.bak" << CSYNC_EXCLUDE_BY_LIST;
        // 4.2.0 < 1.0 is false, yet the pattern stays: a directive without a three-part version
        // does not drop the next line.
        QTest::newRow("two-part version keeps") << QByteArray("#!version < 1.0\n*.bak\n") << "4.2.0" << "a.bak" << CSYNC_EXCLUDE_BY_LIST;
        QTest::newRow("remove marker") << QByteArray("]*.part\n") << "5.0.0" << "x/a.part" << CSYNC_EXCLUDE_AND_REMOVE;
    }
    void listFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, clientVersion);
        QFETCH(QString, path);
        QFETCH(CSYNC_EXCLUDE_TYPE, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = Test::writeFile(dir.path(), QStringLiteral("exclude.lst"), content);
        QVERIFY(!file.isEmpty());

        ExcludedFiles excludes;
        // The version goes in ahead of the reload, so it is in place when the directives are read.
        excludes.setClientVersion(QVersionNumber::fromString(clientVersion));
        excludes.addExcludeFilePath(file);
        QVERIFY(excludes.reloadExcludeFiles());
        QCOMPARE(excludes.traversalPatternMatch(path, ItemType::ItemTypeFile), expected);
    }

    // The missing file is registered first on purpose: the reload reports the failure by returning
    // false but still goes on to load the list after it.
    void reloadWithMissingFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ExcludedFiles excludes;
        excludes.addExcludeFilePath(dir.filePath(QStringLiteral("missing.lst")));
        excludes.addExcludeFilePath(Test::writeFile(dir.path(), QStringLiteral("exclude.lst"), "*.bak\n"));
        QVERIFY(!excludes.reloadExcludeFiles());
        QCOMPARE(excludes.traversalPatternMatch(u"a.bak", ItemType::ItemTypeFile), CSYNC_EXCLUDE_BY_LIST);
    }

    // Patterns from files and patterns added by hand have separate lifetimes. Manual ones apply at
    // once and outlast a reload.
    void manualExcludesSurviveReloadUntilCleared()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ExcludedFiles excludes;
        excludes.addExcludeFilePath(Test::writeFile(dir.path(), QStringLiteral("exclude.lst"), "*.bak\n"));
        excludes.addManualExclude(QStringLiteral("*.old"));
        // The file is not read before a reload.
        QCOMPARE(excludes.traversalPatternMatch(u"a.bak", ItemType::ItemTypeFile), CSYNC_EXCLUDE_NONE);
        QCOMPARE(excludes.traversalPatternMatch(u"a.old", ItemType::ItemTypeFile), CSYNC_EXCLUDE_BY_LIST);
        QVERIFY(excludes.reloadExcludeFiles());
        QCOMPARE(excludes.traversalPatternMatch(u"a.bak", ItemType::ItemTypeFile), CSYNC_EXCLUDE_BY_LIST);
        QCOMPARE(excludes.traversalPatternMatch(u"a.old", ItemType::ItemTypeFile), CSYNC_EXCLUDE_BY_LIST);
        // Only the manual patterns go. The file's *.bak stays in force without another reload.
        excludes.clearManualExcludes();
        QCOMPARE(excludes.traversalPatternMatch(u"a.bak", ItemType::ItemTypeFile), CSYNC_EXCLUDE_BY_LIST);
        QCOMPARE(excludes.traversalPatternMatch(u"a.old", ItemType::ItemTypeFile), CSYNC_EXCLUDE_NONE);
    }

    void remote_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("excluded");

        const QString base = QStringLiteral("/base/");
        // This row and the next differ only in the item type: the folder-only pattern a/b/
        // excludes an item below a/b when it is a folder, but not when it is a file.
        QTest::newRow("folder below folder-only path") << QStringList{"a/b/"} << "/base/a/b/c" << false << true << true;
        QTest::newRow("file below folder-only path") << QStringList{"a/b/"} << "/base/a/b/c" << false << false << false;
        // The base is not excluded even by *, which would match any name below it.
        QTest::newRow("the base itself") << QStringList{"*"} << "/base/" << false << true << false;
        // A path that does not lie under the base counts as excluded without any pattern.
        QTest::newRow("outside the base") << QStringList{} << "/other/x" << false << false << true;
        // Hidden is read from the leading dot of a component, here a parent of x, and only when
        // the caller asks for it, as the next row shows.
        QTest::newRow("hidden folder component") << QStringList{} << "/base/.hidden/x" << true << false << true;
        QTest::newRow("hidden not asked") << QStringList{} << "/base/.hidden/x" << false << false << false;
        QTest::newRow("deep hidden component") << QStringList{} << "/base/a/.h" << true << false << true;
        // Parents are tested as well: x has a harmless name, but it lies below a.tmp.
        QTest::newRow("name pattern on a parent") << QStringList{"*.tmp"} << "/base/a.tmp/x" << false << false << true;
        QTest::newRow("trailing slash dropped") << QStringList{"b"} << "/base/a/b/" << false << true << true;
        QTest::newRow("remove pattern counts") << QStringList{"]x"} << "/base/x" << false << false << true;
        QTest::newRow("name rules") << QStringList{} << "/base/a/CON" << false << false << true;
        QTest::newRow("plain") << QStringList{"*.tmp"} << "/base/a/b.txt" << false << false << false;
    }
    void remote()
    {
        QFETCH(QStringList, patterns);
        QFETCH(QString, path);
        QFETCH(bool, hidden);
        QFETCH(bool, isDir);
        QFETCH(bool, excluded);

        ExcludedFiles excludes;
        for (const auto &p : patterns) {
            excludes.addManualExclude(p);
        }
        // The answer is a plain bool, so exclusion by list, by removal pattern and by name rule
        // all come out as true.
        QCOMPARE(excludes.isExcludedRemote(path, QStringLiteral("/base/"), hidden, isDir ? ItemType::ItemTypeDirectory : ItemType::ItemTypeFile),
            excluded);
    }

    void askedWhileReloading()
    {
        // Another thread (the Cloud Files rename callback) asks while the folder's thread reloads the lists:
        // every answer comes from one whole set of rules, and both sets exclude x.tmp.
        QTemporaryDir dir;
        const QString base = dir.path() + u'/';
        // The file has to exist, because a missing path is judged by its parent and x.tmp would
        // then be reported as not excluded.
        QVERIFY(Test::writeFile(base + u"x.tmp"_qs, "x"));
        const QString listA = Test::writeFile(dir.path(), u"a.lst"_qs, "*.tmp\n");
        ExcludedFiles excludes;
        excludes.addExcludeFilePath(listA);
        QVERIFY(excludes.reloadExcludeFiles());
        // Shared by both threads: the asker polls done and counts, while the test thread stops it
        // and reads the counts.
        std::atomic<bool> done{false};
        std::atomic<int> wrongAnswers{0};
        std::atomic<int> answers{0};
        // The lambda refers to locals of this function, so the thread has to end before they go
        // out of scope. The wait below sees to that.
        std::unique_ptr<QThread> asker(QThread::create([&] {
            while (!done) {
                if (!excludes.isExcluded(base + u"x.tmp"_qs, base, false)) {
                    ++wrongAnswers;
                }
                ++answers;
            }
        }));
        asker->start();
        for (int i = 0; i < 2000; ++i) {
            // Changes the rule set once while the asker may be running. From then on the set holds
            // *.tmp and *.bak, and x.tmp is still excluded.
            if (i == 1) {
                excludes.addManualExclude(u"*.bak"_qs);
            }
            QVERIFY(excludes.reloadExcludeFiles());
        }
        // The reloads could finish before the asker has been scheduled at all. Without at least
        // one answer, a count of zero wrong ones would prove nothing.
        QVERIFY(QTest::qWaitFor([&] { return answers > 0; }));
        done = true;
        // Joined before the comparison, so the count can no longer change when it is read.
        QVERIFY(asker->wait(20000));
        QCOMPARE(wrongAnswers.load(), 0);
    }

    void local()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = dir.path() + QLatin1Char('/');
        QVERIFY(QDir(base).mkpath(QStringLiteral("sub/build")));
        QVERIFY(QDir(base).mkpath(QStringLiteral("attr")));
        QVERIFY(!Test::writeFile(base + QStringLiteral("sub"), QStringLiteral("f.txt"), "x").isEmpty());
        QVERIFY(!Test::writeFile(base + QStringLiteral("attr"), QStringLiteral("f.txt"), "x").isEmpty());
        // The name attr has no leading dot, so the attribute is the only thing that marks this
        // folder as hidden.
        FileSystem::setFileHidden(base + QStringLiteral("attr"), true);

        ExcludedFiles excludes;
        excludes.addManualExclude(QStringLiteral("*.tmp"));
        excludes.addManualExclude(QStringLiteral("build/"));

        // A path that is gone is judged by its nearest existing parent, not by its own name.
        QVERIFY(!excludes.isExcluded(base + QStringLiteral("x.tmp"), base, false));
        // Neither sub/gone nor the file exists, so the question falls back to sub, which no
        // pattern matches.
        QVERIFY(!excludes.isExcluded(base + QStringLiteral("sub/gone/x.tmp"), base, false));
        // The nearest existing parent is sub/build, a folder, so the folder-only pattern build/
        // applies to the missing file below it.
        QVERIFY(excludes.isExcluded(base + QStringLiteral("sub/build/gone.txt"), base, false));
        QVERIFY(excludes.isExcluded(base + QStringLiteral("sub/build"), base, false));
        QVERIFY(!excludes.isExcluded(base + QStringLiteral("sub/f.txt"), base, false));
        QVERIFY(!excludes.isExcluded(base, base, false));
        // The path shares the text of the base up to its last slash but is a sibling folder, so a
        // prefix test that left out the slash would take it for an item inside.
        QVERIFY(excludes.isExcluded(dir.path() + QStringLiteral("-other/x"), base, false));

        // Hidden entries: by the attribute on disk for a parent, by the leading dot for a gone name.
        QVERIFY(excludes.isExcluded(base + QStringLiteral("attr/f.txt"), base, true));
        QVERIFY(!excludes.isExcluded(base + QStringLiteral("attr/f.txt"), base, false));
        // The name is gone, so there is no attribute to read, but its own leading dot still
        // counts, unlike its pattern match.
        QVERIFY(excludes.isExcluded(base + QStringLiteral("sub/.gone"), base, true));
        QVERIFY(!excludes.isExcluded(base + QStringLiteral("sub/.gone"), base, false));
    }
};

// Creates a QCoreApplication without any GUI. The moc output is included after it because the
// Q_OBJECT class is defined in a source file and must be complete at that point.
QTEST_GUILESS_MAIN(TestExcludedFiles)
#include "tst_excludedfiles.moc"
