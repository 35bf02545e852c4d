/*
 * Provides free functions for URLs, ETags, HTTP dates, display texts of sizes and durations, and
 * file names. The duration texts share one table of units, which periodIndex() searches.
 * makeConflictFileName() builds the marker of a conflict copy with the help of
 * sanitizeForFileName() and truncatedToUtf8Size(), while isConflictFile() and
 * conflictFileBaseNameFromPattern() look for that marker or for a second form, "_conflict-"; a
 * change to the marker has to be made in all three. State kept between calls is limited to the
 * case flag of the file system and a user agent cached per thread.
 */
#include "common/utility/utility.h"

#include "common/asserts/asserts.h"
#include "version/version.h"

#include <QtCore/QCollator>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSysInfo>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcUtility, "sync.utility", QtInfoMsg)

namespace HVX {

#ifdef Q_OS_WIN
bool fsCasePreserving_override = true;
#else
bool fsCasePreserving_override = false;
#endif

namespace Utility {

    namespace {
        // GMT is literal text here and converts nothing, so a date has to be in UTC before it is
        // formatted.
        const QString rfc1123Format = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");
        const QString rfc1123DateFormat = QStringLiteral("ddd, dd MMM yyyy");
        const QString rfc1123TimeFormat = QStringLiteral("HH:mm:ss");

        // The name is the untranslated source text with %n for the count. A month counts as 30
        // days and a year as 365, so long durations are approximate.
        struct Period
        {
            const char *name;
            qint64 msecs;
            QString description(qint64 count) const { return QCoreApplication::translate("Utility", name, nullptr, static_cast<int>(count)); }
        };
        // Largest unit first; the empty entry ends the table.
        const Period periods[] = {
            {QT_TRANSLATE_N_NOOP("Utility", "%n year(s)"), 365 * 24 * 3600 * 1000LL},
            {QT_TRANSLATE_N_NOOP("Utility", "%n month(s)"), 30 * 24 * 3600 * 1000LL},
            {QT_TRANSLATE_N_NOOP("Utility", "%n day(s)"), 24 * 3600 * 1000LL},
            {QT_TRANSLATE_N_NOOP("Utility", "%n hour(s)"), 3600 * 1000LL},
            {QT_TRANSLATE_N_NOOP("Utility", "%n minute(s)"), 60 * 1000LL},
            {QT_TRANSLATE_N_NOOP("Utility", "%n second(s)"), 1000LL},
            {nullptr, 0},
        };

        // The largest unit not longer than the duration, seconds when none is.
        int periodIndex(qint64 msecs)
        {
            int i = 0;
            // Looking one entry ahead stops the search at seconds, before the null entry. For
            // 90000 ms it passes years, months, days and hours and stops at minutes, as 60000 is
            // not above 90000. Zero and negative durations end at seconds.
            while (periods[i + 1].name && periods[i].msecs > msecs) {
                ++i;
            }
            return i;
        }

        // Drops the quotes around a tag.
        QStringView unquote(QStringView tag)
        {
            // The size check keeps a lone quote from being taken for both the opening and the
            // closing one.
            if (tag.size() >= 2 && tag.startsWith(QLatin1Char('"')) && tag.endsWith(QLatin1Char('"'))) {
                return tag.mid(1, tag.size() - 2);
            }
            return tag;
        }
    }

    QUrl concatUrlPath(const QUrl &url, const QString &concatPath, const QUrlQuery &queryItems)
    {
        QUrl out(url);
        if (!concatPath.isEmpty()) {
            // The base path stays as the server encoded it: decoding it would turn an escaped "/" into a
            // separator. The appended path is plain text and is encoded here.
            QString path = url.path(QUrl::FullyEncoded);
            // Exactly one slash joins the parts: "/a/" with "/b" loses one, "/a" with "b" gains
            // one, and both give "/a/b".
            if (path.endsWith(QLatin1Char('/')) && concatPath.startsWith(QLatin1Char('/'))) {
                path.chop(1);
            } else if (!path.endsWith(QLatin1Char('/')) && !concatPath.startsWith(QLatin1Char('/'))) {
                path.append(QLatin1Char('/'));
            }
            // The listed characters may stand in a path as they are. "?", "#" and "%" are not
            // among them, so a file name holding one cannot start a query or a fragment or pass
            // for an escape.
            path.append(QString::fromLatin1(QUrl::toPercentEncoding(concatPath, QByteArrayLiteral("/!$&'()*+,;=:@"))));
            // The path is encoded already; setting it in decoded mode would turn each "%" into
            // "%25".
            out.setPath(path, QUrl::StrictMode);
        }
        // Set even when no items are given, so a query on the base URL does not carry over.
        out.setQuery(queryItems);
        return out;
    }

