#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QSharedPointer>

#include <chrono>

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// Refreshes what the client knows of an account's server: the capabilities, then, without waiting, the user's
// display name, the app providers and the avatar, each written straight into the account.
class HVX_GUI_EXPORT FetchServerSettingsJob : public QObject
{
    Q_OBJECT
public:
    // The upper limit of the time-out of the capabilities and user requests.
    static constexpr std::chrono::milliseconds MaxTimeout{20000};

    FetchServerSettingsJob(const AccountPtr &account, QObject *parent);

    // Call once; finishedSignal follows when the capabilities reply was handled, successful or not.
    void start();

Q_SIGNALS:
    void finishedSignal();

private:
    void runAsyncUpdates();

    AccountPtr _account;
};

}
