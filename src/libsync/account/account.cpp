/*
 * Builds an account around its cache directories and swaps its network objects when credentials
 * are set. create() constructs the object and then stores a weak reference to itself in it. Until
 * setCredentials() has obtained an access manager, sendRawRequest() returns null; the same call
 * ties the credentials' signals to the guard of the job queue. Certificate and cookie methods act
 * on the current manager if there is one, and most property setters emit a signal so that QML
 * bindings refresh.
 */
#include "account/account.h"

#include "accessmanager/accessmanager.h"
#include "accessmanager/cookiejar.h"
#include "creds/abstractcredentials.h"
#include "creds/credentialmanager.h"
#include "graphapi/spacesmanager.h"
#include "networkjobs/resources/resourcescache.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>

#include <algorithm>

namespace {
// Info is the lowest level shown by default, so the qCDebug output of this category needs a
// logging rule to appear.
Q_LOGGING_CATEGORY(lcAccount, "sync.account", QtInfoMsg)
}

namespace HVX {

QString Account::_customCommonCacheDirectory;

// Capabilities start from an empty map, so hasCapabilities() is false until setCapabilities()
// brings a filled one.
Account::Account(const QUuid &uuid, QObject *parent)
    : QObject(parent)
    , _uuid(uuid)
    , _capabilities(QUrl(), QVariantMap())
    , _appProvider(QJsonObject())
    , _credentialManager(new CredentialManager(this))
    , _jobQueue(this)
    , _queueGuard(&_jobQueue)
{
    _spacesManager = new GraphApi::SpacesManager(this);
    qRegisterMetaType<AccountPtr>("AccountPtr");
    // The UUID keeps accounts apart below the common directory; the network and resources caches
    // are subdirectories of this path.
    _cacheDirectory = QStringLiteral("%1/accounts/%2").arg(commonCacheDirectory(), _uuid.toString(QUuid::WithoutBraces));
    QDir().mkpath(_cacheDirectory);
    const QString resourcesDirectory = QStringLiteral("%1/resources/").arg(_cacheDirectory);
    QDir().mkpath(resourcesDirectory);
    _resourcesCache = new ResourcesCache(resourcesDirectory, this);
}

Account::~Account()
{
    // The access manager has no parent; nothing else disposes of it.
    if (_accessManager) {
        _accessManager->deleteLater();
    }
}

AccountPtr Account::create(const QUuid &uuid)
{
    AccountPtr account(new Account(uuid));
    // This has to follow construction, because no AccountPtr to the object exists while its
    // constructor runs.
    account->setSharedThis(account);
    return account;
}

void Account::setSharedThis(AccountPtr sharedThis)
{
    _sharedThis = sharedThis.toWeakRef();
}

AccountPtr Account::sharedFromThis()
{
    // Null once the last AccountPtr is gone, for example when called during destruction.
    return _sharedThis.toStrongRef();
}

ResourcesCache *Account::resourcesCache() const
{
    return _resourcesCache.data();
}

void Account::setUrl(const QUrl &url)
{
    if (_url == url) {
        return;
    }
    _url = url;
    Q_EMIT urlChanged();
}

QString Account::commonCacheDirectory()
{
    if (!_customCommonCacheDirectory.isEmpty()) {
        return _customCommonCacheDirectory;
    }
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void Account::setCommonCacheDirectory(const QString &directory)
{
    _customCommonCacheDirectory = directory;
}

void Account::setDavDisplayName(const QString &name)
{
    if (_davDisplayName == name) {
        return;
    }
    _davDisplayName = name;
    Q_EMIT displayNameChanged();
}

QString Account::displayNameWithHost() const
{
    QString host = _url.host(QUrl::FullyDecoded);
    // QUrl reports -1 when the URL names no port. Host box with port 8443 becomes box:8443, while
    // 80 and 443 are left out whatever the scheme.
    const int port = _url.port();
    if (port > 0 && port != 80 && port != 443) {
        host += QLatin1Char(':') + QString::number(port);
    }
    // Both values go into a single arg() call, so a %2 inside the display name is not replaced by
    // the host.
    return tr("%1@%2").arg(_davDisplayName, host);
}

QString Account::initials() const
{
    QString result;
    // Skipping empty parts keeps at(0) valid when the name has two spaces in a row. "Demo Test
    // User" gives DTU; an empty name gives an empty string.
    const auto parts = _davDisplayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const auto &part : parts) {
        result += part.at(0);
    }
    return result;
}

QString Account::hostName() const
{
    return _url.host(QUrl::FullyDecoded);
}

void Account::setAvatar(const QIcon &avatar)
{
    _avatar = avatar;
    // Emitted even for the same icon, since QIcon has no equality operator to compare with.
    Q_EMIT avatarChanged();
}

QGradient::Preset Account::avatarGradient() const
{
    // The fixed seed avoids Qt's per-process random one, so the badge does not change from run to
    // run. A hash of 400 gives 400 % 181 + 1 = 39.
    return existingGradient(static_cast<int>(qHash(displayNameWithHost(), 0) % 181 + 1));
}

QGradient::Preset Account::existingGradient(int value)
{
    // QML draws the presets that the enumeration names; preset 1 exists, so the search ends there at the latest.
    const auto presets = QMetaEnum::fromType<QGradient::Preset>();
    // NumPresets is an enumerator with a key of its own, so the loop would accept it; the clamp
    // keeps it out and lifts zero or negative values to 1.
    value = std::clamp(value, 1, QGradient::NumPresets - 1);
    while (value > 1 && !presets.valueToKey(value)) {
        --value;
    }
    return static_cast<QGradient::Preset>(value);
}

void Account::setDefaultSyncRoot(const QString &path)
{
    if (!path.isEmpty()) {
        _defaultSyncRoot = path;
    }
}

void Account::setCapabilities(const Capabilities &capabilities)
{
    if (_capabilities == capabilities) {
        return;
    }
    // A copy is needed: the assignment below overwrites the object that status() refers to.
    const Status oldStatus = _capabilities.status();
    _capabilities = capabilities;
    Q_EMIT capabilitiesChanged();
    const Status &newStatus = _capabilities.status();
    if (oldStatus.legacyVersion.segments() != newStatus.legacyVersion.segments() || oldStatus.productVersion != newStatus.productVersion) {
        Q_EMIT serverVersionChanged();
    }
}

Account::ServerSupportLevel Account::serverSupportLevel() const
{
    // An account whose capabilities have not arrived yet counts as supported; only a filled map
    // without a product version is rejected.
    if (hasCapabilities() && _capabilities.status().productVersion.isEmpty()) {
        return ServerSupportLevel::Unsupported;
    }
    return ServerSupportLevel::Supported;
}

void Account::setCredentials(AbstractCredentials *credentials)
{
    QNetworkCookieJar *jar = nullptr;
    if (_accessManager) {
        jar = _accessManager->cookieJar();
        // Taken from the old manager so that the jar outlives it and the session's cookies carry
        // over to the new one.
        jar->setParent(nullptr);
        _accessManager->deleteLater();
    }
    // Resetting a unique_ptr to the pointer it already holds would delete the object still in use.
    if (credentials != _credentials.get()) {
        _credentials.reset(credentials);
    }
    _credentials->setAccount(this);
    _accessManager = _credentials->createAM();

    _networkCache = new QNetworkDiskCache(this);
    const QString cacheDirectory = QStringLiteral("%1/network/").arg(_cacheDirectory);
    qCDebug(lcAccount) << "Cache location for account" << this << "set to" << cacheDirectory;
    _networkCache->setCacheDirectory(cacheDirectory);
    // The access manager becomes the owner of the cache, replacing the parent given above.
    _accessManager->setCache(_networkCache);

    if (jar) {
        _accessManager->setCookieJar(jar);
    }

    connect(_credentials.get(), &AbstractCredentials::fetched, this, [this] {
        // Slots connected directly to this signal run before the guard is unblocked.
        Q_EMIT credentialsFetched();
        _queueGuard.unblock();
    });
    connect(_credentials.get(), &AbstractCredentials::authenticationStarted, this, [this] { _queueGuard.block(); });
    connect(_credentials.get(), &AbstractCredentials::authenticationFailed, this, [this] { _queueGuard.clear(); });
}

QNetworkReply *Account::sendRawRequest(const QByteArray &verb, const QUrl &url, QNetworkRequest request, QIODevice *data)
{
    if (!_accessManager) {
        return nullptr;
    }
    // The request was passed by value, so the caller's own object keeps its URL.
    request.setUrl(url);
    if (verb == "HEAD" && !data) {
        return _accessManager->head(request);
    }
    if (verb == "GET" && !data) {
        return _accessManager->get(request);
    }
    if (verb == "POST") {
        return _accessManager->post(request, data);
    }
    if (verb == "PUT") {
        return _accessManager->put(request, data);
    }
    if (verb == "DELETE" && !data) {
        return _accessManager->deleteResource(request);
    }
    // Takes the remaining verbs, such as PROPFIND, and also GET, HEAD or DELETE with a body, for
    // which the calls above have no data argument. Verbs are compared case-sensitively.
    return _accessManager->sendCustomRequest(request, verb, data);
}

void Account::setApprovedCerts(const QList<QSslCertificate> &certs)
{
    _approvedCerts = QSet<QSslCertificate>(certs.cbegin(), certs.cend());
    if (_accessManager) {
        _accessManager->setCustomTrustedCaCertificates(_approvedCerts);
    }
}

void Account::addApprovedCerts(const QSet<QSslCertificate> &certs)
{
    _approvedCerts.unite(certs);
    if (_accessManager) {
        // The manager gets the whole united set, not just the additions, because the call replaces
        // its earlier list.
        _accessManager->setCustomTrustedCaCertificates(_approvedCerts);
    }
    Q_EMIT wantsAccountSaved(this);
}

void Account::clearCookieJar()
{
    qCInfo(lcAccount) << "Clearing cookies";
    if (!_accessManager) {
        return;
    }
    auto *oldJar = _accessManager->cookieJar();
    // Detached first: installing a jar deletes the old one it owns at once.
    oldJar->setParent(nullptr);
    oldJar->deleteLater();
    _accessManager->setCookieJar(new CookieJar);
}

void Account::clearAMCache()
{
    if (_accessManager) {
        // Drops Qt's cached authentication data and open connections; cookies and the disk cache
        // stay.
        _accessManager->clearAccessCache();
    }
}

void Account::invalidCredentialsEncountered()
{
    Q_EMIT invalidCredentials(QPrivateSignal());
}

QDebug operator<<(QDebug debug, const Account *account)
{
    // Restores the caller's spacing on return, undoing nospace().
    QDebugStateSaver saver(debug);
    debug.nospace() << "HVX::Account(" << (account ? account->displayNameWithHost() : QStringLiteral("nullptr")) << ")";
    return debug;
}

}
