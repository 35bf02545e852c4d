#pragma once

#include "veltarosynclib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace HVX {

// Counts, byte totals, smoothed rates and the remaining-time estimate of one sync run.
class HVX_SYNC_EXPORT ProgressInfo : public QObject
{
    Q_OBJECT
public:
    enum Status {
        None = 0,
        Discovery = 1,
        Reconcile = 2,
        Propagation = 3,
        Done = 4,
    };
    Q_ENUM(Status)

    struct Estimates
    {
        qint64 ratePerSecond = 0;
        quint64 remainingMsecs = 0;
    };

    // One smoothed counter.
    class HVX_SYNC_EXPORT Progress
    {
    public:
        Estimates estimates() const;
        qint64 completed() const { return _completed; }
        qint64 remaining() const { return _total - _completed; }
        qint64 total() const { return _total; }
        double ratePerSecond() const { return _ratePerSecond; }

        // Clamped to the total; a counter that goes back does not give a negative step.
        void setCompleted(qint64 completed);
        void setTotal(qint64 total) { _total = total; }
        // Once per timer period.
        void update();

    private:
        double _ratePerSecond = 0.0;
        qint64 _previousCompleted = 0;
        // Lets the first updates follow the measured rate closely.
        double _warmUpFactor = 1.0;
        qint64 _completed = 0;
        qint64 _total = 0;

        friend class ProgressInfo;
    };

    struct ProgressItem
    {
        SyncFileItem _item;
        Progress _progress;
    };

    ProgressInfo();

    static bool isSizeDependent(const SyncFileItem &item);

    void reset();
    void adjustTotalsForFile(const SyncFileItem &item);
    void updateTotalsForFile(const SyncFileItem &item, qint64 newSize);
    void setProgressItem(const SyncFileItem &item, qint64 completed);
    void setProgressComplete(const SyncFileItem &item);
    void startEstimateUpdates();

    Status status() const { return _status; }
    qint64 totalFiles() const { return _fileProgress._total; }
    qint64 completedFiles() const { return _fileProgress._completed; }
    qint64 totalSize() const { return _byteProgress._total; }
    qint64 completedSize() const { return _byteProgress._completed; }
    qint64 currentFile() const { return _itemsInProgress.size() + completedFiles(); }
    bool isUpdatingEstimates() const { return _estimateTimer.isActive(); }

    Estimates fileProgress(const SyncFileItem &item) const;
    Estimates totalProgress() const;
    quint64 optimisticEta() const;
    bool trustEta() const;

    Status _status = None;
    QHash<QString, ProgressItem> _itemsInProgress;
    SyncFileItem _lastFinishedItem;
    QString _remoteDiscoveryFolder;
    QString _localDiscoveryFolder;

private Q_SLOTS:
    void updateEstimates();

private:
    void recomputeCompletedSize();

    QTimer _estimateTimer;
    Progress _byteProgress;
    Progress _fileProgress;
    qint64 _completedJobsSize = 0;
    double _peakFileRate = 10.0;
    double _peakByteRate = 2e6;
};

}
