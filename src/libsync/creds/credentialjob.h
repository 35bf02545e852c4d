/*
 * Declares the read job whose constructor and start are private, so that CredentialManager, its
 * friend, creates and starts it. Callers connect to finished, then look at error() before data(),
 * because _data is filled in just on success.
 */
#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <qt6keychain/keychain.h>

namespace HVX {

class CredentialManager;

// One asynchronous read of a credential-store entry; it emits finished once and then deletes itself.
class HVX_SYNC_EXPORT CredentialJob : public QObject
{
    Q_OBJECT
public:
    QString key() const { return _key; }
    const QVariant &data() const { return _data; }
    QKeychain::Error error() const { return _error; }
    QString errorString() const { return _errorString; }

Q_SIGNALS:
    void finished();

private:
    friend class CredentialManager;
    CredentialJob(CredentialManager *parent, const QString &key);
    void start();
    void readFinished();

    QString _key;
    QVariant _data;
    QKeychain::Error _error = QKeychain::NoError;
    QString _errorString;
    QKeychain::ReadPasswordJob *_job = nullptr;
    CredentialManager *_parent;
};

}
