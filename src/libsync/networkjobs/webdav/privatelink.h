#pragma once

#include "veltarosynclib.h"

#include <QtCore/QSharedPointer>
#include <QtCore/QUrl>

#include <functional>

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// Asks the server for the private link of path; the callback runs at most once, and not at all on failure.
HVX_SYNC_EXPORT void fetchPrivateLinkUrl(
    AccountPtr account, const QUrl &baseUrl, const QString &remotePath, QObject *target, const std::function<void(const QUrl &url)> &callback);

}
