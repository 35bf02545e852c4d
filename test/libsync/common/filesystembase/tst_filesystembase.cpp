/*
 * Checks path handling, renaming, removing, locking, attributes and flushing on a system with '/'
 * as separator, while many errors carry Windows numbers such as 0x2 or 0xb7. Functions that only
 * work on text are run from tables; the others create real files, call the helper and read back
 * content, permissions or attributes. The test functions share one temporary folder, so they use
 * file names of their own, and "missing" must never be created there. A file counts as in use for
 * as long as a Handle on it lives, so the scope of that variable decides what a check sees.
 */
#include "common/filesystembase/filesystembase.h"
#include "common/utility/handle.h"
#include "common/utility/utility.h"
#include "platform/files.h"
#include "platform/longpath.h"
#include "platform/volumes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "support/ordinaryuser.h"
#include "support/testutils.h"

#include <sys/stat.h>

using namespace HVX;
using HVX::Test::readFile;
using HVX::Test::writeFile;
using namespace HVX::FileSystem;
using Utility::Handle;
namespace Files = PlatformLayer::Files;

// Lets the flag set be used as a column type by isChildPathOf2_data() and fetched again in the
// test.
Q_DECLARE_METATYPE(HVX::FileSystem::ChildResults)

namespace {
// A handle on the file that shares nothing, as another program holding it open would.
Handle holdExclusively(const QString &path)
{
    // OpenExisting creates nothing, so callers write the file first and then check the handle. The
    // hold ends with the returned Handle, which therefore has to be kept in a named variable.
    return Handle::createHandle(toFilesystemPath(path),
        {Files::Access::GenericRead | Files::Access::GenericWrite, Files::Share::None, Files::Disposition::OpenExisting, true, false});
}
}