    QString concatUrlPathItems(QStringList &&items, char separator)
    {
        // Trailing slashes go so that the separator is not doubled; leading ones stay. An item "/"
        // becomes empty, so "/" and "a/" join to "/a".
        for (auto &item : items) {
            while (item.endsWith(QLatin1Char('/'))) {
                item.chop(1);
            }
        }
        return items.join(QLatin1Char(separator));
    }

    bool urlEqual(QUrl a, QUrl b)
    {
        // A bare host and the same host followed by "/" name the same root. The parameters are
        // copies, so the caller's URLs stay as they are.
        for (auto *url : {&a, &b}) {
            if (url->path().isEmpty()) {
                url->setPath(QStringLiteral("/"));
            }
        }
        return a.matches(b, QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
    }

    bool isWebLink(const QUrl &url)
    {
        return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    }

    QString normalizeEtag(QStringView etag)
    {
        if (etag.isEmpty()) {
            return {};
        }
        // The weak prefix stands outside the quotes, so it has to go before they can be
        // recognised.
        if (etag.startsWith(QLatin1String("W/"))) {
            etag = etag.mid(2);
        }
        etag = unquote(etag);
        // The suffix may stand inside or outside the quotes, hence the unquoting on both sides of
        // this step: W/"abc-gzip" loses its quotes before it, "abc"-gzip after it, and both end as
        // abc.
        if (etag.endsWith(QLatin1String("-gzip"))) {
            etag.chop(5);
        }
        etag = unquote(etag);
        return etag.toString();
    }

    QByteArray strongEtagCondition(QStringView listedEtag)
    {
        listedEtag = listedEtag.trimmed();
        // Three characters mean at least one between the quotes. W/"abc" fails on its first
        // character, and a list such as "a", "b" fails on the quotes inside. The result keeps its
        // quotes, unlike that of normalizeEtag().
        if (listedEtag.size() < 3 || !listedEtag.startsWith(QLatin1Char('"')) || !listedEtag.endsWith(QLatin1Char('"'))
            || listedEtag.mid(1, listedEtag.size() - 2).contains(QLatin1Char('"'))) {
            return {};
        }
        return listedEtag.toUtf8();
    }

    QDateTime parseRFC1123Date(const QString &string)
    {
        if (string.isEmpty()) {
            return {};
        }
        // Date and time apart, as UTC from the start: a parse as local time asks for the time zone several
        // times per call (listings hold thousands of dates), and could shift a time inside a DST change.
        const QStringList parts = string.split(QLatin1Char(' '));
        // Weekday, day, month, year, time and zone make six parts. A doubled blank adds an empty
        // part, so such a date is refused.
        if (parts.size() != 6 || parts.at(5) != QLatin1String("GMT")) {
            return {};
        }
        const QDate date = QLocale::c().toDate(parts.mid(0, 4).join(QLatin1Char(' ')), rfc1123DateFormat);
        const QTime time = QLocale::c().toTime(parts.at(4), rfc1123TimeFormat);
        if (!date.isValid() || !time.isValid()) {
            return {};
        }
        return QDateTime(date, time, Qt::UTC);
    }

    QString formatRFC1123Date(const QDateTime &date)
    {
        // The C locale keeps the day and month names English whatever the user's language.
        return QLocale::c().toString(date.toUTC(), rfc1123Format);
    }

    QDateTime qDateTimeFromTime_t(qint64 t)
    {
        return QDateTime::fromMSecsSinceEpoch(t * 1000);
    }

    qint64 qDateTimeToTime_t(const QDateTime &t)
    {
        // The division drops the milliseconds towards zero: 1999 ms gives 1, and -1500 ms gives
        // -1, not -2.
        return t.toMSecsSinceEpoch() / 1000;
    }

    QString octetsToString(qint64 octets)
    {
        HV_ASSERT(octets >= 0);
        int precision = 0;
        // Two decimals from 1 GiB, one from 1 MiB, none below. The traditional format counts in
        // steps of 1024, so 1572864 bytes show as 1.5 MB, with the decimal sign of the locale.
        if (octets >= 1073741824) {
            precision = 2;
        } else if (octets >= 1048576) {
            precision = 1;
        }
        return QLocale().formattedDataSize(octets, precision, QLocale::DataSizeTraditionalFormat);
    }

    QString compactFormatDouble(double value, int prec, const QString &unit)
    {
        const QLocale locale = QLocale::system();
        const QString decimalPoint = locale.decimalPoint();
        QString str = locale.toString(value, 'f', prec);
        // Zeros are cut only behind a decimal point, so a plain 100 keeps its own. With two
        // decimals 2.50 becomes 2.5, and 3.00 loses the point as well and becomes 3.
        if (str.contains(decimalPoint)) {
            while (str.endsWith(QLatin1Char('0'))) {
                str.chop(1);
            }
            if (str.endsWith(decimalPoint)) {
                str.chop(decimalPoint.size());
            }
        }
        if (!unit.isEmpty()) {
            str += QLatin1Char(' ') + unit;
        }
        return str;
    }

    QString durationToDescriptiveString1(qint64 msecs)
    {
        const auto &period = periods[periodIndex(msecs)];
        // The count is rounded within the chosen unit: 90000 ms is 1.5 minutes and gives 2.
        const auto count = static_cast<qint64>(std::round(static_cast<double>(msecs) / static_cast<double>(period.msecs)));
        return period.description(count);
    }

    QString durationToDescriptiveString2(qint64 msecs)
    {
        const int index = periodIndex(msecs);
        const auto &period = periods[index];
        // Cut rather than rounded, because the rest is shown in the next unit: 5400000 ms gives 1
        // hour, and the remaining 1800000 ms give 30 minutes.
        const qint64 major = msecs / period.msecs;
        const QString majorText = period.description(major);
        const auto &next = periods[index + 1];
        // Seconds have no smaller unit after them: 12500 ms gives 12 seconds. The index never
        // passes seconds, so reading one entry further stays inside the table.
        if (!next.name) {
            return majorText;
        }
        const auto minor = static_cast<qint64>(std::round(static_cast<double>(msecs % period.msecs) / static_cast<double>(next.msecs)));
        if (minor == 0) {
            return majorText;
        }
        return QCoreApplication::translate("Utility", "%1 %2").arg(majorText, next.description(minor));
    }

    QString timeAgoInWords(const QDateTime &dt, const QDateTime &from)
    {
        // Without a valid reference time the current time is taken.
        const QDateTime now = from.isValid() ? from : QDateTime::currentDateTimeUtc();
        const qint64 secs = dt.secsTo(now);
        // Whole days of 24 hours: a calendar-day count would call two minutes across midnight a day.
        const qint64 days = secs / 86400;
        if (days > 0) {
            return QObject::tr("%n day(s) ago", "", static_cast<int>(days));
        }
        // For a future time the days above are zero or negative, so it gets past that test and is
        // caught here.
        if (secs < 0) {
            return QObject::tr("in the future");
        }
        const qint64 hours = secs / 3600;
        if (hours > 0) {
            return QObject::tr("%n hour(s) ago", "", static_cast<int>(hours));
        }
        // Halves round up, so 30 seconds already count as 1 minute, and the text for less than a
        // minute covers 5 to 29 seconds.
        const auto minutes = static_cast<qint64>(std::round(secs / 60.0));
        if (minutes != 0) {
            return QObject::tr("%n minute(s) ago", "", static_cast<int>(minutes));
        }
        if (secs >= 5) {
            return QObject::tr("less than a minute ago");
        }
        return QObject::tr("now");
    }

    QString truncatedToUtf8Size(const QString &text, qsizetype maxBytes)
    {
        if (text.toUtf8().size() <= maxBytes) {
            return text;
        }
        // Between two user-perceived characters: no half of a surrogate pair or an accent without its letter.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        // cut is the last boundary that still fits, and bytes is the UTF-8 size up to next. For
        // "aé" and a limit of 2, "a" makes 1 byte and "é" would make 3, so only "a" is kept. A
        // limit of zero or below gives an empty text, which makeConflictFileName() relies on.
        qsizetype cut = 0;
        qsizetype bytes = 0;
        for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
            bytes += QStringView(text).mid(cut, next - cut).toUtf8().size();
            if (bytes > maxBytes) {
                break;
            }
            cut = next;
        }
        return text.left(cut);
    }

