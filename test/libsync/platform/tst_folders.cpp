#include "platform/files.h"
#include "platform/folders.h"
#include "platform/syncroots.h"
#include "platform/winerror.h"
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <filesystem>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace HVX;
using namespace HVX::PlatformLayer;
namespace fs = std::filesystem;

// Folders below a sync root are reached from the root's handle: a link at any component, a step out of the root,
// another folder of the name or none is refused, and what is read of an entry is read through its own handle.
class TestFolders : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    fs::path root() const { return fs::path(_dir->filePath(u"root"_qs).toStdString()); }
    fs::path outside() const { return fs::path(_dir->filePath(u"outside"_qs).toStdString()); }
    static quint64 inodeOf(const fs::path &path)
    {
        struct stat st = {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // The relative folder replaced by a link to the same folder outside the root, which holds the same names.
    void swapForLink(const QString &relative)
    {
        const fs::path inside = root() / relative.toStdString();
        fs::rename(inside, _dir->filePath(u"moved-away"_qs).toStdString());
        fs::create_directory_symlink(outside() / relative.toStdString(), inside);
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        for (const auto &top : {root(), outside()}) {
            fs::create_directories(top / "a/b/c");
            QVERIFY(!Test::writeFile(QString::fromStdString(top / "a/b/c"), u"f.txt"_qs, "x").isEmpty());
        }
    }

    void cleanup()
    {
        Folders::setBeforeAccessForTesting({});
        _dir.reset();
    }

    void openBelowRefuses_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("withInode");
        QTest::addColumn<uint>("expected");
        QTest::newRow("as listed") << QString() << u"a/b/c"_qs << true << uint(WinError::Success);
        QTest::newRow("link at the first component") << u"link a"_qs << u"a/b/c"_qs << false << uint(WinError::FileInvalid);
        QTest::newRow("link at the second component") << u"link a/b"_qs << u"a/b/c"_qs << false << uint(WinError::FileInvalid);
        QTest::newRow("link at the third component") << u"link a/b/c"_qs << u"a/b/c"_qs << false << uint(WinError::FileInvalid);
        QTest::newRow(".. out of the root") << QString() << u"../outside/a"_qs << false << uint(WinError::FileInvalid);
        QTest::newRow(".. out of the root, from below") << QString() << u"a/b/../../../outside/a/b"_qs << false << uint(WinError::FileInvalid);
        QTest::newRow("another folder of the name") << u"replace a/b/c"_qs << u"a/b/c"_qs << true << uint(WinError::FileInvalid);
        QTest::newRow("a file of the name") << u"file a/b"_qs << u"a/b/c"_qs << false << uint(WinError::FileInvalid);
        QTest::newRow("gone") << u"remove a/b"_qs << u"a/b/c"_qs << true << uint(WinError::FileNotFound);
    }

    void openBelowRefuses()
    {
        QFETCH(QString, change);
        QFETCH(QString, relative);
        QFETCH(bool, withInode);
        QFETCH(uint, expected);
        const quint64 listed = inodeOf(root() / "a/b/c");
        const QString what = change.section(u' ', 0, 0);
        const QString where = change.section(u' ', 1);
        if (what == u"link"_qs) {
            swapForLink(where);
        } else if (what == u"replace"_qs) {
            fs::rename(root() / where.toStdString(), root() / "old");
            fs::create_directory(root() / where.toStdString());
        } else if (what == u"file"_qs) {
            fs::remove_all(root() / where.toStdString());
            QVERIFY(Test::writeFile(QString::fromStdString(root() / where.toStdString()), "a file"));
        } else if (what == u"remove"_qs) {
            fs::remove_all(root() / where.toStdString());
        }

        const auto rootHandle = Folders::openRoot(root());
        QCOMPARE(rootHandle.error, WinError::Success);
        for (const bool forListing : {true, false}) {
            const auto opened = Folders::openBelow(rootHandle.handle.fd(), relative.toStdString(), withInode ? listed : 0, forListing);
            QCOMPARE(opened.error, expected);
            QCOMPARE(opened.handle.isValid(), expected == WinError::Success);
        }

        // Through the registry of roots as well, with the hook called right before the open.
        const SyncRoots::Registration registration(root());
        QCOMPARE(registration.error(), WinError::Success);
        QList<Folders::Access> accesses;
        Folders::setBeforeAccessForTesting([&](const fs::path &folder, Folders::Access access) {
            QCOMPARE(folder, (root() / relative.toStdString()).lexically_normal());
            accesses << access;
        });
        const auto absolute = root() / relative.toStdString();
        const auto listing = SyncRoots::folderToList(absolute, withInode ? listed : 0, Folders::Access::List);
        if (absolute.lexically_normal().lexically_relative(root()).begin()->native() == "..") {
            // Not below the root: reached by its path, as before.
            QVERIFY(!listing.belowRoot);
            QCOMPARE(accesses, QList<Folders::Access>{});
            return;
        }
        QVERIFY(listing.belowRoot);
        QCOMPARE(listing.error, expected);
        const auto walk = SyncRoots::folderAt(absolute, withInode ? listed : 0, false, Folders::Access::Walk);
        QCOMPARE(walk.error, expected);
        QCOMPARE(accesses, (QList<Folders::Access>{Folders::Access::List, Folders::Access::Walk}));
        const auto parent = SyncRoots::parentOf(absolute / "f.txt", Folders::Access::ContentRead);
        QVERIFY(parent.belowRoot);
        // The parent is not checked for its inode, only reached without a link.
        QCOMPARE(parent.error, what == u"replace"_qs ? uint(WinError::Success) : expected);
    }

    // A listing reads the names of the folder it holds, whatever is at its path by then.
    void listReadsTheFolderHeld()
    {
        const SyncRoots::Registration registration(root());
        const auto folder = SyncRoots::folderToList(root() / "a/b/c", inodeOf(root() / "a/b/c"), Folders::Access::List);
        QCOMPARE(folder.error, WinError::Success);
        QVERIFY(!Test::writeFile(QString::fromStdString(root() / "a/b/c"), u"mine.txt"_qs, "y").isEmpty());
        swapForLink(u"a/b/c"_qs);
        QVERIFY(!Test::writeFile(QString::fromStdString(outside() / "a/b/c"), u"theirs.txt"_qs, "z").isEmpty());
        for (int twice = 0; twice < 2; ++twice) {
            const auto listing = Folders::list(folder.folder.fd());
            QCOMPARE(listing.error, WinError::Success);
            QStringList names;
            for (const auto &[name, kind] : listing.entries) {
                names << QString::fromStdString(name) + (kind == Files::Kind::File ? u":file"_qs : u":other"_qs);
            }
            names.sort();
            QCOMPARE(names, (QStringList{u"f.txt:file"_qs, u"mine.txt:file"_qs}));
        }
    }

    // An entry's metadata, its hidden mark among it, is read through its own handle: a link above it is not
    // followed to another file of the name.
    void informationAtReadsTheEntryItself()
    {
        const SyncRoots::Registration registration(root());
        const auto folder = SyncRoots::folderToList(root() / "a/b/c", 0, Folders::Access::List);
        QCOMPARE(folder.error, WinError::Success);
        const auto outsideFile = outside() / "a/b/c/f.txt";
        QCOMPARE(::setxattr(outsideFile.c_str(), "user.veltaro.hidden", "1", 1, 0), 0);
        const quint64 mine = inodeOf(root() / "a/b/c/f.txt");
        swapForLink(u"a/b"_qs);

        const auto info = Files::informationAt(folder.folder.fd(), "f.txt");
        QVERIFY(info);
        QCOMPARE(info->inode, mine);
        QCOMPARE(info->kind, Files::Kind::File);
        QVERIFY(!info->hidden);
        // So does the call that is given the entry's path too: the mark at the path is another file's.
        const auto content = Files::openContentAt(folder.folder.fd(), "f.txt", mine, root() / "a/b/c/f.txt");
        QCOMPARE(content.error, WinError::Success);
        QVERIFY(!Files::information(content.handle)->hidden);
        Files::close(content.handle);
        QCOMPARE(Files::kindAt(folder.folder.fd(), "f.txt"), std::optional(Files::Kind::File));
        // The mark of the entry itself is seen.
        QCOMPARE(::setxattr(QFile::encodeName(_dir->filePath(u"moved-away/c/f.txt"_qs)).constData(), "user.veltaro.hidden", "1", 1, 0), 0);
        QVERIFY(Files::informationAt(folder.folder.fd(), "f.txt")->hidden);
        QVERIFY(!Files::informationAt(folder.folder.fd(), "gone.txt"));
    }
};

QTEST_GUILESS_MAIN(TestFolders)
#include "tst_folders.moc"
