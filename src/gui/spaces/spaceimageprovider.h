#pragma once

#include "veltaroguilib.h"

#include "account/account.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtGui/QIcon>
#include <QtQuick/QQuickImageProvider>

namespace HVX::Spaces {

// Serves the pictures of one account's spaces to QML under "image://space/", by the space id that ends the id.
// The engine asks on its loading thread, so the pictures are copied on the GUI thread whenever the spaces or
// their pictures change, and read under a lock.
class HVX_GUI_EXPORT SpaceImageProvider : public QQuickImageProvider
{
    Q_OBJECT
public:
    explicit SpaceImageProvider(const AccountPtr &account);

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The icon served for the space id; null when no space has it.
    QIcon icon(const QString &spaceId) const;

private Q_SLOTS:
    void slotRefresh();

private:
    QPointer<GraphApi::SpacesManager> _spacesManager;
    mutable QMutex _mutex;
    QHash<QString, QIcon> _icons;
};

}
