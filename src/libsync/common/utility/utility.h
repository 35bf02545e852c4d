#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

HVX_SYNC_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcUtility)

namespace HVX {

// Whether the file system keeps the case of names but compares them without regard to case. True on Windows;
// Linux file systems are case-sensitive. Tests set it to run the case-insensitive behaviour.
HVX_SYNC_EXPORT extern bool fsCasePreserving_override;

namespace Utility {

    HVX_SYNC_EXPORT QUrl concatUrlPath(const QUrl &url, const QString &concatPath, const QUrlQuery &queryItems = {});
    HVX_SYNC_EXPORT QString concatUrlPathItems(QStringList &&items, char separator = '/');
    HVX_SYNC_EXPORT bool urlEqual(QUrl a, QUrl b);
    // Whether a link from outside (a server's answer) is a web page: any other scheme handed to the desktop could
    // start a local program.
    HVX_SYNC_EXPORT bool isWebLink(const QUrl &url);

    HVX_SYNC_EXPORT QString normalizeEtag(QStringView etag);
    // The ETag as listed, for an If-Match that a strict server matches; empty for a weak one (If-Match compares
    // strongly, so it never matches) or for anything that is no quoted tag.
    HVX_SYNC_EXPORT QByteArray strongEtagCondition(QStringView listedEtag);

    HVX_SYNC_EXPORT QDateTime parseRFC1123Date(const QString &string);
    HVX_SYNC_EXPORT QString formatRFC1123Date(const QDateTime &date);
    HVX_SYNC_EXPORT QDateTime qDateTimeFromTime_t(qint64 t);
    HVX_SYNC_EXPORT qint64 qDateTimeToTime_t(const QDateTime &t);

    HVX_SYNC_EXPORT QString octetsToString(qint64 octets);
    HVX_SYNC_EXPORT QString compactFormatDouble(double value, int prec, const QString &unit = {});
    HVX_SYNC_EXPORT QString durationToDescriptiveString1(qint64 msecs);
    HVX_SYNC_EXPORT QString durationToDescriptiveString2(qint64 msecs);
    HVX_SYNC_EXPORT QString timeAgoInWords(const QDateTime &dt, const QDateTime &from = {});

    // The limit of a file name, in bytes of its UTF-8 form, where the file system's own is not known.
    constexpr qsizetype usualNameLimit = 255;
    // The longest start of the text, cut between two characters, whose UTF-8 form takes at most maxBytes.
    HVX_SYNC_EXPORT QString truncatedToUtf8Size(const QString &text, qsizetype maxBytes);

    // The name of the conflict copy of fn; its last component is kept within nameLimit bytes. A number above 1
    // follows the marker, for a copy whose plainer name is taken.
    HVX_SYNC_EXPORT QString makeConflictFileName(
        const QString &fn, const QDateTime &dt, const QString &user, qsizetype nameLimit = usualNameLimit, int number = 1);
    HVX_SYNC_EXPORT bool isConflictFile(QStringView name);
    HVX_SYNC_EXPORT QString conflictFileBaseNameFromPattern(const QString &conflictName);

    HVX_SYNC_EXPORT QString sanitizeForFileName(const QString &name);
    HVX_SYNC_EXPORT QString fileNameForGuiUse(const QString &fName);
    HVX_SYNC_EXPORT bool fileNamesEqual(const QString &fn1, const QString &fn2);
    HVX_SYNC_EXPORT bool fsCasePreserving();
    HVX_SYNC_EXPORT void sortFilenames(QStringList &fileNames);

    HVX_SYNC_EXPORT QString escape(const QString &in);
    HVX_SYNC_EXPORT QString platformName();
    HVX_SYNC_EXPORT QString currentCpuArch();
    HVX_SYNC_EXPORT QByteArray userAgentString();

    // Makes the process fail at once, to exercise crash handling.
    [[noreturn]] HVX_SYNC_EXPORT void crash();

}
}
