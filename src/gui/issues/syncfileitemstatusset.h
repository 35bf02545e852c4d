#pragma once

#include "veltaroguilib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QStringList>

#include <bitset>
#include <optional>

namespace HVX {

// Which item statuses the issues list shows: one flag per status value.
class HVX_GUI_EXPORT SyncFileItemStatusSet
{
public:
    static constexpr int Count = SyncFileItem::StatusCount;

    bool test(SyncFileItem::Status status) const { return _flags.test(status); }
    void set(SyncFileItem::Status status, bool shown = true) { _flags.set(status, shown); }
    // Every flag but NoStatus and Success.
    static SyncFileItemStatusSet defaultSet();

    // The enumerator names of the shown statuses in ascending order of their values, as the configuration
    // file keeps them.
    QStringList toNames() const;
    // The set of the names; none when a name names no status.
    static std::optional<SyncFileItemStatusSet> fromNames(const QStringList &names);

    friend bool operator==(const SyncFileItemStatusSet &a, const SyncFileItemStatusSet &b) { return a._flags == b._flags; }
    friend bool operator!=(const SyncFileItemStatusSet &a, const SyncFileItemStatusSet &b) { return !(a == b); }

private:
    std::bitset<Count> _flags;
};

}
