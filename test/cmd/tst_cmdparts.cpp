// The console program's pieces that need no server: short space ids and the unsynced-folders file.
#include "cmd/spacelist.h"
#include "cmd/unsyncedfolders.h"

#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <zlib.h>

using namespace HVX;

using PathSet = QSet<QString>;

class TestCmdParts : public QObject
{
    Q_OBJECT

    static void addFolder(SyncJournalDb &journal, const QString &path)
    {
        SyncFileItem item(path);
        item._type = CSyncEnums::ItemTypeDirectory;
        item._etag = QStringLiteral("etag-") + path;
        item._fileId = path.toUtf8() + "-id";
        QVERIFY(journal.setFileRecord(SyncJournalFileRecord::fromSyncFileItem(item)));
    }

    static QString etagOf(SyncJournalDb &journal, const QString &path) { return journal.getFileRecord(path).etag(); }

private Q_SLOTS:
    void testShortSpaceId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("space:24d0127");
        // Adler-32 of nothing is 1.
        QTest::newRow("empty") << QString() << QStringLiteral("space:1");
        const QString id = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$4c510ada-c86b-4815-8820-42cdf82c3d51");
        QTest::newRow("server id") << id << QStringLiteral("space:9b3f1224");
        // Over the UTF-8 bytes, not the UTF-16 units.
        const QByteArray umlaut = QString(QStringLiteral("\u00e4")).toUtf8();
        QTest::newRow("non-ASCII") << QStringLiteral("\u00e4")
                                   << QStringLiteral("space:") + QString::number(adler32(1, reinterpret_cast<const Bytef *>(umlaut.constData()), 2), 16);
    }

    void testShortSpaceId()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(SpaceList::shortSpaceId(id), expected);
    }

    void testParse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<PathSet>("expected");
        QTest::newRow("comments, empty and blank lines") << QByteArray("Photos\n# a comment\n\n  \nDocs/old/\n")
                                                         << PathSet{QStringLiteral("Photos/"), QStringLiteral("Docs/old/")};
        // CR LF line ends name the same folders.
        QTest::newRow("carriage returns") << QByteArray("Photos\r\nDocs/old/\r\n\r\n# note\r\n")
                                          << PathSet{QStringLiteral("Photos/"), QStringLiteral("Docs/old/")};
        QTest::newRow("no final line feed") << QByteArray("Photos") << PathSet{QStringLiteral("Photos/")};
        QTest::newRow("duplicates collapse") << QByteArray("A\nA/\nA\r\n") << PathSet{QStringLiteral("A/")};
        // Blanks are part of a name: not trimmed.
        QTest::newRow("leading blank kept") << QByteArray(" Photos\n") << PathSet{QStringLiteral(" Photos/")};
        QTest::newRow("comment after blank is a path") << QByteArray(" #x\n") << PathSet{QStringLiteral(" #x/")};
        QTest::newRow("UTF-8") << QString(QStringLiteral("B\u00fccher\n")).toUtf8() << PathSet{QStringLiteral("B\u00fccher/")};
        QTest::newRow("nothing") << QByteArray("# only\n\n") << PathSet{};
    }

    void testParse()
    {
        QFETCH(QByteArray, content);
        QFETCH(PathSet, expected);
        QCOMPARE(UnsyncedFolders::parse(content), expected);
    }

    void testRead()
    {
        QTemporaryDir dir;
        QVERIFY(!UnsyncedFolders::read(QString()).has_value());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not open file containing the list of unsynced folders: ")));
        QVERIFY(!UnsyncedFolders::read(dir.filePath(QStringLiteral("missing"))).has_value());

        QFile file(dir.filePath(QStringLiteral("list")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Photos\n");
        file.close();
        QCOMPARE(UnsyncedFolders::read(file.fileName()).value(), PathSet{QStringLiteral("Photos/")});
    }

    // Folders that enter or leave the list are listed again on the server; the others keep their ETags.
    void testApply()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath(QStringLiteral(".sync_journal.db"));
        {
            SyncJournalDb previousRun(dbPath);
            for (const auto &path : {QStringLiteral("Docs"), QStringLiteral("Docs/old"), QStringLiteral("Photos"), QStringLiteral("Music"), QStringLiteral("Keep")}) {
                addFolder(previousRun, path);
            }
            previousRun.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("Music/"), QStringLiteral("Keep/")});
        }
        // As in the program: a fresh journal object that has not opened its database yet.
        SyncJournalDb journal(dbPath);
        UnsyncedFolders::apply(journal, {QStringLiteral("Docs/old/"), QStringLiteral("Keep/")});

        bool ok = false;
        QCOMPARE(journal.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok), (PathSet{QStringLiteral("Docs/old/"), QStringLiteral("Keep/")}));
        QVERIFY(ok);
        QCOMPARE(etagOf(journal, QStringLiteral("Docs/old")), QStringLiteral("_invalid_"));
        QCOMPARE(etagOf(journal, QStringLiteral("Docs")), QStringLiteral("_invalid_"));
        QCOMPARE(etagOf(journal, QStringLiteral("Music")), QStringLiteral("_invalid_"));
        QCOMPARE(etagOf(journal, QStringLiteral("Keep")), QStringLiteral("etag-Keep"));
        QCOMPARE(etagOf(journal, QStringLiteral("Photos")), QStringLiteral("etag-Photos"));
    }
};

QTEST_GUILESS_MAIN(TestCmdParts)
#include "tst_cmdparts.moc"
