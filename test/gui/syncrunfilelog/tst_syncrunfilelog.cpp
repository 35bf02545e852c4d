/*
 * Drives the sync-run log directly, with hand-made items and no server, and compares what it
 * writes to the file character by character. Tests go through run(), which performs one start, log
 * and finish cycle on a temporary folder, and then read the file back, mostly with lines(). A
 * complete first run with one logged item gives five lines: two of header, the start, the item and
 * the finish. Item expectations are variations of downloadedItem(), so a change to its values has
 * to be carried into the expected strings.
 */
#include "support/testutils.h"

#include "filesystem/filesystem.h"
#include "platform/files.h"
#include "syncfileitem/syncfileitem.h"
#include "syncrunfilelog/syncrunfilelog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

using namespace HVX;

namespace {
const QString header = u"# timestamp | duration | file | instruction | dir | modtime | etag | size | fileId | status | errorString | http result code | "
                       u"other size | other modtime | X-Request-ID"_qs;
const QRegularExpression startLine(u"^#=#=#=# Syncrun started \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_qs);
// Durations are matched by form, not by value, and the trailing space is part of the line.
const QRegularExpression finishLine(u"^#=#=#=# Syncrun finished \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\(last step: duration\\(\\d+h, \\d+min, \\d+s, "
                                    u"\\d+ms\\) , total: duration\\(\\d+h, \\d+min, \\d+s, \\d+ms\\) \\) $"_qs);

bool isHidden(const QString &path)
{
    const auto attributes = PlatformLayer::Files::attributes(FileSystem::toFilesystemPath(path));
    // Attributes that could not be read give false, so this also fails for a log that does not
    // exist.
    return attributes && (*attributes & PlatformLayer::Files::Attribute::Hidden);
}

// A downloaded file as the propagator leaves it.
SyncFileItem downloadedItem()
{
    SyncFileItem item(u"docs/a.txt"_qs);
    item.setInstruction(CSyncEnums::CSYNC_INSTRUCTION_NEW);
    item._direction = SyncFileItem::Down;
    // An HTTP date in GMT. The log shows it in its first column as 2025-03-04T10:11:12Z.
    item._responseTimeStamp = "Tue, 04 Mar 2025 10:11:12 GMT";
    // This value and those below differ from one another, so each can be told apart in its column:
    // 17, e1, 1024, id1, 200 and r1.
    item._modtime = 17;
    item._etag = u"e1"_qs;
    item._size = 1024;
    item._fileId = "id1";
    item._status = SyncFileItem::Success;
    item._httpErrorCode = 200;
    item._requestId = "r1";
    return item;
}
}

// The per-folder sync-run log: its lines, exactly, and its one rotation.
class TestSyncRunFileLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    // The slash at the end matters twice: logPath() appends the file name directly, and the header
    // line repeats the path exactly as it was handed to start().
    QString folderPath() const { return _dir->path() + u'/'; }
    QString logPath() const { return folderPath() + u".VeltaroSync.log"_qs; }
    QStringList lines() const
    {
        QStringList all = QString::fromUtf8(Test::readFile(logPath())).split(u'\n');
        // Text ending in a newline splits into one empty piece too many. Just that last one is
        // removed, so a blank line inside the log would still be counted and noticed.
        if (!all.isEmpty() && all.last().isEmpty()) {
            all.removeLast();
        }
        return all;
    }

