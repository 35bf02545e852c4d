#include "callbacks.h"

#include "cfapihydrationjob.h"
#include "cfapiwrapper.h"
#include "common/filesystembase/filesystembase.h"
#include "common/utility/winutility.h"
#include "hydrationdevice.h"
#include "platform/cfapi/cldapi.h"
#include "syncengine/syncengine.h"
#include "vfs_cfapi.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

namespace HVX::CfApiWrapper {

namespace {
    const CloudFiles::CallbackRegistration table[] = {
        {CloudFiles::CallbackType::FetchData, cfApiFetchDataCallback},
        {CloudFiles::CallbackType::CancelFetchData, cfApiCancelFetchData},
        {CloudFiles::CallbackType::NotifyFileOpenCompletion, cfApiNotifyFileOpenCompletion},
        {CloudFiles::CallbackType::NotifyFileCloseCompletion, cfApiNotifyFileCloseCompletion},
        {CloudFiles::CallbackType::ValidateData, cfApiValidateData},
        {CloudFiles::CallbackType::CancelFetchPlaceholders, cfApiCancelFetchPlaceHolders},
        {CloudFiles::CallbackType::NotifyRename, cfApiRename},
        {CloudFiles::CallbackType::NotifyRenameCompletion, cfApiRenameCompletion},
        {CloudFiles::CallbackType::None, nullptr},
    };

