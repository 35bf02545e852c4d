/*
 * Persists the login of a new account, waits until the credential store has settled, and then
 * either prepares the default sync root or clears what was written. The folder is checked first,
 * so an unusable path fails before any secret is stored. After that, control comes back through
 * storeFinished, which chooses between abort, failure and success. Two flags keep the outcomes
 * apart: after a report an abort does nothing, and after an abort nothing is emitted.
 */
#include "newwizard/storenewaccountjob.h"

#include "common/asserts/asserts.h"
#include "creds/abstractcredentials.h"
#include "creds/credentialmanager.h"
#include "creds/oauth.h"
#include "guiutility/syncroottags.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcStoreNewAccount, "gui.setupwizard.account", QtInfoMsg)
}

namespace HVX::Wizard {

StoreNewAccountJob::StoreNewAccountJob(const AccountPtr &account, const OAuthLoginData &loginData, QObject *parent)
    : QObject(parent)
    , _account(account)
    , _loginData(loginData)
{
}

// Only checks the path and creates nothing. Cleaning resolves inner ".." names first, so
// "/data/x/../y" is accepted as "/data/y" and just a ".." that cleaning could not resolve is
// refused.
QString StoreNewAccountJob::safeSyncRoot(const QString &path, QString *error)
{
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const auto segments = cleaned.split(QLatin1Char('/'));
    const bool hasControlCharacter = std::any_of(cleaned.cbegin(), cleaned.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!QDir::isAbsolutePath(cleaned)) {
        *error = tr("the path must be absolute");
    } else if (segments.contains(QStringLiteral("..")) || hasControlCharacter) {
        *error = tr("the path holds a name that cannot be a folder");
    } else if (const QFileInfo info(cleaned); info.exists() && !info.isDir()) {
        *error = tr("a file of that name exists");
    } else {
        error->clear();
        return cleaned;
    }
    return {};
}

void StoreNewAccountJob::start()
{
    if (_account->hasDefaultSyncRoot()) {
        QString error;
        const QString root = safeSyncRoot(_account->defaultSyncRoot(), &error);
        if (root.isEmpty()) {
            // Deferred to the event loop so that finished is not emitted inside start. With the
            // job as context, the call is dropped if the job is deleted first.
            QTimer::singleShot(0, this, [error, this] {
                fail(tr("The local folder %1 cannot be used: %2").arg(QDir::toNativeSeparators(_account->defaultSyncRoot()), error));
            });
            return;
        }
        // The account keeps the cleaned path, the same one that setUpSyncRoot later creates and
        // marks.
        _account->setDefaultSyncRoot(root);
    }

    auto *store = _account->credentialManager();
    // Connected before persist so that no error is missed. Errors are only collected here, because
    // other writes may still be pending.
    connect(store, &CredentialManager::writeFailed, this, [this](const QString &, const QString &errorString) { _writeErrors.append(errorString); });
    // Queued, so a store that ends its writes during persist cannot run storeFinished inside
    // start.
    connect(store, &CredentialManager::pendingWritesFinished, this, &StoreNewAccountJob::storeFinished, Qt::QueuedConnection);

    if (_loginData.refreshToken.isEmpty()) {
        qCWarning(lcStoreNewAccount) << "The login gave no refresh token; the account will need a new login at the next start";
    }
    _account->credentials()->persist();
    OAuth::persist(_account, _loginData.dynamicRegistrationData, _loginData.idToken);
    if (!store->hasPendingWrites()) {
        QTimer::singleShot(0, this, &StoreNewAccountJob::storeFinished);
    }
}

void StoreNewAccountJob::abort()
{
    if (_reported || _aborted) {
        return;
    }
    qCInfo(lcStoreNewAccount) << "The wizard was closed while the login was stored; removing it again";
    _aborted = true;
    // Without a parent the job survives the wizard's destruction; from here storeFinished has to
    // delete it.
    setParent(nullptr);
    if (!_account->credentialManager()->hasPendingWrites()) {
        storeFinished();
    }
}

void StoreNewAccountJob::storeFinished()
{
    disconnect(_account->credentialManager(), nullptr, this, nullptr);
    if (_aborted) {
        // Keys are indexed once written: clearing the index removes what reached the keychain.
        _account->credentialManager()->clear();
        deleteLater();
        return;
    }
    if (!_writeErrors.isEmpty()) {
        // Nothing of the account may stay behind: the wizard makes a new one when the user tries again.
        _account->credentialManager()->clear();
        // Several writes that fail for the same reason give the user one text.
        _writeErrors.removeDuplicates();
        fail(tr("The login could not be stored in the credential store: %1").arg(_writeErrors.join(QStringLiteral("; "))));
        return;
    }
    setUpSyncRoot();
    _success = true;
    _reported = true;
    Q_EMIT finished();
}

void StoreNewAccountJob::setUpSyncRoot()
{
    if (!_account->hasDefaultSyncRoot()) {
        return;
    }
    const QString root = _account->defaultSyncRoot();
    if (!QFileInfo::exists(root)) {
        HV_ASSERT(QDir().mkpath(root));
    }
    Utility::markDirectoryAsSyncRoot(root, _account->uuid());
}

void StoreNewAccountJob::fail(const QString &errorMessage)
{
    // The path error deferred by start may arrive after an abort and must then stay silent.
    if (_aborted) {
        return;
    }
    qCWarning(lcStoreNewAccount) << errorMessage;
    _errorMessage = errorMessage;
    _reported = true;
    Q_EMIT finished();
}

}
