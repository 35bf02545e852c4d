#pragma once

#include "veltarosynclib.h"

#include "oaidrive.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>

class QTimer;

namespace HVX {
class Account;
}

namespace HVX::GraphApi {

class Drives;
class Space;

// The spaces of one account, listed when the credentials are fetched and 30 seconds after each listing.
class HVX_SYNC_EXPORT SpacesManager : public QObject
{
    Q_OBJECT
public:
    explicit SpacesManager(Account *parent);
    ~SpacesManager() override;

    Account *account() const { return _account; }

    // Lists the drives now, if the account can send requests.
    void refresh();
    // Emits ready at once after a first successful listing; lists the drives otherwise.
    void checkReady();

    // The space with that id, or null.
    Space *space(const QString &id) const;
    // All spaces, ordered by id.
    QList<Space *> spaces() const;

    // Whether the spaces download their pictures; a program that shows none switches it off before the
    // first listing. On by default.
    bool imagesEnabled() const { return _imagesEnabled; }
    void setImagesEnabled(bool enabled) { _imagesEnabled = enabled; }

Q_SIGNALS:
    void spaceChanged(Space *space) const;
    void updated();
    void ready() const;
    // A listing failed (an error, a redirect, an answer that is no drive list); the spaces stay as they were.
    void listingFailed(const QString &message) const;

private:
    void slotDrivesListed(Drives *job);
    void applyDrives(const QList<OpenAPI::OAIDrive> &drives);

    Account *_account;
    QTimer *_refreshTimer;
    QMap<QString, Space *> _spacesMap;
    bool _ready = false;
    bool _imagesEnabled = true;
};

}
