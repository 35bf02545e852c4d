#pragma once

#include "veltarosynclib.h"

namespace HVX {

class JobQueue;

// Holds at most one block on a queue, so that independent parties do not undo each other's blocks.
class HVX_SYNC_EXPORT JobQueueGuard
{
public:
    explicit JobQueueGuard(JobQueue *queue);
    ~JobQueueGuard();
    JobQueueGuard(const JobQueueGuard &) = delete;
    JobQueueGuard &operator=(const JobQueueGuard &) = delete;

    bool block();
    bool unblock();
    // Clears the queue; only a guard that holds a block may.
    bool clear();
    JobQueue *queue() const { return _queue; }

private:
    JobQueue *_queue;
    bool _blocked = false;
};

}
