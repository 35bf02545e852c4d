/*
 * Reads typed settings out of the nested capability map. The constructor extracts the sections
 * that are needed often, and the remaining getters look their keys up on each call. Missing
 * sections turn into empty maps, so a lookup through several levels needs no checks and ends in
 * false, zero or an empty value. Where absence has to mean something else, valueOr() supplies the
 * default.
 */
#include "capabilities/capabilities.h"

namespace {
// The value at key, or fallback when the key is absent (a present key never takes the fallback).
QVariant valueOr(const QVariantMap &map, const QString &key, const QVariant &fallback)
{
    // Presence of the key decides, not its content: an api_enabled that is present but null gives
    // false through toBool(), not the fallback true.
    const auto it = map.constFind(key);
    return it == map.cend() ? fallback : it.value();
}

QVariantMap subMap(const QVariantMap &map, const QString &key)
{
    // A missing key or a value that is not a map gives an empty map.
    return map.value(key).toMap();
}

QUrl resolved(const QUrl &accountUrl, const QVariant &value)
{
    const QUrl url = value.toUrl();
    // A relative reference is completed from the account URL: /apps keeps the scheme and host and
    // replaces the path. An absolute URL stays as it is.
    return accountUrl.isEmpty() ? url : accountUrl.resolved(url);
}
}

