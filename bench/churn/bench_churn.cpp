// Long churns: two seeded actors change the synchronised folder and the server's space with every kind of
// change (new, edited, deleted and moved files and folders, large files among them) while the sync engine
// runs as a busy folder does; then quiet until nothing is left to do. Once without and once with transfer
// limits of 500 KB/s each way (only one of them with "off" or "on" as third argument, "both" for both). With
// 2 as fourth argument a second device syncs the same space, with a folder and an actor of its own. Prints
// per churn the changes per side, the runs, those that hung, the time from the quiet start to equal trees,
// the conflict copies, the lost writes, the critical lines logged and every problem found.
// `bench_churn [minutes] [seed] [off|on|both] [1|2]`, inside scripts/with-session.

#include "churnrun.h"

#include "support/testserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>

#include <atomic>
#include <cstdio>

using namespace HVX::Test;

namespace {
std::atomic<int> criticalLines{0};
QtMessageHandler previousHandler = nullptr;

// No critical line is to come from what a churn does.
void countCritical(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg) {
        ++criticalLines;
    }
    previousHandler(type, context, message);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double minutes = args.size() > 1 ? args.at(1).toDouble() : 10.0;
    const quint32 seed = args.size() > 2 ? args.at(2).toUInt() : 23;
    const QString only = args.size() > 3 ? args.at(3) : QString();
    const int clients = args.size() > 4 && args.at(4) == QLatin1String("2") ? 2 : 1;

    // The runs' own messages would bury the figures; warnings stay.
    QLoggingCategory::setFilterRules(QStringLiteral("sync.*.debug=false\nsync.*.info=false"));
    previousHandler = qInstallMessageHandler(countCritical);
    TestServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the test server did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    ChurnRun churn(server);
    QString error;
    if (!churn.prepare(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%-7s %6s %13s %14s %12s %7s %6s %5s %12s %10s %6s %10s %6s %9s\n", "limits", "seed", "changes here", "changes there",
        "changes 2nd", "writes", "runs", "hung", "s to equal", "conflicts", "equal", "leftovers", "lost", "critical");
    int failures = 0;
    for (const bool limited : {false, true}) {
        if ((only == QLatin1String("off") && limited) || (only == QLatin1String("on") && !limited)) {
            continue;
        }
        ChurnRun::Options options;
        options.seed = seed;
        options.churnTime = std::chrono::milliseconds(static_cast<qint64>(minutes * 60000));
        options.uploadLimit = limited ? 500 * 1000 : 0;
        options.downloadLimit = limited ? 500 * 1000 : 0;
        options.clients = clients;
        criticalLines = 0;
        const auto figures = churn.run(options);
        const QByteArray second = clients > 1 ? QByteArray::number(figures.secondLocal.total()) : QByteArrayLiteral("-");
        std::printf("%-7s %6u %13d %14d %12s %7d %6d %5d %12.1f %10d %6s %10d %6lld %9d\n", limited ? "500KB/s" : "none", seed,
            figures.local.total(), figures.remote.total(), second.constData(), figures.writes, figures.runs, figures.hungRuns,
            figures.msToEqual < 0 ? -1.0 : figures.msToEqual / 1000.0, figures.conflictCopies, figures.equal ? "yes" : "no", figures.leftovers,
            static_cast<long long>(figures.lostWrites.size()), criticalLines.load());
        std::printf("    here: %d writes, %d deletions, %d moves, %d folder changes, %d refused; there: %d writes, %d deletions, %d moves, "
                    "%d folder changes, %d refused; %d failed runs, %d quiet runs\n",
            figures.local.writes, figures.local.deletions, figures.local.moves, figures.local.folders, figures.local.refused, figures.remote.writes,
            figures.remote.deletions, figures.remote.moves, figures.remote.folders, figures.remote.refused, figures.failedRuns, figures.quietRuns);
        if (clients > 1) {
            std::printf("    second folder: %d writes, %d deletions, %d moves, %d folder changes, %d refused\n", figures.secondLocal.writes,
                figures.secondLocal.deletions, figures.secondLocal.moves, figures.secondLocal.folders, figures.secondLocal.refused);
        }
        for (const QString &problem : figures.problems + figures.lostWrites) {
            std::printf("    %s\n", qPrintable(problem));
        }
        std::fflush(stdout);
        failures += figures.hungRuns + figures.leftovers + int(figures.lostWrites.size()) + (figures.equal ? 0 : 1);
    }
    return failures == 0 ? 0 : 2;
}
