/*
 * Checks the assertion macros by the messages they log and by what still runs after them. The
 * ensure and assert forms are exercised inside the test process, where execution goes on. The
 * enforce form ends its process, so the test starts its own executable again with a marker
 * argument and judges the child by its exit and error output.
 */
#include "common/asserts/asserts.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

namespace {
// Run as a child with this argument, the test ends itself through HV_ENFORCE.
constexpr auto enforceArg = "--enforce-now";
}

class TestAsserts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ensureYieldsCondition()
    {
        // Has to be registered before the macro runs. The condition is matched as source text, so
        // rewording the expression below means changing this pattern too.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
            R"(^ENSURE: "1 == 2" in file .*tst_asserts\.cpp, line \d+ .*ensureYieldsCondition.*$)")));
        bool fallbackTaken = false;
        if (!HV_ENSURE(1 == 2)) {
            fallbackTaken = true;
        }
        QVERIFY(fallbackTaken);
        // A true condition is silent: any message would fail the test.
        QVERIFY(HV_ENSURE(2 == 2));
    }

    void assertLogsAndContinues()
    {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
            R"(^ASSERT: "false" in file .*tst_asserts\.cpp, line \d+ .*assertLogsAndContinues.*$)")));
        HV_ASSERT(false);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
            R"(^ASSERT: "1 > 2" in file .*tst_asserts\.cpp, line \d+ .* with message: the reason$)")));
        HV_ASSERT_X(1 > 2, QStringLiteral("the reason"));
        HV_ASSERT(true);
    }

    void enforceEndsTheProcess()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(enforceArg)});
        QVERIFY(child.waitForFinished(30000));
        // A forced end may be reported as a crash or only as a nonzero exit code, so either
        // counts.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        QVERIFY(child.readAllStandardError().contains("ENFORCE: \"1 + 1 == 3\""));
    }
};

int main(int argc, char **argv)
{
    // Decided before the test runner starts, or the child would run the tests and start children
    // of its own.
    if (argc > 1 && qstrcmp(argv[1], enforceArg) == 0) {
        HV_ENFORCE(1 + 1 == 3);
        return 0; // not reached
    }
    QCoreApplication app(argc, argv);
    TestAsserts t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_asserts.moc"
