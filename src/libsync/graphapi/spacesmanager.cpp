/*
 * Polls the server for an account's drives and mirrors them as Space objects keyed by root id.
 * Each refresh starts one job, whose answer is either applied to the map or reported as a failure,
 * and either way the timer is set for the next round. Space pointers handed out belong to this
 * manager and last only while the server lists their drive.
 */
#include "graphapi/spacesmanager.h"

#include "account/account.h"
#include "common/asserts/asserts.h"
#include "creds/abstractcredentials.h"
#include "graphapi/drives.h"
#include "graphapi/space.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcSpaces, "sync.graphapi.spaces", QtInfoMsg)

constexpr auto RefreshInterval = std::chrono::seconds(30);
}

namespace HVX::GraphApi {

SpacesManager::SpacesManager(Account *parent)
    : QObject(parent)
    , _account(parent)
    , _refreshTimer(new QTimer(this))
{
    _refreshTimer->setInterval(RefreshInterval);
    // Single shot, so the interval counts from the end of a listing and a slow answer does not
    // pile up timed requests.
    _refreshTimer->setSingleShot(true);
    connect(_refreshTimer, &QTimer::timeout, this, &SpacesManager::refresh);
    connect(_account, &Account::credentialsFetched, this, &SpacesManager::refresh);
    connect(_account, &Account::credentialsAsked, this, &SpacesManager::refresh);
}

SpacesManager::~SpacesManager() = default;

void SpacesManager::refresh()
{
    if (!HV_ENSURE(_account->accessManager())) {
        return;
    }
    // No timer is started here; the credentials signals connected in the constructor bring the
    // next attempt.
    if (!_account->credentials()->ready()) {
        return;
    }
    auto *job = new Drives(_account->sharedFromThis());
    job->setTimeout(RefreshInterval);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [job, this] { slotDrivesListed(job); });
    // A listing started by other means replaces the pending timed one. The timer runs again once
    // this job has finished.
    _refreshTimer->stop();
    job->start();
}

void SpacesManager::slotDrivesListed(Drives *job)
{
    job->deleteLater();
    const QNetworkReply *reply = job->reply();
    // Without a reply the status is 0, which leads to the failure branch.
    const int status = reply ? job->httpStatusCode() : 0;
    const QVariant redirectTarget = reply ? reply->attribute(QNetworkRequest::RedirectionTargetAttribute) : QVariant();
    if (status == 200 && job->isDriveList()) {
        applyDrives(job->drives());
    } else {
        // A failed or unreadable answer says nothing about the spaces; dropping them all would unload every folder.
        QString message;
        if (status == 200) {
            const auto parseError = job->parseError();
            message = tr("The list of spaces cannot be read: %1")
                          .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString() : tr("the answer holds no list of drives"));
        } else if (redirectTarget.isValid()) {
            message = tr("The server redirects the list of spaces (HTTP %1) to %2").arg(QString::number(status), redirectTarget.toUrl().toDisplayString());
        } else {
            message = tr("The spaces cannot be listed: %1").arg(job->errorString());
        }
        qCWarning(lcSpaces) << message << "- the spaces stay as they were";
        Q_EMIT listingFailed(message);
    }
    // Emitted after failures too, so it marks the end of a listing, not a change. The timer
    // restarts on both paths, or one failure would end the polling.
    Q_EMIT updated();
    _refreshTimer->start();
}

void SpacesManager::applyDrives(const QList<OpenAPI::OAIDrive> &drives)
{
    // Starts with all known ids and loses those the server lists. With a and b known and b and c
    // listed, b is updated, c is created and a is removed.
    auto oldKeys = _spacesMap.keys();
    for (const auto &drive : drives) {
        const QString key = drive.getRoot().getId();
        if (key.isEmpty()) {
            qCWarning(lcSpaces) << "Ignoring a drive without a root id:" << drive.getId();
            continue;
        }
        oldKeys.removeAll(key);
        Space *space = _spacesMap.value(key);
        if (space) {
            space->setDrive(drive);
        } else {
            space = new Space(this, drive);
            _spacesMap.insert(key, space);
        }
        Q_EMIT spaceChanged(space);
    }
    for (const auto &key : std::as_const(oldKeys)) {
        // Gone from the map at once but deleted from the event loop, so code further up the stack
        // can still finish with the pointer.
        _spacesMap.take(key)->deleteLater();
    }
    if (!_ready) {
        _ready = true;
        Q_EMIT ready();
    }
}

void SpacesManager::checkReady()
{
    if (_ready) {
        Q_EMIT ready();
    } else {
        refresh();
    }
}

Space *SpacesManager::space(const QString &id) const
{
    return _spacesMap.value(id);
}

QList<Space *> SpacesManager::spaces() const
{
    return _spacesMap.values();
}

}
