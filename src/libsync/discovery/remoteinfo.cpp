/*
 * Turns the property map of one listed WebDAV entry into a shared data block that the getters only
 * read. Required properties that are absent are collected into one error text, which
 * processFileAnalyzeRemoteInfo turns into an error item. Both constructors set the data pointer,
 * so the getters read it without a check.
 */
#include "discovery/remoteinfo.h"

#include "common/checksums/bestchecksum.h"
#include "common/utility/utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

namespace HVX {

namespace {
    const QExplicitlySharedDataPointer<const RemoteInfoData> &emptyData()
    {
        // One empty block serves all default-constructed objects, so creating them allocates
        // nothing further.
        static const QExplicitlySharedDataPointer<const RemoteInfoData> empty(new RemoteInfoData);
        return empty;
    }
}

RemoteInfo::RemoteInfo()
    : d(emptyData())
{
}

RemoteInfo::RemoteInfo(const QString &fileName, const QMap<QString, QString> &map)
{
    auto *data = new RemoteInfoData;
    // Keeps the last path part: "a/b/c.txt" gives "c.txt". Without a slash lastIndexOf returns -1,
    // so the whole name is kept.
    data->_name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    data->_isDirectory = map.value(QStringLiteral("resourcetype")).contains(QLatin1String("collection"));

    QStringList missing;
    if (const auto it = map.find(QStringLiteral("getlastmodified")); it != map.end()) {
        const QDateTime date = Utility::parseRFC1123Date(*it);
        if (date.isValid()) {
            // An absent or unreadable date leaves the default time and is not reported as missing.
            data->_modtime = date.toSecsSinceEpoch();
        }
    }
    if (!data->_isDirectory) {
        if (const auto it = map.find(QStringLiteral("getcontentlength")); it != map.end()) {
            // Text that is not a number becomes 0, and negative values are raised to 0.
            data->_size = std::max<qint64>(0, it->toLongLong());
        } else {
            missing.append(QStringLiteral("size"));
        }
    }
    if (const auto it = map.find(QStringLiteral("getetag")); it != map.end()) {
        // Two forms are kept: the normalized etag for comparing with the journal, and the one the
        // server listed, merely trimmed.
        data->_etag = Utility::normalizeEtag(*it);
        data->_listedEtag = it->trimmed();
    }
    if (const auto it = map.find(QStringLiteral("id")); it != map.end()) {
        data->_fileId = it->toUtf8();
    }
    if (const auto it = map.find(QStringLiteral("checksums")); it != map.end()) {
        data->_checksumHeader = findBestChecksum(it->toUtf8());
    }
    if (const auto it = map.find(QStringLiteral("permissions")); it != map.end()) {
        data->_remotePerm = RemotePermissions::fromServerString(*it);
    }

    if (data->_etag.isEmpty()) {
        missing.append(QStringLiteral("etag"));
    }
    if (data->_fileId.isEmpty()) {
        missing.append(QStringLiteral("id"));
    }
    // An empty file needs no checksum.
    if (data->_size != 0 && data->_checksumHeader.isEmpty()) {
        missing.append(QStringLiteral("checksum"));
    }
    if (data->_remotePerm.isNull()) {
        missing.append(QStringLiteral("permissions"));
    }
    if (!missing.isEmpty()) {
        // With etag and id absent the text reads "server reported no etag, id".
        data->_error = QCoreApplication::translate("RemoteInfo", "server reported no %1").arg(missing.join(QLatin1String(", ")));
    }
    d = data;
}

const QString &RemoteInfo::name() const
{
    return d->_name;
}

const QString &RemoteInfo::etag() const
{
    return d->_etag;
}

const QString &RemoteInfo::listedEtag() const
{
    return d->_listedEtag;
}

const QByteArray &RemoteInfo::fileId() const
{
    return d->_fileId;
}

const QByteArray &RemoteInfo::checksumHeader() const
{
    return d->_checksumHeader;
}

RemotePermissions RemoteInfo::remotePerm() const
{
    return d->_remotePerm;
}

qint64 RemoteInfo::modtime() const
{
    return d->_modtime;
}

qint64 RemoteInfo::size() const
{
    return d->_size;
}

bool RemoteInfo::isDirectory() const
{
    return d->_isDirectory;
}

const QString &RemoteInfo::error() const
{
    return d->_error;
}

}
