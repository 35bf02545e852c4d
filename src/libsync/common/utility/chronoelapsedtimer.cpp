#include "common/utility/chronoelapsedtimer.h"

namespace HVX::Utility {

ChronoElapsedTimer::ChronoElapsedTimer(bool start)
    : _start(std::chrono::steady_clock::now())
    , _started(start)
{
}

void ChronoElapsedTimer::reset()
{
    _start = std::chrono::steady_clock::now();
    _end = {};
    _started = true;
}

void ChronoElapsedTimer::stop()
{
    _end = std::chrono::steady_clock::now();
}

std::chrono::nanoseconds ChronoElapsedTimer::duration() const
{
    if (!_started) {
        return std::chrono::nanoseconds::max();
    }
    const auto end = _end == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::now() : _end;
    return end - _start;
}

}

QDebug operator<<(QDebug debug, std::chrono::nanoseconds duration)
{
    using namespace std::chrono;
    const QDebugStateSaver saver(debug);
    const auto h = duration_cast<hours>(duration);
    const auto min = duration_cast<minutes>(duration - h);
    const auto s = duration_cast<seconds>(duration - h - min);
    const auto ms = duration_cast<milliseconds>(duration - h - min - s);
    debug.nospace() << "duration(" << h.count() << "h, " << min.count() << "min, " << s.count() << "s, " << ms.count() << "ms)";
    return debug;
}

QDebug operator<<(QDebug debug, const HVX::Utility::ChronoElapsedTimer &timer)
{
    return debug << timer.duration();
}
