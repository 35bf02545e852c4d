/*
 * Checks a type that holds either a value or an error, for plain, void and enum sides. The
 * constructor argument's type picks the side, and the boolean test is true for a value.
 */
#include "common/result/result.h"

#include <QtTest/QTest>

using namespace HVX;

class TestResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valueSide()
    {
        Result<int, QString> r(42);
        QVERIFY(r);
        QVERIFY(!r.isError());
        QCOMPARE(*r, 42);
        QCOMPARE(r.get(), 42);
    }

    void errorSide()
    {
        Result<int, QString> r(QStringLiteral("broken"));
        QVERIFY(!r);
        QVERIFY(r.isError());
        QCOMPARE(r.error(), QStringLiteral("broken"));
    }

    // Reading the side that isn't held logs a critical message and gives a default-constructed
    // object. ignoreMessage must come before the read, and it fails the test if the message
    // doesn't appear.
    void wrongSideIsReportedNotFatal()
    {
        Result<QString, int> failed(7);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(R"(^ASSERT: "!_isError" .*)")));
        QCOMPARE(failed.get(), QString());

        Result<QString, int> ok(QStringLiteral("v"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(R"(^ASSERT: "_isError" .*)")));
        QCOMPARE(ok.error(), 0);
    }

    void voidResult()
    {
        // With no value to hold, default construction means success.
        Result<void, QString> ok;
        QVERIFY(ok);
        Result<void, QString> failed(QStringLiteral("no"));
        QVERIFY(!failed);
        QCOMPARE(failed.error(), QStringLiteral("no"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(R"(^ASSERT: "_isError" .*)")));
        QCOMPARE(ok.error(), QString());
    }

    void enumErrorSide()
    {
        enum class Failure { None, Timeout };
        Result<QByteArray, Failure> r(Failure::Timeout);
        QVERIFY(r.isError());
        QCOMPARE(r.error(), Failure::Timeout);
        // The error has to survive both a move of the whole result and a read from an rvalue.
        Result<QByteArray, Failure> moved = std::move(r);
        QCOMPARE(std::move(moved).error(), Failure::Timeout);
    }
};

QTEST_GUILESS_MAIN(TestResult)
#include "tst_result.moc"
