#pragma once

#include "callbackcontext.h"

namespace HVX::CfApiWrapper {

namespace CloudFiles = PlatformLayer::CloudFiles;

// The table given at connection: one handler per callback type the plug-in serves.
const CloudFiles::CallbackRegistration *callbackTable();

// Logs the callback with its requesting program and returns its record.
CallBackContext logCallback(const char *handlerName, const CloudFiles::CallbackInfo *info, QMap<QByteArray, QVariant> &&extraArgs);

// The operation record of an answer to the callback's request.
CloudFiles::OperationInfo operationOf(CloudFiles::OperationType type, const CallBackContext &context);

// Answers a content request as failed for the whole file.
void sendTransferFailure(const CallBackContext &context, qint64 totalSize);

void cfApiFetchDataCallback(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters);
void cfApiCancelFetchData(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters);
void cfApiNotifyFileOpenCompletion(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters);
void cfApiNotifyFileCloseCompletion(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters);
void cfApiValidateData(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters);
void cfApiCancelFetchPlaceHolders(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters);
void cfApiRename(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters);
void cfApiRenameCompletion(const CloudFiles::CallbackInfo *info, const CloudFiles::CallbackParameters *parameters);

}
