/*
 * Hands the file id and the ownership of the device to the HydrationJob base.
 */
#include "cfapihydrationjob.h"

namespace HVX {

CfApiHydrationJob::CfApiHydrationJob(Vfs *vfs, const QByteArray &fileId, std::unique_ptr<QIODevice> &&device, QObject *parent)
    : HydrationJob(vfs, fileId, std::move(device), parent)
{
}

CfApiHydrationJob::~CfApiHydrationJob() = default;

}
