/*
 * Runs real syncs between a local folder and the test server and checks the log that those runs
 * leave in the folder's root. init() starts the fixture with two remote files, a remote folder and
 * one local file, and the line counts rest on these four items. Expected lines are built from the
 * server's own metadata and request log, while times are swapped for placeholders because they
 * differ between runs. The second test checks that the log and its rotated copy stay out of the
 * sync and out of the folder's change signal.
 */
#include "support/gui/folderrunfixture.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "filesystem/filesystem.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"
#include "platform/files.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
// Appended straight to localRoot(), so that path has to end with a slash. The same name also
// serves as the path relative to the server's space.
const QString logName = u".VeltaroSync.log"_qs;

QStringList linesOf(const QString &path)
{
    // Skipping empty parts drops the piece after the final newline, so the size of the list is the
    // number of lines that hold text.
    return QString::fromUtf8(Test::readFile(path)).split(u'\n', Qt::SkipEmptyParts);
}

bool isHidden(const QString &path)
{
    // An empty result, when the attributes could not be read, counts as not hidden, so a missing
    // log fails the check too.
    const auto attributes = PlatformLayer::Files::attributes(FileSystem::toFilesystemPath(path));
    return attributes && (*attributes & PlatformLayer::Files::Attribute::Hidden);
}

const QRegularExpression startLine(u"^#=#=#=# Syncrun started \\S+Z$"_qs);
// The line ends with a space after the last parenthesis. linesOf() does not trim, so the pattern
// has to ask for it.
const QRegularExpression finishLine(u"^#=#=#=# Syncrun finished \\S+Z \\(last step: duration\\(.*\\) , total: duration\\(.*\\) \\) $"_qs);
}

// The sync-run log as a folder writes it during real runs against the test server, and that it never reaches
// the server.
class TestFolderRunLog : public QObject
{
    Q_OBJECT

    Test::FolderRunFixture _fixture;

    QString localRoot() const { return _fixture.localRoot(); }
    QString logPath() const { return localRoot() + logName; }

    Folder *folderAfterFirstRun() { return _fixture.folderAfterFirstRun(SyncResult::Success); }

