/*
 * Ties a hydration job to the callback context of its request, for the handlers that end it.
 */
#pragma once

#include "callbackcontext.h"
#include "vfs/hydrationjob/hydrationjob.h"

namespace HVX {

// The hydration job of one Cloud Files content request.
class CfApiHydrationJob : public HydrationJob
{
    Q_OBJECT
public:
    CfApiHydrationJob(Vfs *vfs, const QByteArray &fileId, std::unique_ptr<QIODevice> &&device, QObject *parent);
    ~CfApiHydrationJob() override;

    const CfApiWrapper::CallBackContext &context() const { return _context; }
    void setContext(const CfApiWrapper::CallBackContext &context) { _context = context; }

private:
    // Default-constructed until setContext, which requestHydration calls before it returns the
    // job.
    CfApiWrapper::CallBackContext _context;
};

}
