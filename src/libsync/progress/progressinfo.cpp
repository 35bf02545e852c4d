/*
 * Tracks how far a sync run has come, in files and in bytes, and estimates its speed and remaining
 * time. Totals are added first, then progress and completion are reported per item under its local
 * name, and the completed bytes are summed anew after each report. A timer turns the growth since
 * its last tick into smoothed rates, from which the estimates are computed on request. Items whose
 * instruction is not counted are left out throughout.
 */
#include "progress/progressinfo.h"

#include <algorithm>

namespace HVX {

namespace {
    bool isCounted(const SyncFileItem &item)
    {
        return CSyncEnums::isCountedInstruction(item.instruction());
    }
}

ProgressInfo::Estimates ProgressInfo::Progress::estimates() const
{
    Estimates estimates;
    estimates.ratePerSecond = static_cast<qint64>(_ratePerSecond);
    // Guards the division; at rate zero remainingMsecs keeps its initial value. With 60 of 100
    // left at 20 per second it is 3000.
    if (_ratePerSecond != 0.0) {
        estimates.remainingMsecs = static_cast<quint64>(static_cast<double>(_total - _completed) / _ratePerSecond * 1000.0);
    }
    return estimates;
}

void ProgressInfo::Progress::setCompleted(qint64 completed)
{
    _completed = std::min(completed, _total);
    // Progress can fall back, as when a file starts again. Lowering the previous value too keeps
    // the next difference from going negative: 80 falling to 50 counts as 0, not -30.
    _previousCompleted = std::min(_previousCompleted, _completed);
}

void ProgressInfo::Progress::update()
{
    // At a warm-up factor of 1 the newest difference is taken whole; as the factor shrinks, the
    // old rate's share nears 0.9, so 100 followed by 200 gives about 110. The difference is a rate
    // per second only because the timer ticks once a second.
    const double smoothing = 0.9 * (1.0 - _warmUpFactor);
    _warmUpFactor *= 0.7;
    _ratePerSecond = smoothing * _ratePerSecond + (1.0 - smoothing) * static_cast<double>(_completed - _previousCompleted);
    _previousCompleted = _completed;
}

ProgressInfo::ProgressInfo()
{
    connect(&_estimateTimer, &QTimer::timeout, this, &ProgressInfo::updateEstimates);
    reset();
}

bool ProgressInfo::isSizeDependent(const SyncFileItem &item)
{
    return !item.isDirectory() && CSyncEnums::writesContent(item.instruction()) && item._type != CSyncEnums::ItemTypeVirtualFile
        && item._type != CSyncEnums::ItemTypeVirtualFileDehydration;
}

void ProgressInfo::reset()
{
    _status = None;
    _itemsInProgress.clear();
    _remoteDiscoveryFolder.clear();
    _localDiscoveryFolder.clear();
    _byteProgress = Progress();
    _fileProgress = Progress();
    _completedJobsSize = 0;
    // Both peaks start above zero because they are divisors later, and until the next reset they
    // can only rise.
    _peakByteRate = 2e6;
    _peakFileRate = 10.0;
    _estimateTimer.stop();
    _lastFinishedItem = SyncFileItem();
}

void ProgressInfo::adjustTotalsForFile(const SyncFileItem &item)
{
    if (!isCounted(item)) {
        return;
    }
    _fileProgress._total += item._affectedItems;
    if (isSizeDependent(item)) {
        _byteProgress._total += item._size;
    }
}

void ProgressInfo::updateTotalsForFile(const SyncFileItem &item, qint64 newSize)
{
    if (!isCounted(item)) {
        return;
    }
    const auto it = _itemsInProgress.constFind(item.localName());
    // An earlier change of size is remembered in the tracked entry: for an item of 100, a change
    // to 150 adds 50, and a further one to 120 takes off 30.
    const qint64 oldSize = it == _itemsInProgress.constEnd() ? item._size : it->_progress._total;
    _byteProgress._total += newSize - oldSize;
    // Creates the entry if needed and restarts it at 0. It must come before the new total is set,
    // as a new entry takes the item's own size.
    setProgressItem(item, 0);
    _itemsInProgress[item.localName()]._progress._total = newSize;
}

void ProgressInfo::setProgressItem(const SyncFileItem &item, qint64 completed)
{
    if (!isCounted(item)) {
        return;
    }
    auto it = _itemsInProgress.find(item.localName());
    if (it == _itemsInProgress.end()) {
        ProgressItem progressItem;
        progressItem._item = item;
        progressItem._progress._total = item._size;
        it = _itemsInProgress.insert(item.localName(), progressItem);
    }
    it->_progress.setCompleted(completed);
    recomputeCompletedSize();
    _lastFinishedItem = SyncFileItem();
}

void ProgressInfo::setProgressComplete(const SyncFileItem &item)
{
    if (!isCounted(item)) {
        return;
    }
    // The sum is capped at the total, so adjustTotalsForFile has to have counted the item before.
    _fileProgress.setCompleted(_fileProgress._completed + item._affectedItems);
    if (isSizeDependent(item)) {
        const auto it = _itemsInProgress.constFind(item.localName());
        // Adds the whole tracked size, even if the last report was lower. The entry is read before
        // its removal, and removed before the recount, which would otherwise count its bytes
        // twice.
        _completedJobsSize += it == _itemsInProgress.constEnd() ? 0 : it->_progress._total;
    }
    _itemsInProgress.remove(item.localName());
    recomputeCompletedSize();
    _lastFinishedItem = item;
}

void ProgressInfo::startEstimateUpdates()
{
    _estimateTimer.start(1000);
}

ProgressInfo::Estimates ProgressInfo::fileProgress(const SyncFileItem &item) const
{
    const auto it = _itemsInProgress.constFind(item.localName());
    if (it == _itemsInProgress.constEnd()) {
        return {};
    }
    return it->_progress.estimates();
}

ProgressInfo::Estimates ProgressInfo::totalProgress() const
{
    Estimates result = _fileProgress.estimates();
    if (_byteProgress._total == 0) {
        return result;
    }
    result = _byteProgress.estimates();
    // Rises from 0 at half the peak file rate to 1 at 80 percent: with a peak of 10, a rate of 6.5
    // gives 0.5.
    const double fileShare = std::clamp((_fileProgress._ratePerSecond - 0.5 * _peakFileRate) / ((0.8 - 0.5) * _peakFileRate), 0.0, 1.0);
    // Rises from 0 at 1 percent of the peak byte rate to 1 at 10 percent.
    const double byteShare = std::clamp((_byteProgress._ratePerSecond - 0.01 * _peakByteRate) / ((0.1 - 0.01) * _peakByteRate), 0.0, 1.0);
    // Files go fast while few bytes flow: many small files, where the optimistic estimate is the better one.
    const double weight = fileShare * (1.0 - byteShare);
    // Shares of 0.5 and 0.5 give a weight of 0.25, so 10 s optimistic and 50 s measured blend to
    // 40 s.
    result.remainingMsecs = static_cast<quint64>(
        static_cast<double>(optimisticEta()) * weight + (1.0 - weight) * static_cast<double>(result.remainingMsecs));
    return result;
}

quint64 ProgressInfo::optimisticEta() const
{
    // Adds the time for files to the time for bytes, both at peak rate: 20 files at 10 and 4 MB at
    // 2 MB per second give 4000.
    return static_cast<quint64>(static_cast<double>(_fileProgress.remaining()) / _peakFileRate * 1000.0
        + static_cast<double>(_byteProgress.remaining()) / _peakByteRate * 1000.0);
}

bool ProgressInfo::trustEta() const
{
    // False when nothing remains, since 0 is not less than 0.
    return totalProgress().remainingMsecs < 100 * optimisticEta();
}

void ProgressInfo::updateEstimates()
{
    _byteProgress.update();
    _fileProgress.update();
    for (auto &item : _itemsInProgress) {
        item._progress.update();
    }
    // Runs after the updates, so a peak is not below the current rate.
    _peakFileRate = std::max(_peakFileRate, _fileProgress._ratePerSecond);
    _peakByteRate = std::max(_peakByteRate, _byteProgress._ratePerSecond);
}

void ProgressInfo::recomputeCompletedSize()
{
    qint64 completed = _completedJobsSize;
    for (const auto &item : std::as_const(_itemsInProgress)) {
        if (isSizeDependent(item._item)) {
            completed += item._progress._completed;
        }
    }
    _byteProgress.setCompleted(completed);
}

}
