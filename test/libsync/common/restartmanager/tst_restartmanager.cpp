/*
 * Runs its own binary as a child process to see a restart happen from outside. With
 * --restart-child as first argument, main hands childMain to the manager; otherwise it runs the
 * tests. The two child runs share a marker path: its absence means first run, its presence means
 * restarted run.
 */
#include "common/restartmanager/restartmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;

namespace {
// The program's run as a child: the first run asks for a restart (twice) and ends with 3; the restarted run
// records the arguments it got and ends.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString marker = QCoreApplication::arguments().at(2);
    if (QFile::exists(marker)) {
        // QSaveFile puts the file in place on commit, so the waiting test can't read half-written
        // text.
        QSaveFile out(marker + QStringLiteral(".restarted"));
        out.open(QIODevice::WriteOnly);
        out.write(QCoreApplication::arguments().mid(1).join(QLatin1Char('\n')).toUtf8());
        out.commit();
        return 0;
    }
    // The marker must exist before the restart is asked for, or the new instance would take this
    // branch again.
    QFile(marker).open(QIODevice::WriteOnly);
    RestartManager::requestRestart();
    RestartManager::requestRestart();
    // An exit code of 3 therefore shows that the event loop ended with 0 and that the manager
    // passed the code on.
    return app.exec() + 3;
}
}

class TestRestartManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runWithoutRestart()
    {
        int seenArgc = 0;
        char arg0[] = "program";
        char *argv[] = {arg0, nullptr};
        RestartManager manager([&seenArgc](int argc, char **) {
            seenArgc = argc;
            return 7;
        });
        QCOMPARE(manager.exec(1, argv), 7);
        QCOMPARE(seenArgc, 1);
    }

    void restartWithTheSameArguments()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("marker"));
        // A blank inside an argument and an empty last one would be lost if the restart joined
        // arguments without quoting.
        const QStringList arguments = {QStringLiteral("--restart-child"), marker, QStringLiteral("plain"), QStringLiteral("with blank"), QString()};
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 3);

        // The new instance is detached from the old one: it is seen through the file it writes.
        QFile restarted(marker + QStringLiteral(".restarted"));
        QTRY_VERIFY_WITH_TIMEOUT(restarted.exists(), 60000);
        QVERIFY(restarted.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(restarted.readAll()), arguments.join(QLatin1Char('\n')));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--restart-child") == 0) {
        RestartManager manager(childMain);
        return manager.exec(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestRestartManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restartmanager.moc"