    // One run that logs the items.
    void run(const QList<SyncFileItem> &items)
    {
        // A new log object for each run, so what a second run knows of the first can only come
        // from the file on disk. Items are logged in list order.
        SyncRunFileLog log;
        log.start(folderPath());
        for (const auto &item : items) {
            log.logItem(item);
        }
        log.finish();
    }

private Q_SLOTS:
    void init()
    {
        // Every test function and every data row gets its own empty directory; the assignment
        // deletes the one before it along with its files.
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    void firstAndSecondRun()
    {
        run({downloadedItem()});
        QVERIFY(isHidden(logPath()));
        QStringList all = lines();
        QCOMPARE(all.size(), 5);
        QCOMPARE(all.at(0), u"Log for:"_qs + folderPath());
        QCOMPARE(all.at(1), header);
        QVERIFY2(startLine.match(all.at(2)).hasMatch(), qPrintable(all.at(2)));
        // The empty column between direction and modification time is part of the format. The
        // error column is empty as well, which leaves two spaces between its separators.
        QCOMPARE(all.at(3),
            u"2025-03-04T10:11:12Z | docs/a.txt | CSyncEnums::CSYNC_INSTRUCTION_NEW | HVX::SyncFileItem::Down | | 17 | e1 | 1024 | id1 | "
            u"HVX::SyncFileItem::Success |  | 200 | 0 | 0 | r1 | "_qs);
        QVERIFY2(finishLine.match(all.at(4)).hasMatch(), qPrintable(all.at(4)));

        // The next run appends, without a header.
        run({});
        all = lines();
        // Five lines from the first run plus start and finish of an empty one, at indexes 5 and 6.
        QCOMPARE(all.size(), 7);
        QVERIFY(startLine.match(all.at(5)).hasMatch());
        QVERIFY(finishLine.match(all.at(6)).hasMatch());
        QCOMPARE(all.count(header), 1);
    }

    void itemLines_data()
    {
        // The word in this column selects a branch in itemLines(). An empty expected line means
        // that the item must leave no line at all.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");

        // A rename puts both names into the file column, old and new joined by an arrow.
        QTest::newRow("rename") << "rename"
                                << u"2025-03-04T10:11:12Z | docs/old.txt -> docs/new.txt | CSyncEnums::CSYNC_INSTRUCTION_RENAME | HVX::SyncFileItem::Down | | 17 | "
                                   u"e1 | 1024 | id1 | HVX::SyncFileItem::Success |  | 200 | 0 | 0 | r1 | "_qs;
        // Without a usable reply time the column stays empty and the line begins with the
        // separator. A date that cannot be parsed, two rows down, gives the same line.
        QTest::newRow("no reply time") << "no date"
                                       << u" | docs/a.txt | CSyncEnums::CSYNC_INSTRUCTION_NEW | HVX::SyncFileItem::Down | | 17 | e1 | 1024 | id1 | "
                                          u"HVX::SyncFileItem::Success |  | 200 | 0 | 0 | r1 | "_qs;
        QTest::newRow("unparsable reply time") << "bad date"
                                               << u" | docs/a.txt | CSyncEnums::CSYNC_INSTRUCTION_NEW | HVX::SyncFileItem::Down | | 17 | e1 | 1024 | id1 | "
                                                  u"HVX::SyncFileItem::Success |  | 200 | 0 | 0 | r1 | "_qs;
        // Shows the columns that are 0 for a plain download: the previous size 900 and the
        // previous modification time 12 follow the result code 403.
        QTest::newRow("failed upload")
            << "error"
            << u"2025-03-04T10:11:12Z | docs/a.txt | CSyncEnums::CSYNC_INSTRUCTION_SYNC | HVX::SyncFileItem::Up | | 17 | e1 | 1024 | id1 | "
               u"HVX::SyncFileItem::NormalError | Server replied \"403 Forbidden\" | 403 | 900 | 12 | r1 | "_qs;
        // Numbers that match no enumerator are written as the type's name with the number in
        // parentheses, here 6 and 14, so the line keeps all its columns.
        QTest::newRow("value without a name")
            << "unnamed"
            << u"2025-03-04T10:11:12Z | docs/a.txt | CSyncEnums::SyncInstruction(6) | HVX::SyncFileItem::Down | | 17 | e1 | 1024 | id1 | "
               u"HVX::SyncFileItem::Status(14) |  | 200 | 0 | 0 | r1 | "_qs;
        QTest::newRow("ignored") << "ignore" << QString();
        QTest::newRow("no direction") << "none" << QString();
    }

    void itemLines()
    {
        QFETCH(QString, change);
        QFETCH(QString, line);

        // Starts from the plain download and changes just what the row is about. A word that
        // matches no branch leaves the item as it is, so a new row needs its branch here.
        SyncFileItem item = downloadedItem();
        if (change == u"rename") {
            item.setLocalName(u"docs/old.txt"_qs);
            item._renameTarget = u"docs/new.txt"_qs;
            item.setInstruction(CSyncEnums::CSYNC_INSTRUCTION_RENAME);
        } else if (change == u"no date") {
            item._responseTimeStamp.clear();
        } else if (change == u"bad date") {
            item._responseTimeStamp = "yesterday";
        } else if (change == u"error") {
            item.setInstruction(CSyncEnums::CSYNC_INSTRUCTION_SYNC);
            item._direction = SyncFileItem::Up;
            item._status = SyncFileItem::NormalError;
            item._errorString = u"Server replied \"403 Forbidden\""_qs;
            item._httpErrorCode = 403;
            item._previousSize = 900;
            item._previousModtime = 12;
        } else if (change == u"unnamed") {
            item.setInstruction(static_cast<CSyncEnums::SyncInstruction>(6));
            item._status = static_cast<SyncFileItem::Status>(14);
        } else if (change == u"ignore") {
            item.setInstruction(CSyncEnums::CSYNC_INSTRUCTION_IGNORE);
        } else if (change == u"none") {
            item._direction = SyncFileItem::None;
        }

        run({item});
        // Four lines without the item, five with it; the item is then at index 3, after the two
        // header lines and the start.
        const QStringList all = lines();
        // Header, start, the item's line when it has one, finish.
        QCOMPARE(all.size(), line.isEmpty() ? 4 : 5);
        if (!line.isEmpty()) {
            QCOMPARE(all.at(3), line);
        }
        QVERIFY(finishLine.match(all.last()).hasMatch());
    }

    // Past 10 MiB the next start moves the log to ".1", replacing an older one, and begins a new one.
    void rotation_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotated");
        // 10 * 1024 * 1024 is 10485760. A log of exactly this size is still appended to, and one
        // byte more moves it aside.
        QTest::newRow("at the limit") << qint64(10485760) << false;
        QTest::newRow("one byte more") << qint64(10485761) << true;
    }

