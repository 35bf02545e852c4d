// The long loop of the kill test: the console program killed (-9) at many random moments of a download,
// an upload and a two-way run, each followed by one complete run and the same checks as the test. Prints the
// kills, the runs that ended before their kill, the mismatches and the leftovers per scenario, and each
// problem found.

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
    const int kills = args.size() > 1 ? args.at(1).toInt() : 30;
    const quint32 seed = args.size() > 2 ? args.at(2).toUInt() : 19;

    TestServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the test server did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("%-10s %8s %15s %12s %11s\n", "scenario", "kills", "finished first", "mismatches", "leftovers");
    int failures = 0;
    quint32 scenarioSeed = seed;
    for (const auto scenario : {KillRun::Scenario::Download, KillRun::Scenario::Upload, KillRun::Scenario::TwoWay}) {
        KillRun killRun(server, scenarioSeed++);
        const auto figures = killRun.run(scenario, kills);
        std::printf("%-10s %8d %15d %12d %11d\n", qPrintable(KillRun::name(scenario)), figures.kills, figures.finishedFirst, figures.mismatches,
            figures.leftovers);
        for (const QString &problem : figures.problems) {
            std::printf("    %s\n", qPrintable(problem));
        }
        std::fflush(stdout);
        failures += figures.mismatches + figures.leftovers;
    }
    return failures == 0 ? 0 : 2;
}
