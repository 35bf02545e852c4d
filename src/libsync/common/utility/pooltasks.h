#pragma once

#include "veltarosynclib.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QWaitCondition>

#include <atomic>
#include <memory>
#include <type_traits>

namespace HVX {

// Blocking work (reading files, walking folders) for an owner that lives on a thread with an event loop: each
// piece runs on the global thread pool and its result reaches a callback on the context's thread, while the
// context lives. cancel() raises a flag that the work may read to end early; the destructor cancels and waits
// until no work runs any more, so that what the work reads (a journal, a folder's options) may go after it.
class HVX_SYNC_EXPORT PoolTasks
{
public:
    PoolTasks();
    ~PoolTasks();
    PoolTasks(const PoolTasks &) = delete;
    PoolTasks &operator=(const PoolTasks &) = delete;

    // The work takes no arguments; the callback takes its result (or nothing). The callback does not come
    // after cancel().
    template <typename Work, typename Then>
    void run(QObject *context, Work work, Then then)
    {
        using Value = std::invoke_result_t<Work>;
        auto state = _state;
        begin();
        auto *watcher = new QFutureWatcher<Value>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, state, then = std::move(then)]() mutable {
            watcher->deleteLater();
            if (state->cancelled) {
                return;
            }
            if constexpr (std::is_void_v<Value>) {
                then();
            } else {
                then(watcher->result());
            }
        });
        watcher->setFuture(QtConcurrent::run([state, work = std::move(work)]() mutable {
            struct End
            {
                std::shared_ptr<State> state;
                ~End() { PoolTasks::end(*state); }
            } end{state};
            return work();
        }));
    }

    // Asks the running work to end; no callback comes afterwards, also of work given later.
    void cancel();
    // Waits until no work of these tasks runs.
    void waitForAll();
    // The flag for the work to read.
    const std::atomic<bool> *cancelledFlag() const { return &_state->cancelled; }

private:
    struct State
    {
        std::atomic<bool> cancelled{false};
        QMutex mutex;
        QWaitCondition idle;
        int running = 0;
    };
    void begin();
    static void end(State &state);

    std::shared_ptr<State> _state;
};

}
