#include "propagator/bandwidth/bandwidthmanager.h"

#include "propagator/upload/uploaddevice.h"
#include "networkjobs/getfilejob/getfilejob.h"
#include "propagator/halviopropagator.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcBandwidthManager, "sync.bandwidthmanager", QtInfoMsg)

namespace HVX {

namespace {
    bool isLimited(qint64 limit)
    {
        return limit != 0;
    }

    bool isChoked(qint64 limit)
    {
        return limit < 0;
    }

    template <typename T>
    void setFlags(T *transfer, qint64 limit)
    {
        transfer->setBandwidthLimited(isLimited(limit));
        transfer->setChoked(isChoked(limit));
    }

    template <typename T>
    void moveFrontToBack(std::list<T *> &list)
    {
        list.splice(list.end(), list, list.begin());
    }
}

BandwidthManager::BandwidthManager(HalvioPropagator *propagator)
    : QObject(propagator)
    , _propagator(propagator)
{
    connect(&_absoluteLimitTimer, &QTimer::timeout, this, &BandwidthManager::absoluteLimitTimerExpired);
    _absoluteLimitTimer.setInterval(absoluteLimitIntervalMsec);
    _absoluteLimitTimer.start();

    connect(&_relativeUploadMeasuringTimer, &QTimer::timeout, this, &BandwidthManager::relativeUploadMeasuringTimerExpired);
    connect(&_relativeUploadDelayTimer, &QTimer::timeout, this, &BandwidthManager::relativeUploadDelayTimerExpired);
    connect(&_relativeDownloadMeasuringTimer, &QTimer::timeout, this, &BandwidthManager::relativeDownloadMeasuringTimerExpired);
    connect(&_relativeDownloadDelayTimer, &QTimer::timeout, this, &BandwidthManager::relativeDownloadDelayTimerExpired);

    for (QTimer *timer : {&_relativeUploadMeasuringTimer, &_relativeDownloadMeasuringTimer}) {
        timer->setInterval(measuringIntervalMsec);
        timer->start();
        timer->setSingleShot(true);
    }
    _relativeUploadDelayTimer.setSingleShot(true);
    _relativeDownloadDelayTimer.setSingleShot(true);
}

BandwidthManager::~BandwidthManager() = default;

BandwidthManager::RelativeCycle BandwidthManager::relativeCycle(qint64 limit)
{
    RelativeCycle cycle;
    cycle.percent = static_cast<int>(std::clamp<qint64>(-limit, 10, 90));
    const int wholeTimeMsec = static_cast<int>((100.0 / cycle.percent) * measuringIntervalMsec);
    cycle.waitTimeMsec = wholeTimeMsec - measuringIntervalMsec;
    cycle.delayMsec = cycle.waitTimeMsec + wholeTimeMsec;
    return cycle;
}

qint64 BandwidthManager::relativeUploadQuota(int percent, qint64 measuredBytes, qsizetype deviceCount)
{
    return static_cast<qint64>((percent / 100.0 * measuredBytes) / deviceCount + 1.0);
}

qint64 BandwidthManager::relativeDownloadQuota(int percent, qint64 measuredBytes, qsizetype jobCount)
{
    auto total = static_cast<qint64>(percent / 100.0 * measuredBytes);
    // Leave room for what arrives while the quota is handed out.
    if (total > 20480) {
        qCInfo(lcBandwidthManager) << "ADJUSTING QUOTA FROM " << total << " TO " << total - 20480;
        total -= 20480;
    }
    return static_cast<qint64>(total / jobCount + 1.0);
}

qint64 BandwidthManager::uploadProgress(const UploadDevice *device)
{
    return (device->bytesRead() + device->readWithProgress()) / 2;
}

void BandwidthManager::registerUploadDevice(UploadDevice *device)
{
    _uploadDevices.push_back(device);
    _uploadDeviceTurns.push_back(device);
    // The device may be half destroyed when this runs: only its address is used.
    connect(device, &QObject::destroyed, this, [this, device] { unregisterUploadDevice(device); });
    setFlags(device, _currentUploadLimit);
}

void BandwidthManager::unregisterUploadDevice(UploadDevice *device)
{
    _uploadDevices.remove(device);
    _uploadDeviceTurns.remove(device);
    if (device == _measuredDevice) {
        _measuredDevice = nullptr;
        _measuredDeviceStartProgress = 0;
    }
}

void BandwidthManager::registerDownloadJob(GETFileJob *job)
{
    _downloadJobs.push_back(job);
    connect(job, &AbstractNetworkJob::aboutToFinishSignal, this, [this, job] { unregisterDownloadJob(job); });
    setFlags(job, _currentDownloadLimit);
}

void BandwidthManager::unregisterDownloadJob(GETFileJob *job)
{
    job->setChoked(false);
    job->setBandwidthLimited(false);
    _downloadJobs.remove(job);
    if (job == _measuredJob) {
        _measuredJob = nullptr;
        _measuredJobStartPosition = 0;
    }
}

void BandwidthManager::setCurrentUploadLimit(qint64 limit)
{
    if (limit == _currentUploadLimit) {
        return;
    }
    qCInfo(lcBandwidthManager) << "Upload Bandwidth limit changed" << _currentUploadLimit << limit;
    _currentUploadLimit = limit;
    for (UploadDevice *device : _uploadDeviceTurns) {
        setFlags(device, limit);
    }
}

void BandwidthManager::setCurrentDownloadLimit(qint64 limit)
{
    if (limit == _currentDownloadLimit) {
        return;
    }
    qCInfo(lcBandwidthManager) << "Download Bandwidth limit changed" << _currentDownloadLimit << limit;
    _currentDownloadLimit = limit;
    for (GETFileJob *job : _downloadJobs) {
        setFlags(job, limit);
    }
}

void BandwidthManager::absoluteLimitTimerExpired()
{
    if (_currentUploadLimit > 0 && !_uploadDevices.empty()) {
        const qint64 quota = _currentUploadLimit / static_cast<qint64>(_uploadDevices.size());
        qCDebug(lcBandwidthManager) << quota << _uploadDevices.size() << _currentUploadLimit;
        for (UploadDevice *device : _uploadDevices) {
            qCDebug(lcBandwidthManager) << "Gave " << quota / 1024.0 << " kB to" << device;
            device->giveBandwidthQuota(quota);
        }
    }
    if (_currentDownloadLimit > 0 && !_downloadJobs.empty()) {
        const qint64 quota = _currentDownloadLimit / static_cast<qint64>(_downloadJobs.size());
        qCDebug(lcBandwidthManager) << quota << _downloadJobs.size() << _currentDownloadLimit;
        for (GETFileJob *job : _downloadJobs) {
            qCDebug(lcBandwidthManager) << "Gave " << quota / 1024.0 << " kB to" << job;
            job->giveBandwidthQuota(quota);
        }
    }
}

void BandwidthManager::relativeUploadDelayTimerExpired()
{
    _relativeUploadMeasuringTimer.start();
    if (_currentUploadLimit >= 0 || _uploadDeviceTurns.empty()) {
        return;
    }
    qCDebug(lcBandwidthManager) << _uploadDeviceTurns.size() << "Starting measuring";
    _measuredDevice = _uploadDeviceTurns.front();
    moveFrontToBack(_uploadDeviceTurns);
    _measuredDeviceStartProgress = uploadProgress(_measuredDevice);
    _measuredDevice->setBandwidthLimited(false);
    _measuredDevice->setChoked(false);
    for (UploadDevice *device : _uploadDeviceTurns) {
        if (device != _measuredDevice) {
            device->setBandwidthLimited(true);
            device->setChoked(true);
        }
    }
}

void BandwidthManager::relativeUploadMeasuringTimerExpired()
{
    if (_currentUploadLimit >= 0 || _uploadDeviceTurns.empty() || !_measuredDevice) {
        if (_currentUploadLimit < 0 && !_uploadDeviceTurns.empty()) {
            qCDebug(lcBandwidthManager) << "No device set, just waiting 1 sec";
        }
        _relativeUploadDelayTimer.setInterval(1000);
        _relativeUploadDelayTimer.start();
        return;
    }
    qCDebug(lcBandwidthManager) << _uploadDeviceTurns.size() << "Starting Delay";

    const qint64 difference = uploadProgress(_measuredDevice) - _measuredDeviceStartProgress;
    qCDebug(lcBandwidthManager) << difference / 1024 << "kB =>" << difference / measuringIntervalMsec * 1000 / 1024
                                << "kB/sec on full speed (" << _measuredDevice->readWithProgress()
                                << _measuredDevice->bytesRead()
                                << std::llabs(_measuredDevice->readWithProgress() - _measuredDevice->bytesRead()) << ")";

    const RelativeCycle cycle = relativeCycle(_currentUploadLimit);
    qCDebug(lcBandwidthManager) << cycle.waitTimeMsec << " - " << cycle.delayMsec << " msec for " << cycle.percent << "%";
    _relativeUploadDelayTimer.setInterval(cycle.delayMsec);
    _relativeUploadDelayTimer.start();

    const qint64 quota = relativeUploadQuota(cycle.percent, difference, static_cast<qsizetype>(_uploadDeviceTurns.size()));
    for (UploadDevice *device : _uploadDeviceTurns) {
        device->setBandwidthLimited(true);
        device->setChoked(false);
        device->giveBandwidthQuota(quota);
        qCDebug(lcBandwidthManager) << "Gave" << quota / 1024.0 << "kB to" << device;
    }
    _measuredDevice = nullptr;
}

void BandwidthManager::relativeDownloadDelayTimerExpired()
{
    _relativeDownloadMeasuringTimer.start();
    if (_currentDownloadLimit >= 0) {
        return;
    }
    if (_downloadJobs.empty()) {
        qCDebug(lcBandwidthManager) << _downloadJobs.size() << "No jobs?";
        return;
    }
    qCDebug(lcBandwidthManager) << _downloadJobs.size() << "Starting measuring";
    _measuredJob = _downloadJobs.front();
    moveFrontToBack(_downloadJobs);
    _measuredJobStartPosition = _measuredJob->currentDownloadPosition();
    _measuredJob->setBandwidthLimited(false);
    _measuredJob->setChoked(false);
    for (GETFileJob *job : _downloadJobs) {
        if (job != _measuredJob) {
            job->setBandwidthLimited(true);
            job->setChoked(true);
        }
    }
}

void BandwidthManager::relativeDownloadMeasuringTimerExpired()
{
    if (_currentDownloadLimit >= 0 || _downloadJobs.empty() || !_measuredJob) {
        if (_currentDownloadLimit < 0 && !_downloadJobs.empty()) {
            qCDebug(lcBandwidthManager) << "No job set, just waiting 1 sec";
        }
        _relativeDownloadDelayTimer.setInterval(1000);
        _relativeDownloadDelayTimer.start();
        return;
    }
    qCDebug(lcBandwidthManager) << _downloadJobs.size() << "Starting Delay";

    const qint64 difference = _measuredJob->currentDownloadPosition() - _measuredJobStartPosition;
    qCDebug(lcBandwidthManager) << difference / 1024 << "kB =>" << difference / measuringIntervalMsec * 1000 / 1024
                                << "kB/sec on full speed (" << _measuredJob->currentDownloadPosition() << ")";

    const RelativeCycle cycle = relativeCycle(_currentDownloadLimit);
    _relativeDownloadDelayTimer.setInterval(cycle.delayMsec);
    _relativeDownloadDelayTimer.start();

    const qint64 quota = relativeDownloadQuota(cycle.percent, difference, static_cast<qsizetype>(_downloadJobs.size()));
    for (GETFileJob *job : _downloadJobs) {
        job->setBandwidthLimited(true);
        job->setChoked(false);
        job->giveBandwidthQuota(quota);
        qCDebug(lcBandwidthManager) << "Gave" << quota / 1024.0 << "kB to" << job;
    }
    _measuredJob = nullptr;
}

}
