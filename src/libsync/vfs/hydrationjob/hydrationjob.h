#pragma once

#include "veltarosynclib.h"

#include "common/journal/syncjournalfilerecord.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class QIODevice;

namespace HVX {

class GETFileJob;
class Vfs;

// Downloads the content of one placeholder, found in the journal by its file id, into a device.
class HVX_SYNC_EXPORT HydrationJob : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the device.
    HydrationJob(Vfs *vfs, const QByteArray &fileId, std::unique_ptr<QIODevice> &&device, QObject *parent);
    ~HydrationJob() override;

    void start();
    void abort();

    Vfs *vfs() const { return _vfs; }
    const QByteArray &fileId() const { return _fileId; }
    QIODevice *device() const { return _device.get(); }
    const QString &targetFileName() const { return _targetFileName; }
    void setTargetFile(const QString &fileName) { _targetFileName = fileName; }
    const SyncJournalFileRecord &record() const { return _record; }

Q_SIGNALS:
    void finished();
    void error(const QString &message);

private:
    void slotGetFinished();

    Vfs *_vfs;
    QByteArray _fileId;
    std::unique_ptr<QIODevice> _device;
    QString _targetFileName;
    SyncJournalFileRecord _record;
    QPointer<GETFileJob> _job;
};

}
