/*
 * Presents the server's capability map as typed values that are fixed at construction. Sections
 * with a structure of their own become member objects handed out by reference, while single
 * settings are answered by getters. Account holds one instance and replaces it as a whole when the
 * server's answer changes, using the comparison here to notice that.
 */
#pragma once

#include "veltarosynclib.h"

#include "capabilities/filessharing.h"
#include "capabilities/migration.h"
#include "capabilities/spacesupport.h"
#include "capabilities/status.h"
#include "capabilities/tussupport.h"
#include "common/checksums/checksumalgorithms.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <chrono>

namespace HVX {

// What the server offers, read from the capability map of the OCS capabilities reply. Immutable.
class HVX_SYNC_EXPORT Capabilities
{
public:
    // Addresses of the server's web application service, resolved against the account URL. A
    // default-constructed record is disabled and has empty URLs.
    struct HVX_SYNC_EXPORT AppProviders
    {
        AppProviders() = default;
        AppProviders(const QUrl &accountUrl, const QVariantMap &entry);

        // The first entry of exactly the wanted version, or a disabled record.
        static AppProviders findVersion(const QUrl &accountUrl, const QVariantList &entries, const QVersionNumber &version);

        bool enabled = false;
        QVersionNumber version;
        QUrl appsUrl;
        QUrl openUrl;
        QUrl newUrl;
        QUrl openWebUrl;
    };

    // The URL serves only to complete relative application addresses; an empty one leaves them as
    // the server sent them.
    Capabilities(const QUrl &url, const QVariantMap &capabilities);

    QVariantMap raw() const { return _capabilities; }
    // An empty map means that no capabilities have been received; getters still work then and
    // return their defaults.
    bool isValid() const { return !_capabilities.isEmpty(); }

    // Compares the raw maps alone; the URL passed to the constructor takes no part.
    bool operator==(const Capabilities &other) const { return _capabilities == other._capabilities; }
    bool operator!=(const Capabilities &other) const { return !(*this == other); }

    // This reference and those below live only as long as this object.
    const Status &status() const { return _status; }
    const TusSupport &tusSupport() const { return _tusSupport; }
    const SpaceSupport &spacesSupport() const { return _spaces; }
    const AppProviders &appProviders() const { return _appProviders; }
    const FilesSharing &filesSharing() const { return _filesSharing; }
    const Migration &migration() const { return _migration; }
    bool checkForUpdates() const { return _checkForUpdates; }

    bool shareAPI() const;
    bool shareResharing() const;
    int defaultPermissions() const;
    bool sharePublicLink() const;
    bool sharePublicLinkAllowUpload() const;
    bool sharePublicLinkSupportsUploadOnly() const;
    bool sharePublicLinkMultiple() const;
    bool sharePublicLinkDefaultExpire() const;
    int sharePublicLinkDefaultExpireDateDays() const;
    bool sharePublicLinkEnforceExpireDate() const;
    bool sharePublicLinkEnforcePasswordForReadOnly() const;
    bool sharePublicLinkEnforcePasswordForReadWrite() const;
    bool sharePublicLinkEnforcePasswordForUploadOnly() const;

    QStringList blacklistedFiles() const;
    bool privateLinkPropertyAvailable() const;
    bool privateLinkDetailsParamAvailable() const;
    bool versioningEnabled() const;
    std::chrono::seconds remotePollInterval() const;

    QList<int> httpErrorCodesThatResetFailingChunkedUploads() const;
    QString invalidFilenameRegex() const;
    bool notificationsAvailable() const;
    bool uploadConflictFiles() const;

    // Checksum types for uploads and for validating downloads.
    CheckSums::Algorithm preferredUploadChecksumType() const;
    QList<CheckSums::Algorithm> supportedChecksumTypes() const;
    // The algorithm to use for an upload: the preferred one, or else the first supported one.
    CheckSums::Algorithm uploadChecksumType() const;

private:
    bool publicLinkPasswordEnforcedFor(const QString &linkKind) const;
    QVariantMap files() const;

    // The complete map as received; getters without a member of their own read from it.
    QVariantMap _capabilities;
    // Keep this before _fileSharingPublicCapabilities and _filesSharing, which are initialised
    // from it.
    QVariantMap _fileSharingCapabilities;
    QVariantMap _fileSharingPublicCapabilities;
    TusSupport _tusSupport;
    SpaceSupport _spaces;
    Status _status;
    // True when the server does not mention the setting.
    bool _checkForUpdates;
    AppProviders _appProviders;
    FilesSharing _filesSharing;
    Migration _migration;
};

}
