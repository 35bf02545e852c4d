#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace QKeychain {
class Job;
}

namespace HVX {
class CredentialJob;
}

namespace HVX::Test {

// Waits for a keychain job; true when it finished without an error.
bool waitForKeychain(QKeychain::Job *job);
// Waits for a read of the credential store to report.
bool waitForCredentialJob(HVX::CredentialJob *job);
// Writes raw bytes to the keychain under a full key, bypassing the store.
bool writeRawSecret(const QString &scopedKey, const QByteArray &data);
// The raw bytes of a keychain entry; empty when there is none.
QByteArray readRawSecret(const QString &scopedKey);

}
