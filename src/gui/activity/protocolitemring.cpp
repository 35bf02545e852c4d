/*
 * Stores the rows in fixed slots between two running positions, _start and _end, which are reduced
 * modulo the capacity to find a slot.
 */
#include "activity/protocolitemring.h"

#include "common/asserts/asserts.h"

#include <algorithm>

namespace HVX {

// At least one slot, since the capacity is used as a divisor.
ProtocolItemRing::ProtocolItemRing(uint64_t capacity)
    : _slots(std::max<uint64_t>(capacity, 1))
{
}

void ProtocolItemRing::dropOldest()
{
    if (!HV_ENSURE(size() > 0)) {
        return;
    }
    ++_start;
    // Both positions move back together once _start reaches the capacity, so the size is
    // unaffected: with capacity 3, positions 3 and 5 become 0 and 2.
    const uint64_t wrap = _start - _start % capacity();
    _start -= wrap;
    _end -= wrap;
}

void ProtocolItemRing::append(ProtocolItem &&item)
{
    if (!HV_ENSURE(!isFull())) {
        return;
    }
    _slots[_end % capacity()] = std::move(item);
    ++_end;
}

void ProtocolItemRing::assign(QList<ProtocolItem> &&items)
{
    const auto count = std::min<uint64_t>(items.size(), capacity());
    HV_ASSERT(static_cast<uint64_t>(items.size()) <= capacity());
    _start = 0;
    _end = count;
    std::move(items.begin(), items.begin() + static_cast<qsizetype>(count), _slots.begin());
}

}
