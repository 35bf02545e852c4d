/*
 * Counts the running work under a mutex in the shared State, so that the destructor can wait for
 * the count to reach zero.
 */
#include "common/utility/pooltasks.h"

namespace HVX {

PoolTasks::PoolTasks()
    : _state(std::make_shared<State>())
{
}

PoolTasks::~PoolTasks()
{
    cancel();
    waitForAll();
}

void PoolTasks::cancel()
{
    _state->cancelled = true;
}

void PoolTasks::waitForAll()
{
    QMutexLocker lock(&_state->mutex);
    // The count is checked again after each wake-up, which may be spurious.
    while (_state->running > 0) {
        _state->idle.wait(&_state->mutex);
    }
}

void PoolTasks::begin()
{
    QMutexLocker lock(&_state->mutex);
    ++_state->running;
}

void PoolTasks::end(State &state)
{
    QMutexLocker lock(&state.mutex);
    if (--state.running == 0) {
        state.idle.wakeAll();
    }
}

}
