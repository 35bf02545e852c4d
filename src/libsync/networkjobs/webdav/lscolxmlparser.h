#pragma once

#include "veltarosynclib.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace HVX {

// Reads a WebDAV multistatus document. Listings are delivered only once the whole document was read and
// found sound, so a bad document never leaves a partly applied listing behind.
class HVX_SYNC_EXPORT LsColXMLParser : public QObject
{
    Q_OBJECT
public:
    LsColXMLParser();

    // sizes may be null. expectedPath is the decoded path of the request; every href must lie at or below it.
    bool parse(const QByteArray &xml, QHash<QString, qint64> *sizes, const QString &expectedPath);

    // Why the last parse failed; empty after a successful one.
    QString errorString() const { return _errorString; }

    // Whether href is expectedPath itself or a path below it, without "." or ".." segments.
    static bool isHrefBelow(const QString &href, const QString &expectedPath);
    // Whether a decoded href has a "." or ".." segment.
    static bool hasDotSegment(const QString &href);
    // Whether href lies below expectedPath, not at it.
    static bool isStrictlyBelow(const QString &href, const QString &expectedPath);

Q_SIGNALS:
    void directoryListingSubfolders(const QStringList &items);
    void directoryListingIterated(const QString &name, const QMap<QString, QString> &properties);
    void finishedWithoutError();

private:
    QString _errorString;
};

}
