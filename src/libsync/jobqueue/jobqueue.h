#pragma once

#include "veltarosynclib.h"

#include <QtCore/QPointer>

#include <vector>

namespace HVX {

class AbstractNetworkJob;
class Account;

// Holds back the jobs of one account while it cannot send them usefully and releases them in order.
class HVX_SYNC_EXPORT JobQueue
{
public:
    explicit JobQueue(Account *account);

    // True when the job was parked; false when the queue is open and the caller sends now.
    bool enqueue(AbstractNetworkJob *job);
    // False when the job needs no resend; otherwise resends it now or parks it.
    bool retry(AbstractNetworkJob *job);
    // Lifts every block and aborts the parked jobs.
    void clear();
    bool isBlocked() const { return _blocked > 0; }
    size_t size() const { return _jobs.size(); }

private:
    friend class JobQueueGuard;
    void block();
    void unblock();

    Account *_account;
    int _blocked = 0;
    std::vector<QPointer<AbstractNetworkJob>> _jobs;
};

}
