#pragma once

#include "veltarosynclib.h"

#include "platform/cfapi/cftypes.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QThread>

// What the provider answered the Cloud Files model, in the order the calls came: data and failure transfers,
// rename acknowledgements and progress reports, each with the result the call returned. Tests and benchmarks
// read it.
namespace HVX::PlatformLayer::CloudFiles::Answers {

struct Answer
{
    enum class Kind {
        TransferData,
        AckRename,
        ProviderProgress,
    };
    Kind kind = Kind::TransferData;
    ConnectionKey connectionKey = 0;
    TransferKey transferKey = 0;
    // The file of the request, when the model knows the request.
    QString path;
    NtStatus completionStatus = Status::Success;
    int64_t offset = 0;
    int64_t length = 0;
    int64_t total = 0;
    int64_t completed = 0;
    HResult result = 0;
    Qt::HANDLE thread = nullptr;
};

HVX_SYNC_EXPORT QList<Answer> all();
HVX_SYNC_EXPORT QList<Answer> ofTransfer(TransferKey key);
HVX_SYNC_EXPORT void clear();
HVX_SYNC_EXPORT void record(Answer answer);

}
