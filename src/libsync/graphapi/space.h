#pragma once

#include "veltarosynclib.h"

#include "graphapi/spaceimage.h"

#include "oaidrive.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

namespace HVX::GraphApi {

class SpacesManager;

// One drive of the account as the server last listed it.
class HVX_SYNC_EXPORT Space : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HVX::GraphApi::SpaceImage *image READ image NOTIFY imageChanged)
    QML_ELEMENT
    QML_UNCREATABLE("Spaces can only be created by the SpacesManager")

public:
    // The id of the server's virtual drive of shares.
    static const QString SharesId;

    // The id of the drive's root item; the key of the space everywhere.
    QString id() const;
    // The name as the server gives it ("Personal" and "Shares" for those two kinds).
    QString displayName() const;
    // The display name made usable as the name of one local folder: never empty, "." or "..", and without
    // path separators or drive letters. For where a space becomes a folder, never for showing or choosing.
    QString localFolderName() const;
    unsigned int priority() const;
    bool disabled() const;
    QUrl webdavUrl() const;
    OpenAPI::OAIDrive drive() const { return _drive; }
    SpaceImage *image() const { return _image; }

Q_SIGNALS:
    void imageChanged();

private:
    friend class SpacesManager;
    friend class SpaceImage;

    enum class Kind { Personal, Shares, Other };

    Space(SpacesManager *spacesManager, const OpenAPI::OAIDrive &drive);
    void setDrive(const OpenAPI::OAIDrive &drive);

    Kind kind() const;
    QChar placeholderGlyph() const;
    SpacesManager *manager() const { return _spaceManager; }

    SpacesManager *_spaceManager;
    OpenAPI::OAIDrive _drive;
    SpaceImage *_image;
};

}
