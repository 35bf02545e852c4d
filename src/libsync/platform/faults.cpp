#include "platform/faults.h"

#include <QtCore/QMultiMap>
#include <QtCore/QMutex>

namespace HVX::PlatformLayer::Faults {

namespace {
    struct Rule
    {
        uint32_t code;
        int skip;
        int times;
    };

    QMutex mutex;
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
}

void clear()
{
    QMutexLocker lock(&mutex);
    rules().clear();
}

std::optional<uint32_t> take(Point point)
{
    QMutexLocker lock(&mutex);
    auto &map = rules();
    for (auto it = map.find(point); it != map.end() && it.key() == point; ++it) {
        Rule &rule = it.value();
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        const uint32_t code = rule.code;
        if (rule.times > 0 && --rule.times == 0) {
            map.erase(it);
        }
        return code;
    }
    return std::nullopt;
}

}
