// The long loop of the kill test: per scenario (a download, an upload, a two-way run, a folder renamed on the
// server, a folder renamed here, sub-folders deleted on the server inside folders that change or are renamed
// there, folders deleted on one side with changes deeper inside on the other) many trials, each with a fresh folder and one to three kills (-9) at random moments, then one
// complete run and the same checks as the test. Prints per scenario the kills, the runs that ended before
// their kill, the mismatches, the leftovers, the conflict copies, the deleted files that came back and what a
// further run still found to do, and each problem found. `bench_cmdkill [trials] [seed] [scenario...]` runs
// only the scenarios named.

#include "killrun.h"

#include "support/testserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <cstdio>

using namespace HVX::Test;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The console program is looked up in the build folder, which holds this program's folder.
    if (qEnvironmentVariableIsEmpty("HVX_BINARY_DIR")) {
        qputenv("HVX_BINARY_DIR", QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath().toUtf8());
    }
    const QStringList args = app.arguments();
    const int trials = args.size() > 1 ? args.at(1).toInt() : 30;
    const quint32 seed = args.size() > 2 ? args.at(2).toUInt() : 19;

    TestServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the test server did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const QStringList only = args.mid(3);
    std::printf("%-17s %7s %8s %15s %12s %11s %16s %14s %13s\n", "scenario", "trials", "kills", "finished first", "mismatches", "leftovers",
        "conflict copies", "resurrections", "further work");
    int failures = 0;
    quint32 scenarioSeed = seed;
    for (const auto scenario : {KillRun::Scenario::Download, KillRun::Scenario::Upload, KillRun::Scenario::TwoWay,
             KillRun::Scenario::RemoteFolderRename, KillRun::Scenario::LocalFolderRename, KillRun::Scenario::RemoteSubfolderRemovals,
             KillRun::Scenario::DeletedFoldersChangedBelow}) {
        const quint32 scenarioOwnSeed = scenarioSeed++;
        if (!only.isEmpty() && !only.contains(KillRun::name(scenario))) {
            continue;
        }
        KillRun killRun(server, scenarioOwnSeed);
        KillRun::Figures total;
        for (int trial = 0; trial < trials; ++trial) {
            const auto figures = killRun.run(scenario, 1 + trial % 3);
            total.kills += figures.kills;
            total.finishedFirst += figures.finishedFirst;
            total.mismatches += figures.mismatches;
            total.leftovers += figures.leftovers;
            total.conflictCopies += figures.conflictCopies;
            total.resurrections += figures.resurrections;
            total.furtherWork += figures.furtherWork;
            for (const QString &problem : figures.problems) {
                total.problems << QStringLiteral("trial %1: %2").arg(trial).arg(problem);
            }
        }
        std::printf("%-17s %7d %8d %15d %12d %11d %16d %14d %13d\n", qPrintable(KillRun::name(scenario)), trials, total.kills, total.finishedFirst,
            total.mismatches, total.leftovers, total.conflictCopies, total.resurrections, total.furtherWork);
        for (const QString &problem : std::as_const(total.problems)) {
            std::printf("    %s\n", qPrintable(problem));
        }
        std::fflush(stdout);
        failures += total.mismatches + total.leftovers;
    }
    return failures == 0 ? 0 : 2;
}
