#pragma once

#include "veltaroguilib.h"

#include "newwizard/oauthlogindata.h"

#include "account/account.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

#include <memory>

namespace HVX::Wizard {

class StoreNewAccountJob;

// Collects what the wizard's steps learn about the new account and turns it into one at the end.
class HVX_GUI_EXPORT SetupWizardAccountBuilder
{
public:
    SetupWizardAccountBuilder();
    SetupWizardAccountBuilder(SetupWizardAccountBuilder &&) noexcept;
    SetupWizardAccountBuilder &operator=(SetupWizardAccountBuilder &&) noexcept;
    ~SetupWizardAccountBuilder();

    // A new server URL drops the login made for the old one.
    void setServerUrl(const QUrl &serverUrl);
    QUrl serverUrl() const { return _serverUrl; }

    void setInstanceUrls(const QList<QUrl> &instanceUrls) { _instanceUrls = instanceUrls; }
    QList<QUrl> instanceUrls() const { return _instanceUrls; }

    // The account is made for this instance instead of the server URL.
    void setSelectedInstanceUrl(const QUrl &instanceUrl) { _selectedInstanceUrl = instanceUrl; }
    QUrl selectedInstanceUrl() const { return _selectedInstanceUrl; }

    void setLoginData(std::unique_ptr<OAuthLoginData> &&loginData);
    const OAuthLoginData *loginData() const { return _loginData.get(); }

    void setDisplayName(const QString &displayName) { _displayName = displayName; }
    QString displayName() const { return _displayName; }

    void addTrustedCertificate(const QSslCertificate &certificate) { _trustedCertificates.insert(certificate); }
    QSet<QSslCertificate> trustedCertificates() const { return _trustedCertificates; }

    // With "/" separators; empty while the user chose none.
    void setDefaultSyncTargetDir(const QString &dir) { _defaultSyncTargetDir = dir; }
    QString defaultSyncTargetDir() const { return _defaultSyncTargetDir; }

    // The account in memory: URL, credentials, display name, approved certificates and default sync root. Needs
    // login data.
    AccountPtr build() const;
    // Builds the account and stores its login in the credential store; the job reports once the store has
    // answered and the default sync root is set up. Needs login data.
    StoreNewAccountJob *buildAndStore(QObject *parent) const;

private:
    QUrl _serverUrl;
    QList<QUrl> _instanceUrls;
    QUrl _selectedInstanceUrl;
    std::unique_ptr<OAuthLoginData> _loginData;
    QString _displayName;
    QSet<QSslCertificate> _trustedCertificates;
    QString _defaultSyncTargetDir;
};

}
