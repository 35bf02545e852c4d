#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <memory>

class QSettings;

namespace QKeychain {
class Job;
}

namespace HVX {

class Account;
class CredentialJob;

// The secrets of one account in the operating system's credential store, with the list of stored keys kept in
// the configuration file.
class HVX_SYNC_EXPORT CredentialManager : public QObject
{
    Q_OBJECT
public:
    explicit CredentialManager(Account *account);
    explicit CredentialManager(QObject *parent);
    ~CredentialManager() override;

    const Account *account() const { return _account; }

    // A read that reports through its finished signal and deletes itself afterwards.
    CredentialJob *get(const QString &key);
    // The key is indexed once the write has succeeded; a failed write emits writeFailed.
    QKeychain::Job *set(const QString &key, const QVariant &data);
    QKeychain::Job *remove(const QString &key);
    // Removes every indexed key below group; all keys of the store for an empty group.
    QList<QPointer<QKeychain::Job>> clear(const QString &group = {});
    bool contains(const QString &key) const;

    // The keychain key of a key of this store.
    QString scopedKey(const QString &key) const;

    // Whether a write started by set has not reported yet.
    bool hasPendingWrites() const { return _pendingWrites > 0; }

Q_SIGNALS:
    // A secret could not be written: the previously stored value (if any) stays, the new one is lost.
    void writeFailed(const QString &key, const QString &errorString);
    // The last pending write has reported, after its writeFailed if it failed.
    void pendingWritesFinished();

private:
    friend class CredentialJob;
    QString keyPrefix() const;
    QStringList knownKeys(const QString &group) const;
    QSettings *credentialsList() const;

    const Account *_account = nullptr;
    mutable std::unique_ptr<QSettings> _credentialsList;
    int _pendingWrites = 0;
};

}
