// The console program killed (-9) at random moments of a download, an upload, a two-way run, runs that
// carry a folder's rename from either side, a run with sub-folders deleted on the server inside folders
// that change or are renamed there and a run with folders deleted on one side while the other adds, edits and
// moves in files deeper inside them: one complete run afterwards leaves both trees equal, no conflict copy,
// nothing deleted come back, no temporary download file, no hidden mark and nothing for a further run to do
// but storing the folders' new ETags, and later changes on each side still synchronise. A handful of kills
// here; bench/cmdkill runs the long loop.
#include "killrun.h"

#include "support/testserver.h"

#include <QtTest/QtTest>

using namespace HVX::Test;

Q_DECLARE_METATYPE(HVX::Test::KillRun::Scenario)

class TestCmdKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_server.isRunning(), qPrintable(_server.errorString())); }

    void killedRunsLeaveNothingBehind_data()
    {
        QTest::addColumn<KillRun::Scenario>("scenario");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("download") << KillRun::Scenario::Download << 1901u;
        QTest::newRow("upload") << KillRun::Scenario::Upload << 1902u;
        QTest::newRow("two-way") << KillRun::Scenario::TwoWay << 1903u;
        QTest::newRow("remote-rename") << KillRun::Scenario::RemoteFolderRename << 1904u;
        QTest::newRow("local-rename") << KillRun::Scenario::LocalFolderRename << 1905u;
        QTest::newRow("remote-subfolders") << KillRun::Scenario::RemoteSubfolderRemovals << 1908u;
        QTest::newRow("deleted-changed") << KillRun::Scenario::DeletedFoldersChangedBelow << 1909u;
    }

    void killedRunsLeaveNothingBehind()
    {
        QFETCH(KillRun::Scenario, scenario);
        QFETCH(quint32, seed);
        KillRun killRun(_server, seed);
        const auto figures = killRun.run(scenario, 4);
        qInfo().noquote() << KillRun::name(scenario) << "kills:" << figures.kills << "finished first:" << figures.finishedFirst
                          << "mismatches:" << figures.mismatches << "leftovers:" << figures.leftovers
                          << "conflict copies:" << figures.conflictCopies << "resurrections:" << figures.resurrections
                          << "further work:" << figures.furtherWork;
        QVERIFY2(figures.mismatches == 0 && figures.leftovers == 0, qPrintable(figures.problems.join(QLatin1Char('\n'))));
        QVERIFY2(figures.kills > 0, "no run was killed: the transfers ended before every kill");
    }

private:
    TestServer _server;
};

QTEST_GUILESS_MAIN(TestCmdKill)
#include "tst_cmdkill.moc"
