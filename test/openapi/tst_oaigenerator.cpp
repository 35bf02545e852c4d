/*
 * Runs the Python generator as a child process to check that the committed sources match its
 * output. One test only checks the real source directory; the other damages a temporary copy,
 * expects --check to report it, then lets the generator write and checks again.
 */
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {
// exitCode is -1 when the process did not start or crashed; output then holds the error text of
// QProcess.
struct Run
{
    int exitCode;
    QString output;
};

Run generate(const QString &dir, const QStringList &args)
{
    QProcess process;
    // Joins stderr to stdout, so a Python traceback shows up in the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("HVX_PYTHON", QStringLiteral("python3")),
        QStringList{dir + QStringLiteral("/generate.py")} + args);
    // -1 waits without a time limit.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        return {-1, process.errorString()};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Copies recursively and stops at the first failure. QFile::copy does not overwrite, so the target
// must not hold these files yet.
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &info : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + info.fileName();
        if (info.isDir() ? !copyTree(info.filePath(), target) : !QFile::copy(info.filePath(), target)) {
            return false;
        }
    }
    return true;
}
}

// The committed model classes are exactly what the generator writes from the table.
class TestOaiGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void committedOutputIsCurrent()
    {
        const Run run = generate(HVX::Test::sourceDir() + QStringLiteral("/src/openapi"), {QStringLiteral("--check")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }

    void checkFindsChangedAndStrayFiles()
    {
        QTemporaryDir tmp;
        QVERIFY(copyTree(HVX::Test::sourceDir() + QStringLiteral("/src/openapi"), tmp.path()));
        QFile model(tmp.filePath(QStringLiteral("models/oaiquota.cpp")));
        QVERIFY(model.open(QIODevice::Append));
        model.write("// edited by hand\n");
        // Closing flushes the edit to disk before the generator reads the file.
        model.close();
        QFile stray(tmp.filePath(QStringLiteral("usermodels/oaistray.h")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();

        Run run = generate(tmp.path(), {QStringLiteral("--check")});
        // An exact 1 tells reported differences from the -1 of a failed run.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.output.contains(QLatin1String("out of date: models/oaiquota.cpp")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QLatin1String("not generated: usermodels/oaistray.h")), qPrintable(run.output));

        // Writing mends both.
        QCOMPARE(generate(tmp.path(), {}).exitCode, 0);
        run = generate(tmp.path(), {QStringLiteral("--check")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }
};

QTEST_GUILESS_MAIN(TestOaiGenerator)
#include "tst_oaigenerator.moc"
