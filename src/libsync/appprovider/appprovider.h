#pragma once

#include "veltarosynclib.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QMimeType>
#include <QtCore/QSharedPointer>
#include <QtCore/QUrl>

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// The server's web applications by MIME type, and opening one file in its web application.
class HVX_SYNC_EXPORT AppProvider
{
public:
    struct HVX_SYNC_EXPORT Provider
    {
        Provider() = default;
        explicit Provider(const QJsonObject &provider);

        bool isValid() const { return !mimeType.isEmpty(); }

        QString mimeType;
        QString extension;
        QString name;
        QString description;
        QUrl icon;
        QString defaultApplication;
        bool allowCreation = false;
    };

    // Reads the "mime-types" list of the app-provider document.
    explicit AppProvider(const QJsonObject &list = {});

    // The provider of that type; an invalid provider when there is none.
    const Provider &app(const QMimeType &mimeType) const;
    const Provider &app(const QString &localPath) const;

    // Asks the server to open the file in its web application and opens the answer in the browser;
    // false, sending nothing, when no application handles the file's type.
    bool open(const AccountPtr &account, const QString &localPath, const QByteArray &fileId) const;

private:
    QHash<QString, Provider> _providers;
};

}
