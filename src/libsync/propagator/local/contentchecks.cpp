/*
 * Tells whether local entries are still what was seen of them, in two passes around one batch of
 * reads. The first round of check answers from metadata where that is enough and queues the rest;
 * run reads the queue on the pool and stores the verdicts; asking check again then answers from
 * those. Once the reads have run nothing more is queued, so an object serves a single batch.
 */
#include "propagator/local/contentchecks.h"

#include "filesystem/filesystem.h"
#include "propagator/halviopropagator.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcContentChecks, "sync.propagator.contentchecks", QtInfoMsg)
}

namespace HVX {

ContentChecks::Answer ContentChecks::check(const QString &absolute, const FileSystem::FileChangedInfo &seen)
{
    const auto metadata = FileSystem::compareMetadata(FileSystem::toFilesystemPath(absolute), seen);
    switch (metadata.verdict) {
    case RecordedState::Verdict::Same:
        return Answer::Same;
    case RecordedState::Verdict::Changed:
        return Answer::Changed;
    case RecordedState::Verdict::ContentDecides:
        break;
    }
    const auto read = _read.constFind(absolute);
    if (read != _read.cend()) {
        // Both halves are needed: matching content counts only while the metadata is still what
        // the read saw. A file touched after its read is reported as changed even if its content
        // is the same.
        if (read->asRecorded && FileSystem::sameMetadata(read->seen, metadata.now)) {
            return Answer::Same;
        }
        qCInfo(lcContentChecks) << absolute << (read->asRecorded ? "changed since its content was read" : "does not hold the recorded content");
        return Answer::Changed;
    }
    if (_ran) {
        // Changed since the reads, or in a way they did not see: it is looked at again in the next run.
        qCInfo(lcContentChecks) << absolute << "changed after the reads";
        return Answer::Changed;
    }
    // The metadata of this moment is stored, not that of the earlier sighting, because the read is
    // tied to the file as it is now; only the checksum to match comes from before.
    _pending.insert(absolute, {metadata.now, seen.checksumHeader});
    return Answer::Pending;
}

void ContentChecks::run(HalvioPropagator &propagator, QObject *context, std::function<void()> then)
{
    auto &pool = propagator.poolTasks();
    const auto *cancelled = pool.cancelledFlag();
    qCInfo(lcContentChecks) << "reading" << _pending.size() << "files whose metadata leaves it to their content";
    // The queue moves into the task and the verdicts return by value, so the worker touches no
    // member. The callback does use this object, which therefore has to live as long as the
    // context.
    pool.run(
        context,
        [pending = std::exchange(_pending, {}), cancelled] {
            QHash<QString, Read> read;
            for (auto it = pending.cbegin(); it != pending.cend() && !*cancelled; ++it) {
                read.insert(it.key(), {FileSystem::contentAsSeen(it.key(), it->now, it->checksumHeader, cancelled), it->now});
            }
            return read;
        },
        [this, then = std::move(then)](const QHash<QString, Read> &read) {
            _read.insert(read);
            // Set before then(), which may call check at once: an entry without a verdict must
            // come out as changed there, not as pending again.
            _ran = true;
            then();
        });
}

}