    QString makeConflictFileName(const QString &fn, const QDateTime &dt, const QString &user, qsizetype nameLimit, int number)
    {
        // Without a slash lastIndexOf() gives -1, so the name starts at 0.
        const qsizetype nameStart = fn.lastIndexOf(QLatin1Char('/')) + 1;
        qsizetype dotLocation = fn.lastIndexOf(QLatin1Char('.'));
        // A dot in a folder name or the leading dot of a hidden name is no extension.
        if (dotLocation <= nameStart) {
            // The extension is then empty. A name without a dot comes here too, with a location of
            // -1.
            dotLocation = fn.size();
        }

        QString conflictMarker = QStringLiteral(" (conflicted copy ");
        if (!user.isEmpty()) {
            // Sanitizing removes slashes, which would move the copy to another folder. Parentheses
            // are replaced because conflictFileBaseNameFromPattern() takes the first closing one
            // as the end of the marker.
            QString userName = sanitizeForFileName(user);
            userName.replace(QLatin1Char('('), QLatin1Char('_'));
            userName.replace(QLatin1Char(')'), QLatin1Char('_'));
            conflictMarker += userName + QLatin1Char(' ');
        }
        conflictMarker += dt.toString(QStringLiteral("yyyy-MM-dd hhmmss")) + QLatin1Char(')');
        if (number > 1) {
            conflictMarker += QStringLiteral(" (%1)").arg(number);
        }

        // The copy must fit where the file is: the name before the extension gives way; only when nothing of it
        // would be left, the extension goes too.
        QString base = fn.mid(nameStart, dotLocation - nameStart);
        QString extension = fn.mid(dotLocation);
        const qsizetype markerBytes = conflictMarker.toUtf8().size();
        // Sizes are in UTF-8 bytes and leave out the folder. Without user and number the marker
        // takes 36 bytes, so with a limit of 255 and the extension ".txt" the base may keep 255 -
        // 36 - 4 = 215.
        if (base.toUtf8().size() + markerBytes + extension.toUtf8().size() > nameLimit) {
            const QString shorter = truncatedToUtf8Size(base, nameLimit - markerBytes - extension.toUtf8().size());
            if (shorter.isEmpty()) {
                // With an extension of 230 bytes, 255 - 36 - 230 is negative and nothing of the
                // base would be left. Base and extension are then cut as one text to 219 bytes,
                // and the marker ends the name.
                base = truncatedToUtf8Size(base + extension, nameLimit - markerBytes);
                extension.clear();
            } else {
                base = shorter;
            }
        }
        return fn.left(nameStart) + base + conflictMarker + extension;
    }

