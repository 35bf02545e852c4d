/*
 * Builds a PROPFIND for one resource and checks what comes back. Handlers on the job's signals
 * share one record of the listed entries; once the request ends without error, their count and
 * then the path decide which callback runs.
 */
#include "propagator/remote/singleentrypropfind.h"

#include "networkjobs/webdav/propfindjob.h"

#include <QtCore/QLoggingCategory>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcSingleEntryPropfind, "sync.networkjob.propfind.single", QtInfoMsg)

QString withoutTrailingSlash(QString path)
{
    // Takes off one slash at most: "/dav/a/" and "/dav/a" compare equal, as a folder may be listed
    // either way.
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}
}

namespace HVX {

bool SingleEntryPropfind::isCollection(const QMap<QString, QString> &properties)
{
    // A missing property gives an empty string, which counts as no folder.
    return properties.value(QStringLiteral("resourcetype")).contains(QLatin1String("collection"));
}

PropfindJob *SingleEntryPropfind::create(AccountPtr account, const QUrl &url, const QString &path,
    const QList<QByteArray> &properties, QObject *parent, EntryHandler onEntry, ErrorHandler onError)
{
    auto *job = new PropfindJob(std::move(account), url, path, PropfindJob::Depth::Zero, parent);
    job->setProperties(properties);

    struct Entries
    {
        int count = 0;
        QString name;
        QMap<QString, QString> properties;
    };
    // Shared by the handlers below, since it must outlive this call.
    auto entries = std::make_shared<Entries>();
    QObject::connect(job, &PropfindJob::directoryListingIterated, job,
        [entries](const QString &name, const QMap<QString, QString> &properties) {
            // Later entries are only counted: two entries leave the first one's properties here,
            // but the count of 2 makes the end an error.
            if (++entries->count == 1) {
                entries->name = name;
                entries->properties = properties;
            }
        });
    QObject::connect(job, &PropfindJob::finishedWithoutError, job, [job, entries, onEntry, onError] {
        // Decoded before comparing, so "/dav/a%20b/" in the URL becomes "/dav/a b".
        const QString expected = withoutTrailingSlash(job->url().path(QUrl::FullyDecoded));
        // A reply that lists nothing, or something else, must not leave the item waiting or take another
        // resource's metadata.
        if (entries->count != 1) {
            qCWarning(lcSingleEntryPropfind) << "Depth 0 listing of" << expected << "held" << entries->count << "entries";
            onError(tr("The server listed %n entries for »%1« instead of one", nullptr, entries->count).arg(expected));
        } else if (withoutTrailingSlash(entries->name) != expected) {
            qCWarning(lcSingleEntryPropfind) << "Depth 0 listing of" << expected << "described" << entries->name;
            onError(tr("The server listed »%1« when asked for »%2«").arg(entries->name, expected));
        } else {
            onEntry(entries->properties);
        }
    });
    // Entries listed before the failure are dropped.
    QObject::connect(job, &PropfindJob::finishedWithError, job, [job, onError] { onError(job->listingErrorString()); });
    return job;
}

}
