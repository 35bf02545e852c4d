/*
 * Serves one content request from its acceptance to its end. requestHydration enters a job in the
 * map of running hydrations, under the transfer key, and gives it a device that gathers the
 * written bytes and passes them to Windows in blocks. When the job ends, one of two handlers takes
 * it out of the map; success updates the file's journal record, failure is answered to Windows for
 * the whole file.
 */
#include "hydrationdevice.h"

#include "callbacks.h"
#include "cfapihydrationjob.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/winutility.h"
#include "filesystem/filesystem.h"
#include "platform/cfapi/cldapi.h"
#include "syncfileitem/syncfileitem.h"
#include "vfs_cfapi.h"

#include <QtCore/QFileInfo>

Q_LOGGING_CATEGORY(lcCfApiHydrationDevice, "sync.vfs.cfapi.hydrationdevice", QtInfoMsg)

namespace HVX::CfApiWrapper {

namespace {
    constexpr qint64 bufferSize = 4194304;
    constexpr qint64 blockSize = 4096;

    // Whether the buffer holds at least nine tenths of its reserve.
    bool nearlyFull(qint64 size)
    {
        // In whole numbers, 3774873 bytes stay below the limit and 3774874 reach it.
        return size * 10 >= bufferSize * 9;
    }
}

HydrationDevice::HydrationDevice(const CallBackContext &context, qint64 totalSize, QObject *parent)
    : QIODevice(parent)
    , _context(context)
    , _totalSize(totalSize)
{
    _buffer.reserve(bufferSize);
}

HydrationDevice::~HydrationDevice() = default;

void HydrationDevice::hydrationFinished(VfsCfApi *vfs, CfApiHydrationJob *job)
{
    // Deletion waits for the event loop, so the job and the context reference into it stay usable
    // until this method returns.
    job->deleteLater();
    const CallBackContext &context = job->context();
    // Comes before the early return below, so a moved file also leaves its transfer key free for a
    // new request.
    vfs->_hydrationJobs.remove(context.transferKey);
    if (!QFileInfo::exists(context.path)) {
        qCWarning(lcCfApiHydrationDevice) << "Hydration succeeded but the file appears to be moved" << context;
        return;
    }
    auto item = SyncFileItem::fromSyncJournalFileRecord(job->record());
    item->_type = CSyncEnums::ItemTypeFile;
    if (const auto inode = FileSystem::getInode(FileSystem::toFilesystemPath(context.path))) {
        item->_inode = *inode;
    } else {
        qCWarning(lcCfApiHydrationDevice) << "Failed to get inode for" << context.path;
    }
    const auto written = vfs->params().journal->setFileRecord(SyncJournalFileRecord::fromSyncFileItem(*item));
    if (!written) {
        qCWarning(lcCfApiHydrationDevice) << "Error when setting the file record to the database" << context << written.error();
    } else {
        qCInfo(lcCfApiHydrationDevice) << "Hydration succeeded" << context;
    }
}

void HydrationDevice::hydrationFailed(VfsCfApi *vfs, CfApiHydrationJob *job, qint64 totalSize, const QString &message)
{
    job->deleteLater();
    const CallBackContext &context = job->context();
    vfs->_hydrationJobs.remove(context.transferKey);
    qCWarning(lcCfApiHydrationDevice) << "Hydration failed" << context << message;
    sendTransferFailure(context, totalSize);
}

CfApiHydrationJob *HydrationDevice::requestHydration(const CallBackContext &context, qint64 totalSize, QObject *parent)
{
    qCInfo(lcCfApiHydrationDevice) << "Requesting hydration" << context;
    auto *vfs = static_cast<VfsCfApi *>(context.vfs);
    if (vfs->_hydrationJobs.contains(context.transferKey)) {
        qCWarning(lcCfApiHydrationDevice) << "Ignoring hydration request for running hydration" << context;
        return nullptr;
    }
    auto *job = new CfApiHydrationJob(vfs, context.fileIdentity, std::make_unique<HydrationDevice>(context, totalSize), parent);
    job->setContext(context);
    vfs->_hydrationJobs.insert(context.transferKey, job);
    // Both handlers are connected before the job is returned, so no end can be missed once the
    // caller starts it.
    QObject::connect(job, &HydrationJob::finished, vfs, [vfs, job] { hydrationFinished(vfs, job); });
    QObject::connect(job, &HydrationJob::error, vfs, [vfs, job, totalSize](const QString &message) { hydrationFailed(vfs, job, totalSize, message); });
    return job;
}

qint64 HydrationDevice::readData(char *, qint64)
{
    // Reading always fails, as the content flows only from the job to Windows.
    return -1;
}

qint64 HydrationDevice::writeData(const char *data, qint64 length)
{
    _buffer.append(data, length);
    const qint64 size = _buffer.size();
    // With a total of 10000, a first write of 6000 bytes only stays in the buffer; a second of
    // 4000 gives 0 + 10000 >= 10000, and all 10000 go out at once.
    const bool reachesEnd = _offset + size >= _totalSize;
    if (!reachesEnd && !nearlyFull(size)) {
        return length;
    }
    // Before the end only whole blocks leave: of 3780000 buffered bytes 3776512 (922 blocks) are
    // sent and 3488 wait for the next write.
    const qint64 handOver = reachesEnd ? size : size - size % blockSize;
    if (handOver == 0) {
        // An empty write after the end: nothing to hand over, and Windows takes no empty block.
        return length;
    }

    auto operation = operationOf(CloudFiles::OperationType::TransferData, _context);
    CloudFiles::OperationParameters parameters;
    parameters.paramSize = CloudFiles::TransferDataParameterSize;
    parameters.transferData.completionStatus = CloudFiles::Status::Success;
    parameters.transferData.buffer = _buffer.constData();
    parameters.transferData.offset = _offset;
    parameters.transferData.length = handOver;
    CloudFiles::HResult hr = CloudFiles::execute(&operation, &parameters);
    if (hr != 0) {
        qCCritical(lcCfApiHydrationDevice) << "Couldn't send transfer info" << _context << ":" << hr << Utility::formatWinError(hr);
        setErrorString(Utility::formatWinError(hr));
        return -1;
    }
    // The parameters point into the buffer, so it is trimmed only after the transfer. _offset
    // stays the file position of the buffer's first byte.
    _buffer.remove(0, handOver);
    _offset += handOver;
    hr = CloudFiles::reportProviderProgress(_context.connectionKey, _context.transferKey, _totalSize, _offset);
    if (hr != 0) {
        // Only logged: the data has been handed over, so the write still counts as done.
        qCCritical(lcCfApiHydrationDevice) << "Couldn't report provider progress" << _context << ":" << hr << Utility::formatWinError(hr);
    }
    return length;
}

}