    bool isConflictFile(QStringView name)
    {
        // Only the last component counts, so a marker in a folder's name does not make the files
        // inside conflict copies.
        const auto bname = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        return bname.contains(QLatin1String("_conflict-")) || bname.contains(QLatin1String("(conflicted copy"));
    }

    QString conflictFileBaseNameFromPattern(const QString &conflictName)
    {
        const qsizetype tagStartUnderscore = conflictName.lastIndexOf(QLatin1String("_conflict-"));
        qsizetype tagStartParenthesis = conflictName.lastIndexOf(QLatin1String("(conflicted copy"));
        // The blank before the parenthesis was added with the marker and goes with it. Testing for
        // more than 0 also keeps at() from a negative index when nothing was found.
        if (tagStartParenthesis > 0 && conflictName.at(tagStartParenthesis - 1) == QLatin1Char(' ')) {
            tagStartParenthesis -= 1;
        }
        // The later marker counts, so a conflict copy of a conflict copy gives the name of the
        // first copy.
        const qsizetype tagStart = std::max(tagStartUnderscore, tagStartParenthesis);
        if (tagStart == -1) {
            return {};
        }

        // By default the marker reaches to the last dot behind its start, or to the end of the
        // name: "a_conflict-x.txt" gives "a.txt".
        qsizetype tagEnd = conflictName.size();
        const qsizetype dot = conflictName.lastIndexOf(QLatin1Char('.'));
        if (dot > tagStart) {
            tagEnd = dot;
        }
        if (tagStart == tagStartParenthesis) {
            // The closing parenthesis is the better end where there is one, since a user name
            // inside the marker may hold dots.
            const qsizetype paren = conflictName.indexOf(QLatin1Char(')'), tagStart);
            if (paren != -1) {
                tagEnd = paren + 1;
                // The number of a copy whose plain name was taken belongs to the marker.
                static const QRegularExpression number(QStringLiteral(" \\([0-9]+\\)"));
                // Anchored right behind the parenthesis, so that a number further on stays part of
                // the name.
                const auto match = number.match(conflictName, tagEnd, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
                if (match.hasMatch()) {
                    tagEnd = match.capturedEnd();
                }
            }
        }
        return conflictName.left(tagStart) + conflictName.mid(tagEnd);
    }

    QString sanitizeForFileName(const QString &name)
    {
        // Windows allows none of these in a file name. Control and format characters go too; some
        // format characters are invisible yet change the order in which a name is displayed.
        // Halves of surrogate pairs belong to another category and stay.
        const QString invalid = QStringLiteral("/?<>\\:*|\"");
        QString result;
        result.reserve(name.size());
        for (const QChar c : name) {
            if (!invalid.contains(c) && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) {
                result.append(c);
            }
        }
        return result;
    }

    QString fileNameForGuiUse(const QString &fName)
    {
        return fName;
    }

    bool fileNamesEqual(const QString &fn1, const QString &fn2)
    {
        // The canonical path resolves links and ".." and is empty for a file that does not exist,
        // so two missing files are not equal even under the same name.
        const QString c1 = QFileInfo(fn1).canonicalFilePath();
        if (c1.isEmpty()) {
            return false;
        }
        const QString c2 = QFileInfo(fn2).canonicalFilePath();
        return QString::compare(c1, c2, fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    }

    bool fsCasePreserving()
    {
        return fsCasePreserving_override;
    }

    void sortFilenames(QStringList &fileNames)
    {
        // Numeric mode sorts "file2" before "file10".
        QCollator collator;
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(fileNames.begin(), fileNames.end(), collator);
    }

    QString escape(const QString &in)
    {
        return in.toHtmlEscaped();
    }

    QString platformName()
    {
        return QSysInfo::prettyProductName();
    }

    QString currentCpuArch()
    {
        return QSysInfo::currentCpuArchitecture();
    }

    QByteArray userAgentString()
    {
        // Every request carries it, and the system's names are read from files: made once per application name.
        thread_local QString madeFor;
        // One copy per thread needs no lock.
        thread_local QByteArray agent;
        const QString applicationName = QCoreApplication::applicationName();
        if (!agent.isEmpty() && madeFor == applicationName) {
            return agent;
        }
        madeFor = applicationName;
        // Passing the values in one arg() call replaces the places in a single pass, so a "%1"
        // inside a value stays text. Characters outside Latin-1 do not survive the conversion.
        agent = QStringLiteral("Mozilla/5.0 (%1) tolvane/%2 (%3, %4-%5 ClientArchitecture: %6 OsArchitecture: %7)")
            .arg(QStringLiteral("Windows"), Version::displayString(), QCoreApplication::applicationName(), QSysInfo::productType(),
                QSysInfo::kernelVersion(), QSysInfo::buildCpuArchitecture(), currentCpuArch())
                    .toLatin1();
        return agent;
    }

    // The store through null is the point: the sanitizer build leaves it to crash instead of reporting it.
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((no_sanitize("null")))
#endif
    void crash()
    {
        // Without volatile the compiler could drop the store as having no effect.
        volatile int *a = nullptr;
        *a = 1;
        std::abort(); // not reached
    }

}
}
