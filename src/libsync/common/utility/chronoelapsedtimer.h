#pragma once

#include "veltarosynclib.h"

#include <QtCore/QDebug>

#include <chrono>

namespace HVX::Utility {

// A steady-clock stopwatch. One that was never started reports the largest duration.
class HVX_SYNC_EXPORT ChronoElapsedTimer
{
public:
    explicit ChronoElapsedTimer(bool start = true);

    void reset();
    void stop();
    bool isStarted() const { return _started; }
    std::chrono::nanoseconds duration() const;

private:
    std::chrono::steady_clock::time_point _start;
    std::chrono::steady_clock::time_point _end = {};
    bool _started;
};

}

HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, std::chrono::nanoseconds duration);
HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, const HVX::Utility::ChronoElapsedTimer &timer);
