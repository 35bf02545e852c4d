/*
 * Declares an upload without state of its own: checks, error handling and journal work come from
 * the base class.
 */
#pragma once

#include "veltarosynclib.h"

#include "propagator/upload/propagateuploadfilecommon.h"

namespace HVX {

// Uploads one file in a single PUT.
class HVX_SYNC_EXPORT PropagateUploadFileV1 : public PropagateUploadFileCommon
{
    Q_OBJECT
public:
    using PropagateUploadFileCommon::PropagateUploadFileCommon;

    void doStartUpload() override;
    // No URL or offset needs resetting first.
    void sendAgain() override { doStartUpload(); }

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void slotPutFinished();
    void slotUploadProgress(qint64 sent, qint64 total);
};

}
