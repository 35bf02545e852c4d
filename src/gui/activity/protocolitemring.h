#pragma once

#include "veltaroguilib.h"

#include "activity/protocolitem.h"

#include <QtCore/QList>

#include <cstdint>
#include <vector>

namespace HVX {

// The fixed storage of the activity rows: capacity slots allocated once, rows from start to end, row r in slot
// (start + r) mod capacity. While it is not full, start is 0 and the rows fill the first slots.
class HVX_GUI_EXPORT ProtocolItemRing
{
public:
    explicit ProtocolItemRing(uint64_t capacity);

    uint64_t capacity() const { return _slots.size(); }
    uint64_t size() const { return _end - _start; }
    bool isFull() const { return size() >= capacity(); }
    uint64_t start() const { return _start; }
    uint64_t end() const { return _end; }
    // Every slot in storage order, live or not.
    const std::vector<ProtocolItem> &storage() const { return _slots; }

    const ProtocolItem &at(uint64_t row) const { return _slots[(_start + row) % capacity()]; }
    ProtocolItem &at(uint64_t row) { return _slots[(_start + row) % capacity()]; }

    // Drops row 0 and brings the counters back into range; the ring must not be empty.
    void dropOldest();
    // Appends after the newest row; the ring must not be full.
    void append(ProtocolItem &&item);
    // Rows 0 up to the given items, at most capacity of them; the rest of the slots keep what they held.
    void assign(QList<ProtocolItem> &&items);

private:
    std::vector<ProtocolItem> _slots;
    uint64_t _start = 0;
    uint64_t _end = 0;
};

}
