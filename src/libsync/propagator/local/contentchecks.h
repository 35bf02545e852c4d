#pragma once

#include "veltarosynclib.h"

#include "filesystem/filechangedinfo.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>

class QObject;

namespace HVX {

class HalvioPropagator;

// The local entries that a job looks at again before it acts on them. Where the metadata leaves the verdict to
// the content, the entries are read together on the propagator's pool, never on the main thread, and each
// verdict so taken holds only while the entry's metadata is still what the read saw, right before the action.
class HVX_SYNC_EXPORT ContentChecks
{
public:
    enum class Answer {
        Same,
        Changed,
        // The content decides and is yet to be read: run(), then ask again.
        Pending,
    };

    // Whether the entry at the absolute path is still what was seen of it: by its metadata now, or by the
    // content read for it together with its metadata now. Once the reads ran, an entry not read is changed.
    Answer check(const QString &absolute, const FileSystem::FileChangedInfo &seen);
    bool hasPending() const { return !_pending.isEmpty(); }
    // Reads the pending entries on the propagator's pool; then() comes on the context's thread while it lives,
    // and not after the propagation was aborted.
    void run(HalvioPropagator &propagator, QObject *context, std::function<void()> then);

private:
    struct Pending
    {
        FileSystem::FileChangedInfo now;
        QByteArray checksumHeader;
    };
    struct Read
    {
        bool asRecorded = false;
        // The entry's metadata throughout the read.
        FileSystem::FileChangedInfo seen;
    };

    QHash<QString, Pending> _pending;
    QHash<QString, Read> _read;
    bool _ran = false;
};

}