namespace HVX {

Capabilities::AppProviders::AppProviders(const QUrl &accountUrl, const QVariantMap &entry)
    : enabled(entry.value(QStringLiteral("enabled")).toBool())
    , version(QVersionNumber::fromString(entry.value(QStringLiteral("version")).toString()))
    , appsUrl(resolved(accountUrl, entry.value(QStringLiteral("apps_url"))))
    , openUrl(resolved(accountUrl, entry.value(QStringLiteral("open_url"))))
    , newUrl(resolved(accountUrl, entry.value(QStringLiteral("new_url"))))
    , openWebUrl(resolved(accountUrl, entry.value(QStringLiteral("open_web_url"))))
{
}

Capabilities::AppProviders Capabilities::AppProviders::findVersion(
    const QUrl &accountUrl, const QVariantList &entries, const QVersionNumber &version)
{
    for (const auto &entry : entries) {
        const auto map = entry.toMap();
        // The comparison covers every segment, so 1.1 does not match 1.1.0. Text after the number
        // is ignored in parsing, so 1.1.0-beta does match.
        if (QVersionNumber::fromString(map.value(QStringLiteral("version")).toString()) == version) {
            return AppProviders(accountUrl, map);
        }
    }
    return {};
}

// Later initialisers read _fileSharingCapabilities, which works because the class declares it
// before them; members are initialised in declaration order, not in the order written here.
Capabilities::Capabilities(const QUrl &url, const QVariantMap &capabilities)
    : _capabilities(capabilities)
    , _fileSharingCapabilities(subMap(capabilities, QStringLiteral("files_sharing")))
    , _fileSharingPublicCapabilities(subMap(_fileSharingCapabilities, QStringLiteral("public")))
    , _tusSupport(subMap(subMap(capabilities, QStringLiteral("files")), QStringLiteral("tus_support")))
    , _spaces(subMap(capabilities, QStringLiteral("spaces")))
    , _status(subMap(subMap(capabilities, QStringLiteral("core")), QStringLiteral("status")))
    , _checkForUpdates(valueOr(subMap(capabilities, QStringLiteral("core")), QStringLiteral("check_for_updates"), true).toBool())
    , _appProviders(AppProviders::findVersion(url,
          subMap(capabilities, QStringLiteral("files")).value(QStringLiteral("app_providers")).toList(), QVersionNumber(1, 1, 0)))
    , _filesSharing(_fileSharingCapabilities)
    , _migration(subMap(capabilities, QStringLiteral("migration")))
{
}

QVariantMap Capabilities::files() const
{
    return subMap(_capabilities, QStringLiteral("files"));
}

bool Capabilities::shareAPI() const
{
    // Sharing counts as available unless the server says otherwise, whereas resharing below has to
    // be granted explicitly.
    return valueOr(_fileSharingCapabilities, QStringLiteral("api_enabled"), true).toBool();
}

bool Capabilities::shareResharing() const
{
    return _fileSharingCapabilities.value(QStringLiteral("resharing")).toBool();
}

int Capabilities::defaultPermissions() const
{
    return valueOr(_fileSharingCapabilities, QStringLiteral("default_permissions"), 1).toInt();
}

bool Capabilities::sharePublicLink() const
{
    // Switching the share API off also switches public links off, even when their own enabled
    // entry is true. With neither key present the result is true.
    return shareAPI() && valueOr(_fileSharingPublicCapabilities, QStringLiteral("enabled"), true).toBool();
}

bool Capabilities::sharePublicLinkAllowUpload() const
{
    return _fileSharingPublicCapabilities.value(QStringLiteral("upload")).toBool();
}

bool Capabilities::sharePublicLinkSupportsUploadOnly() const
{
    return _fileSharingPublicCapabilities.value(QStringLiteral("supports_upload_only")).toBool();
}

bool Capabilities::sharePublicLinkMultiple() const
{
    return _fileSharingPublicCapabilities.value(QStringLiteral("multiple")).toBool();
}

bool Capabilities::sharePublicLinkDefaultExpire() const
{
    return subMap(_fileSharingPublicCapabilities, QStringLiteral("expire_date")).value(QStringLiteral("enabled")).toBool();
}

int Capabilities::sharePublicLinkDefaultExpireDateDays() const
{
    // Zero when the server names no number of days.
    return subMap(_fileSharingPublicCapabilities, QStringLiteral("expire_date")).value(QStringLiteral("days")).toInt();
}

bool Capabilities::sharePublicLinkEnforceExpireDate() const
{
    return subMap(_fileSharingPublicCapabilities, QStringLiteral("expire_date")).value(QStringLiteral("enforced")).toBool();
}

bool Capabilities::publicLinkPasswordEnforcedFor(const QString &linkKind) const
{
    const auto password = subMap(_fileSharingPublicCapabilities, QStringLiteral("password"));
    const auto value = subMap(password, QStringLiteral("enforced_for")).value(linkKind);
    // An entry for this kind of link wins over the general one, even when it is false: with
    // enforced true and read_only false, read-only links need no password while read_write, if not
    // listed, does.
    if (value.isValid()) {
        return value.toBool();
    }
    return password.value(QStringLiteral("enforced")).toBool();
}

bool Capabilities::sharePublicLinkEnforcePasswordForReadOnly() const
{
    return publicLinkPasswordEnforcedFor(QStringLiteral("read_only"));
}

bool Capabilities::sharePublicLinkEnforcePasswordForReadWrite() const
{
    return publicLinkPasswordEnforcedFor(QStringLiteral("read_write"));
}

bool Capabilities::sharePublicLinkEnforcePasswordForUploadOnly() const
{
    return publicLinkPasswordEnforcedFor(QStringLiteral("upload_only"));
}

QStringList Capabilities::blacklistedFiles() const
{
    return files().value(QStringLiteral("blacklisted_files")).toStringList();
}

bool Capabilities::privateLinkPropertyAvailable() const
{
    return files().value(QStringLiteral("privateLinks")).toBool();
}

bool Capabilities::privateLinkDetailsParamAvailable() const
{
    return files().value(QStringLiteral("privateLinksDetailsParam")).toBool();
}

bool Capabilities::versioningEnabled() const
{
    return files().value(QStringLiteral("versioning")).toBool();
}

std::chrono::seconds Capabilities::remotePollInterval() const
{
    const int milliseconds = subMap(_capabilities, QStringLiteral("core")).value(QStringLiteral("pollinterval")).toInt();
    // The server's value is in milliseconds, and the division drops the remainder: 30000 gives 30
    // s, 1999 gives 1 s, and 999 or a missing value gives 0. Callers have to expect zero.
    return std::chrono::seconds(milliseconds / 1000);
}

QList<int> Capabilities::httpErrorCodesThatResetFailingChunkedUploads() const
{
    QList<int> result;
    const auto list = subMap(_capabilities, QStringLiteral("dav"))
                          .value(QStringLiteral("httpErrorCodesThatResetFailingChunkedUploads"))
                          .toList();
    for (const auto &item : list) {
        // An item that is not a number becomes 0; the list keeps the server's order and its
        // duplicates.
        result.append(item.toInt());
    }
    return result;
}

QString Capabilities::invalidFilenameRegex() const
{
    return subMap(_capabilities, QStringLiteral("dav")).value(QStringLiteral("invalidFilenameRegex")).toString();
}

bool Capabilities::notificationsAvailable() const
{
    // Only the key's presence counts, so an empty list of endpoints still means available.
    return _capabilities.contains(QStringLiteral("notifications"))
        && subMap(_capabilities, QStringLiteral("notifications")).contains(QStringLiteral("ocs-endpoints"));
}

bool Capabilities::uploadConflictFiles() const
{
    return _capabilities.value(QStringLiteral("uploadConflictFiles")).toBool();
}

CheckSums::Algorithm Capabilities::preferredUploadChecksumType() const
{
    // SHA1 stands in only when the key is absent. A name that is present but not recognised is
    // left for uploadChecksumType() to deal with.
    return CheckSums::fromByteArray(
        valueOr(subMap(_capabilities, QStringLiteral("checksums")), QStringLiteral("preferredUploadType"), QByteArrayLiteral("SHA1"))
            .toByteArray());
}

QList<CheckSums::Algorithm> Capabilities::supportedChecksumTypes() const
{
    QList<CheckSums::Algorithm> result;
    const auto list = subMap(_capabilities, QStringLiteral("checksums")).value(QStringLiteral("supportedTypes")).toList();
    for (const auto &item : list) {
        // Names that cannot be parsed are not filtered out, so the result has as many entries as
        // the server's list.
        result.append(CheckSums::fromByteArray(item.toByteArray()));
    }
    return result;
}

CheckSums::Algorithm Capabilities::uploadChecksumType() const
{
    const auto preferred = preferredUploadChecksumType();
    // The supported list matters only when the preferred name could not be parsed; its first entry
    // is then taken, so the server's order decides. With an empty list the caller gets PARSE_ERROR
    // and has to handle it.
    if (preferred != CheckSums::Algorithm::PARSE_ERROR) {
        return preferred;
    }
    const auto supported = supportedChecksumTypes();
    return supported.isEmpty() ? CheckSums::Algorithm::PARSE_ERROR : supported.first();
}


}
