#include "propagator/halviopropagator.h"

#include "propagator/download/propagatedownloadfile.h"
#include "propagator/local/propagatelocalmkdir.h"
#include "propagator/local/propagatelocalremove.h"
#include "propagator/local/propagatelocalrename.h"
#include "propagator/propagateignorejob.h"
#include "propagator/propagateupdatemetadatajob.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)
}

namespace HVX {

PropagateItemJob *HalvioPropagator::createJob(const SyncFileItemPtr &item)
{
    qCDebug(lcPropagator) << "Propagating:" << item;
    const bool deleteExisting = item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE;
    const bool up = item->_direction == SyncFileItem::Up;

    switch (item->instruction()) {
    case CSyncEnums::CSYNC_INSTRUCTION_REMOVE:
        if (item->_direction == SyncFileItem::Down) {
            return new PropagateLocalRemove(this, item);
        }
        break;
    case CSyncEnums::CSYNC_INSTRUCTION_RENAME:
        if (!up) {
            return new PropagateLocalRename(this, item);
        }
        break;
    case CSyncEnums::CSYNC_INSTRUCTION_IGNORE:
    case CSyncEnums::CSYNC_INSTRUCTION_ERROR:
        return new PropagateIgnoreJob(this, item);
    case CSyncEnums::CSYNC_INSTRUCTION_NEW:
    case CSyncEnums::CSYNC_INSTRUCTION_CONFLICT:
    case CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE:
    case CSyncEnums::CSYNC_INSTRUCTION_SYNC:
        if (item->isDirectory() && item->instruction() != CSyncEnums::CSYNC_INSTRUCTION_SYNC) {
            if (!up) {
                auto *job = new PropagateLocalMkdir(this, item);
                job->setDeleteExistingFile(deleteExisting);
                return job;
            }
            break;
        }
        if (!up) {
            auto *job = new PropagateDownloadFile(this, item);
            job->setDeleteExistingFolder(deleteExisting);
            return job;
        }
        break;
    case CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA:
        if (item->isDirectory()) {
            return nullptr;
        }
        return new PropagateUpdateMetaDataJob(this, item);
    case CSyncEnums::CSYNC_INSTRUCTION_NONE:
    default:
        return nullptr;
    }
    // The remote side (uploads, remote deletion, move and folder creation) comes with the upload jobs.
    qCWarning(lcPropagator) << "No job for the remote side of" << item;
    return nullptr;
}

}
