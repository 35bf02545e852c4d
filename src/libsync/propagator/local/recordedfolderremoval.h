#pragma once

#include "veltarosynclib.h"

#include "propagator/local/contentchecks.h"

#include <QtCore/QString>

#include <functional>

class QObject;

namespace HVX {

class HalvioPropagator;

// Removes a local folder that the server replaced by a file, but only while every entry in it, at every
// depth, is as the journal recorded it: a record of its own at that path, of the same type, and for a file
// unchanged against it. Anything made or changed since, or never synced (excluded), keeps the folder.
class HVX_SYNC_EXPORT RecordedFolderRemoval
{
public:
    // absolute: the folder on the disk; journalPath: where the journal keeps its records.
    RecordedFolderRemoval(HalvioPropagator *propagator, const QString &absolute, const QString &journalPath);

    // then() gets true when the folder is gone. False leaves it in place with at least what is not as recorded
    // (a failed removal may have taken entries that were). Files that only their content can tell are read on
    // the propagator's pool first: then() comes later on the context's thread, and not after an abort.
    void remove(QObject *context, std::function<void(bool removed)> then);

private:
    ContentChecks::Answer holdsOnlyRecordedEntries();
    ContentChecks::Answer asRecorded(const QString &absolute);
    bool removeNow();

    HalvioPropagator *_propagator;
    QString _absolute;
    QString _journalPath;
    ContentChecks _checks;
};

}
