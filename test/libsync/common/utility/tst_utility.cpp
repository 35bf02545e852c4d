/*
 * Checks the general helpers, mostly with tables of inputs and expected texts: URLs and ETags,
 * dates and durations, sizes, conflict file names, sorting, the user agent and the stopwatch.
 * Conflict names are checked in both directions, from a name to its conflict copy and back. Some
 * tests change state of the whole process, such as the default locale, the application name, TZ or
 * the case override, and later tests run with whatever is left in place.
 */
#include "common/utility/chronoelapsedtimer.h"
#include "common/utility/utility.h"
#include "version/version.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>

#include <time.h>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
// Builds an expected text through the same translation lookup as the durations under test, so the
// rows don't depend on how a plural is worded. Without a translation loaded, "%n hour(s)" with 2
// becomes "2 hour(s)".
QString unit(const char *text, int n)
{
    return QCoreApplication::translate("Utility", text, nullptr, n);
}
}

class TestUtility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The C locale fixes the decimal point, so texts such as "1.5 MB" don't depend on the machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void concatUrlPath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both slashes") << "https://h:8080/dav/" << "/x" << "" << "https://h:8080/dav/x";
        QTest::newRow("no slash") << "https://h/dav" << "x" << "" << "https://h/dav/x";
        QTest::newRow("one slash") << "https://h/dav/" << "x" << "" << "https://h/dav/x";
        // The query argument replaces the one in the base, even with an empty path, while the user
        // in the URL stays.
        QTest::newRow("empty path keeps path, replaces query") << "https://u@h/dav?a=1" << "" << "b=2" << "https://u@h/dav?b=2";
        QTest::newRow("empty query drops query") << "https://h/dav?a=1" << "y" << "" << "https://h/dav/y";
        QTest::newRow("decoded blanks") << "https://h/my%20dav" << "a b" << "" << "https://h/my%20dav/a%20b";
        // The base path keeps its encoding; the appended path is text that is encoded once.
        QTest::newRow("escaped slash in the base") << "https://h/dav/spaces/a%2Fb" << "x" << "" << "https://h/dav/spaces/a%2Fb/x";
        QTest::newRow("escaped slash, empty path") << "https://h/dav/a%2Fb/" << "" << "q=1" << "https://h/dav/a%2Fb/?q=1";
        // Characters that would end the path or start an escape must be encoded, or "#1?.txt"
        // would turn into a fragment.
        QTest::newRow("delimiters in the appended path") << "https://h/dav" << "100% #1?.txt" << "" << "https://h/dav/100%25%20%231%3F.txt";
        // A percent sign in a file name is a plain character: "a%2Fb" is sent as "a%252Fb", so the
        // server sees the same name and not a folder a.
        QTest::newRow("escape text in the appended path") << "https://h/dav" << "a%2Fb" << "" << "https://h/dav/a%252Fb";
        QTest::newRow("non-ASCII") << "https://h/d%C3%A4v" << "\u00e4/b" << "" << "https://h/d%C3%A4v/%C3%A4/b";
        QTest::newRow("sub-delimiters stay") << "https://h/dav" << "a+b=c;d@e" << "" << "https://h/dav/a+b=c;d@e";
    }
    void concatUrlPath()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // The fully encoded form is compared because QUrl's default text decodes some escapes and
        // would hide a difference.
        QCOMPARE(Utility::concatUrlPath(QUrl(base), path, QUrlQuery(query)).toString(QUrl::FullyEncoded), expected);
    }

    void concatUrlPathItems()
    {
        // At most one slash goes at a seam: "a//" and "/b/" meet with three and leave two, while
        // "/b/" and "c" keep the one they have.
        QCOMPARE(Utility::concatUrlPathItems({QStringLiteral("a//"), QStringLiteral("/b/"), QStringLiteral("c")}), QStringLiteral("a//b/c"));
        // The trailing slash of the last item goes although the separator is a colon, and an empty
        // first item still gets a separator after it.
        QCOMPARE(Utility::concatUrlPathItems({QString(), QStringLiteral("x/")}, ':'), QStringLiteral(":x"));
    }

    void urlEqual_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("empty path") << "https://h" << "https://h/" << true;
        QTest::newRow("trailing slash") << "https://h/a/" << "https://h/a" << true;
        // Both sides are cleaned before comparing: "/a/b/../c/" and "/a/./c" both come down to
        // "/a/c".
        QTest::newRow("segments") << "https://h/a/b/../c/" << "https://h/a/./c" << true;
        QTest::newRow("other host") << "https://h/a" << "https://g/a" << false;
        QTest::newRow("other path") << "https://h/a" << "https://h/b" << false;
    }
    void urlEqual()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(Utility::urlEqual(QUrl(a), QUrl(b)), equal);
    }

    void normalizeEtag_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("bare") << "abc" << "abc";
        QTest::newRow("quoted") << "\"abc\"" << "abc";
        QTest::newRow("weak") << "W/\"abc\"" << "abc";
        QTest::newRow("weak gzip inside") << "W/\"abc-gzip\"" << "abc";
        // The gzip suffix is dropped on either side of the closing quote, since both forms occur
        // in this table.
        QTest::newRow("gzip outside") << "\"abc\"-gzip" << "abc";
        // A single quote isn't a pair and is kept as it is.
        QTest::newRow("one quote") << "\"" << "\"";
        // The weak prefix is matched with its case, so "w/" counts as part of the tag.
        QTest::newRow("lower-case weak kept") << "w/abc" << "w/abc";
        QTest::newRow("weak only") << "W/" << "";
        QTest::newRow("empty quotes") << "\"\"" << "";
    }
    void normalizeEtag()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Utility::normalizeEtag(in), out);
        // A tag that normalizes to nothing, such as "W/", gives an empty but non-null string. Null
        // is kept for a missing tag, as the next test shows.
        QVERIFY(!Utility::normalizeEtag(in).isNull());
    }
    void normalizeEtagEmptyIsNull() { QVERIFY(Utility::normalizeEtag(QStringView()).isNull()); }

    // If-Match compares strongly: only a quoted strong tag, exactly as listed, can match.
    void strongEtagCondition_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QByteArray>("condition");
        QTest::newRow("strong") << "\"abc\"" << QByteArray("\"abc\"");
        // Unlike in normalizeEtag, the suffix and the quotes stay, because the server compares the
        // tag character by character.
        QTest::newRow("strong with suffix kept") << "\"abc-gzip\"" << QByteArray("\"abc-gzip\"");
        QTest::newRow("blanks around") << " \"abc\" " << QByteArray("\"abc\"");
        QTest::newRow("weak") << "W/\"abc\"" << QByteArray();
        QTest::newRow("bare") << "abc" << QByteArray();
        QTest::newRow("suffix outside the quotes") << "\"abc\"-gzip" << QByteArray();
        QTest::newRow("quote inside") << "\"a\"b\"" << QByteArray();
        // An empty result means that no condition can be made from the listed tag.
        QTest::newRow("empty quotes") << "\"\"" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }
    void strongEtagCondition()
    {
        QFETCH(QString, listed);
        QFETCH(QByteArray, condition);
        QCOMPARE(Utility::strongEtagCondition(listed), condition);
    }

    void rfc1123_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("valid") << "Sun, 06 Nov 1994 08:49:37 GMT" << QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("garbage") << "yesterday" << QDateTime();
        // The zone must read GMT. UTC names the same time but isn't part of the format.
        QTest::newRow("wrong zone") << "Sun, 06 Nov 1994 08:49:37 UTC" << QDateTime();
        QTest::newRow("bad day") << "Sun, 32 Nov 1994 08:49:37 GMT" << QDateTime();
        QTest::newRow("rfc 850") << "Sunday, 06-Nov-94 08:49:37 GMT" << QDateTime();
    }
    void rfc1123()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = Utility::parseRFC1123Date(text);
        // Validity is compared first, since the other checks make sense only for a date that was
        // parsed. Formatting it again must give back the very text that was read.
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(parsed, expected);
            QCOMPARE(parsed.timeSpec(), Qt::UTC);
            QCOMPARE(Utility::formatRFC1123Date(parsed), text);
        }
    }
    void formatRFC1123FromOtherZone()
    {
        // The zone is one hour ahead of UTC, so 03:04:05 there must be written as 02:04:05 GMT.
        const QDateTime dt(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(3600));
        QCOMPARE(Utility::formatRFC1123Date(dt), QStringLiteral("Tue, 02 Jan 2024 02:04:05 GMT"));
    }

    void unixTimes()
    {
        QCOMPARE(Utility::qDateTimeFromTime_t(1700000000).toSecsSinceEpoch(), 1700000000);
        QCOMPARE(Utility::qDateTimeFromTime_t(1700000000).timeSpec(), Qt::LocalTime);
        QCOMPARE(Utility::qDateTimeToTime_t(QDateTime::fromMSecsSinceEpoch(1999, QTimeZone::utc())), 1);
        // Milliseconds are cut toward zero: -1999 gives -1, where rounding down would give -2.
        QCOMPARE(Utility::qDateTimeToTime_t(QDateTime::fromMSecsSinceEpoch(-1999, QTimeZone::utc())), -1);
    }

    void octetsToString_data()
    {
        QTest::addColumn<qint64>("octets");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0 bytes";
        QTest::newRow("1023") << qint64(1023) << "1023 bytes";
        // The unit is chosen before rounding. One byte less than a megabyte is 1023.999 kB, which
        // rounds to 1024 kB and doesn't move up to MB.
        QTest::newRow("kB no decimals") << qint64(1048575) << "1024 kB";
        QTest::newRow("MB one decimal") << qint64(1048576) << "1.0 MB";
        QTest::newRow("MB") << qint64(1572864) << "1.5 MB";
        QTest::newRow("GB two decimals") << qint64(1073741824) << "1.00 GB";
    }
    void octetsToString()
    {
        QFETCH(qint64, octets);
        QFETCH(QString, expected);
        QCOMPARE(Utility::octetsToString(octets), expected);
    }
    void octetsToStringNegative()
    {
        // A negative size is reported as a failed assertion, but the caller still gets a text.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ASSERT: \"octets >= 0\"")));
        QVERIFY(!Utility::octetsToString(-1).isEmpty());
    }

    void compactFormatDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("prec");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing zero") << 12.5 << 2 << "MB" << "12.5 MB";
        // When only zeros follow the decimal point, the point goes with them: 3.00 becomes 3.
        QTest::newRow("all zeros") << 3.0 << 2 << "" << "3";
        // Without decimals there is nothing to strip, and the zeros of 100 must stay.
        QTest::newRow("integer kept") << 100.0 << 0 << "" << "100";
        QTest::newRow("no zeros") << 1.25 << 2 << "" << "1.25";
    }
    void compactFormatDouble()
    {
        QFETCH(double, value);
        QFETCH(int, prec);
        QFETCH(QString, unit);
        QFETCH(QString, expected);
        // The function writes the system locale's decimal point, not that of the default locale
        // set in initTestCase, so the expected text is adapted.
        expected.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
        QCOMPARE(Utility::compactFormatDouble(value, prec, unit), expected);
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("two");
        const qint64 min = 60000, hour = 60 * min, day = 24 * hour;
        // The short form rounds to one unit, 1.5 hours to 2; the long form splits the same time
        // into 1 hour and 30 minutes.
        QTest::newRow("90 min") << 90 * min << unit("%n hour(s)", 2) << unit("%n hour(s)", 1) + QLatin1Char(' ') + unit("%n minute(s)", 30);
        QTest::newRow("36 h") << 36 * hour << unit("%n day(s)", 2) << unit("%n day(s)", 1) + QLatin1Char(' ') + unit("%n hour(s)", 12);
        // The two forms round seconds differently: 999 ms is 1 second in the short one and 0 in
        // the long one.
        QTest::newRow("999 ms") << qint64(999) << unit("%n second(s)", 1) << unit("%n second(s)", 0);
        QTest::newRow("400 ms") << qint64(400) << unit("%n second(s)", 0) << unit("%n second(s)", 0);
        QTest::newRow("exact hour") << hour << unit("%n hour(s)", 1) << unit("%n hour(s)", 1);
        // The rest of 59.75 minutes rounds to 60 and isn't carried into the hours, so the long
        // form can say 1 hour and 60 minutes.
        QTest::newRow("minor rounds up to a whole unit") << hour + 59 * min + 45000 << unit("%n hour(s)", 2)
                                                         << unit("%n hour(s)", 1) + QLatin1Char(' ') + unit("%n minute(s)", 60);
        // 400 days are one year and about 35 days, which the long form shows as one month.
        QTest::newRow("year") << 400 * day << unit("%n year(s)", 1) << unit("%n year(s)", 1) + QLatin1Char(' ') + unit("%n month(s)", 1);
        QTest::newRow("negative") << qint64(-5000) << unit("%n second(s)", -5) << unit("%n second(s)", -5);
    }
    void durations()
    {
        QFETCH(qint64, msecs);
        QFETCH(QString, one);
        QFETCH(QString, two);
        QCOMPARE(Utility::durationToDescriptiveString1(msecs), one);
        QCOMPARE(Utility::durationToDescriptiveString2(msecs), two);
    }

    void timeAgoInWords_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("4 s") << qint64(4) << QObject::tr("now");
        QTest::newRow("5 s") << qint64(5) << QObject::tr("less than a minute ago");
        QTest::newRow("29 s") << qint64(29) << QObject::tr("less than a minute ago");
        // Half a minute is the border at which the text starts to count minutes, with 30 seconds
        // already shown as 1.
        QTest::newRow("30 s") << qint64(30) << QObject::tr("%n minute(s) ago", "", 1);
        QTest::newRow("2 h") << qint64(7300) << QObject::tr("%n hour(s) ago", "", 2);
        // Twelve hours and two minutes before the reference at 12:00 is 23:58 on the day before.
        // The elapsed time decides, not the change of date, so this is still told in hours.
        QTest::newRow("12 h across midnight") << qint64(12 * 3600 + 120) << QObject::tr("%n hour(s) ago", "", 12);
        QTest::newRow("1 day less a second") << qint64(86399) << QObject::tr("%n hour(s) ago", "", 23);
        QTest::newRow("3 days") << qint64(3 * 86400 + 10) << QObject::tr("%n day(s) ago", "", 3);
        QTest::newRow("future") << qint64(-10) << QObject::tr("in the future");
    }
    void timeAgoInWords()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime reference(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(Utility::timeAgoInWords(reference.addSecs(-secondsAgo), reference), expected);
    }
    void timeAgoWithoutReferenceUsesNow()
    {
        // The clock moves on a little between the two readings, which only makes the age slightly
        // more than two days.
        QCOMPARE(Utility::timeAgoInWords(QDateTime::currentDateTimeUtc().addDays(-2)), QObject::tr("%n day(s) ago", "", 2));
    }

    void conflictNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("number");
        // Parentheses in the user's name become underscores, as they would confuse the search for
        // the end of the marker.
        QTest::newRow("with user") << "dir/report.txt" << "Ann (x)" << "dir/report (conflicted copy Ann _x_ 2024-03-04 050607).txt" << 1;
        // A leading dot marks a hidden file and doesn't start an extension, so the marker goes to
        // the end.
        QTest::newRow("hidden name") << ".profile" << "" << ".profile (conflicted copy 2024-03-04 050607)" << 1;
        QTest::newRow("last dot") << "archive.tar.gz" << "" << "archive.tar (conflicted copy 2024-03-04 050607).gz" << 1;
        QTest::newRow("dot in folder only") << "dir.d/file" << "" << "dir.d/file (conflicted copy 2024-03-04 050607)" << 1;
        // Characters that can't be in a file name are dropped from the user's name: "b/c:d"
        // becomes "bcd".
        QTest::newRow("unsafe user") << "a.txt" << "b/c:d" << "a (conflicted copy bcd 2024-03-04 050607).txt" << 1;
        QTest::newRow("numbered") << "dir/report.txt" << "" << "dir/report (conflicted copy 2024-03-04 050607) (2).txt" << 2;
        QTest::newRow("numbered, no extension") << "file" << "Ann" << "file (conflicted copy Ann 2024-03-04 050607) (12)" << 12;
        // Only the number after the marker belongs to the copy. The "(3)" is part of the original
        // name and must still be there when the base name is recovered.
        QTest::newRow("numbered copy of a numbered name") << "x (3).txt" << "" << "x (3) (conflicted copy 2024-03-04 050607) (2).txt" << 2;
    }
    void conflictNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        QFETCH(int, number);
        const QDateTime dt(QDate(2024, 3, 4), QTime(5, 6, 7));
        const QString conflict = Utility::makeConflictFileName(name, dt, user, Utility::usualNameLimit, number);
        // Number 1 adds nothing to the name; from 2 on, it follows the marker in parentheses.
        QCOMPARE(conflict, expected);
        QVERIFY(Utility::isConflictFile(conflict));
        QCOMPARE(Utility::conflictFileBaseNameFromPattern(conflict), name);
    }

    // A conflict copy's name stays within the file system's limit in bytes: the part before the extension is
    // shortened between two characters, and the extension only when nothing of the rest would be left.
    void conflictNamesAtTheNameLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        // The marker takes 36 bytes. With a limit of 255 and ".txt", 255 - 36 - 4 leaves 215 bytes
        // for the rest of the name.
        const QString marker = u" (conflicted copy 2024-03-04 050607)"_qs;
        QTest::newRow("ASCII, 240 bytes") << QString(236, u'c') + u".txt"_qs << qsizetype(255) << QString() << 1
                                          << QString(215, u'c') + marker + u".txt"_qs;
        // Each letter takes two bytes, so 215 bytes hold 107 of them and one byte stays unused.
        QTest::newRow("ö x118, 240 bytes") << QString(118, QChar(0xF6)) + u".txt"_qs << qsizetype(255) << QString() << 1
                                           << QString(107, QChar(0xF6)) + marker + u".txt"_qs;
        // The limit applies to the last part of the path, so the folder doesn't use up any of it.
        QTest::newRow("in a folder, folder kept") << u"f\u00F6lder/"_qs + QString(250, u'c') + u".txt"_qs << qsizetype(255) << QString() << 1
                                                  << u"f\u00F6lder/"_qs + QString(215, u'c') + marker + u".txt"_qs;
        QTest::newRow("fits exactly") << QString(215, u'c') + u".txt"_qs << qsizetype(255) << QString() << 1
                                      << QString(215, u'c') + marker + u".txt"_qs;
        // An emoji takes four bytes and two UTF-16 units. Of 255 bytes, 216 are left beside the
        // marker and ".md", which is room for 54.
        QTest::newRow("emoji not split") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60) + u".md"_qs << qsizetype(255) << QString() << 1
                                         << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(54) + marker + u".md"_qs;
        QTest::newRow("hidden name without extension") << u"."_qs + QString(240, u'p') << qsizetype(255) << QString() << 1
                                                       << u"."_qs + QString(218, u'p') + marker;
        // The 240 letters after the dot leave no room for the part before it, so the whole name is
        // cut to 219 bytes and the marker goes to the end.
        QTest::newRow("extension too long to keep") << u"a."_qs + QString(240, u'x') << qsizetype(255) << QString() << 1
                                                    << u"a."_qs + QString(217, u'x') + marker;
        QTest::newRow("smaller limit") << u"report.txt"_qs << qsizetype(45) << QString() << 1 << u"repor"_qs + marker + u".txt"_qs;
        // The user's name is in the marker: its bytes count, not its characters.
        QTest::newRow("non-ASCII user, 255 bytes") << QString(251, u'c') + u".txt"_qs << qsizetype(255) << u"J\u00F8rg \u00C5s\u00E9"_qs << 1
                                                   << QString(203, u'c') + u" (conflicted copy J\u00F8rg \u00C5s\u00E9 2024-03-04 050607).txt"_qs;
        // The number of a copy whose plain name is taken fits within the limit too.
        QTest::newRow("numbered, 255 bytes") << QString(251, u'c') + u".txt"_qs << qsizetype(255) << QString() << 2
                                             << QString(211, u'c') + marker + u" (2).txt"_qs;
        // The number " (10)" takes 5 of the 216 bytes, and the 211 left hold 52 whole emoji.
        QTest::newRow("numbered, emoji not split") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60) + u".md"_qs << qsizetype(255)
                                                   << QString() << 10
                                                   << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(52) + marker + u" (10).md"_qs;
    }
    void conflictNamesAtTheNameLimit()
    {
        QFETCH(QString, name);
        QFETCH(qsizetype, limit);
        QFETCH(QString, user);
        QFETCH(int, number);
        QFETCH(QString, expected);
        const QDateTime dt(QDate(2024, 3, 4), QTime(5, 6, 7));
        const QString conflict = Utility::makeConflictFileName(name, dt, user, limit, number);
        QCOMPARE(conflict, expected);
        // Measures the last path part in UTF-8 bytes. Without a slash, lastIndexOf gives -1 and
        // the whole name is measured. The base name isn't checked here, since a shortened name
        // can't be recovered.
        QVERIFY(conflict.mid(conflict.lastIndexOf(u'/') + 1).toUtf8().size() <= limit);
        QVERIFY(Utility::isConflictFile(conflict));
    }

    void truncatedToUtf8Size_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << u"abc"_qs << qsizetype(3) << u"abc"_qs;
        QTest::newRow("ASCII cut") << u"abcdef"_qs << qsizetype(4) << u"abcd"_qs;
        QTest::newRow("two-byte letters") << QString(5, QChar(0xE9)) << qsizetype(5) << QString(2, QChar(0xE9));
        QTest::newRow("surrogate pair whole") << QString::fromUtf8("a\xF0\x9F\x98\x80") << qsizetype(4) << u"a"_qs;
        // The first two letters would fit into 3 bytes, but the accent after the e takes 2 more.
        // Cutting between them would change the letter, so both go.
        QTest::newRow("letter with its accent") << QString::fromUtf8("ae\xCC\x81") << qsizetype(3) << u"a"_qs;
        QTest::newRow("nothing fits") << u"abc"_qs << qsizetype(0) << QString();
        // Callers may subtract more than the limit holds, so negative room counts as no room.
        QTest::newRow("negative room") << u"abc"_qs << qsizetype(-5) << QString();
    }
    void truncatedToUtf8Size()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, maxBytes);
        QFETCH(QString, expected);
        QCOMPARE(Utility::truncatedToUtf8Size(text, maxBytes), expected);
    }

    void isConflictFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("marker in file") << "a/b (conflicted copy 2024-01-01 101010).txt" << true;
        // Only the last part of the path decides: a plain file inside a conflict-named folder is
        // no conflict copy.
        QTest::newRow("marker in folder only") << "a (conflicted copy)/b.txt" << false;
        QTest::newRow("old form") << "x/report_conflict-20240101-101010.txt" << true;
        // The marker is matched with its case, so a similar name given by hand isn't taken for a
        // conflict copy.
        QTest::newRow("case differs") << "b (Conflicted Copy 1).txt" << false;
        QTest::newRow("plain") << "b.txt" << false;
    }
    void isConflictFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, conflict);
        QCOMPARE(Utility::isConflictFile(name), conflict);
    }

    void conflictBaseName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::newRow("old form") << "report_conflict-20240101-101010.txt" << "report.txt";
        QTest::newRow("old form no extension") << "dir/report_conflict-20240101-101010" << "dir/report";
        QTest::newRow("new form") << "report (conflicted copy Ann 2024-01-01 101010).txt" << "report.txt";
        // An empty result says that the name carries neither form of the marker.
        QTest::newRow("none") << "report.txt" << "";
    }
    void conflictBaseName()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QCOMPARE(Utility::conflictFileBaseNameFromPattern(name), base);
    }

    void sanitizeForFileName()
    {
        QCOMPARE(Utility::sanitizeForFileName(QStringLiteral("a/b?c<d>e\\f:g*h|i\"j")), QStringLiteral("abcdefghij"));
        // Control characters and invisible ones such as the zero-width space are dropped too, as
        // they would make two names look alike.
        QCOMPARE(Utility::sanitizeForFileName(QStringLiteral("x\ty") + QChar(0x200B) + QStringLiteral("z")), QStringLiteral("xyz"));
        QCOMPARE(Utility::sanitizeForFileName(QStringLiteral("x") + QChar(0x200E) + QStringLiteral("é")), QStringLiteral("xé"));
    }

    void fileNamesEqual()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString a = dir.filePath(QStringLiteral("Name.txt"));
        QFile f(a);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(Utility::fileNamesEqual(a, dir.path() + QStringLiteral("/./Name.txt")));
        // Both files must exist: even the same path compared with itself isn't equal when there is
        // nothing behind it.
        QVERIFY(!Utility::fileNamesEqual(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("missing"))));
        QVERIFY(!Utility::fileNamesEqual(a, dir.filePath(QStringLiteral("name.txt"))));
    }

    void fsCasePreservingOverride()
    {
        // The override is global, so its value is saved and put back for the tests that follow.
        const bool saved = fsCasePreserving_override;
        QVERIFY(!Utility::fsCasePreserving()); // case-sensitive here
        fsCasePreserving_override = true;
        QVERIFY(Utility::fsCasePreserving());
        fsCasePreserving_override = saved;
    }

    void sortFilenames()
    {
        // Sorting needs a real language here instead of the C locale. This default stays in place
        // for the tests after this one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QStringList names{QStringLiteral("file10"), QStringLiteral("File2"), QStringLiteral("file1"), QStringLiteral("a")};
        Utility::sortFilenames(names);
        // Digits are compared as numbers and case doesn't separate names. By plain character codes
        // File2 would come first and file10 would stand right behind file1.
        QCOMPARE(names, (QStringList{QStringLiteral("a"), QStringLiteral("file1"), QStringLiteral("File2"), QStringLiteral("file10")}));
    }

    void smallTexts()
    {
        QCOMPARE(Utility::escape(QStringLiteral("<a href=\"x\">&</a>")), QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
        QCOMPARE(Utility::fileNameForGuiUse(QStringLiteral("C:/x")), QStringLiteral("C:/x"));
        QCOMPARE(Utility::currentCpuArch(), QSysInfo::currentCpuArchitecture());
        QCOMPARE(Utility::platformName(), QSysInfo::prettyProductName());
    }

    void userAgent()
    {
        QCoreApplication::setApplicationName(QStringLiteral("PelmorDocs"));
        const QByteArray ua = Utility::userAgentString();
        const QString expected = QStringLiteral("Mozilla/5.0 (Windows) tolvane/%1 (PelmorDocs, %2-%3 ClientArchitecture: %4 OsArchitecture: %5)")
                                     .arg(Version::displayString(), QSysInfo::productType(), QSysInfo::kernelVersion(),
                                         QSysInfo::buildCpuArchitecture(), QSysInfo::currentCpuArchitecture());
        QCOMPARE(ua, expected.toLatin1());
        // The version is spelled out here, so a change of version has to be made in this line too.
        QVERIFY(ua.contains("tolvane/4.0.0.5 "));
        // Made once, but not kept across a change of the application's name.
        QCoreApplication::setApplicationName(QStringLiteral("Other"));
        QVERIFY(Utility::userAgentString().contains("(Other, "));
        QCoreApplication::setApplicationName(QStringLiteral("PelmorDocs"));
        // Going back to the first name must give the identical text, so nothing of the other name
        // may stick.
        QCOMPARE(Utility::userAgentString(), ua);
    }

    // A server's dates are UTC whatever the local zone, also at an hour that a DST change skips there.
    void rfc1123InAZoneWithDst()
    {
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library picks up a changed TZ reliably only after tzset, so it is called after
        // setting and after restoring.
        tzset();
        // In Berlin the clock jumps from 02:00 to 03:00 on this day, so 02:30 doesn't exist there;
        // in October it occurs twice. Parsing by way of local time would shift or confuse these
        // hours.
        const QDateTime skipped = Utility::parseRFC1123Date(QStringLiteral("Sun, 31 Mar 2024 02:30:00 GMT"));
        const QDateTime repeated = Utility::parseRFC1123Date(QStringLiteral("Sun, 27 Oct 2024 02:30:00 GMT"));
        // A null value means that TZ wasn't set, which differs from set but empty. It is restored
        // before the comparisons because a failing QCOMPARE leaves the function at once.
        if (previous.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", previous);
        }
        tzset();
        QCOMPARE(skipped, QDateTime(QDate(2024, 3, 31), QTime(2, 30), QTimeZone::utc()));
        QCOMPARE(repeated, QDateTime(QDate(2024, 10, 27), QTime(2, 30), QTimeZone::utc()));
        QCOMPARE(skipped.toSecsSinceEpoch(), 1711852200);
    }

    void stopwatch()
    {
        Utility::ChronoElapsedTimer notStarted(false);
        QVERIFY(!notStarted.isStarted());
        // A timer that wasn't started reports the largest duration, so a check for "long enough
        // ago" succeeds. After reset it counts from now, which the one-hour bound below tells
        // apart from that value.
        QCOMPARE(notStarted.duration(), std::chrono::nanoseconds::max());
        notStarted.reset();
        QVERIFY(notStarted.isStarted());
        QVERIFY(notStarted.duration() < std::chrono::hours(1));

        Utility::ChronoElapsedTimer timer;
        timer.stop();
        const auto first = timer.duration();
        // After stop, reading twice must give the same duration. A stopped timer still counts as
        // started.
        QCOMPARE(timer.duration(), first);
        QVERIFY(timer.isStarted());
    }

    void durationDebugText_data()
    {
        QTest::addColumn<qint64>("nanoseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "duration(0h, 0min, 0s, 0ms)";
        // Anything below a millisecond is cut off, not rounded: 5 ms and 999 us print as 5ms.
        QTest::newRow("mixed") << qint64(std::chrono::nanoseconds(2h + 3min + 4s + 5ms + 999us).count()) << "duration(2h, 3min, 4s, 5ms)";
        // Hours are the largest unit, so they go on past 24 instead of turning into days.
        QTest::newRow("many hours") << qint64(std::chrono::nanoseconds(49h).count()) << "duration(49h, 0min, 0s, 0ms)";
    }
    void durationDebugText()
    {
        QFETCH(qint64, nanoseconds);
        QFETCH(QString, expected);
        QString out;
        QDebug(&out) << std::chrono::nanoseconds(nanoseconds) << "next";
        QCOMPARE(out, expected + QStringLiteral(" next "));
    }
};

QTEST_GUILESS_MAIN(TestUtility)
#include "tst_utility.moc"
