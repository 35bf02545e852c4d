#include "configfile/settingvalue.h"

#include <QtTest/QTest>

using namespace HVX;

Q_DECLARE_METATYPE(HVX::Optional<bool>)
Q_DECLARE_METATYPE(HVX::Optional<qint64>)
Q_DECLARE_METATYPE(HVX::Optional<QStringList>)

class TestSettingValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toBool_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Optional<bool>>("expected");
        QTest::newRow("bool true") << QVariant(true) << Optional<bool>(true);
        QTest::newRow("ini true") << QVariant(QStringLiteral("true")) << Optional<bool>(true);
        QTest::newRow("ini false") << QVariant(QStringLiteral("false")) << Optional<bool>(false);
        QTest::newRow("upper case") << QVariant(QStringLiteral("TRUE")) << Optional<bool>(true);
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << Optional<bool>(false);
        QTest::newRow("text 1 with blanks") << QVariant(QStringLiteral(" 1 ")) << Optional<bool>(true);
        QTest::newRow("registry dword 1") << QVariant(1) << Optional<bool>(true);
        QTest::newRow("registry qword 0") << QVariant(qint64(0)) << Optional<bool>(false);
        QTest::newRow("garbage") << QVariant(QStringLiteral("maybe")) << Optional<bool>();
        QTest::newRow("empty text") << QVariant(QString()) << Optional<bool>();
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("true")}) << Optional<bool>();
        QTest::newRow("invalid") << QVariant() << Optional<bool>();
    }
    void toBool()
    {
        QFETCH(QVariant, value);
        QFETCH(Optional<bool>, expected);
        QCOMPARE(SettingValue::toBool(value), expected);
    }

    void toInt64_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Optional<qint64>>("expected");
        QTest::newRow("text") << QVariant(QStringLiteral("3600000")) << Optional<qint64>(3600000);
        QTest::newRow("negative text") << QVariant(QStringLiteral("-1")) << Optional<qint64>(-1);
        QTest::newRow("blanks") << QVariant(QStringLiteral(" 45 ")) << Optional<qint64>(45);
        QTest::newRow("beyond int") << QVariant(QStringLiteral("36000000000")) << Optional<qint64>(36000000000);
        QTest::newRow("registry dword") << QVariant(80) << Optional<qint64>(80);
        QTest::newRow("registry qword") << QVariant(qulonglong(7)) << Optional<qint64>(7);
        QTest::newRow("unsigned overflow") << QVariant(qulonglong(1) << 63) << Optional<qint64>();
        QTest::newRow("not a number") << QVariant(QStringLiteral("ten")) << Optional<qint64>();
        QTest::newRow("fraction") << QVariant(QStringLiteral("1.5")) << Optional<qint64>();
        QTest::newRow("empty") << QVariant(QString()) << Optional<qint64>();
        QTest::newRow("bool") << QVariant(true) << Optional<qint64>();
        QTest::newRow("invalid") << QVariant() << Optional<qint64>();
    }
    void toInt64()
    {
        QFETCH(QVariant, value);
        QFETCH(Optional<qint64>, expected);
        QCOMPARE(SettingValue::toInt64(value), expected);
    }

    void toIntRejectsOutOfRange()
    {
        QCOMPARE(SettingValue::toInt(QVariant(QStringLiteral("2147483647"))), Optional<int>(2147483647));
        QCOMPARE(SettingValue::toInt(QVariant(QStringLiteral("2147483648"))), Optional<int>());
        QCOMPARE(SettingValue::toInt(QVariant(QStringLiteral("-2147483649"))), Optional<int>());
    }

    void toStringAndList_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Optional<QStringList>>("expected");
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})
                              << Optional<QStringList>(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("one text") << QVariant(QStringLiteral("a")) << Optional<QStringList>(QStringList{QStringLiteral("a")});
        QTest::newRow("variant list") << QVariant(QVariantList{QStringLiteral("x"), 2})
                                      << Optional<QStringList>(QStringList{QStringLiteral("x"), QStringLiteral("2")});
        QTest::newRow("bytes") << QVariant(QByteArray("raw")) << Optional<QStringList>(QStringList{QStringLiteral("raw")});
        QTest::newRow("nested map") << QVariant(QVariantMap{{QStringLiteral("k"), 1}}) << Optional<QStringList>();
        QTest::newRow("invalid") << QVariant() << Optional<QStringList>();
    }
    void toStringAndList()
    {
        QFETCH(QVariant, value);
        QFETCH(Optional<QStringList>, expected);
        QCOMPARE(SettingValue::toStringList(value), expected);
    }

    void toStringRefusesLists()
    {
        QCOMPARE(SettingValue::toString(QVariant(QStringLiteral("de"))), Optional<QString>(QStringLiteral("de")));
        QCOMPARE(SettingValue::toString(QVariant(45)), Optional<QString>(QStringLiteral("45")));
        QCOMPARE(SettingValue::toString(QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})), Optional<QString>());
        QCOMPARE(SettingValue::toString(QVariant()), Optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestSettingValue)
#include "tst_settingvalue.moc"