class TestFileSystemBase : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Only builds the name and creates nothing, so it also serves for files that have to be
    // absent.
    QString path(const QString &name) const { return _dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void windowsLongPath_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("empty") << "" << "";
        // A bare drive gains a closing backslash, since on Windows "C:" alone means the current
        // folder of that drive and not its root.
        QTest::newRow("bare drive") << "C:" << "\\\\?\\C:\\";
        QTest::newRow("drive path") << "C:/a/b" << "\\\\?\\C:\\a\\b";
        // Input that already begins with two backslashes, a share or a long path, comes back
        // unchanged, so the prefix is never put on twice in these rows.
        QTest::newRow("unc") << "\\\\server\\share\\x" << "\\\\server\\share\\x";
        QTest::newRow("long form") << "\\\\?\\C:\\a" << "\\\\?\\C:\\a";
        // The leading backslash merges with the one that ends the prefix, leaving a single
        // separator before "a".
        QTest::newRow("single backslash") << "\\a" << "\\\\?\\a";
    }
    void windowsLongPath()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(PlatformLayer::LongPath::windowsLongPath(in), out);
    }
    void windowsLongPathRoundTrip()
    {
        const QString in = QStringLiteral("C:/a/b");
        // The way back removes the prefix and also turns the backslashes into '/', which is why
        // the input is written with '/'.
        QCOMPARE(PlatformLayer::LongPath::windowsFromLongPath(PlatformLayer::LongPath::windowsLongPath(in)), in);
        // Only the four characters of the prefix are dropped; "UNC" stays as the first segment.
        QCOMPARE(PlatformLayer::LongPath::windowsFromLongPath(QStringLiteral("\\\\?\\UNC\\s\\x")), QStringLiteral("UNC/s/x"));
    }

    void nativeRoundTrip_data()
    {
        QTest::addColumn<QString>("in");
        QTest::newRow("plain") << "/tmp/a/b";
        // Turning this backslash into '/' would name a different file, so the conversions must
        // leave it alone.
        QTest::newRow("backslash is a name character here") << "/tmp/a\\b";
        QTest::newRow("unicode") << "/tmp/é/日本";
    }
    void nativeRoundTrip()
    {
        QFETCH(QString, in);
        // On this system longWinPath() adds no prefix and hands the path back as it is.
        QCOMPARE(longWinPath(in), in);
        QCOMPARE(fromFilesystemPath(toFilesystemPath(in)), in);
    }

    // A name of bytes that are not UTF-8 does not survive decoding; its display form writes those bytes out and
    // keeps the rest.
    void nameDecoding_data()
    {
        QTest::addColumn<QByteArray>("native");
        QTest::addColumn<bool>("survives");
        QTest::addColumn<QString>("display");
        QTest::newRow("plain") << QByteArray("a.txt") << true << u"a.txt"_qs;
        QTest::newRow("unicode") << QByteArray("caf\xc3\xa9 \xf0\x9f\x98\x80") << true << u"café 😀"_qs;
        // These three bytes are the valid encoding of U+FFFD. Finding that character in the
        // decoded text is thus no proof of a bad name; the bytes themselves have to decide.
        QTest::newRow("the replacement character itself") << QByteArray("x\xef\xbf\xbd") << true << u"x\ufffd"_qs;
        QTest::newRow("stray byte") << QByteArray("dir\xfe") << false << u"dir\\xFE"_qs;
        QTest::newRow("latin-1") << QByteArray("caf\xe9.txt") << false << u"caf\\xE9.txt"_qs;
        // The first two bytes of a three-byte sequence whose last byte is absent; each is written
        // out as an escape of its own.
        QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << false << u"a\\xE2\\x82"_qs;
        // A lenient decoder would read these two bytes as '/', which would put a separator into
        // the name.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false << u"\\xC0\\xAF"_qs;
        // The bytes would stand for U+D800, half of a surrogate pair, which UTF-8 does not allow.
        // All three are escaped and the "z" after them is kept.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80z") << false << u"\\xED\\xA0\\x80z"_qs;
        // Decoding resumes right after the bad byte: 0xFF is escaped, then 0xC3 0xA9 is read as a
        // normal character.
        QTest::newRow("valid after invalid") << QByteArray("\xff\xc3\xa9") << false << u"\\xFFé"_qs;
    }
    void nameDecoding()
    {
        QFETCH(QByteArray, native);
        QFETCH(bool, survives);
        QFETCH(QString, display);
        // The bytes reach the path unconverted here; going through QString would already have lost
        // the invalid ones.
        const std::filesystem::path path(native.toStdString());
        QCOMPARE(survivesDecoding(path), survives);
        QCOMPARE(displayPath(path), display);
    }

    void isChildPathOf2_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<ChildResults>("expected");
        QTest::newRow("case-insensitive child") << "C:/A/b" << "c:/a" << true << ChildResults(ChildResult::IsChild);
        QTest::newRow("case-sensitive no child") << "/A/b" << "/a" << false << ChildResults(ChildResult::IsNoChild);
        // The slash at the end of the parent does not count, and an equal path is reported as a
        // child too, so callers that need a true descendant must also look at IsEqual.
        QTest::newRow("equal with slash") << "C:/a" << "C:/a/" << false << (ChildResult::IsChild | ChildResult::IsEqual);
        // "C:/ab" starts with the text "C:/a", but the next character is no separator, so
        // comparing prefixes alone would be wrong.
        QTest::newRow("prefix only") << "C:/ab" << "C:/a" << false << ChildResults(ChildResult::IsNoChild);
        // An empty parent contains everything, and the extra flag lets a caller tell this case
        // from a real match.
        QTest::newRow("empty parent") << "x" << "" << false << (ChildResult::IsChild | ChildResult::IsParentEmpty);
        QTest::newRow("equal") << "/a/b" << "/a/b" << false << (ChildResult::IsChild | ChildResult::IsEqual);
        // The dots are resolved before comparing: this path becomes "/a/c", which is inside, and
        // the one in the next row becomes "/b", which is not.
        QTest::newRow("dot segments") << "/a/./b/../c" << "/a" << false << ChildResults(ChildResult::IsChild);
        QTest::newRow("escape by dots") << "/a/../b" << "/a" << false << ChildResults(ChildResult::IsNoChild);
        // Backslashes separate segments in this comparison, unlike in nativeRoundTrip(), where
        // they belong to the name.
        QTest::newRow("backslashes") << "C:\\a\\b" << "C:/a" << false << ChildResults(ChildResult::IsChild);
        QTest::newRow("trailing separator prefix") << "/a/b" << "/a/" << false << ChildResults(ChildResult::IsChild);
    }
    void isChildPathOf2()
    {
        QFETCH(QString, child);
        QFETCH(QString, parent);
        QFETCH(bool, caseInsensitive);
        QFETCH(ChildResults, expected);
        // The case rule is read from this variable and is no argument of the call, so each row
        // sets it before comparing.
        const bool saved = fsCasePreserving_override;
        fsCasePreserving_override = caseInsensitive;
        QCOMPARE(FileSystem::isChildPathOf2(child, parent), expected);
        fsCasePreserving_override = saved;
    }

    void pathEscape_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("separators") << "a/b:c" << "a_b_c";
        // The three characters of a parent step turn into one underscore. Replacing single
        // separators first would give ".._x" instead of "_x".
        QTest::newRow("parent step") << "../x" << "_x";
        QTest::newRow("parent step backslash") << "..\\x" << "_x";
        QTest::newRow("blanks") << "  name  " << "name";
        QTest::newRow("reserved") << "a\\b?c*d\"e>f<g|h" << "a_b_c_d_e_f_g_h";
        // A name made up only of dots would mean the folder itself or its parent, so each dot is
        // replaced; "..x" in the last row is an ordinary name and stays.
        QTest::newRow("dot") << "." << "_";
        QTest::newRow("dot dot") << ".." << "__";
        // Blanks are trimmed before the dots are judged, or this name would slip past as something
        // other than "..".
        QTest::newRow("dot dot blanks") << " .. " << "__";
        QTest::newRow("leading dots kept") << "..x" << "..x";
    }
    void pathEscape()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(FileSystem::pathEscape(in), out);
    }

    void createPortableFileName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qsizetype>("reserved");
        QTest::addColumn<QString>("expected");
        // In the rows with "/base" the name gets 245 characters less the reserved ones: all 245
        // with 0 reserved, and 2 with 243 reserved.
        QTest::newRow("long name cut") << "/base" << QString(300, QLatin1Char('n')) << qsizetype(0) << "/base/" + QString(245, QLatin1Char('n'));
        // Nothing is left for the name, so the result is the cleaned folder alone, with the double
        // slash, the "x/.." step and the final slash gone.
        QTest::newRow("reserved all") << "/base//x/../" << "name" << qsizetype(250) << "/base";
        QTest::newRow("escaped") << "/base" << "a/b" << qsizetype(0) << "/base/a_b";
        // Left as it is, ".." would lead out of the folder to "/base".
        QTest::newRow("parent name stays inside") << "/base/sub" << ".." << qsizetype(0) << "/base/sub/__";
        QTest::newRow("dot name stays inside") << "/base/sub" << "." << qsizetype(0) << "/base/sub/_";
        // Two characters remain, and cutting "..abc" to two gives "..". The check for dots
        // therefore has to hold for the shortened name, not just for the one passed in.
        QTest::newRow("cut to dots") << "/base" << "..abc" << qsizetype(243) << "/base/__";
        // The emoji takes two UTF-16 units, at positions 245 and 246. A cut at 245 would keep half
        // of it, so the name ends at 244.
        QTest::newRow("surrogate not split") << "/base" << QString(244, QLatin1Char('a')) + QStringLiteral("😀") << qsizetype(0)
                                             << "/base/" + QString(244, QLatin1Char('a'));
    }
    void createPortableFileName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(qsizetype, reserved);
        QFETCH(QString, expected);
        QCOMPARE(FileSystem::createPortableFileName(folder, name, reserved), expected);
    }

    void lnkAndExistence()
    {
        // Only the spelling of the name is judged, and in exact case; no such file has been
        // created.
        QVERIFY(isLnkFile(QStringLiteral("a.lnk")));
        QVERIFY(!isLnkFile(QStringLiteral("a.LNK")));

        const QString target = path(QStringLiteral("target.txt"));
        const QString link = path(QStringLiteral("dangling.lnk"));
        // The link points to a name that does not exist, so a check that followed it would report
        // the link as absent.
        QVERIFY(QFile::link(path(QStringLiteral("nowhere")), link));
        // The shortcut file itself counts, never its target.
        QVERIFY(fileExists(link));
        QVERIFY(!fileExists(target));
        QVERIFY(writeFile(target, "t"));
        QVERIFY(fileExists(target));
        QVERIFY(fileExists(target, QFileInfo(target)));
        // The info passed along names another file, one that is absent, yet the answer still
        // follows the path argument.
        QVERIFY(fileExists(target, QFileInfo(path(QStringLiteral("other")))));
        QVERIFY(!isJunction(_dir.path()));
        QVERIFY(!isJunction(target));
    }

    void fileSystemForPath()
    {
        QVERIFY(!FileSystem::fileSystemForPath(_dir.path()).isEmpty());
        // A path that does not exist yet gets the same answer as the existing folder above it.
        QCOMPARE(FileSystem::fileSystemForPath(_dir.path()), FileSystem::fileSystemForPath(_dir.path() + QStringLiteral("/not/yet")));
        // Shares, long Windows paths and relative paths have no answer here and give an empty
        // string.
        QCOMPARE(FileSystem::fileSystemForPath(QStringLiteral("\\\\server\\share\\x")), QString());
        QCOMPARE(FileSystem::fileSystemForPath(QStringLiteral("\\\\?\\C:\\x")), QString());
        QCOMPARE(FileSystem::fileSystemForPath(QStringLiteral("relative/x")), QString());

        // The name set here holds for the path and what lies below it, though the folder "fat" is
        // never created.
        PlatformLayer::Volumes::setFileSystemNameForTesting(path(QStringLiteral("fat")), QStringLiteral("FAT"));
        QCOMPARE(FileSystem::fileSystemForPath(path(QStringLiteral("fat/a/b"))), QStringLiteral("FAT"));
        // "fatter" begins with the same letters but is a sibling, so matching has to stop at a
        // separator.
        QVERIFY(FileSystem::fileSystemForPath(path(QStringLiteral("fatter"))) != QStringLiteral("FAT"));
        // An empty name takes the setting back; otherwise it would still apply to this path in
        // later calls.
        PlatformLayer::Volumes::setFileSystemNameForTesting(path(QStringLiteral("fat")), QString());
        QVERIFY(FileSystem::fileSystemForPath(path(QStringLiteral("fat/a"))) != QStringLiteral("FAT"));
    }

    void isFileLocked_data()
    {
        QTest::addColumn<LockMode>("mode");
        QTest::newRow("shared") << LockMode::Shared;
        QTest::newRow("exclusive") << LockMode::Exclusive;
        QTest::newRow("shared read") << LockMode::SharedRead;
        // A value that is none of the named modes must give the same answers as the others.
        QTest::newRow("unknown value") << LockMode(7);
    }
    void isFileLocked()
    {
        QFETCH(LockMode, mode);
        const QString file = path(QStringLiteral("locked.txt"));
        QVERIFY(writeFile(file, "data"));
        // A free file, a missing one and a folder all count as not locked, so false does not tell
        // that the file exists.
        QVERIFY(!FileSystem::isFileLocked(file, mode));
        QVERIFY(!FileSystem::isFileLocked(path(QStringLiteral("missing")), mode));
        QVERIFY(!FileSystem::isFileLocked(_dir.path(), mode));
        {
            // The inner block limits the hold: the handle is closed at its end, and the check
            // after it must find the file free again.
            const Handle held = holdExclusively(file);
            QVERIFY(held);
            QVERIFY(FileSystem::isFileLocked(file, mode));
        }
        QVERIFY(!FileSystem::isFileLocked(file, mode));
        {
            // A byte-range lock held through another open is a lock violation.
            const Handle shared = Handle::createHandle(toFilesystemPath(file),
                {Files::Access::GenericRead | Files::Access::GenericWrite, Files::Share::All, Files::Disposition::OpenExisting, true, false});
            // The file is opened with full sharing, so the open itself would not get in the way;
            // only the range lock does. A result of 0 means that it was taken, and closing the
            // handle gives it up.
            QCOMPARE(Files::lockWholeFile(shared.handle()), 0u);
            QVERIFY(FileSystem::isFileLocked(file, mode));
        }
        QVERIFY(!FileSystem::isFileLocked(file, mode));
    }

    void isFileLockedWarnsOnOtherErrors()
    {
        if (Test::overridesFileModes()) {
            // Root may write every file, and the tests run as root.
            Test::runRowAsOrdinaryUser();
            return;
        }
        const QString file = path(QStringLiteral("readonly-lock.txt"));
        QVERIFY(writeFile(file, "data"));
        setFileReadOnly(file, true);
        // 0x5 is the Windows code for access denied. It says that the file may not be written, not
        // that someone holds it, so the answer is false and a warning is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("isFile.*WindowsError: 0x5: ")));
        QVERIFY(!FileSystem::isFileLocked(file, LockMode::Exclusive));
    }

    void renameDoesNotReplace_data()
    {
        QTest::addColumn<bool>("folders");
        QTest::newRow("file onto a file") << false;
        // The system's own rename would take an empty folder's place.
        QTest::newRow("folder onto an empty folder") << true;
    }
    void renameDoesNotReplace()
    {
        QFETCH(bool, folders);
        // The tag gives the two rows different names, so a file left by the first is not in the
        // way of the folders of the second.
        const QString tag = folders ? QStringLiteral("dir") : QStringLiteral("file");
        const QString a = path(tag + QStringLiteral("-ra"));
        const QString b = path(tag + QStringLiteral("-rb"));
        // A folder holds its content in "in.txt"; the destination folder is empty.
        const auto content = [folders](const QString &at) { return readFile(folders ? at + QStringLiteral("/in.txt") : at); };
        if (folders) {
            QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
            QVERIFY(writeFile(a + QStringLiteral("/in.txt"), "a"));
        } else {
            QVERIFY(writeFile(a, "a"));
            QVERIFY(writeFile(b, "b"));
        }
        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error renaming file")));
        QVERIFY(!FileSystem::rename(a, b, &error));
        QVERIFY(!error.isEmpty());
        // The refused rename must leave both sides as they were, not just report an error.
        QCOMPARE(content(a), QByteArray("a"));
        if (folders) {
            QVERIFY(QFileInfo(b).isDir());
            // Hidden entries are listed as well, so something left under a name that starts with a
            // dot would also show up.
            QCOMPARE(QDir(b).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        } else {
            QCOMPARE(readFile(b), QByteArray("b"));
        }

        const QString c = path(tag + QStringLiteral("-rc"));
        // On success rename() does not write to the error text, so a caller cannot rely on it
        // being emptied; openAndSeekFileSharedRead() does empty it.
        QString untouched = QStringLiteral("untouched");
        QVERIFY(FileSystem::rename(a, c, &untouched));
        QCOMPARE(untouched, QStringLiteral("untouched"));
        QCOMPARE(content(c), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(a));
    }

    void renameLnkDoesNotReplace()
    {
        const QString a = path(QStringLiteral("sa.lnk"));
        const QString b = path(QStringLiteral("sb.lnk"));
        QVERIFY(writeFile(a, "a"));
        QVERIFY(writeFile(b, "b"));
        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error renaming file")));
        QVERIFY(!FileSystem::rename(a, b, &error));
        // 0xb7 is the Windows code for a name that already exists, so shortcut files are refused
        // for the same reason as other files.
        QVERIFY(error.startsWith(QStringLiteral("WindowsError: 0xb7: ")));
        QCOMPARE(readFile(b), QByteArray("b"));
        QVERIFY(FileSystem::rename(a, path(QStringLiteral("sc.lnk"))));
        QCOMPARE(readFile(path(QStringLiteral("sc.lnk"))), QByteArray("a"));
    }

    void renameRefusesLockedFiles_data()
    {
        QTest::addColumn<bool>("lockDestination");
        QTest::newRow("origin") << false;
        QTest::newRow("destination") << true;
    }
    void renameRefusesLockedFiles()
    {
        QFETCH(bool, lockDestination);
        const QString a = path(QStringLiteral("la.txt"));
        const QString b = path(QStringLiteral("lb.txt"));
        QVERIFY(writeFile(a, "a"));
        QVERIFY(writeFile(b, "b"));
        const QString lockedName = lockDestination ? b : a;
        const Handle held = holdExclusively(lockedName);
        QVERIFY(held);
        // The message has to name the file that is held, which differs between the rows.
        const QString expected = QStringLiteral("Can't rename »%1«, the file is currently in use").arg(lockedName);

        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error renaming file")));
        // With the origin held, the destination is a free name, so only the hold can cause the
        // refusal. With the destination held, that file also exists already, and the message about
        // use must win over the one about the existing name.
        QVERIFY(!FileSystem::rename(a, lockDestination ? b : path(QStringLiteral("lc.txt")), &error));
        QCOMPARE(error, expected);

        // Emptied so that the second comparison cannot pass on the text of the first call.
        error.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Renaming failed: ")));
        // This call may replace an existing destination, so here the hold is the only obstacle in
        // both rows.
        QVERIFY(!FileSystem::uncheckedRenameReplace(a, b, &error));
        QCOMPARE(error, expected);
        // Both files can be read although the handle is still open: the hold does not keep plain
        // reads out.
        QCOMPARE(readFile(a), QByteArray("a"));
        QCOMPARE(readFile(b), QByteArray("b"));
    }

    void uncheckedRenameReplace()
    {
        const QString a = path(QStringLiteral("ua.txt"));
        const QString b = path(QStringLiteral("ub.txt"));
        QVERIFY(writeFile(a, "new"));
        QVERIFY(writeFile(b, "old"));
        // Replacing has to work even though the destination is read-only, without the caller
        // clearing that first.
        setFileReadOnly(b, true);
        QString error;
        QVERIFY(FileSystem::uncheckedRenameReplace(a, b, &error));
        QCOMPARE(readFile(b), QByteArray("new"));
        QVERIFY(!QFile::exists(a));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Renaming temp file to final failed: ")));
        QVERIFY(!FileSystem::uncheckedRenameReplace(path(QStringLiteral("missing")), b, &error));
        // 0x2 is the Windows code for a file that is not found; here it is the origin that is
        // missing.
        QVERIFY(error.startsWith(QStringLiteral("WindowsError: 0x2: ")));

        // Left to the caller to write through, as downloads do for many files at once; a new name needs no
        // permission change.
        QVERIFY(writeFile(a, "newer"));
        QVERIFY(FileSystem::uncheckedRenameReplace(a, path(QStringLiteral("uc.txt")), &error, false));
        QCOMPARE(readFile(path(QStringLiteral("uc.txt"))), QByteArray("newer"));
        QVERIFY(!QFile::exists(a));
    }

    // Files and folders reach the disk on request; each file has its own answer.
    void flushToDisk()
    {
        const QString a = path(QStringLiteral("flush-a.bin"));
        const QString b = path(QStringLiteral("flush-b.bin"));
        QVERIFY(writeFile(a, "a"));
        QVERIFY(writeFile(b, "b"));
        const auto errors = Files::flushFiles({toFilesystemPath(a), toFilesystemPath(path(QStringLiteral("missing"))), toFilesystemPath(b)});
        // Each result stands at the position of its path. The missing file is in the middle to
        // show that a failure does not stop the files after it.
        QCOMPARE(errors, (std::vector<uint32_t>{0, 2, 0}));
        QVERIFY(Files::flushFiles({}).empty());
        QCOMPARE(Files::flushFolder(toFilesystemPath(_dir.path())), 0u);
        QCOMPARE(Files::flushFolder(toFilesystemPath(path(QStringLiteral("missing")))), 2u);
        // A file where a folder is expected is no folder.
        QVERIFY(Files::flushFolder(toFilesystemPath(a)) != 0);
    }

    void remove()
    {
        const QString f = path(QStringLiteral("remove-me.txt"));
        QVERIFY(writeFile(f, "x"));
        setFileReadOnly(f, true);
        // A read-only file is removed as well, and the error argument may be left out.
        QVERIFY(FileSystem::remove(f));
        QVERIFY(!QFile::exists(f));

        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to delete:")));
        // The file is gone by now, so removing it a second time is a failure with a text, not a
        // silent success.
        QVERIFY(!FileSystem::remove(f, &error));
        QVERIFY(!error.isEmpty());
    }

    // A link goes as the link: what it points to keeps its content and its read-only mode.
    void removeLink_data()
    {
        QTest::addColumn<bool>("toFolder");
        QTest::newRow("link to a read-only file") << false;
        QTest::newRow("link to a read-only folder") << true;
    }
    void removeLink()
    {
        QFETCH(bool, toFolder);
        // Each row has a folder of its own, so names and read-only modes do not carry over to the
        // other row.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("target-dir"));
        const QString file = folder + QStringLiteral("/target.txt");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(file, "target"));
        const QString target = toFolder ? folder : file;
        setFileReadOnly(target, true);
        // Else an ordinary user could not clean up after the row.
        const auto writable = qScopeGuard([&] { setFileReadOnly(target, false); });
        // Taken after the target was made read-only, so this is the state that has to survive the
        // removal.
        const QFile::Permissions before = QFile::permissions(target);
        // The link lies beside the target folder and not inside it, so that folder being read-only
        // does not prevent the removal.
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(target, link));

        QVERIFY(FileSystem::remove(link));
        // isSymLink() looks at the link itself, while exists() would follow it to the target.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(readFile(file), QByteArray("target"));
        // Changing permissions through a link affects its target, so a remove() that first made
        // the path writable would be noticed here.
        QCOMPARE(QFile::permissions(target), before);
        // Confirms that no write permission was set to begin with; otherwise the comparison above
        // would show little.
        QCOMPARE(before & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
        // The checks have already run with the present rights and are repeated as an ordinary
        // user, whom the modes do bind.
        if (Test::overridesFileModes()) {
            Test::runRowAsOrdinaryUser();
        }
    }

    void hiddenAttribute()
    {
        const QString f = path(QStringLiteral("hidden.txt"));
        QVERIFY(writeFile(f, "x"));
        const auto native = toFilesystemPath(f);
        QVERIFY(!(*Files::attributes(native) & Files::Attribute::Hidden));
        setFileHidden(f, true);
        QVERIFY(*Files::attributes(native) & Files::Attribute::Hidden);
        setFileHidden(f, true); // already as wanted
        QVERIFY(*Files::attributes(native) & Files::Attribute::Hidden);
        setFileHidden(f, false);
        QVERIFY(!(*Files::attributes(native) & Files::Attribute::Hidden));
        setFileHidden(path(QStringLiteral("missing")), true); // left alone
        // Attributes of a missing file come back empty, which also shows that setFileHidden() did
        // not create it.
        QVERIFY(!Files::attributes(toFilesystemPath(path(QStringLiteral("missing")))));
    }

    void readOnly()
    {
        const QString f = path(QStringLiteral("ro.txt"));
        QVERIFY(writeFile(f, "x"));
        // Owner and group may both write at the start, so clearing the owner's permission alone
        // would not be enough for the next check.
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther);
        setFileReadOnly(f, true);
        QVERIFY(!(QFile::permissions(f) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
        QVERIFY(*Files::attributes(toFilesystemPath(f)) & Files::Attribute::ReadOnly);
        setFileReadOnlyWeak(f, false); // the owner cannot write: made writable
        QVERIFY(QFile::permissions(f) & QFile::WriteOwner);
        // Only the owner gets the write permission back: the mode goes from 0664 to 0444 and then
        // to 0644, so the group's permission is not restored.
        QVERIFY(!(QFile::permissions(f) & QFile::WriteGroup));

        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
        setFileReadOnlyWeak(f, false); // already writable: unchanged
        // Qt also reports what the current user may do, in separate User flags that were not set
        // above; they are masked out before comparing.
        QCOMPARE(QFile::permissions(f) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
        setFileReadOnlyWeak(f, true);
        QVERIFY(!(QFile::permissions(f) & QFile::WriteOwner));
        setFileReadOnly(f, false);
    }

    void openAndSeekFileSharedRead()
    {
        const QString f = path(QStringLiteral("seek.txt"));
        QVERIFY(writeFile(f, "0123456789"));
        QFile file(f);
        // Starts with some text to show that a successful call empties it.
        QString error = QStringLiteral("stale");
        // Reading starts at offset 4, so the first four of the ten digits are skipped.
        QVERIFY(FileSystem::openAndSeekFileSharedRead(&file, &error, 4));
        QVERIFY(error.isEmpty());
        QCOMPARE(file.readAll(), QByteArray("456789"));
        // Others may still rename and delete it.
        QVERIFY(QFile::rename(f, path(QStringLiteral("seek2.txt"))));
        file.close();

        QFile missing(path(QStringLiteral("missing")));
        QVERIFY(!FileSystem::openAndSeekFileSharedRead(&missing, &error, 0));
        QVERIFY(error.startsWith(QStringLiteral("WindowsError: 0x2: ")));
        // A failed open must leave the QFile closed, so that the caller can use it again.
        QVERIFY(!missing.isOpen());

        QFile negative(path(QStringLiteral("seek2.txt")));
        // The file exists under this name since the rename above, so the refusal is due to the
        // negative offset. A null error pointer is accepted.
        QVERIFY(!FileSystem::openAndSeekFileSharedRead(&negative, nullptr, -1));
    }

    void freeDiskSpace()
    {
        QVERIFY(Utility::freeDiskSpace(_dir.path()) > 0);
        // Unlike fileSystemForPath(), this does not fall back to an existing parent: an absent or
        // empty path gives -1, which cannot be mistaken for a full disk with 0 bytes.
        QCOMPARE(Utility::freeDiskSpace(path(QStringLiteral("does/not/exist"))), -1);
        QCOMPARE(Utility::freeDiskSpace(QString()), -1);
    }

    void lockModePrintsByName()
    {
        QString out;
        QDebug(&out) << LockMode::SharedRead;
        // Only part of the output is compared, since QDebug adds blanks and may put the name of
        // the type in front.
        QVERIFY(out.contains(QStringLiteral("SharedRead")));
    }
};

QTEST_GUILESS_MAIN(TestFileSystemBase)
#include "tst_filesystembase.moc"
