/*
 * Reads one secret of a CredentialManager from the keychain and reports the outcome through
 * finished. start first asks the manager's key list, so an unlisted key ends as EntryNotFound
 * without touching the keychain; otherwise readFinished decodes the stored CBOR or records the
 * error. A caller must read the result while finished is being handled, because the job schedules
 * its own deletion on that signal.
 */
#include "creds/credentialjob.h"

#include "common/asserts/asserts.h"
#include "creds/credentialcodec.h"
#include "creds/credentialmanager.h"
#include "theme/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

namespace {
Q_LOGGING_CATEGORY(lcCredentialJob, "sync.credentials.manager", QtDebugMsg)
}

namespace HVX {

CredentialJob::CredentialJob(CredentialManager *parent, const QString &key)
    : QObject(parent)
    , _key(key)
    , _parent(parent)
{
    connect(this, &CredentialJob::finished, this, &CredentialJob::deleteLater);
}

void CredentialJob::start()
{
    if (!_parent->contains(_key)) {
        _error = QKeychain::EntryNotFound;
        qCDebug(lcCredentialJob) << "We don't know" << _key << "skipping retrieval from keychain";
        // The caller always gets the signal after get has returned.
        QTimer::singleShot(0, this, &CredentialJob::finished);
        return;
    }
    _job = new QKeychain::ReadPasswordJob(Theme::instance()->appName());
    _job->setKey(_parent->scopedKey(_key));
    connect(_job, &QKeychain::Job::finished, this, &CredentialJob::readFinished);
    _job->start();
}

void CredentialJob::readFinished()
{
    HV_ASSERT(_job->error() != QKeychain::EntryNotFound);
    if (_job->error() != QKeychain::NoError) {
        qCWarning(lcCredentialJob) << "Failed to get password" << _job->key() << _job->errorString();
        _error = _job->error();
        _errorString = _job->errorString();
    } else {
        QCborParserError parseError;
        const auto value = CredentialCodec::decode(_job->binaryData(), &parseError);
        // A payload that cannot be parsed is reported as OtherError, so a caller that checks
        // error() does not mistake the still invalid _data for a secret.
        if (parseError.error != QCborError::NoError) {
            _error = QKeychain::OtherError;
            _errorString = tr("Failed to parse credentials %1").arg(parseError.errorString());
        } else {
            _data = value.toVariant();
            HV_ASSERT(_data.isValid());
        }
    }
    Q_EMIT finished();
}

}
