/*
 * Checks the conversions between JSON values, plain text and C++ values made by the overloads of
 * fromJsonValue, toJsonValue, fromStringValue and toStringValue. Scalar reads are table driven: a
 * _data slot fills rows of JSON, expected result and expected value, and its partner runs
 * checkFromJsonValue, whose target starts at a sentinel so that an untouched target can be told
 * from a written one. Lists, sets, models, enums and text are checked step by step. The date-time
 * format is state shared by the whole process, so cleanup resets it between tests.
 */
#include "oaidatetimeformat.h"
#include "oaihelpers.h"
#include "oaiidentityset.h"
#include "oaiquota.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

using namespace OpenAPI;

namespace {
// Gives the one element of the wrapping array: "42" is parsed as [42] and comes back as the number
// 42. Malformed text yields an empty document and so an empty array, whose at(0) is an undefined
// value, not an error.
QJsonValue parse(const char *json)
{
    // Wrapped in an array so that scalars parse too.
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    // UTC keeps the expected values independent of the time zone of the machine that runs the
    // tests.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Reads json into a target that starts at the sentinel and compares result and stored value.
template <typename T>
void checkFromJsonValue(const T &sentinel)
{
    // QFETCH finds a column by name and insists on its exact type, so T must be the type that the
    // _data slot gave to addColumn for "expected".
    QFETCH(QJsonValue, json);
    QFETCH(bool, usable);
    QFETCH(T, expected);
    T value = sentinel;
    // A mismatch here leaves the function at once, so the stored value is compared only when the
    // result was right.
    QCOMPARE(fromJsonValue(value, json), usable);
    // For rows that expect the sentinel, this shows that a refused value left the target alone.
    QCOMPARE(value, expected);
}

// Adds the two columns that the scalar tables share. The caller adds "expected" afterwards,
// because its type differs, and rows must stream their values in that order: json, usable,
// expected.
void addJsonColumns()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<bool>("usable");
}
}

