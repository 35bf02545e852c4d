/*
 * Turns one discovered item into the job that carries it out. The instruction picks the group,
 * then the direction picks the side that is changed, and for new or changed content the item's
 * kind decides between a folder and a file job. Uploads take one more step through makeUploadJob,
 * where the account's capabilities settle the protocol. Nothing is started here: a job is built,
 * told whether it replaces an entry of the other kind, and handed back.
 */
#include "propagator/halviopropagator.h"

#include "propagator/download/propagatedownloadfile.h"
#include "propagator/local/propagatelocalmkdir.h"
#include "propagator/local/propagatelocalremove.h"
#include "propagator/local/propagatelocalrename.h"
#include "propagator/propagateignorejob.h"
#include "propagator/propagateupdatemetadatajob.h"
#include "propagator/remote/propagateremotedelete.h"
#include "propagator/remote/propagateremotemkdir.h"
#include "propagator/remote/propagateremotemove.h"
#include "propagator/upload/propagateuploadfiletus.h"
#include "propagator/upload/propagateuploadfilev1.h"
#include "account/account.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)

// TUS when the server offers it, else one PUT.
HVX::PropagateUploadFileCommon *makeUploadJob(HVX::HalvioPropagator *propagator, const HVX::SyncFileItemPtr &item, bool deleteExisting)
{
    HVX::PropagateUploadFileCommon *job = nullptr;
    if (propagator->account()->capabilities().tusSupport().isValid()) {
        job = new HVX::PropagateUploadFileTUS(propagator, item);
    } else {
        job = new HVX::PropagateUploadFileV1(propagator, item);
    }
    // Set through the common base, so that an upload replaces an entry of the other kind whichever
    // protocol was picked.
    job->setDeleteExisting(deleteExisting);
    return job;
}
}

namespace HVX {

PropagateItemJob *HalvioPropagator::createJob(const SyncFileItemPtr &item)
{
    qCDebug(lcPropagator) << "Propagating:" << item;
    // Only a type change leaves an entry of the other kind under the same name. Say a file became
    // a folder on the server: the item is a folder going down, so PropagateLocalMkdir is made with
    // the flag true and clears the old file first. A conflict gets false, and the job has to deal
    // with what is there in its own way.
    const bool deleteExisting = item->instruction() == CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE;
    const bool up = item->_direction == SyncFileItem::Up;

    switch (item->instruction()) {
    case CSyncEnums::CSYNC_INSTRUCTION_REMOVE:
        if (item->_direction == SyncFileItem::Down) {
            return new PropagateLocalRemove(this, item);
        }
        return new PropagateRemoteDelete(this, item);
    case CSyncEnums::CSYNC_INSTRUCTION_RENAME:
        if (!up) {
            return new PropagateLocalRename(this, item);
        }
        return new PropagateRemoteMove(this, item);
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
            auto *job = new PropagateRemoteMkdir(this, item);
            job->setDeleteFirst(deleteExisting);
            return job;
        }
        if (!up) {
            auto *job = new PropagateDownloadFile(this, item);
            job->setDeleteExistingFolder(deleteExisting);
            return job;
        }
        return makeUploadJob(this, item, deleteExisting);
    case CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA:
        // A folder gets null here, just like an item with nothing to do, so a caller has to test
        // the result before using it.
        if (item->isDirectory()) {
            return nullptr;
        }
        return new PropagateUpdateMetaDataJob(this, item);
    case CSyncEnums::CSYNC_INSTRUCTION_NONE:
    // An instruction without a case above ends here too: a newly added one yields no job, and only
    // the debug line at the top tells of it.
    default:
        return nullptr;
    }
}

}