    QString reasonText(CloudFiles::DehydrationReason reason)
    {
        switch (reason) {
        case CloudFiles::DehydrationReason::None:
            return QStringLiteral("CF_CALLBACK_DEHYDRATION_REASON_NONE");
        case CloudFiles::DehydrationReason::UserManual:
            return QStringLiteral("CF_CALLBACK_DEHYDRATION_REASON_USER_MANUAL");
        case CloudFiles::DehydrationReason::SystemLowSpace:
            return QStringLiteral("CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_LOW_SPACE");
        case CloudFiles::DehydrationReason::SystemInactivity:
            return QStringLiteral("CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_INACTIVITY");
        default:
            return QStringLiteral("CF_CALLBACK_DEHYDRATION_REASON_SYSTEM_OS_UPGRADE");
        }
    }

}

const CloudFiles::CallbackRegistration *callbackTable()
{
    return table;
}

CloudFiles::OperationInfo operationOf(CloudFiles::OperationType type, const CallBackContext &context)
{
    CloudFiles::OperationInfo operation;
    operation.structSize = CloudFiles::OperationInfoSize;
    operation.type = type;
    operation.connectionKey = context.connectionKey;
    operation.transferKey = context.transferKey;
    operation.requestKey = 0;
    return operation;
}

CallBackContext logCallback(const char *handlerName, const CloudFiles::CallbackInfo *info, QMap<QByteArray, QVariant> &&extraArgs)
{
    CallBackContext context;
    context.vfs = static_cast<Vfs *>(const_cast<void *>(info->callbackContext));
    context.path = info->volumeDosName + info->normalizedPath;
    context.transferKey = info->transferKey;
    context.connectionKey = info->connectionKey;
    context.fileIdentity = info->fileIdentity;
    context.extraArgs = std::move(extraArgs);

    QString imagePath = QStringLiteral("NULL");
    quint32 processId = 0;
    QString applicationId;
    if (info->processInfo) {
        imagePath = info->processInfo->imagePath;
        processId = info->processInfo->processId;
        applicationId = info->processInfo->applicationId;
    }
    qCInfo(lcCfApiWrapper) << handlerName << context << "requested by application:" << imagePath << "PID:" << processId << "AppID:" << applicationId;
    return context;
}

void sendTransferFailure(const CallBackContext &context, qint64 totalSize)
{
    auto operation = operationOf(CloudFiles::OperationType::TransferData, context);
    CloudFiles::OperationParameters parameters;
    parameters.paramSize = CloudFiles::TransferDataParameterSize;
    parameters.transferData.completionStatus = CloudFiles::Status::CloudFileNotInSync;
    parameters.transferData.buffer = nullptr;
    parameters.transferData.offset = 0;
    parameters.transferData.length = totalSize;
    const CloudFiles::HResult hr = CloudFiles::execute(&operation, &parameters);
    if (hr != 0) {
        qCCritical(lcCfApiWrapper) << "Couldn't report error" << context << ":" << hr << Utility::formatWinError(hr);
    }
}

void cfApiFetchDataCallback(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters)
{
    const CallBackContext context =
        logCallback(Q_FUNC_INFO, info, {{QByteArrayLiteral("reason"), reasonText(parameters->fetchData.lastDehydrationReason)}});
    const qint64 fileSize = info->fileSize;
    if (info->processInfo && info->processInfo->processId == quint32(QCoreApplication::applicationPid())) {
        qCCritical(lcCfApiWrapper) << "implicit hydration triggered by the client itself. Will lead to a deadlock. Cancel" << context.path
                                   << context.transferKey;
        // Windows waits for an answer to every request: the one the client itself caused fails at once.
        sendTransferFailure(context, fileSize);
        return;
    }
    QTimer::singleShot(0, context.vfs, [context, fileSize] {
        if (auto *job = HydrationDevice::requestHydration(context, fileSize, context.vfs)) {
            job->start();
        }
    });
}

void cfApiCancelFetchData(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *)
{
    const CallBackContext context = logCallback(Q_FUNC_INFO, info, {});
    qCInfo(lcCfApiWrapper) << "Cancel fetch data of" << context;
    QMetaObject::invokeMethod(
        context.vfs, [context] { static_cast<VfsCfApi *>(context.vfs)->cancelHydration(context); }, Qt::QueuedConnection);
}

void cfApiNotifyFileOpenCompletion(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *)
{
    logCallback(Q_FUNC_INFO, info, {});
}

void cfApiNotifyFileCloseCompletion(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *)
{
    logCallback(Q_FUNC_INFO, info, {});
}

void cfApiValidateData(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *)
{
    logCallback(Q_FUNC_INFO, info, {});
}

void cfApiCancelFetchPlaceHolders(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *)
{
    logCallback(Q_FUNC_INFO, info, {});
}

void cfApiRename(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters)
{
    const QString target = info->volumeDosName + parameters->rename.targetPath;
    const QString targetWithSlashes = QString(target).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const uint32_t flags = parameters->rename.flags;
    const CallBackContext context =
        logCallback(Q_FUNC_INFO, info, {{QByteArrayLiteral("flags"), flags}, {QByteArrayLiteral("target"), target}});

    // Decided here, on the system's thread, while Windows waits; the exclude rules guard themselves against a
    // reload on the folder's thread. The target does not exist yet: its own name decides, as well as an
    // excluded folder above it.
    const VfsSetupParams &params = context.vfs->params();
    const bool inScope = flags & (CloudFiles::RenameFlags::SourceInScope | CloudFiles::RenameFlags::TargetInScope);
    const auto targetType = (flags & CloudFiles::RenameFlags::IsDirectory) ? CSyncEnums::ItemTypeDirectory : CSyncEnums::ItemTypeFile;
    const auto excluded = [&] {
        const SyncEngine *engine = params.syncEngine();
        return engine->isExcluded(targetWithSlashes) || engine->wouldBeExcluded(targetWithSlashes, targetType);
    };
    const bool reject = inScope && (FileSystem::isChildPathOf2(target, params.filesystemPath()) & FileSystem::ChildResult::IsChild)
        && context.vfs->isDehydratedPlaceholder(context.path) && excluded();
    qCInfo(lcCfApiWrapper) << (reject ? "Rejecting rename of" : "Accepting rename of") << context;

    auto operation = operationOf(CloudFiles::OperationType::AckRename, context);
    CloudFiles::OperationParameters answer;
    answer.paramSize = CloudFiles::AckRenameParameterSize;
    answer.ackRename.completionStatus = reject ? CloudFiles::Status::CloudFileNotSupported : CloudFiles::Status::Success;
    const CloudFiles::HResult hr = CloudFiles::execute(&operation, &answer);
    if (hr < 0) {
        qCWarning(lcCfApiWrapper) << "CfExecute failed:" << Utility::formatWinError(hr);
    }
}

void cfApiRenameCompletion(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *)
{
    logCallback(Q_FUNC_INFO, info, {});
}

}
