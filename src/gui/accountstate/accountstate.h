#pragma once

#include "veltaroguilib.h"

#include "account/account.h"
#include "common/utility/chronoelapsedtimer.h"
#include "connectionvalidator/connectionvalidator.h"
#include "jobqueue/jobqueueguard.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtNetwork/QNetworkInformation>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

class QDialog;
class QSettings;

namespace HVX {

class FetchServerSettingsJob;

// The GUI's live view of one account: signed out, disconnected, connecting or connected, why the last check failed
// and whether the account may sync now. It checks the connection periodically and reacts to the credentials, the
// network and the server.
class HVX_GUI_EXPORT AccountState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HVX::Account *account READ accountForQml CONSTANT)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(HVX::AccountState::State state READ state NOTIFY stateChanged)
    QML_ELEMENT
    QML_UNCREATABLE("Only created by AccountManager")
public:
    enum State : quint8 {
        SignedOut = 0,
        Disconnected = 1,
        Connected = 2,
        Connecting = 3,
    };
    Q_ENUM(State)

    // The period of the connectivity check; tests shorten it before they create an account state.
    static std::chrono::milliseconds CheckInterval;
    // Server settings are fetched again after a successful check only once this much time has passed.
    static std::chrono::milliseconds ServerSettingsInterval;

    ~AccountState() override;

    static std::unique_ptr<AccountState> fromNewAccount(const AccountPtr &account);
    // The settings are positioned on the account's element of the "Accounts" array.
    static std::unique_ptr<AccountState> loadFromSettings(const AccountPtr &account, const QSettings &settings);
    void writeToSettings(QSettings &settings) const;

    AccountPtr account() const { return _account; }
    State state() const { return _state; }
    bool isConnected() const { return _state == Connected; }
    bool isSignedOut() const { return _state == SignedOut; }
    bool isSettingUp() const { return _settingUp; }
    void setSettingUp(bool settingUp);
    ConnectionValidator::Status connectionStatus() const { return _connectionStatus; }
    QStringList connectionErrors() const { return _connectionErrors; }
    // Connected, or connecting only because syncing pauses on the metered connection, and the server settings
    // are not being refreshed.
    bool readyForSync() const;

    void signIn();
    void signOutByUi();

    void tagLastSuccessfullETagRequest(const QDateTime &time) { _timeOfLastETagCheck = time; }

public Q_SLOTS:
    void checkConnectivity(bool verifyServerState = false);

Q_SIGNALS:
    void stateChanged(HVX::AccountState::State state);
    void isConnectedChanged();
    void isSettingUpChanged();

protected Q_SLOTS:
    void slotConnectionValidatorResult(HVX::ConnectionValidator::Status status, const QStringList &errors);
    void slotInvalidCredentials();
    void slotCredentialsFetched();
    void slotCredentialsAsked();

private:
    explicit AccountState(const AccountPtr &account);

    Account *accountForQml() const { return _account.data(); }
    void setState(State state);
    void connectedFollowUp(bool changed);
    bool serverSettingsDue() const;
    void dropValidator();
    void handleSslErrors(const QList<QSslError> &errors, bool verifyServerState);
    void onReachabilityChanged(QNetworkInformation::Reachability reachability);
    void onMeteredChanged(bool metered);
    void onCaptivePortalChanged(bool behindPortal);
    void showAppProviderError(const QString &error);

    AccountPtr _account;
    JobQueueGuard _queueGuard;
    State _state = Disconnected;
    ConnectionValidator::Status _connectionStatus = ConnectionValidator::Status::Undefined;
    QStringList _connectionErrors;
    bool _waitingForNewCredentials = false;
    QDateTime _timeOfLastETagCheck;
    QPointer<ConnectionValidator> _connectionValidator;
    QPointer<QDialog> _tlsDialog;
    bool _settingUp = false;
    Utility::ChronoElapsedTimer _sinceServerSettingsFetch{false};
    QPointer<FetchServerSettingsJob> _fetchServerSettingsJob;
    bool _connectedFollowUpPending = false;
    // Connecting only because syncing pauses on the metered connection.
    bool _pausedForMeteredConnection = false;
};

using AccountStatePtr = QPointer<AccountState>;

}

Q_DECLARE_METATYPE(HVX::AccountStatePtr)
