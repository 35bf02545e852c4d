#include "scheduling/folderpriorityqueue.h"

#include "folder/folder.h"

#include <algorithm>

namespace {
bool lowerPriority(const HVX::FolderPriorityQueue::Entry &a, const HVX::FolderPriorityQueue::Entry &b)
{
    return a.priority < b.priority;
}
}

namespace HVX {

void FolderPriorityQueue::enqueue(Folder *folder, SyncScheduler::Priority priority)
{
    const auto it = _index.find(folder);
    if (it == _index.end()) {
        _index.insert(folder, priority);
        _heap.push_back({folder, folder, priority});
        std::push_heap(_heap.begin(), _heap.end(), lowerPriority);
        return;
    }
    if (it.value() >= priority) {
        return;
    }
    std::vector<Entry> rebuilt;
    rebuilt.reserve(_heap.size());
    while (!_heap.empty()) {
        std::pop_heap(_heap.begin(), _heap.end(), lowerPriority);
        Entry entry = std::move(_heap.back());
        _heap.pop_back();
        if (entry.folder == folder) {
            entry.priority = priority;
        }
        rebuilt.push_back(std::move(entry));
        std::push_heap(rebuilt.begin(), rebuilt.end(), lowerPriority);
    }
    _heap = std::move(rebuilt);
    it.value() = priority;
}

void FolderPriorityQueue::dropTop()
{
    std::pop_heap(_heap.begin(), _heap.end(), lowerPriority);
    _index.remove(_heap.back().rawFolder);
    _heap.pop_back();
}

std::pair<Folder *, SyncScheduler::Priority> FolderPriorityQueue::pop()
{
    Folder *folder = nullptr;
    SyncScheduler::Priority priority = SyncScheduler::Priority::Low;
    while (!_heap.empty()) {
        folder = _heap.front().folder.data();
        priority = _heap.front().priority;
        dropTop();
        if (folder) {
            break;
        }
    }
    return {folder, priority};
}

}
