/*
 * Ties one server login to the objects its requests go through: credentials, access manager, job
 * queue and caches. Instances live behind AccountPtr, since the constructor is private and
 * create() completes the setup. QML reads the properties and follows their notify signals, while
 * C++ code configures the account through the setters. Helper objects are held as members, by
 * plain pointer, or by QPointer where they can disappear before the account does.
 */
#pragma once

#include "veltarosynclib.h"

#include "accessmanager/accessmanager.h"
#include "appprovider/appprovider.h"
#include "capabilities/capabilities.h"
#include "jobqueue/jobqueue.h"
#include "jobqueue/jobqueueguard.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QGradient>
#include <QtGui/QIcon>
#include <QtNetwork/QSslCertificate>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QIODevice;
class QNetworkDiskCache;
class QNetworkReply;
class QNetworkRequest;

namespace HVX {

class AbstractCredentials;
class Account;
class CredentialManager;
class ResourcesCache;

namespace GraphApi {
class SpacesManager;
}
using AccountPtr = QSharedPointer<Account>;

// One server account: identity, URL, user, capabilities and the objects every request of it needs.
class HVX_SYNC_EXPORT Account : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Accounts are created only by the program")
    Q_PROPERTY(QUuid uid READ uuid CONSTANT)
    Q_PROPERTY(QString davDisplayName READ davDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString displayNameWithHost READ displayNameWithHost NOTIFY displayNameChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY displayNameChanged)
    Q_PROPERTY(QString hostName READ hostName NOTIFY urlChanged)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY avatarChanged)
    Q_PROPERTY(QGradient::Preset avatarGradient READ avatarGradient NOTIFY displayNameChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
public:
    // Q_ENUM lets QML and debug output use these values by name.
    enum class ServerSupportLevel { Supported = 0, Unknown = 1, Unsupported = 2 };
    Q_ENUM(ServerSupportLevel)

    static AccountPtr create(const QUuid &uuid);
    ~Account() override;

    // Lets code that holds only a plain pointer obtain shared ownership; wrapping that pointer in
    // a new QSharedPointer would delete the account twice.
    AccountPtr sharedFromThis();
    QUuid uuid() const { return _uuid; }

    QUrl url() const { return _url; }
    void setUrl(const QUrl &url);

    static QString commonCacheDirectory();
    // Call this before create(): an account works out its own directory once, in the constructor,
    // and does not follow later changes. An empty string restores the platform's cache location.
    static void setCommonCacheDirectory(const QString &directory);
    QString cacheDirectory() const { return _cacheDirectory; }

    QString davDisplayName() const { return _davDisplayName; }
    void setDavDisplayName(const QString &name);
    QString displayNameWithHost() const;
    QString initials() const;
    QString hostName() const;

    QIcon avatar() const { return _avatar; }
    void setAvatar(const QIcon &avatar);
    bool hasAvatar() const { return !_avatar.isNull(); }
    QGradient::Preset avatarGradient() const;
    // The preset Qt has for a badge value from 1 to 181: the value itself, or the next lower one where Qt's
    // numbering has a gap (181 is past its last preset).
    static QGradient::Preset existingGradient(int value);

    QString defaultSyncRoot() const { return _defaultSyncRoot; }
    // An empty path is ignored, so a root once set can be changed but not removed.
    void setDefaultSyncRoot(const QString &path);
    bool hasDefaultSyncRoot() const { return !_defaultSyncRoot.isEmpty(); }

    // Returns a copy. Store it in a variable before keeping a reference from status() or
    // appProviders(), which would otherwise dangle.
    Capabilities capabilities() const { return _capabilities; }
    bool hasCapabilities() const { return _capabilities.isValid(); }
    void setCapabilities(const Capabilities &capabilities);
    ServerSupportLevel serverSupportLevel() const;

    bool isHttp2Supported() const { return _http2Supported; }
    void setHttp2Supported(bool supported) { _http2Supported = supported; }

    AbstractCredentials *credentials() const { return _credentials.get(); }
    // Takes ownership; the argument must not be null. The access manager is replaced even for the
    // same credentials, so do not keep a pointer from accessManager() across this call.
    void setCredentials(AbstractCredentials *credentials);
    AccessManager *accessManager() const { return _accessManager.data(); }
    CredentialManager *credentialManager() const { return _credentialManager; }

    // The reply belongs to the caller; null without an access manager.
    QNetworkReply *sendRawRequest(const QByteArray &verb, const QUrl &url, QNetworkRequest request, QIODevice *data = nullptr);

    // Points into the account itself: callers must not delete it or use it after the account is
    // gone.
    JobQueue *jobQueue() { return &_jobQueue; }

    AppProvider appProvider() const { return _appProvider; }
    void setAppProvider(AppProvider &&provider) { _appProvider = std::move(provider); }
    GraphApi::SpacesManager *spacesManager() const { return _spacesManager; }
    // Null once the cache was destroyed.
    ResourcesCache *resourcesCache() const;

    QSet<QSslCertificate> approvedCerts() const { return _approvedCerts; }
    void setApprovedCerts(const QList<QSslCertificate> &certs);
    void addApprovedCerts(const QSet<QSslCertificate> &certs);

    void clearCookieJar();
    void invalidCredentialsEncountered();

public Q_SLOTS:
    void clearAMCache();

Q_SIGNALS:
    // The private argument type stops code outside the class from emitting this; such code calls
    // invalidCredentialsEncountered().
    void invalidCredentials(QPrivateSignal);
    void credentialsFetched();
    void credentialsAsked();
    // Sent by addApprovedCerts() but not by setApprovedCerts().
    void wantsAccountSaved(Account *acc);
    // Follows capabilitiesChanged, and only if the legacy or the product version differs.
    void serverVersionChanged();
    void capabilitiesChanged();
    void avatarChanged();
    void displayNameChanged();
    void unknownConnectionState();
    void requestUrlUpdate(const QUrl &newUrl);
    // Sent by AppProvider::open() when the request ends with a status other than 200.
    void appProviderErrorOccured(const QString &error);
    void urlChanged();

private:
    explicit Account(const QUuid &uuid, QObject *parent = nullptr);
    void setSharedThis(AccountPtr sharedThis);

    // Weak, because a strong pointer to itself would keep the account alive forever.
    QWeakPointer<Account> _sharedThis;
    QUuid _uuid;
    QString _davDisplayName;
    QString _defaultSyncRoot;
    QIcon _avatar;
    QUrl _url;
    QString _cacheDirectory;
    QSet<QSslCertificate> _approvedCerts;
    Capabilities _capabilities;
    AppProvider _appProvider;
    GraphApi::SpacesManager *_spacesManager = nullptr;
    QPointer<ResourcesCache> _resourcesCache;
    // Null until setCredentials(). The destructor schedules its deletion.
    QPointer<AccessManager> _accessManager;
    // Owned by the access manager after setCache(), so it dies with that manager and this pointer
    // then reads null.
    QPointer<QNetworkDiskCache> _networkCache;
    std::unique_ptr<AbstractCredentials> _credentials;
    CredentialManager *_credentialManager;
    bool _http2Supported = true;
    JobQueue _jobQueue;
    // Must stay declared after _jobQueue: it is constructed with that queue's address and has to
    // be destroyed first.
    JobQueueGuard _queueGuard;

    // Shared by all accounts; empty means that the platform's cache location is used.
    static QString _customCommonCacheDirectory;
};

HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, const Account *account);

}

// Has to stand outside the namespace, as the macro specialises a template of Qt's global
// namespace.
Q_DECLARE_METATYPE(HVX::AccountPtr)