// QtTest runs the private slots as tests and pairs a slot with the one of the same name plus
// _data. cleanup is the exception: it runs after a test or a data row.
class TestOaiConversion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after a failed test as well, so a format applied in dateTimeFormat cannot reach the
    // tests that follow.
    void cleanup() { OAIDateTimeFormatSettings::instance() = OAIDateTimeFormat(); }

    void qint32FromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<qint32>("expected");
        QTest::newRow("number") << parse("42") << true << 42;
        QTest::newRow("negative") << parse("-7") << true << -7;
        // The result says whether the kind of JSON value is accepted, not whether a number came
        // out of it. Text, bool, a fraction and a number above 2147483647 replace the sentinel 99
        // with 0 and still count as usable.
        QTest::newRow("string holding a number") << parse("\"42\"") << true << 0;
        QTest::newRow("bool") << parse("true") << true << 0;
        QTest::newRow("fraction") << parse("1.5") << true << 0;
        QTest::newRow("beyond 32 bits") << parse("3000000000") << true << 0;
        // Null, undefined and containers are refused, and 99 stays in place.
        QTest::newRow("null") << parse("null") << false << 99;
        QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << false << 99;
        QTest::newRow("array") << parse("[1]") << false << 99;
        QTest::newRow("object") << parse("{}") << false << 99;
    }
    void qint32FromJson() { checkFromJsonValue<qint32>(99); }

    void qint64FromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<qint64>("expected");
        QTest::newRow("number") << parse("42") << true << qint64(42);
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A detour
        // through double would give 9007199254740992 and fail the row.
        QTest::newRow("all 64 bits") << parse("9007199254740993") << true << qint64(9007199254740993LL);
        // Unlike the qint32 overload, this one parses text and counts true as 1. Text that holds
        // no number is still usable and gives 0.
        QTest::newRow("string holding a number") << parse("\"42\"") << true << qint64(42);
        QTest::newRow("other string") << parse("\"abc\"") << true << qint64(0);
        QTest::newRow("true") << parse("true") << true << qint64(1);
        QTest::newRow("false") << parse("false") << true << qint64(0);
        QTest::newRow("null") << parse("null") << false << qint64(99);
        QTest::newRow("array") << parse("[]") << false << qint64(99);
        QTest::newRow("object") << parse("{\"a\":1}") << false << qint64(99);
    }
    void qint64FromJson() { checkFromJsonValue<qint64>(99); }

    void doubleFromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<double>("expected");
        QTest::newRow("fraction") << parse("0.5") << true << 0.5;
        QTest::newRow("integer") << parse("1") << true << 1.0;
        // Floating point targets accept JSON numbers only; text that holds a number is refused and
        // 9.0 stays.
        QTest::newRow("string") << parse("\"1.5\"") << false << 9.0;
        QTest::newRow("bool") << parse("true") << false << 9.0;
        QTest::newRow("null") << parse("null") << false << 9.0;
    }
    void doubleFromJson() { checkFromJsonValue<double>(9.0); }

    void floatFromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<float>("expected");
        // 0.25 has an exact binary form, so the row depends on the conversion and not on rounding.
        QTest::newRow("number") << parse("0.25") << true << 0.25f;
        QTest::newRow("string") << parse("\"0.25\"") << false << 9.0f;
    }
    void floatFromJson() { checkFromJsonValue<float>(9.0f); }

    void boolFromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << parse("true") << true << true;
        QTest::newRow("false") << parse("false") << true << false;
        QTest::newRow("string true") << parse("\"true\"") << false << true;
        QTest::newRow("number") << parse("0") << false << true;
        QTest::newRow("null") << parse("null") << false << true;
    }
    // With true as the sentinel, a refused 0 that was stored as false would show up. For the
    // refused text "true" the stored value looks the same either way, so only the result tells.
    void boolFromJson() { checkFromJsonValue<bool>(true); }

    void stringFromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<QString>("expected");
        const QString old = QStringLiteral("old");
        QTest::newRow("string") << parse("\"abc\"") << true << QStringLiteral("abc");
        QTest::newRow("empty string") << parse("\"\"") << true << QString();
        QTest::newRow("true") << parse("true") << true << QStringLiteral("true");
        QTest::newRow("false") << parse("false") << true << QStringLiteral("false");
        QTest::newRow("integer") << parse("7") << true << QStringLiteral("7");
        // Numbers become text with six significant digits: 1234567 turns into 1.23457e+06 and its
        // last digit is lost. A long numeric id therefore does not survive being read into a
        // string.
        QTest::newRow("six digits") << parse("1234567") << true << QStringLiteral("1.23457e+06");
        QTest::newRow("fraction") << parse("0.5") << true << QStringLiteral("0.5");
        // Null does not clear the target, it leaves the old text.
        QTest::newRow("null") << parse("null") << false << old;
        QTest::newRow("array") << parse("[\"a\"]") << false << old;
        QTest::newRow("object") << parse("{}") << false << old;
    }
    void stringFromJson() { checkFromJsonValue<QString>(QStringLiteral("old")); }

    void dateTimeFromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<QDateTime>("expected");
        const QDateTime old = utc(2000, 1, 1, 0, 0, 0);
        QTest::newRow("utc") << parse("\"2024-05-14T09:12:44Z\"") << true << utc(2024, 5, 14, 9, 12, 44);
        // 16:40:03 at +02:00 is 14:40:03 in UTC. QDateTime compares points in time, so the row
        // does not tell which offset the value read carries.
        QTest::newRow("offset") << parse("\"2024-06-02T16:40:03+02:00\"") << true << utc(2024, 6, 2, 14, 40, 3);
        QTest::newRow("fraction") << parse("\"2024-05-14T09:12:44.250Z\"") << true
                                  << utc(2024, 5, 14, 9, 12, 44).addMSecs(250);
        // The unparsable text still replaces the value.
        QTest::newRow("not a date") << parse("\"yesterday\"") << false << QDateTime();
        // A value that is no string is refused before any parsing, so the old value stays, in
        // contrast to the row above.
        QTest::newRow("number") << parse("5") << false << old;
        QTest::newRow("null") << parse("null") << false << old;
    }
    void dateTimeFromJson() { checkFromJsonValue<QDateTime>(utc(2000, 1, 1, 0, 0, 0)); }

    void byteArrayFromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("base64") << parse("\"aGVsbG8=\"") << true << QByteArray("hello");
        // Empty text is refused but still replaces "old" with an empty array; only a value that is
        // no string leaves the target as it was.
        QTest::newRow("empty") << parse("\"\"") << false << QByteArray();
        QTest::newRow("number") << parse("5") << false << QByteArray("old");
    }
    void byteArrayFromJson() { checkFromJsonValue<QByteArray>(QByteArray("old")); }

    void dateFromJson_data()
    {
        addJsonColumns();
        QTest::addColumn<QDate>("expected");
        QTest::newRow("leap day") << parse("\"2024-02-29\"") << true << QDate(2024, 2, 29);
        // 2023 is no leap year. As with date-times, text that cannot be parsed leaves an invalid
        // date behind, while a number leaves the sentinel.
        QTest::newRow("no such day") << parse("\"2023-02-29\"") << false << QDate();
        QTest::newRow("number") << parse("3") << false << QDate(2000, 1, 1);
    }
    void dateFromJson() { checkFromJsonValue<QDate>(QDate(2000, 1, 1)); }

    void toJson_data()
    {
        // The conversions under test run here, while the rows are built; the slot toJson only
        // compares the two finished values.
        QTest::addColumn<QJsonValue>("written");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("qint32") << toJsonValue(qint32(-3)) << parse("-3");
        // The expected value is built directly from a qint64, so parse has no part in keeping the
        // 64 bits.
        QTest::newRow("qint64 all bits") << toJsonValue(qint64(9007199254740993LL))
                                         << QJsonValue(qint64(9007199254740993LL));
        QTest::newRow("float") << toJsonValue(0.25f) << parse("0.25");
        QTest::newRow("double") << toJsonValue(2.5) << parse("2.5");
        QTest::newRow("bool") << toJsonValue(true) << parse("true");
        QTest::newRow("string") << toJsonValue(QStringLiteral("x")) << parse("\"x\"");
        QTest::newRow("bytes") << toJsonValue(QByteArray("hello")) << parse("\"aGVsbG8=\"");
        QTest::newRow("date") << toJsonValue(QDate(2024, 2, 29)) << parse("\"2024-02-29\"");
        // Invalid dates and date-times are written as empty text, not as null.
        QTest::newRow("invalid date") << toJsonValue(QDate()) << parse("\"\"");
        QTest::newRow("utc date-time") << toJsonValue(utc(2024, 5, 14, 9, 12, 44)) << parse("\"2024-05-14T09:12:44Z\"");
        // The default format writes whole seconds, so the 250 ms that fromJsonValue would read are
        // lost when a value is written and read again.
        QTest::newRow("no fraction written") << toJsonValue(utc(2024, 5, 14, 9, 12, 44).addMSecs(250))
                                             << parse("\"2024-05-14T09:12:44Z\"");
        // 7200 seconds are +02:00. The offset is kept in the text and the time is not shifted to
        // UTC.
        QTest::newRow("offset date-time")
            << toJsonValue(QDateTime(QDate(2024, 6, 2), QTime(16, 40, 3), Qt::OffsetFromUTC, 7200))
            << parse("\"2024-06-02T16:40:03+02:00\"");
        QTest::newRow("invalid date-time") << toJsonValue(QDateTime()) << parse("\"\"");
        QTest::newRow("empty list") << toJsonValue(QList<QString>()) << parse("[]");
        QTest::newRow("string list") << toJsonValue(QList<QString>{QStringLiteral("a"), QStringLiteral("b")})
                                     << parse("[\"a\",\"b\"]");
        // One element only, since a QSet has no fixed order to compare an array against.
        QTest::newRow("string set") << toJsonValue(QSet<QString>{QStringLiteral("a")}) << parse("[\"a\"]");
        QTest::newRow("model without data") << toJsonValue(OAIQuota()) << parse("{}");
        // A model without data keeps its place in the list as {}, so the positions in the array
        // match those in the list.
        QTest::newRow("model list") << toJsonValue(QList<OAIQuota>{OAIQuota(QStringLiteral("{\"total\":5}")), OAIQuota()})
                                    << parse("[{\"total\":5},{}]");
        QTest::newRow("enum") << toJsonValue(OAIEnum()) << parse("\"\"");
    }
    void toJson()
    {
        QFETCH(QJsonValue, written);
        QFETCH(QJsonValue, expected);
        QCOMPARE(written, expected);
    }

    void nestedModel()
    {
        OAIQuota quota;
        // An array is no object, so the model is not touched at all.
        QVERIFY(!fromJsonValue(quota, parse("[]")));
        QVERIFY(!quota.isValid()); // untouched: still without data
        QVERIFY(fromJsonValue(quota, parse("{\"used\": 250}")));
        QCOMPARE(quota.getUsed(), 250);

        // The result is the nested model's own validity.
        OAIIdentitySet set;
        // The user lacks the displayName that OAIIdentity requires, yet the set counts as usable:
        // it does not take over the invalidity of its member. The same user object read on its own
        // is refused below.
        QVERIFY(fromJsonValue(set, parse("{\"user\": {\"id\": \"u\"}}")));
        OAIIdentity identity;
        QVERIFY(!fromJsonValue(identity, parse("{\"id\": \"u\"}")));
        QVERIFY(fromJsonValue(identity, parse("{\"displayName\": \"Anna\"}")));
    }

    void lists()
    {
        QList<OAIIdentitySet> sets;
        QVERIFY(!fromJsonValue(sets, parse("{\"a\":1}")));
        QVERIFY(sets.isEmpty());

        // One bad item makes the result false but does not stop the reading. The 5 becomes a
        // default item, so "b" still sits at index 2 as in the JSON.
        QVERIFY(!fromJsonValue(sets, parse("[{\"user\":{\"displayName\":\"a\"}}, 5, {\"user\":{\"displayName\":\"b\"}}]")));
        QCOMPARE(sets.size(), 3);
        QCOMPARE(sets.at(0).getUser().getDisplayName(), QStringLiteral("a"));
        QVERIFY(!sets.at(1).isValid()); // a default item, without data
        QCOMPARE(sets.at(2).getUser().getDisplayName(), QStringLiteral("b"));

        // An empty array is usable and adds nothing; reading again appends.
        QVERIFY(fromJsonValue(sets, parse("[]")));
        QCOMPARE(sets.size(), 3);
        QList<QString> strings;
        // Items go through the conversion of their own type, here the one to QString, which turns
        // 1 into "1" and true into "true".
        QVERIFY(fromJsonValue(strings, parse("[1, \"a\", true]")));
        QVERIFY(fromJsonValue(strings, parse("[\"z\"]")));
        QCOMPARE(strings, (QList<QString>{QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("true"), QStringLiteral("z")}));
        // The refused null is appended as an empty string, so a false result does not mean that
        // the list is unchanged.
        QVERIFY(!fromJsonValue(strings, parse("[null]")));
        QCOMPARE(strings.last(), QString());
    }

    void stringSet()
    {
        QSet<QString> set;
        // The second "a" is a duplicate and adds nothing to the set.
        QVERIFY(fromJsonValue(set, parse("[\"a\", \"b\", \"a\"]")));
        QCOMPARE(set, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        // The object is no usable string, but its default value, an empty string, is inserted
        // anyway. That is the third element counted at the end, next to "a" and "b".
        QVERIFY(!fromJsonValue(set, parse("[{}]")));
        QVERIFY(set.contains(QString()));
        // Text is not taken as a set of one element; what the set held stays.
        QVERIFY(!fromJsonValue(set, parse("\"a\"")));
        QCOMPARE(set.size(), 3);
    }

    void enumeration()
    {
        OAIEnum value;
        QVERIFY(fromJsonValue(value, parse("\"view\"")));
        QCOMPARE(value.asJson(), QStringLiteral("view"));
        QCOMPARE(toJsonValue(value), parse("\"view\""));
        // Anything, null included, is handed on and counts as usable.
        QVERIFY(fromJsonValue(value, parse("null")));
        // The earlier "view" is gone: a value that is no text empties the enum.
        QCOMPARE(value.asJson(), QString());
        QVERIFY(fromJsonValue(value, parse("3")));
        QCOMPARE(value.asJson(), QString());
        // After the number the enum reports itself valid but not set, so isValid() does not tell
        // that the JSON held no text.
        QVERIFY(!value.isSet());
        QVERIFY(value.isValid());
    }

    void toStringValues()
    {
        // Floating point values are written with six significant digits in the shorter notation,
        // hence the exponent form for small numbers.
        QCOMPARE(toStringValue(1e-7), QStringLiteral("1e-07"));
        QCOMPARE(toStringValue(0.25f), QStringLiteral("0.25"));
        QCOMPARE(toStringValue(qint64(-5)), QStringLiteral("-5"));
        QCOMPARE(toStringValue(qint32(12)), QStringLiteral("12"));
        QCOMPARE(toStringValue(false), QStringLiteral("false"));
        // Here bytes are taken as UTF-8 text, while toJsonValue writes them as base64. The four
        // escaped bytes are the two letters ü and ß.
        QCOMPARE(toStringValue(QByteArray("gr\xc3\xbc\xc3\x9f")), QStringLiteral("grüß"));
        QCOMPARE(toStringValue(QDate(2024, 2, 29)), QStringLiteral("2024-02-29"));
        QCOMPARE(toStringValue(utc(2024, 5, 14, 9, 12, 44)), QStringLiteral("2024-05-14T09:12:44Z"));
        // A model becomes its indented JSON text, with the newline at the end that QJsonDocument
        // adds.
        QCOMPARE(toStringValue(OAIQuota(QStringLiteral("{\"total\":5}"))), QStringLiteral("{\n    \"total\": 5\n}\n"));
    }

    void fromStringValues()
    {
        bool flag = false;
        // Result and stored value answer differently for bool: "TRUE" sets the flag, yet the
        // result is false.
        QVERIFY(!fromStringValue(QStringLiteral("TRUE"), flag));
        QVERIFY(flag);
        QVERIFY(fromStringValue(QStringLiteral("false"), flag));
        QVERIFY(!flag);

        qint32 i = 0;
        QVERIFY(fromStringValue(QStringLiteral("12"), i));
        QCOMPARE(i, 12);
        QVERIFY(!fromStringValue(QStringLiteral("x"), i));
        qint64 l = 0;
        // 2^53 + 1 again, to show that text is read without passing through a double.
        QVERIFY(fromStringValue(QStringLiteral("9007199254740993"), l));
        QCOMPARE(l, 9007199254740993LL);
        double d = 0;
        QVERIFY(fromStringValue(QStringLiteral("2.5"), d));
        QCOMPARE(d, 2.5);

        QString s = QStringLiteral("old");
        // Empty text returns false but does clear the string. The QByteArray overload below also
        // returns false and keeps its old content.
        QVERIFY(!fromStringValue(QString(), s));
        QCOMPARE(s, QString());
        QVERIFY(fromStringValue(QStringLiteral("new"), s));
        QCOMPARE(s, QStringLiteral("new"));

        QByteArray bytes("old");
        QVERIFY(!fromStringValue(QString(), bytes));
        QCOMPARE(bytes, QByteArray("old"));
        // Text is stored as its UTF-8 bytes and not decoded from base64.
        QVERIFY(fromStringValue(QStringLiteral("grüß"), bytes));
        QCOMPARE(bytes, QByteArray("gr\xc3\xbc\xc3\x9f"));

        QDate date(2000, 1, 1);
        // Has to come before the call that logs. QtTest also fails the test if the announced
        // message does not appear.
        QTest::ignoreMessage(QtDebugMsg, "Date is invalid");
        QVERIFY(!fromStringValue(QStringLiteral("2023-02-30"), date));
        // A bad date in text leaves the target alone, whereas fromJsonValue replaces it with an
        // invalid date.
        QCOMPARE(date, QDate(2000, 1, 1));
        QVERIFY(fromStringValue(QStringLiteral("2024-02-29"), date));
        QCOMPARE(date, QDate(2024, 2, 29));
    }

    void fromStringDateTimeKeepsTargetZone()
    {
        // The target carries an offset of one hour, so that taking over the zone of the text would
        // be noticed.
        QDateTime target(QDate(2000, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 3600);
        QTest::ignoreMessage(QtDebugMsg, "DateTime is invalid");
        QVERIFY(!fromStringValue(QStringLiteral("nonsense"), target));
        QCOMPARE(target.date(), QDate(2000, 1, 1));
        QVERIFY(!fromStringValue(QString(), target));

        // Date and time are taken as written while the target keeps its offset: 09:12:44Z is
        // stored as 09:12:44 at +01:00, not as 10:12:44.
        QVERIFY(fromStringValue(QStringLiteral("2024-05-14T09:12:44Z"), target));
        QCOMPARE(target.date(), QDate(2024, 5, 14));
        QCOMPARE(target.time(), QTime(9, 12, 44));
        QCOMPARE(target.offsetFromUtc(), 3600);
    }

    void fromStringModel()
    {
        OAIQuota quota;
        // Truncated JSON is refused and creates no data in the model, which therefore stays
        // invalid.
        QVERIFY(!fromStringValue(QStringLiteral("{\"total\": "), quota));
        QVERIFY(!quota.isValid());
        QVERIFY(fromStringValue(QStringLiteral("{\"total\": 8}"), quota));
        QCOMPARE(quota.getTotal(), 8);
    }

    void dateTimeFormat()
    {
        // With neither flag on, the default format applies, the one the other tests rely on.
        QVERIFY(!OAIDateTimeFormatSettings::currentFormat().useFormatString);
        QVERIFY(!OAIDateTimeFormatSettings::currentFormat().useFormatEnum);

        QVERIFY(applyDateTimeFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QVERIFY(OAIDateTimeFormatSettings::currentFormat().useFormatString);
        QCOMPARE(toJsonValue(utc(2024, 5, 14, 9, 12, 44)), parse("\"2024-05-14 09:12:44\""));
        QDateTime read;
        QVERIFY(fromJsonValue(read, parse("\"2024-05-14 09:12:44\"")));
        // The format carries no zone, so the value read is in local time; comparing only the time
        // of day keeps the check independent of the machine.
        QCOMPARE(read.time(), QTime(9, 12, 44));
        // An applied format replaces the default one for reading too: the text with T and Z no
        // longer parses.
        QVERIFY(!fromJsonValue(read, parse("\"2024-05-14T09:12:44Z\"")));

        // A format that cannot read back what it wrote is refused and the current one stays.
        QVERIFY(!applyDateTimeFormat(QStringLiteral("ddddd"))); // a day name run into the day number
        QCOMPARE(OAIDateTimeFormatSettings::currentFormat().formatString, QStringLiteral("yyyy-MM-dd HH:mm:ss"));

        // Choosing an enum format switches the format string off, so the two flags are not on
        // together.
        QVERIFY(applyDateTimeFormat(Qt::RFC2822Date));
        QVERIFY(OAIDateTimeFormatSettings::currentFormat().useFormatEnum);
        QVERIFY(!OAIDateTimeFormatSettings::currentFormat().useFormatString);
        QCOMPARE(toStringValue(utc(2024, 5, 14, 9, 12, 44)), QStringLiteral("14 May 2024 09:12:44 +0000"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestOaiConversion)
#include "tst_oaiconversion.moc"
