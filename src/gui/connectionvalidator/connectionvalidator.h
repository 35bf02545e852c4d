#pragma once

#include "veltaroguilib.h"

#include "common/utility/chronoelapsedtimer.h"

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QSslError>

#include <chrono>

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// One check of one account: can the server be reached, and does it accept the credentials? Reports exactly one
// status and deletes itself.
class HVX_GUI_EXPORT ConnectionValidator : public QObject
{
    Q_OBJECT
public:
    enum class Status : quint8 {
        Undefined = 0,
        Connected = 1,
        CredentialsNotReady = 2,
        CredentialsWrong = 3,
        SslError = 4,
        StatusNotFound = 5,
        ServiceUnavailable = 6,
        Timeout = 7,
        CaptivePortal = 8,
    };
    Q_ENUM(Status)

    enum class ValidationMode {
        ValidateServer = 0,
        ValidateAuthAndUpdate = 1,
    };
    Q_ENUM(ValidationMode)

    // How often the account state repeats its checks.
    static constexpr std::chrono::seconds DefaultCallingInterval{62};
    // The bound of a whole check, from construction; tests shorten it.
    static std::chrono::milliseconds WatchdogTimeout;
    // The upper limit of the authentication request's time-out.
    static constexpr std::chrono::milliseconds MaxAuthenticationTimeout{20000};

    explicit ConnectionValidator(AccountPtr account, QObject *parent = nullptr);

    void setClearCookies(bool clearCookies) { _clearCookies = clearCookies; }

public Q_SLOTS:
    void checkServer(ConnectionValidator::ValidationMode mode);
    void checkServer() { checkServer(ValidationMode::ValidateAuthAndUpdate); }

Q_SIGNALS:
    void connectionResult(ConnectionValidator::Status status, const QStringList &errors);
    void sslErrors(const QList<QSslError> &errors);

protected Q_SLOTS:
    void slotStatusFound(const QUrl &url, const QJsonObject &info);

private:
    void checkAuthentication();
    void reportResult(Status status);
    Status tlsFailureStatus() const;

    QStringList _errors;
    AccountPtr _account;
    bool _clearCookies = false;
    Utility::ChronoElapsedTimer _duration;
    bool _finished = false;
    ValidationMode _mode = ValidationMode::ValidateAuthAndUpdate;
};

}
