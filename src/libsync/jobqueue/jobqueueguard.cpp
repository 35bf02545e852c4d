/*
 * Adds a flag to the queue's counted blocks, so repeated calls count once and destruction releases
 * the block.
 */
#include "jobqueue/jobqueueguard.h"

#include "jobqueue/jobqueue.h"

namespace HVX {

JobQueueGuard::JobQueueGuard(JobQueue *queue)
    : _queue(queue)
{
}

JobQueueGuard::~JobQueueGuard()
{
    unblock();
}

bool JobQueueGuard::block()
{
    if (_blocked) {
        return false;
    }
    _blocked = true;
    _queue->block();
    return true;
}

bool JobQueueGuard::unblock()
{
    if (!_blocked) {
        return false;
    }
    // Reset before the call, because resent jobs may lead back to this guard and block anew.
    _blocked = false;
    _queue->unblock();
    return true;
}

bool JobQueueGuard::clear()
{
    if (!_blocked) {
        return false;
    }
    _blocked = false;
    _queue->clear();
    return true;
}

}
