#pragma once

#include "veltaroguilib.h"

#include "scheduling/syncscheduler.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

#include <utility>
#include <vector>

namespace HVX {

class Folder;

// The folders waiting for a run, highest priority first; a folder is in it at most once and its priority only
// rises. Entries of folders that were destroyed stay until they reach the top, but never stand for a new
// folder that got the same address.
class HVX_GUI_EXPORT FolderPriorityQueue
{
public:
    struct Entry
    {
        QPointer<Folder> folder;
        // Kept so that the entry of a destroyed folder still matches its index key.
        Folder *rawFolder;
        SyncScheduler::Priority priority;
    };

    void enqueue(Folder *folder, SyncScheduler::Priority priority);
    // The next live folder and its priority; null when none of the taken entries was alive.
    std::pair<Folder *, SyncScheduler::Priority> pop();

    // Entries of destroyed folders included.
    qsizetype size() const { return static_cast<qsizetype>(_heap.size()); }
    bool empty() const { return _heap.empty(); }
    const Entry &top() const { return _heap.front(); }
    // Removes the top entry and its index key.
    void dropTop();
    bool contains(const Folder *folder) const;

private:
    struct Queued
    {
        QPointer<Folder> folder;
        SyncScheduler::Priority priority;
    };
    // Drops the entries that a destroyed folder left under this address.
    void dropStale(Folder *address);

    std::vector<Entry> _heap;
    QHash<Folder *, Queued> _index;
};

}
