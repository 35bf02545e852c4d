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

bool FolderPriorityQueue::contains(const Folder *folder) const
{
    const auto it = _index.constFind(const_cast<Folder *>(folder));
    return it != _index.cend() && it->folder == folder;
}

void FolderPriorityQueue::dropStale(Folder *address)
{
    _heap.erase(std::remove_if(_heap.begin(), _heap.end(), [address](const Entry &entry) { return entry.rawFolder == address && !entry.folder; }),
        _heap.end());
    std::make_heap(_heap.begin(), _heap.end(), lowerPriority);
    _index.remove(address);
}

void FolderPriorityQueue::enqueue(Folder *folder, SyncScheduler::Priority priority)
{
    auto it = _index.find(folder);
    if (it != _index.end() && it->folder != folder) {
        dropStale(folder);
        it = _index.end();
    }
    if (it == _index.end()) {
        _index.insert(folder, {folder, priority});
        _heap.push_back({folder, folder, priority});
        std::push_heap(_heap.begin(), _heap.end(), lowerPriority);
        return;
    }
    if (it->priority >= priority) {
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
    it->priority = priority;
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
