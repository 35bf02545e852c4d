#pragma once

#include "callbackcontext.h"

#include <QtCore/QIODevice>
#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCfApiHydrationDevice)

namespace HVX {
class CfApiHydrationJob;
class VfsCfApi;
}

namespace HVX::CfApiWrapper {

// Hands the content of one content request to Windows as it downloads: large blocks, each but the last a
// multiple of 4096 bytes, with a progress report after each. Written only.
class HydrationDevice : public QIODevice
{
    Q_OBJECT
public:
    HydrationDevice(const CallBackContext &context, qint64 totalSize, QObject *parent = nullptr);
    ~HydrationDevice() override;

    // On the thread of the request's virtual-files object: the job that serves the request, not started, or none
    // when the request is served already.
    static CfApiHydrationJob *requestHydration(const CallBackContext &context, qint64 totalSize, QObject *parent);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 length) override;

private:
    // The two ends of a request's job, on the thread of its virtual-files object.
    static void hydrationFinished(VfsCfApi *vfs, CfApiHydrationJob *job);
    static void hydrationFailed(VfsCfApi *vfs, CfApiHydrationJob *job, qint64 totalSize, const QString &message);

    CallBackContext _context;
    qint64 _totalSize;
    qint64 _offset = 0;
    QByteArray _buffer;
};

}