    void rotation()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotated);

        const QByteArray old(size, 'x');
        QVERIFY(Test::writeFile(logPath(), old));
        // An older generation is there in both rows: it must be replaced when the log rotates and
        // left untouched when it does not.
        QVERIFY(Test::writeFile(logPath() + u".1"_qs, "older generation"));
        run({downloadedItem()});

        if (rotated) {
            QCOMPARE(Test::readFile(logPath() + u".1"_qs), old);
            QVERIFY(isHidden(logPath()));
            const QStringList all = lines();
            QCOMPARE(all.size(), 5);
            QCOMPARE(all.at(0), u"Log for:"_qs + folderPath());
            QCOMPARE(all.at(1), header);
        } else {
            QCOMPARE(Test::readFile(logPath() + u".1"_qs), QByteArray("older generation"));
            const QByteArray now = Test::readFile(logPath());
            QVERIFY(now.startsWith(old));
            // The old content has no newline at its end, so the start line follows the last x
            // directly. Cutting at the old size, instead of using lines(), lets the start pattern
            // match from its first character.
            const QStringList appended = QString::fromUtf8(now.mid(old.size())).split(u'\n', Qt::SkipEmptyParts);
            // Start, item and finish, no header.
            QCOMPARE(appended.size(), 3);
            QVERIFY(startLine.match(appended.first()).hasMatch());
        }
    }

    // A folder where the log cannot be written loses the lines without notice.
    void unwritableFolder()
    {
        // A directory in the log's place makes opening it as a file fail on any platform, without
        // changing permissions.
        QVERIFY(QDir().mkpath(logPath()));
        // Besides silencing the warning, this makes the test fail if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Cannot open .*\\.VeltaroSync\\.log"_qs));
        // The item and the finish are still passed to the log after the failed start, so both
        // calls have to cope with a file that was not opened.
        run({downloadedItem()});
        QVERIFY(QFileInfo(logPath()).isDir());
    }
};

QTEST_GUILESS_MAIN(TestSyncRunFileLog)
#include "tst_syncrunfilelog.moc"
