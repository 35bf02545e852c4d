/*
 * Drives the connection state of one account. A timer, network changes and credential signals lead
 * to checkConnectivity, which lets at most one ConnectionValidator run; its result passes through
 * slotConnectionValidatorResult to setState. After Connected, connectedFollowUp runs from the
 * event loop, reopens the job queue and fetches the server settings when they are due.
 * _waitingForNewCredentials holds checks back while the keychain or a login is awaited, and
 * SignedOut holds them back until the account leaves that state.
 */
#include "accountstate/accountstate.h"

#include "application/application.h"
#include "configfile/configfile.h"
#include "creds/abstractcredentials.h"
#include "creds/httpcredentials.h"
#include "dialogs/dialogrunner.h"
#include "fetchserversettings/fetchserversettingsjob.h"
#include "folderman/folderman.h"
#include "networkinformation/networkinformation.h"
#include "socketapi/socketapi.h"
#include "theme/theme.h"
#include "tlserrordialog/tlserrordialog.h"
#include "updatenotifier/updatenotifier.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lcAccountState, "gui.account.state", QtInfoMsg)

const QString userExplicitlySignedOutC()
{
    return QStringLiteral("userExplicitlySignedOut");
}
}

namespace HVX {

std::chrono::milliseconds AccountState::CheckInterval = ConnectionValidator::DefaultCallingInterval;
std::chrono::milliseconds AccountState::ServerSettingsInterval = 1h;

AccountState::AccountState(const AccountPtr &account)
    : _account(account)
    , _queueGuard(account->jobQueue())
{
    qRegisterMetaType<AccountState *>("AccountState*");

    connect(_account.data(), &Account::invalidCredentials, this, &AccountState::slotInvalidCredentials);
    connect(_account.data(), &Account::credentialsFetched, this, &AccountState::slotCredentialsFetched);
    connect(_account.data(), &Account::credentialsAsked, this, &AccountState::slotCredentialsAsked);
    connect(_account.data(), &Account::unknownConnectionState, this, [this] { checkConnectivity(true); });

    auto *network = NetworkInformation::instance();
    connect(network, &NetworkInformation::reachabilityChanged, this, &AccountState::onReachabilityChanged);
    connect(network, &NetworkInformation::isMeteredChanged, this, &AccountState::onMeteredChanged);
    connect(network, &NetworkInformation::isBehindCaptivePortalChanged, this, &AccountState::onCaptivePortalChanged);
    // The signal reports only changes, so a portal that is there from the start has to close the
    // queue here.
    if (network->isBehindCaptivePortal()) {
        _queueGuard.block();
    }

    // Runs as long as the state lives. It needs no stopping at sign-out, because checkConnectivity
    // returns at once in SignedOut.
    auto *timer = new QTimer(this);
    timer->setInterval(CheckInterval);
    connect(timer, &QTimer::timeout, this, [this] { checkConnectivity(false); });
    timer->start();

    if (auto *credentials = _account->credentials()) {
        connect(credentials, &AbstractCredentials::requestLogout, this, [this] { setState(SignedOut); });
    }
    connect(_account.data(), &Account::appProviderErrorOccured, this, &AccountState::showAppProviderError);
    connect(_account.data(), &Account::capabilitiesChanged, this, [this] {
        auto *application = Application::instance();
        if (application && _account->capabilities().checkForUpdates()) {
            application->updateNotifier()->checkForUpdates(_account);
        }
    });

    // The shell learns the account's sync root; the server withdraws it when the account is removed.
    if (auto *folderMan = FolderMan::instance()) {
        folderMan->socketApi()->registerAccount(_account);
    }
}

AccountState::~AccountState() = default;

std::unique_ptr<AccountState> AccountState::fromNewAccount(const AccountPtr &account)
{
    return std::unique_ptr<AccountState>(new AccountState(account));
}

// Reads the flag at the group or array index the caller has set. A signed-out account is put into
// SignedOut before anyone can listen to the state, and the timer's checks then leave it alone.
std::unique_ptr<AccountState> AccountState::loadFromSettings(const AccountPtr &account, const QSettings &settings)
{
    std::unique_ptr<AccountState> state(new AccountState(account));
    if (settings.value(userExplicitlySignedOutC(), false).toBool()) {
        state->setState(SignedOut);
    }
    return state;
}

void AccountState::writeToSettings(QSettings &settings) const
{
    // Only being signed out is kept; the other states result from new checks after the next start.
    settings.setValue(userExplicitlySignedOutC(), _state == SignedOut);
}

void AccountState::setSettingUp(bool settingUp)
{
    if (_settingUp != settingUp) {
        _settingUp = settingUp;
        Q_EMIT isSettingUpChanged();
    }
}

// With no fetch running and a follow-up pending, a connected account is not ready 61 minutes after
// the last fetch, but is ready after 59.
bool AccountState::readyForSync() const
{
    // Paused only for the metered connection, the account is as good as connected: the scheduler holds back the
    // queued syncs and lets those the user asks for run. Also false between the connection and the start of a
    // fetch that is due.
    return (_state == Connected || _pausedForMeteredConnection) && !_fetchServerSettingsJob && !(_connectedFollowUpPending && serverSettingsDue());
}

// A running fetch is not due again, and the time counts from the end of the last fetch, not from
// its start.
bool AccountState::serverSettingsDue() const
{
    return !_fetchServerSettingsJob && _sinceServerSettingsFetch.duration() > ServerSettingsInterval;
}

// With verifyServerState the check is strict: it blocks the job queue, ignores how recent the last
// ETag check is and may replace a running validator. Without it the check is a routine one, which
// a connected account can skip.
void AccountState::checkConnectivity(bool verifyServerState)
{
    // slotCredentialsFetched and slotCredentialsAsked clear the waiting flag and then decide how
    // to go on, so nothing is lost by returning here.
    if (_state == SignedOut || _waitingForNewCredentials) {
        return;
    }
    qCInfo(lcAccountState) << "checkConnectivity blocking:" << verifyServerState << _account->displayNameWithHost();
    // A connected account, also one paused for the metered connection, stays as it is during a check.
    if (_state != Connected && !_pausedForMeteredConnection) {
        setState(Connecting);
    }
    // The dialog's answer goes on from here: accepting starts a new check, rejecting signs the
    // account out.
    if (_tlsDialog) {
        qCDebug(lcAccountState) << "Skip checkConnectivity, waiting for tls dialog";
        return;
    }
    // A strict check displaces a running validator only while the queue is open. With the queue
    // already blocked the running one goes on, and the request ends below.
    if (_connectionValidator && verifyServerState && !_account->jobQueue()->isBlocked()) {
        dropValidator();
    }
    if (_connectionValidator) {
        qCWarning(lcAccountState) << "ConnectionValidator already running, ignoring" << _account->displayNameWithHost()
                                  << "Queue is blocked:" << _account->jobQueue()->isBlocked();
        return;
    }
    if (!_account->credentials()->wasFetched()) {
        // Set before the call, because the answer can arrive inside it: slotCredentialsFetched
        // then clears the flag, and setting it afterwards would hold back every later check.
        _waitingForNewCredentials = true;
        _account->credentials()->fetchFromKeychain();
        // Credentials that are ready answer at once, and that answer has started the check already.
        if (_connectionValidator) {
            return;
        }
    }
    if (_account->hasCapabilities()) {
        const auto pollInterval = std::chrono::duration_cast<std::chrono::seconds>(
            ConfigFile().remotePollInterval(_account->capabilities().remotePollInterval()));
        // With a poll interval of 30 s, a routine check of a connected account ends here when the
        // last ETag check was 30 s ago or less; at 31 s a validator starts.
        const auto elapsed = std::chrono::seconds(_timeOfLastETagCheck.secsTo(QDateTime::currentDateTimeUtc()));
        if (verifyServerState) {
            _queueGuard.block();
        } else if (_state == Connected && _timeOfLastETagCheck.isValid() && elapsed <= pollInterval) {
            qCDebug(lcAccountState) << _account->displayNameWithHost() << "The last ETag check succeeded within the last " << pollInterval.count()
                                    << "s (" << elapsed.count() << "s). No connection check needed!";
            return;
        }
    } else if (verifyServerState) {
        _queueGuard.block();
    }

    _connectionValidator = new ConnectionValidator(_account);
    connect(_connectionValidator.data(), &ConnectionValidator::connectionResult, this, &AccountState::slotConnectionValidatorResult);
    connect(_connectionValidator.data(), &ConnectionValidator::sslErrors, this,
        [verifyServerState, this](const QList<QSslError> &errors) { handleSslErrors(errors, verifyServerState); });

    auto mode = ConnectionValidator::ValidationMode::ValidateAuthAndUpdate;
    // Two kinds of check don't ask for cleared cookies: the routine one of a connected account and
    // the one made while the keychain is still being read.
    if (_state == Connected) {
        if (verifyServerState) {
            _connectionValidator->setClearCookies(true);
        }
    } else if (!_waitingForNewCredentials) {
        _connectionValidator->setClearCookies(true);
    } else {
        // The keychain is still being read: only the server can be checked now.
        mode = ConnectionValidator::ValidationMode::ValidateServer;
    }
    _connectionValidator->checkServer(mode);
}

// Disconnects first, so a late result no longer arrives here. The deletion is deferred because
// this can run inside one of the validator's own signals, and the cleared pointer lets the next
// check create a new validator.
void AccountState::dropValidator()
{
    if (_connectionValidator) {
        _connectionValidator->disconnect(this);
        _connectionValidator->deleteLater();
        _connectionValidator.clear();
    }
}

// Setting the current state again does nothing more than end the metered pause, except for
// Connected: that looks at the network again and queues another follow-up.
void AccountState::setState(State newState)
{
    _pausedForMeteredConnection = false;
    const bool changed = newState != _state;
    if (changed) {
        qCInfo(lcAccountState) << "AccountState state change: " << _state << "->" << newState;
        const State oldState = _state;
        _state = newState;
        if (newState == SignedOut) {
            // Status and errors of the last check go before the signals, so listeners don't show
            // an old error for a signed-out account.
            _connectionStatus = ConnectionValidator::Status::Undefined;
            _connectionErrors.clear();
            Q_EMIT isConnectedChanged();
            Q_EMIT stateChanged(_state);
            return;
        }
        if (oldState == SignedOut && newState == Disconnected) {
            // Leaving SignedOut checks at once instead of waiting for the timer. The check can
            // move the state on, for example to Connecting, and the signal below then carries that
            // newer state.
            checkConnectivity(false);
            Q_EMIT isConnectedChanged();
            Q_EMIT stateChanged(_state);
            return;
        }
        if (newState != Connected) {
            Q_EMIT isConnectedChanged();
            Q_EMIT stateChanged(_state);
            return;
        }
    } else if (newState != Connected) {
        return;
    }

    // Connected, changed or not.
    const auto *network = NetworkInformation::instance();
    // On a metered connection with the pause switched on, or behind a portal, Connected becomes
    // Connecting. The pause flag is set only without a portal, because readyForSync treats a
    // paused account as connected.
    const bool pausedForMetered = network->isMetered() && ConfigFile().pauseSyncWhenMetered();
    if (pausedForMetered || network->isBehindCaptivePortal()) {
        _state = Connecting;
        _pausedForMeteredConnection = pausedForMetered && !network->isBehindCaptivePortal();
    }
    // Until the follow-up runs, this flag keeps readyForSync false if a settings fetch is due, so
    // no sync slips in ahead of the fetch.
    _connectedFollowUpPending = true;
    QTimer::singleShot(0, this, [changed, this] { connectedFollowUp(changed); });
    // isConnectedChanged is left to connectedFollowUp, which emits it after the fetch when there
    // is one.
    if (changed) {
        Q_EMIT stateChanged(_state);
    }
}

// Several follow-ups can be queued by repeated calls of setState. Once one has started the fetch,
// serverSettingsDue is false for the next, so no second job starts.
void AccountState::connectedFollowUp(bool changed)
{
    _connectedFollowUpPending = false;
    _queueGuard.unblock();
    if (serverSettingsDue()) {
        _fetchServerSettingsJob = new FetchServerSettingsJob(_account, this);
        connect(_fetchServerSettingsJob.data(), &FetchServerSettingsJob::finishedSignal, this, [changed, this] {
            _fetchServerSettingsJob->deleteLater();
            // Cleared before the signal, so a listener that asks readyForSync no longer finds a
            // fetch running.
            _fetchServerSettingsJob.clear();
            _sinceServerSettingsFetch.reset();
            if (changed) {
                Q_EMIT isConnectedChanged();
            }
        });
        _fetchServerSettingsJob->start();
        return;
    }
    if (changed) {
        Q_EMIT isConnectedChanged();
    }
}

void AccountState::slotConnectionValidatorResult(ConnectionValidator::Status status, const QStringList &errors)
{
    // Signing out doesn't stop a running validator, and its late result must not bring the account
    // back.
    if (_state == SignedOut) {
        qCWarning(lcAccountState) << "Signed out, ignoring" << status << _account->url();
        return;
    }
    // Connected without capabilities calls for another check. The validator has to go first, or
    // checkConnectivity would take it for a running check and return.
    if (status == ConnectionValidator::Status::Connected && !_account->hasCapabilities()) {
        dropValidator();
        checkConnectivity(false);
        return;
    }
    if (status != _connectionStatus) {
        qCInfo(lcAccountState) << "AccountState connection status change: " << _connectionStatus << "->" << status;
        _connectionStatus = status;
    }
    // Stored before setState, so that listeners to its signals read the errors of this result.
    _connectionErrors = errors;

    switch (status) {
    case ConnectionValidator::Status::Connected:
        setState(Connected);
        break;
    case ConnectionValidator::Status::CredentialsNotReady:
    case ConnectionValidator::Status::CredentialsWrong:
        slotInvalidCredentials();
        break;
    case ConnectionValidator::Status::SslError:
        // The certificate dialog decides.
        break;
    case ConnectionValidator::Status::CaptivePortal:
        setState(Connecting);
        break;
    // The account is left Disconnected without waiting for credentials, so the timer's next check
    // tries again.
    case ConnectionValidator::Status::Undefined:
    case ConnectionValidator::Status::StatusNotFound:
    case ConnectionValidator::Status::ServiceUnavailable:
    case ConnectionValidator::Status::Timeout:
        setState(Disconnected);
        break;
    }
}

// Goes from the mildest step to the strongest: a token in use is invalidated, then HttpCredentials
// may refresh it, and only without a successful refresh call does the login start over.
void AccountState::slotInvalidCredentials()
{
    if (_waitingForNewCredentials) {
        return;
    }
    qCInfo(lcAccountState) << "Invalid credentials for" << _account->url();
    // Several requests can fail over the same token; the flag lets only the first of them get this
    // far.
    _waitingForNewCredentials = true;
    auto *credentials = _account->credentials();
    if (credentials->ready()) {
        credentials->invalidateToken();
    }
    if (auto *httpCredentials = qobject_cast<HttpCredentials *>(credentials)) {
        qCInfo(lcAccountState) << "refreshing oauth";
        // On true the state stays as it is, and the credentials' own signals end the waiting.
        if (httpCredentials->refreshAccessToken()) {
            return;
        }
        qCInfo(lcAccountState) << "refreshing oauth failed";
    }
    qCInfo(lcAccountState) << "restart oauth";
    credentials->restartOauth();
    setState(Connecting);
}

void AccountState::slotCredentialsFetched()
{
    qCInfo(lcAccountState) << "Fetched credentials for" << _account->url() << "attempting to connect";
    // Must precede the call, which returns at once while the flag is set.
    _waitingForNewCredentials = false;
    checkConnectivity(false);
}

void AccountState::slotCredentialsAsked()
{
    qCInfo(lcAccountState) << "Credentials asked for" << _account->url() << "are they ready?" << _account->credentials()->ready();
    _waitingForNewCredentials = false;
    // Asking that ends without usable credentials signs the account out, so the timer doesn't ask
    // again by itself.
    if (!_account->credentials()->ready()) {
        setState(SignedOut);
        return;
    }
    // A check begun before the credentials were there says nothing about them, and left in place
    // it would keep the new one from starting.
    dropValidator();
    checkConnectivity(false);
}

void AccountState::handleSslErrors(const QList<QSslError> &errors, bool verifyServerState)
{
    // Behind a captive portal the certificate can be the portal's instead of the server's, so the
    // user isn't asked to approve it. A dialog that is already open isn't doubled.
    if (NetworkInformation::instance()->isBehindCaptivePortal() || _tlsDialog) {
        return;
    }
    const auto remaining = _account->accessManager()->filterSslErrors(errors);
    if (remaining.isEmpty()) {
        return;
    }
    auto *dialog = new TlsErrorDialog(remaining, _account->url().host(QUrl::FullyDecoded), Application::settingsDialogIfAny());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    _tlsDialog = dialog;
    // One certificate can bring several errors: a self-signed one that has also expired gives two
    // errors, but one entry here.
    QSet<QSslCertificate> certificates;
    for (const auto &error : remaining) {
        certificates.insert(error.certificate());
    }
    connect(_tlsDialog.data(), &QDialog::accepted, this, [certificates, verifyServerState, this] {
        _account->addApprovedCerts(certificates);
        // The dialog still exists while accepted is emitted, and checkConnectivity returns as long
        // as this pointer is set. The check that follows is of the same kind as the one that met
        // the errors.
        _tlsDialog.clear();
        dropValidator();
        checkConnectivity(verifyServerState);
    });
    connect(_tlsDialog.data(), &QDialog::rejected, this, [this] { setState(SignedOut); });
    Application::showSettingsIfAny();
    DialogRunner::open(dialog);
}

void AccountState::onReachabilityChanged(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // A running check and the cached connections belong to the network as it was, so both go
        // before the new check.
        dropValidator();
        if (auto *am = _account->accessManager()) {
            am->clearConnectionCache();
        }
        QTimer::singleShot(0, this, [this] { checkConnectivity(false); });
        break;
    case QNetworkInformation::Reachability::Disconnected:
        // Going from SignedOut to Disconnected counts as signing in for setState and would start a
        // check, so a signed-out account is left out.
        if (_state != SignedOut) {
            setState(Disconnected);
        }
        break;
    case QNetworkInformation::Reachability::Local:
        break;
    }
}

