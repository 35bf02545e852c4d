/*
 * Stores, reads and deletes secrets in the keychain and mirrors the names of the stored keys in a
 * settings group. The keychain is addressed by scopedKey, the settings by the bare key inside a
 * group made from the same prefix. set lists a key after its write has succeeded, while remove
 * unlists it before the deletion starts, and get relies on that list through CredentialJob. The
 * jobs run asynchronously, and _pendingWrites tracks the writes that have not reported.
 */
#include "creds/credentialmanager.h"

#include "account/account.h"
#include "common/asserts/asserts.h"
#include "common/utility/chronoelapsedtimer.h"
#include "configfile/configfile.h"
#include "creds/credentialcodec.h"
#include "creds/credentialjob.h"
#include "platform/faults.h"
#include "theme/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

#include <qt6keychain/keychain.h>

using namespace std::chrono_literals;

namespace {
Q_LOGGING_CATEGORY(lcCredentialsManager, "sync.credentials.manager", QtDebugMsg)

QString credentialsPrefix()
{
    return HVX::Theme::instance()->appName() + QLatin1String("_credentials");
}

QString accountKey(const HVX::Account *acc)
{
    HV_ASSERT(!acc->url().isEmpty());
    // Host and uuid together keep two accounts on one server apart. For the key "http/oauthtoken"
    // scopedKey yields "<app>_credentials:<host>:<uuid>:http/oauthtoken".
    return QStringLiteral("%1:%2:%3").arg(credentialsPrefix(), acc->url().host(QUrl::FullyDecoded), acc->uuid().toString(QUuid::WithoutBraces));
}
}

namespace HVX {

CredentialManager::CredentialManager(Account *account)
    : QObject(account)
    , _account(account)
{
}

CredentialManager::CredentialManager(QObject *parent)
    : QObject(parent)
{
}

CredentialManager::~CredentialManager() = default;

QString CredentialManager::keyPrefix() const
{
    return _account ? accountKey(_account) : credentialsPrefix();
}

QString CredentialManager::scopedKey(const QString &key) const
{
    return keyPrefix() + QLatin1Char(':') + key;
}

QSettings *CredentialManager::credentialsList() const
{
    // Created on first use because keyPrefix needs the account's URL, which must be set by then.
    // The group stays open for the life of the object, so every key passed to these settings is
    // relative to it.
    if (!_credentialsList) {
        _credentialsList = ConfigFile::makeQSettingsPointer();
        _credentialsList->beginGroup(QLatin1String("Credentials/") + keyPrefix());
    }
    return _credentialsList.get();
}

CredentialJob *CredentialManager::get(const QString &key)
{
    qCInfo(lcCredentialsManager) << "get" << scopedKey(key);
    auto *job = new CredentialJob(this, key);
    job->start();
    return job;
}

QKeychain::Job *CredentialManager::set(const QString &key, const QVariant &data)
{
    HV_ASSERT(!data.isNull());
    const QString scoped = scopedKey(key);
    qCInfo(lcCredentialsManager) << "set" << scoped;
    auto *writeJob = new QKeychain::WritePasswordJob(Theme::instance()->appName());
    writeJob->setKey(scoped);

    // Reports a write that hangs (a keychain waiting for the user, for example); it never cancels it.
    auto *watchdog = new QTimer(writeJob);
    watchdog->setInterval(5s);
    const Utility::ChronoElapsedTimer elapsed;
    connect(watchdog, &QTimer::timeout, writeJob, [scoped, elapsed] {
        qCWarning(lcCredentialsManager) << "set" << scoped << "has not yet finished." << elapsed;
    });
    // Listing the key here, and not in set itself, keeps contains from reporting a secret whose
    // write is still running or was refused. A failed overwrite leaves an earlier listing in
    // place.
    connect(writeJob, &QKeychain::Job::finished, this, [this, key, scoped, elapsed](QKeychain::Job *job) {
        if (job->error() == QKeychain::NoError) {
            qCInfo(lcCredentialsManager) << "added" << scoped << "after" << elapsed;
            credentialsList()->setValue(key, true);
        } else {
            qCWarning(lcCredentialsManager) << "Failed to set:" << scoped << job->errorString() << "after" << elapsed;
            Q_EMIT writeFailed(key, job->errorString());
        }
        // With two overlapping writes the count goes 2, 1, 0, so pendingWritesFinished is emitted
        // once, after the second has reported.
        if (--_pendingWrites == 0) {
            Q_EMIT pendingWritesFinished();
        }
    });
    writeJob->setBinaryData(CredentialCodec::encode(data));
    ++_pendingWrites;
    // A code taken here replaces the real write. The job still finishes through the handler
    // connected above, so the counter and writeFailed behave as for a refusal by the keychain.
    if (const auto code = PlatformLayer::Faults::take(PlatformLayer::Faults::Point::CredentialWrite)) {
        // Refused as the keychain refuses: after set has returned, without writing anything.
        QTimer::singleShot(0, writeJob, [writeJob, code] {
            writeJob->emitFinishedWithError(static_cast<QKeychain::Error>(*code), QStringLiteral("The credential store refused the write"));
        });
        return writeJob;
    }
    writeJob->start();
    watchdog->start();
    return writeJob;
}

QKeychain::Job *CredentialManager::remove(const QString &key)
{
    HV_ASSERT(contains(key));
    // Unlisted first, so contains is false as soon as remove returns. The check above has to come
    // before this line.
    credentialsList()->remove(key);
    const QString scoped = scopedKey(key);
    qCInfo(lcCredentialsManager) << "del" << scoped;
    auto *keychainJob = new QKeychain::DeletePasswordJob(Theme::instance()->appName());
    keychainJob->setKey(scoped);
    connect(keychainJob, &QKeychain::Job::finished, this, [scoped](QKeychain::Job *keychainJob) {
        HV_ASSERT(keychainJob->error() != QKeychain::EntryNotFound);
        if (keychainJob->error() != QKeychain::NoError) {
            qCWarning(lcCredentialsManager) << "Failed to remove:" << scoped << keychainJob->errorString();
        } else {
            qCInfo(lcCredentialsManager) << "removed" << scoped;
        }
    });
    keychainJob->start();
    return keychainJob;
}

QList<QPointer<QKeychain::Job>> CredentialManager::clear(const QString &group)
{
    // Without an account the prefix is shared by the whole application, so clearing it requires a
    // group.
    HV_ENFORCE(_account || !group.isEmpty());
    QList<QPointer<QKeychain::Job>> jobs;
    const auto keys = knownKeys(group);
    for (const auto &key : keys) {
        jobs.append(remove(key));
    }
    return jobs;
}

bool CredentialManager::contains(const QString &key) const
{
    return credentialsList()->contains(key);
}

QStringList CredentialManager::knownKeys(const QString &group) const
{
    auto *settings = credentialsList();
    if (group.isEmpty()) {
        return settings->allKeys();
    }
    // allKeys returns names relative to the open group: for "http" it gives "oauthtoken", and the
    // loop below restores "http/oauthtoken". The endGroup call is essential because contains and
    // set use the same settings object.
    settings->beginGroup(group);
    const auto keys = settings->allKeys();
    settings->endGroup();
    QStringList result;
    result.reserve(keys.size());
    for (const auto &key : keys) {
        result.append(group + QLatin1Char('/') + key);
    }
    return result;
}

}
