#include "credentialtestsupport.h"

#include "creds/credentialjob.h"
#include "theme/theme.h"

#include <QtTest/QSignalSpy>

#include <memory>

#include <qt6keychain/keychain.h>

namespace HVX::Test {

bool waitForKeychain(QKeychain::Job *job)
{
    auto ok = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [ok](QKeychain::Job *finished) { *ok = finished->error() == QKeychain::NoError; });
    QSignalSpy spy(job, &QKeychain::Job::finished);
    return spy.wait(20000) && *ok;
}

bool waitForCredentialJob(HVX::CredentialJob *job)
{
    QSignalSpy spy(job, &HVX::CredentialJob::finished);
    return spy.wait(20000);
}

bool writeRawSecret(const QString &scopedKey, const QByteArray &data)
{
    auto *job = new QKeychain::WritePasswordJob(Theme::instance()->appName());
    job->setKey(scopedKey);
    job->setBinaryData(data);
    job->start();
    return waitForKeychain(job);
}

QByteArray readRawSecret(const QString &scopedKey)
{
    auto *job = new QKeychain::ReadPasswordJob(Theme::instance()->appName());
    job->setKey(scopedKey);
    auto data = std::make_shared<QByteArray>();
    QObject::connect(job, &QKeychain::Job::finished, job, [data, job] { *data = job->binaryData(); });
    job->start();
    waitForKeychain(job);
    return *data;
}

}
