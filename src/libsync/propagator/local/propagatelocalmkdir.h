#pragma once

#include "veltarosynclib.h"

#include "propagator/propagateitemjob.h"

namespace HVX {

// Creates a local folder that the server has.
class HVX_SYNC_EXPORT PropagateLocalMkdir : public PropagateItemJob
{
    Q_OBJECT
public:
    using PropagateItemJob::PropagateItemJob;

    // A file standing where the folder goes is deleted first (a type change); one saved since discovery stays
    // as a conflict copy.
    void setDeleteExistingFile(bool enabled) { _deleteExistingFile = enabled; }

public Q_SLOTS:
    void start() override;

private:
    bool _deleteExistingFile = false;
};

}
