/*
 * Checks LogArchive on real files in temporary folders, in its two uses: compressing a single
 * file, and compressing the previous log and then pruning old logs of one program. File times are
 * set explicitly, because the pruning goes by modification time and not by name. Results are read
 * back with gunzip() or as a folder listing.
 */
#include "logger/logarchive.h"
#include "gunzip.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>


using namespace HVX;

namespace {
const QString app = QStringLiteral("app");

// The flush has to come before setFileTime(): data still in the buffer would be written at close
// and move the modification time to now. The chain stops at the first step that fails and returns
// false.
bool writeAt(const QString &path, const QByteArray &data, const QDateTime &modified)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush() && f.setFileTime(modified, QFileDevice::FileModificationTime);
}

}

class TestLogArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compress()
    {
        QTemporaryDir dir;
        QByteArray data;
        // Multiples of 7919 give varied text rather than one repeated pattern. The last one,
        // 299999 * 7919 = 2375692081, does not fit a 32-bit int, hence the qint64.
        for (int i = 0; i < 300000; ++i) {
            data.append(QByteArray::number(qint64(i) * 7919)).append(' ');
        }
        QVERIFY(data.size() > 2 * 1048576);
        const QString source = dir.filePath(QStringLiteral("source.log"));
        QVERIFY(writeAt(source, data, QDateTime::currentDateTime()));
        QVERIFY(LogArchive::compressFile(source, source + QStringLiteral(".gz")));
        QCOMPARE(gunzip(source + QStringLiteral(".gz")), data);

        // A source that cannot be opened and a target in a folder that does not exist must both be
        // reported as failure.
        QVERIFY(!LogArchive::compressFile(dir.filePath(QStringLiteral("missing.log")), dir.filePath(QStringLiteral("missing.log.gz"))));
        QVERIFY(!LogArchive::compressFile(source, dir.filePath(QStringLiteral("no/such/folder.gz"))));
    }

    void compressedLogKeepsItsTime()
    {
        QTemporaryDir dir;
        const QString previous = dir.filePath(QStringLiteral("app-0102_10.00.00.000.log"));
        // Three days back, so that a gzip file carrying the time of its own creation cannot pass
        // for one that kept the log's time.
        const QDateTime ended = QDateTime::currentDateTime().addDays(-3);
        QVERIFY(writeAt(previous, "lines\n", ended));
        LogArchive::compressAndPrune(previous, dir.path(), 5, app);
        QVERIFY(!QFile::exists(previous));
        QCOMPARE(gunzip(previous + QStringLiteral(".gz")), QByteArray("lines\n"));
        // Compared in whole seconds, so fractions lost on the way do not matter.
        QCOMPARE(QFileInfo(previous + QStringLiteral(".gz")).lastModified().toSecsSinceEpoch(), ended.toSecsSinceEpoch());
    }

    void failedCompressionLeavesTheLog()
    {
        QTemporaryDir dir;
        const QString previous = dir.filePath(QStringLiteral("app-0102_10.00.00.000.log"));
        QVERIFY(writeAt(previous, "lines\n", QDateTime::currentDateTime()));
        // The target name is taken by a folder: the gzip file cannot be created.
        QVERIFY(QDir().mkpath(previous + QStringLiteral(".gz")));
        LogArchive::compressAndPrune(previous, dir.path(), 5, app);
        // The log may only be deleted once its gzip file is complete, or its lines would be lost.
        QVERIFY(QFile::exists(previous));
    }

    void pruneNewestByTime_data()
    {
        QTest::addColumn<QStringList>("names"); // oldest first; ".log" ones failed to compress
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QStringList>("remaining");
        // The names carry no year, so "app-0101" sorts before "app-1230" although it was written
        // later. Pruning in name order would delete the newest logs here.
        const QStringList yearEnd = {QStringLiteral("app-1230_23.00.00.000.log.gz"), QStringLiteral("app-1231_08.00.00.000.log.gz"),
            QStringLiteral("app-1231_23.59.59.999.log.gz"), QStringLiteral("app-0101_00.00.00.001.log.gz"), QStringLiteral("app-0101_09.00.00.000.log.gz"),
            QStringLiteral("app-0102_09.00.00.000.log.gz"), QStringLiteral("app-0103_09.00.00.000.log.gz")};
        // At most one log fewer than the maximum remains: with 5 and seven logs, the first three
        // go and mid(3) leaves four. In the same way a maximum of 3 leaves two below.
        QTest::newRow("across the turn of the year") << yearEnd << 5 << yearEnd.mid(3);
        QTest::newRow("fewer than the maximum") << yearEnd.mid(0, 3) << 5 << yearEnd.mid(0, 3);
        QTest::newRow("failed compressions count")
            << QStringList{QStringLiteral("app-0101_01.00.00.000.log"), QStringLiteral("app-0101_02.00.00.000.log.gz"), QStringLiteral("app-0101_03.00.00.000.log"),
                   QStringLiteral("app-0101_04.00.00.000.log.gz"), QStringLiteral("app-0101_05.00.00.000.log")}
            << 3 << QStringList{QStringLiteral("app-0101_04.00.00.000.log.gz"), QStringLiteral("app-0101_05.00.00.000.log")};
        // A maximum of 2 leaves one log, and that one keeps both its plain and its gzip file, as
        // they share a name up to ".gz".
        QTest::newRow("one log in both forms counts once")
            << QStringList{QStringLiteral("app-0101_01.00.00.000.log.gz"), QStringLiteral("app-0101_02.00.00.000.log"),
                   QStringLiteral("app-0101_02.00.00.000.log.gz")}
            << 2 << QStringList{QStringLiteral("app-0101_02.00.00.000.log"), QStringLiteral("app-0101_02.00.00.000.log.gz")};
    }

    void pruneNewestByTime()
    {
        QFETCH(QStringList, names);
        QFETCH(int, maximum);
        QFETCH(QStringList, remaining);
        QTemporaryDir dir;
        const QDateTime start = QDateTime::currentDateTime().addDays(-30);
        for (int i = 0; i < names.size(); ++i) {
            // Each file is one hour newer than the one before it, which makes the order of the
            // list the order in time.
            QVERIFY(writeAt(dir.filePath(names.at(i)), "x", start.addSecs(3600 * i)));
        }
        // Neither the current log nor other programs' logs are touched.
        const QStringList others = {QStringLiteral("app.log"), QStringLiteral("other-0101_00.00.00.000.log.gz"), QStringLiteral("notes.txt")};
        for (const QString &name : others) {
            QVERIFY(writeAt(dir.filePath(name), "x", start));
        }
        // An empty previous path means there is nothing to compress, so only the pruning runs.
        LogArchive::compressAndPrune(QString(), dir.path(), maximum, app);
        QStringList expected = remaining + others;
        // The remaining names are listed by age, the folder by name, so they must be sorted before
        // the two can be compared.
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    }
};

QTEST_GUILESS_MAIN(TestLogArchive)
#include "tst_logarchive.moc"
