#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <list>

namespace HVX {

class HalvioPropagator;
class UploadDevice;
class GETFileJob;

// Throttles the transfers of one propagation run. A positive limit is bytes per second shared by all
// transfers of a direction; a negative one is a percentage of what one transfer moves alone at full speed.
class HVX_SYNC_EXPORT BandwidthManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int measuringIntervalMsec = 2000;
    static constexpr int absoluteLimitIntervalMsec = 1000;

    explicit BandwidthManager(HalvioPropagator *propagator);
    ~BandwidthManager() override;

    void setCurrentUploadLimit(qint64 limit);
    void setCurrentDownloadLimit(qint64 limit);
    qint64 currentUploadLimit() const { return _currentUploadLimit; }
    qint64 currentDownloadLimit() const { return _currentDownloadLimit; }

    // What a relative limit gives for one measuring window: the delay before the next measurement and
    // the per-transfer quota of the measured byte count.
    struct RelativeCycle
    {
        int percent = 0;
        int waitTimeMsec = 0;
        int delayMsec = 0;
    };
    static RelativeCycle relativeCycle(qint64 limit);
    static qint64 relativeUploadQuota(int percent, qint64 measuredBytes, qsizetype deviceCount);
    static qint64 relativeDownloadQuota(int percent, qint64 measuredBytes, qsizetype jobCount);

public Q_SLOTS:
    void registerUploadDevice(HVX::UploadDevice *device);
    void unregisterUploadDevice(HVX::UploadDevice *device);
    void registerDownloadJob(HVX::GETFileJob *job);
    void unregisterDownloadJob(HVX::GETFileJob *job);

    void absoluteLimitTimerExpired();
    void relativeUploadMeasuringTimerExpired();
    void relativeUploadDelayTimerExpired();
    void relativeDownloadMeasuringTimerExpired();
    void relativeDownloadDelayTimerExpired();

private:
    static qint64 uploadProgress(const UploadDevice *device);

    HalvioPropagator *_propagator;
    qint64 _currentUploadLimit = 0;
    qint64 _currentDownloadLimit = 0;

    QTimer _absoluteLimitTimer;

    std::list<UploadDevice *> _uploadDevices;
    std::list<UploadDevice *> _uploadDeviceTurns;
    QTimer _relativeUploadMeasuringTimer;
    QTimer _relativeUploadDelayTimer;
    UploadDevice *_measuredDevice = nullptr;
    qint64 _measuredDeviceStartProgress = 0;

    std::list<GETFileJob *> _downloadJobs;
    QTimer _relativeDownloadMeasuringTimer;
    QTimer _relativeDownloadDelayTimer;
    GETFileJob *_measuredJob = nullptr;
    qint64 _measuredJobStartPosition = 0;
};

}