void AccountState::onMeteredChanged(bool metered)
{
    if (!ConfigFile().pauseSyncWhenMetered()) {
        return;
    }
    if (_state == Connected && metered) {
        qCInfo(lcAccountState) << "Network switched to a metered connection, setting account state to PausedDueToMetered";
        setState(Connecting);
        // Set after setState, which clears the flag on entry.
        _pausedForMeteredConnection = true;
    } else if (_state == Connecting && !metered && _pausedForMeteredConnection) {
        // Only the pause ends: an account that is connecting for another reason (a check, a login) goes on with it.
        qCInfo(lcAccountState) << "Network switched to a NON-metered connection, setting account state to Connected";
        setState(Connected);
    }
}

void AccountState::onCaptivePortalChanged(bool behindPortal)
{
    if (behindPortal) {
        // Requests would meet the portal instead of the server, so the queue is closed for as long
        // as it lasts.
        _queueGuard.block();
        // Connecting no longer for the metered connection alone.
        _pausedForMeteredConnection = false;
    } else {
        // Cleared before the unblocking, so that jobs held back behind the portal are dropped and
        // not sent.
        _account->jobQueue()->clear();
        _queueGuard.unblock();
    }
    dropValidator();
    QTimer::singleShot(0, this, [this] { checkConnectivity(false); });
}

void AccountState::showAppProviderError(const QString &error)
{
    Application::showSettingsIfAny();
    auto *box = new FontIconMessageBox(Resources::FontIcon(Resources::FontIcon::DefaultGlyphes::Warning, Resources::FontIcon::Size::Normal, QColor()),
        Theme::instance()->appNameGUI(), error, QMessageBox::NoButton, Application::settingsDialogIfAny());
    // The server's text.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    DialogRunner::open(box);
}

void AccountState::signIn()
{
    if (_state != SignedOut) {
        return;
    }
    // A flag left over from before the sign-out would make the check that setState starts return
    // at once, and the account would stay Disconnected.
    _waitingForNewCredentials = false;
    setState(Disconnected);
    // Saved so that the next start doesn't restore the account as signed out.
    Q_EMIT _account->wantsAccountSaved(_account.data());
}

void AccountState::signOutByUi()
{
    // Secrets and cookies go before the state changes, so listeners to the sign-out already find
    // them forgotten.
    _account->credentials()->forgetSensitiveData();
    _account->clearCookieJar();
    setState(SignedOut);
    // Comes after setState, because writeToSettings stores the state as it is at that moment.
    Q_EMIT _account->wantsAccountSaved(_account.data());
}

}
