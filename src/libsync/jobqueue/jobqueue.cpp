/*
 * Parks an account's network jobs while at least one block is held and resends them when the last
 * block goes. Callers offer a job before sending or after an answer, and the return value tells
 * them whether the queue has taken charge of it.
 */
#include "jobqueue/jobqueue.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "account/account.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcJobQueue, "sync.networkjob.jobqueue")
}

namespace HVX {

JobQueue::JobQueue(Account *account)
    : _account(account)
{
}

bool JobQueue::enqueue(AbstractNetworkJob *job)
{
    if (!isBlocked()) {
        return false;
    }
    qCDebug(lcJobQueue) << "Queue" << job;
    _jobs.emplace_back(job);
    return true;
}

bool JobQueue::retry(AbstractNetworkJob *job)
{
    if (!job->needsRetry()) {
        return false;
    }
    if (!isBlocked()) {
        qCDebug(lcJobQueue) << "Direct retry" << job;
        job->retry();
    } else {
        qCDebug(lcJobQueue) << "Retry queued" << job;
        _jobs.emplace_back(job);
    }
    return true;
}

void JobQueue::clear()
{
    _blocked = 0;
    // Moved out first, since an abort may run code that reaches this queue. The entries are
    // QPointers because a job can be deleted while parked.
    const auto jobs = std::exchange(_jobs, {});
    for (const auto &job : jobs) {
        if (job) {
            qCDebug(lcJobQueue) << "Abort" << job.data();
            job->abort();
        }
    }
}

void JobQueue::block()
{
    ++_blocked;
    qCDebug(lcJobQueue) << "block:" << _blocked << _account->displayNameWithHost();
}

void JobQueue::unblock()
{
    // After clear, other guards may still release blocks that no longer count; the counter must
    // not go below zero.
    if (!isBlocked()) {
        return;
    }
    --_blocked;
    qCDebug(lcJobQueue) << "unblock:" << _blocked << _account->displayNameWithHost();
    // With two blocks held, the first release leaves 1 and sends nothing; the second resends all
    // in parking order.
    if (_blocked == 0) {
        const auto jobs = std::exchange(_jobs, {});
        for (const auto &job : jobs) {
            if (job) {
                qCDebug(lcJobQueue) << "Retry" << job.data();
                job->retry();
            }
        }
    }
}

}
