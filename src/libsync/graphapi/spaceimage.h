#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QIcon>
#include <QtQml/qqmlregistration.h>

namespace HVX::GraphApi {

class Space;

// The picture of one space, downloaded through the account's resources cache.
class HVX_SYNC_EXPORT SpaceImage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl qmlImageUrl READ qmlImageUrl NOTIFY imageChanged)
    QML_ELEMENT
    QML_UNCREATABLE("Space images are made only by the library")

public:
    explicit SpaceImage(Space *space);

    // The downloaded picture, or the placeholder glyph of the kind of space.
    QIcon image() const;
    // The URL under which QML asks the space image provider; it changes with the picture's ETag.
    QUrl qmlImageUrl() const;

    QUrl url() const { return _url; }
    QString etag() const { return _etag; }

Q_SIGNALS:
    void imageChanged();

private:
    friend class Space;

    // Downloads the picture named by the drive's "image" special item, if any.
    void update();

    QUrl _url;
    QString _etag;
    QIcon _image;
    Space *_space;
    bool _settled = false;
};

}
