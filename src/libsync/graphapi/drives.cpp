/*
 * Requests the drives of the signed-in user and turns the JSON reply into drive objects on first
 * use.
 */
#include "graphapi/drives.h"

#include "account/account.h"

#include "oaicollection_of_drives.h"

#include <QtCore/QJsonArray>

namespace HVX::GraphApi {

Drives::Drives(AccountPtr account, QObject *parent)
    : JsonJob(account, account->url(), QStringLiteral("/graph/v1.0/me/drives"), QByteArrayLiteral("GET"), QNetworkRequest(), parent)
{
}

Drives::~Drives() = default;

const QList<OpenAPI::OAIDrive> &Drives::drives() const
{
    // The filtered list is kept after the first parse; an empty one is parsed again on the next
    // call.
    if (!_drives.isEmpty() || parseError().error != QJsonParseError::NoError) {
        return _drives;
    }
    OpenAPI::OAICollection_of_drives collection;
    collection.fromJsonObject(data());
    _drives = collection.getValue();
    _drives.removeIf([](const OpenAPI::OAIDrive &drive) { return drive.getDriveType() == QLatin1String("mountpoint"); });
    return _drives;
}

bool Drives::isDriveList() const
{
    // Tells a user without drives from a reply of another shape, as drives() is empty for both.
    return parseError().error == QJsonParseError::NoError && data().value(QLatin1String("value")).isArray();
}

}
