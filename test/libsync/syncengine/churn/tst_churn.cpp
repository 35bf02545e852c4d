// A few seconds of churn on both sides while the engine runs as a busy folder does, with and without transfer
// limits, and with a second device syncing the same space: every run ends, the trees end equal, no write of
// the actors is lost and nothing temporary is left. Shared files are written on every side, each actor
// deletes and moves only files of its own; bench/churn runs long churns with every kind of change.
#include "churnrun.h"

#include "support/testserver.h"

#include <QtCore/QLoggingCategory>

#include <cstdio>
#include <QtTest/QtTest>

using namespace HVX::Test;


class TestChurn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        QString error;
        QVERIFY2(_churn.prepare(&error), qPrintable(error));
        // Thousands of runs' worth of messages would hide the test's own; warnings stay.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.*.debug=false\nsync.*.info=false"));
    }

    void bothSidesChangingEndEqual_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("upload");
        QTest::addColumn<int>("download");
        QTest::addColumn<int>("clients");
        QTest::newRow("no limits") << 5001u << 0 << 0 << 1;
        QTest::newRow("limits") << 5002u << 500 * 1000 << 500 * 1000 << 1;
        QTest::newRow("two clients") << 5003u << 0 << 0 << 2;
        QTest::newRow("two clients, limits") << 5004u << 500 * 1000 << 500 * 1000 << 2;
    }

    void bothSidesChangingEndEqual()
    {
        QFETCH(quint32, seed);
        QFETCH(int, upload);
        QFETCH(int, download);
        QFETCH(int, clients);
        ChurnRun::Options options;
        options.seed = seed;
        options.churnTime = std::chrono::seconds(6);
        options.uploadLimit = upload;
        options.downloadLimit = download;
        options.clients = clients;
        options.shape.sharedRemovals = false;
        options.shape.folderChanges = false;
        options.shape.minPause = std::chrono::milliseconds(10);
        options.shape.maxPause = std::chrono::milliseconds(120);
        options.runTimeout = std::chrono::seconds(90);
        options.settleTimeout = std::chrono::seconds(120);
        const auto figures = _churn.run(options);
        std::printf("changes here: %d, on the server: %d, in the second folder: %d, writes: %d, runs: %d (%d failed, %d hung, %d quiet), "
                    "ms to equal trees: %lld, conflict copies: %d, lost writes: %lld\n",
            figures.local.total(), figures.remote.total(), figures.secondLocal.total(), figures.writes, figures.runs, figures.failedRuns, figures.hungRuns, figures.quietRuns,
            static_cast<long long>(figures.msToEqual), figures.conflictCopies, static_cast<long long>(figures.lostWrites.size()));
        std::fflush(stdout);
        QVERIFY2(figures.hungRuns == 0, qPrintable(figures.problems.join(QLatin1Char('\n'))));
        QVERIFY2(figures.lostWrites.isEmpty(), qPrintable(figures.lostWrites.join(QLatin1Char('\n'))));
        QVERIFY2(figures.equal && figures.leftovers == 0, qPrintable(figures.problems.join(QLatin1Char('\n'))));
        QVERIFY(figures.msToEqual >= 0);
        // The churn changed every side while runs went on.
        QVERIFY(figures.local.total() > 10);
        QVERIFY(figures.remote.total() > 10);
        QVERIFY(clients == 1 || figures.secondLocal.total() > 10);
        QVERIFY(figures.runs > 2);
    }

private:
    TestServer _server;
    ChurnRun _churn{_server};
};

QTEST_GUILESS_MAIN(TestChurn)
#include "tst_churn.moc"