    // The item line the log holds for a file that the run synced without error.
    QString expectedLine(const QString &path, const QString &instruction, const QString &direction, int httpCode, const QString &requestId) const
    {
        const QJsonObject meta = _fixture.server->metadata(u"alice"_qs, path);
        // A folder is logged with size 0, whatever size the server states for it.
        const QString size = meta.value(u"isDir"_qs).toBool() ? u"0"_qs : QString::number(meta.value(u"size"_qs).toInteger());
        // All ten values go in with one arg() call, which fills the markers in a single pass: a
        // percent sign in a path or etag is not taken for another marker. TIME and MTIME are the
        // words that linesOfRuns() puts into the real lines before comparing.
        return u"%1 | %2 | CSyncEnums::%3 | HVX::SyncFileItem::%4 | | %5 | %6 | %7 | %8 | HVX::SyncFileItem::Success |  | %9 | 0 | 0 | %10 | "_qs.arg(
            u"TIME"_qs, path, instruction, direction, u"MTIME"_qs, meta.value(u"etag"_qs).toString(), size, meta.value(u"fileId"_qs).toString(),
            QString::number(httpCode), requestId);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_fixture.setUp());
        // The tests write files right before a run, and with a minimum age above zero such a fresh
        // file could be passed over.
        SyncEngine::minimumFileAgeForUpload = 0s;
        FolderWatcher::NotificationDelay = 100ms;
        // Far longer than the test takes, so no retry after the failed run can add lines while
        // they are being counted.
        Folder::SyncRetryDelay = 1h;
    }

    void init()
    {
        QVERIFY(_fixture.start({{u"alice"_qs, {{u"a.txt"_qs, "remote a"}, {u"docs/"_qs, {}}, {u"docs/b.txt"_qs, "remote b"}}}}));
        QVERIFY(Test::writeFile(localRoot() + u"up.txt"_qs, "local"));
    }

    void cleanup() { QVERIFY(_fixture.stop()); }

    // A run's lines: the header of a new file, the start, one line per synced item, the finish.
    void linesOfRuns()
    {
        // Has to come before the run: request ids are later looked up by file name, and entries
        // from earlier requests would mix with those of this run.
        QVERIFY(_fixture.server->clearRequestLog());
        auto *folder = folderAfterFirstRun();
        QVERIFY(folder);
        QVERIFY(isHidden(logPath()));

        QStringList lines = linesOf(logPath());
        // Two header lines, the start, four items (a.txt, docs, docs/b.txt, up.txt) and the finish
        // make 8, with the items at indexes 3 to 6.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.at(0), u"Log for:"_qs + folder->path());
        QCOMPARE(lines.at(1),
            u"# timestamp | duration | file | instruction | dir | modtime | etag | size | fileId | status | errorString | http result code | other size | "
            u"other modtime | X-Request-ID"_qs);
        QVERIFY(startLine.match(lines.at(2)).hasMatch());
        QVERIFY2(finishLine.match(lines.at(7)).hasMatch(), qPrintable(lines.at(7)));

        // The request ids the server saw, by path.
        QMap<QString, QString> requestIds;
        for (const auto &entry : _fixture.server->requestLog()) {
            const QJsonObject request = entry.toObject();
            const QString id = request.value(u"headers"_qs).toObject().value(u"x-request-id"_qs).toString();
            if (request.value(u"method"_qs).toString() == u"GET") {
                // The key is the last part of the URL path, so docs/b.txt is found as "b.txt". A
                // later GET with the same last part replaces the earlier id.
                requestIds.insert(QUrl(request.value(u"url"_qs).toString()).path().section(u'/', -1), id);
            }
        }
        QStringList items = lines.mid(3, 4);
        // Times and modification times as the server gave them; a folder made locally had no reply.
        static const QRegularExpression serverTime(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\| "_qs);
        static const QRegularExpression mtime(u" \\| HVX::SyncFileItem::(Down|Up) \\| \\| \\d+ \\| "_qs);
        for (QString &item : items) {
            // The folder's line has an empty time column and thus begins with the separator. It
            // gets its own word, which also proves that the column was empty.
            if (item.startsWith(u" | docs | "_qs)) {
                item.prepend(u"NONE"_qs);
            } else {
                QVERIFY2(serverTime.match(item).hasMatch(), qPrintable(item));
                // A time such as 2025-03-04T10:11:12Z is 20 characters long; the match above made
                // sure that the line begins with one.
                item.replace(0, 20, u"TIME"_qs);
            }
            // The backreference keeps the direction, Down or Up, and just the digits of the
            // modification time are replaced.
            item.replace(mtime, u" | HVX::SyncFileItem::\\1 | | MTIME | "_qs);
        }
        std::sort(items.begin(), items.end());
        QStringList expected = {expectedLine(u"a.txt"_qs, u"CSYNC_INSTRUCTION_NEW"_qs, u"Down"_qs, 200, requestIds.value(u"a.txt"_qs)),
            expectedLine(u"docs/b.txt"_qs, u"CSYNC_INSTRUCTION_NEW"_qs, u"Down"_qs, 200, requestIds.value(u"b.txt"_qs))};
        for (const QString &line : expected) {
            QVERIFY2(items.contains(line), qPrintable(line));
        }
        // No download belongs to the folder, so its result code is 0 and its request id is empty,
        // while etag and file id still come from the server.
        QVERIFY(items.contains(u"NONE | docs | CSyncEnums::CSYNC_INSTRUCTION_NEW | HVX::SyncFileItem::Down | | MTIME | %1 | 0 | %2 | HVX::SyncFileItem::Success |  | 0 | 0 | 0 |  | "_qs.arg(
            _fixture.server->metadata(u"alice"_qs, u"docs"_qs).value(u"etag"_qs).toString(), _fixture.server->metadata(u"alice"_qs, u"docs"_qs).value(u"fileId"_qs).toString())));
        // The upload is checked by name, instruction and direction, and for being logged exactly
        // once; its remaining columns are not compared.
        QVERIFY(items.filter(u"| up.txt | CSyncEnums::CSYNC_INSTRUCTION_NEW | HVX::SyncFileItem::Up |"_qs).size() == 1);

        // A run without changes: its start and finish only.
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        lines = linesOf(logPath());
        // The 8 lines from before stay and two are added, at indexes 8 and 9.
        QCOMPARE(lines.size(), 10);
        QVERIFY(startLine.match(lines.at(8)).hasMatch());
        QVERIFY(finishLine.match(lines.at(9)).hasMatch());

        // A failed run finishes its log too, with the item's error.
        QVERIFY(_fixture.server->addFault(Test::alwaysFault(u"GET"_qs, u".*/fails\\.txt$"_qs, {{u"status"_qs, 403}})) >= 0);
        QVERIFY(!_fixture.server->putRemoteFile(u"alice"_qs, u"fails.txt"_qs, "x").isEmpty());
        QCOMPARE(Test::runNow(folder), SyncResult::Error);
        lines = linesOf(logPath());
        // 10 lines plus start, item and finish: the item is at index 11 and the finish at 12.
        QCOMPARE(lines.size(), 13);
        QVERIFY2(lines.at(11).contains(u"| fails.txt | CSyncEnums::CSYNC_INSTRUCTION_NEW | HVX::SyncFileItem::Down | | "_qs), qPrintable(lines.at(11)));
        QVERIFY(lines.at(11).contains(u" | HVX::SyncFileItem::NormalError | Server replied \"403 Forbidden\" to \"GET "_qs));
        QVERIFY(lines.at(11).contains(u"/fails.txt\" | 403 | "_qs));
        QVERIFY(finishLine.match(lines.at(12)).hasMatch());
        // Three runs have written to the file by now, and the header is still there once.
        QCOMPARE(lines.count(u"Log for:"_qs + folder->path()), 1);
    }

    // The log and its older generation never reach the server, whether hidden files are synced or not; a copy
    // another device put there is left alone.
    void neverSynced_data()
    {
        QTest::addColumn<bool>("ignoreHiddenFiles");
        QTest::newRow("hidden files ignored") << true;
        QTest::newRow("hidden files synced") << false;
    }

    void neverSynced()
    {
        QFETCH(bool, ignoreHiddenFiles);
        QVERIFY(!_fixture.server->putRemoteFile(u"alice"_qs, logName + u".1"_qs, "another device's").isEmpty());
        // Big enough to be moved aside at the next start.
        QVERIFY(Test::writeFile(logPath(), QByteArray(10 * 1024 * 1024 + 1, 'x')));
        QVERIFY(Test::writeFile(localRoot() + u".keep"_qs, "hidden"));

        // The folder is added with sync still off, because the hidden-files setting has to be in
        // place before the first run. setSyncEnabled() then lets that run begin.
        auto *folder = Test::addReadyFolder(_fixture.accountState, *_fixture.server, localRoot());
        QVERIFY(folder);
        folder->setIgnoreHiddenFiles(ignoreHiddenFiles);
        _fixture.folderMan->setSyncEnabled(true);
        QCOMPARE(Test::waitForRun(folder), SyncResult::Success);
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        // The size is still that of the big local file after two runs: the second start did not
        // rotate the short new log over it, and the server's 16-byte file of the same name was not
        // downloaded over it.
        QCOMPARE(QFileInfo(logPath() + u".1"_qs).size(), 10 * 1024 * 1024 + 1);
        QVERIFY(linesOf(logPath()).first().startsWith(u"Log for:"_qs));

        QVERIFY(_fixture.server->metadata(u"alice"_qs, logName).isEmpty());
        QCOMPARE(Test::readFile(_fixture.server->spacePath(u"alice"_qs) + u'/' + logName + u".1"_qs), QByteArray("another device's"));
        // The control file: an ordinary hidden file reaches the server exactly when hidden files
        // are synced, so the log's absence there does not depend on that setting.
        QCOMPARE(_fixture.server->metadata(u"alice"_qs, u".keep"_qs).isEmpty(), ignoreHiddenFiles);
        QCOMPARE(Test::readFile(localRoot() + logName + u".1"_qs).size(), 10 * 1024 * 1024 + 1);
        // The watcher drops the changes of both: a run writes and moves them, a user's edit comes through alone.
        QStringList changed;
        connect(folder, &Folder::watchedFileChangedExternally, this, [&changed](const QString &path) { changed.append(path); });
        // Makes the log too big again, so the next run both moves it and writes a new one while
        // the signal is being recorded.
        QVERIFY(Test::writeFile(logPath(), QByteArray(10 * 1024 * 1024 + 1, 'y')));
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        QVERIFY(Test::writeFile(localRoot() + u"up.txt"_qs, "edited"));
        QTRY_VERIFY(changed.contains(localRoot() + u"up.txt"_qs));
        // The edit was made last, so once it has arrived the earlier changes have had their time
        // as well. Comparing the whole list also rules out a second signal for the same file.
        QCOMPARE(changed, QStringList{localRoot() + u"up.txt"_qs});
        // The lambda refers to the local list, but the folder and this object outlive the
        // function, so the connection has to go before it returns.
        disconnect(folder, &Folder::watchedFileChangedExternally, this, nullptr);
    }
};

QTEST_MAIN(TestFolderRunLog)
#include "tst_folderrunlog.moc"
