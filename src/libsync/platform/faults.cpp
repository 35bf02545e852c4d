/*
 * Holds failures queued per point by inject; take hands out their codes, and the atomic count lets
 * it return early while none are queued.
 */
#include "platform/faults.h"

#include <QtCore/QMultiMap>
#include <QtCore/QMutex>

#include <atomic>

namespace HVX::PlatformLayer::Faults {

namespace {
    struct Rule
    {
        // With skip 1 and times 2, the first take passes, the next two return the code and the
        // fourth passes again. A times of 0 or less never runs out.
        uint32_t code;
        int skip;
        int times;
    };

    QMutex mutex;
    // Most calls of take() come from file calls that no test fails: they need not wait for the lock.
    std::atomic<int> ruleCount{0};
    QMultiMap<Point, Rule> &rules()
    {
        static QMultiMap<Point, Rule> map;
        return map;
    }
}

void inject(Point point, uint32_t code, int skip, int times)
{
    QMutexLocker lock(&mutex);
    rules().insert(point, {code, skip, times});
    ruleCount = static_cast<int>(rules().size());
}

void clear()
{
    QMutexLocker lock(&mutex);
    rules().clear();
    ruleCount = 0;
}

std::optional<uint32_t> take(Point point)
{
    if (ruleCount.load() == 0) {
        return std::nullopt;
    }
    QMutexLocker lock(&mutex);
    auto &map = rules();
    for (auto it = map.find(point); it != map.end() && it.key() == point; ++it) {
        Rule &rule = it.value();
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        // Copied first, because erasing the entry below invalidates the reference.
        const uint32_t code = rule.code;
        if (rule.times > 0 && --rule.times == 0) {
            map.erase(it);
            ruleCount = static_cast<int>(map.size());
        }
        return code;
    }
    return std::nullopt;
}

}
