#include "spaces/spaceimageprovider.h"

#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"

#include "resources/resources.h"

#include <QtCore/QMutexLocker>

namespace HVX::Spaces {

SpaceImageProvider::SpaceImageProvider(const AccountPtr &account)
    : QQuickImageProvider(QQuickImageProvider::Pixmap, QQuickImageProvider::ForceAsynchronousImageLoading)
    , _spacesManager(account ? account->spacesManager() : nullptr)
{
    if (_spacesManager) {
        connect(_spacesManager, &GraphApi::SpacesManager::updated, this, &SpaceImageProvider::slotRefresh);
        connect(_spacesManager, &GraphApi::SpacesManager::spaceChanged, this, &SpaceImageProvider::slotRefresh);
    }
    slotRefresh();
}

void SpaceImageProvider::slotRefresh()
{
    QHash<QString, QIcon> icons;
    if (_spacesManager) {
        for (auto *space : _spacesManager->spaces()) {
            icons.insert(space->id(), space->image()->image());
            connect(space, &GraphApi::Space::imageChanged, this, &SpaceImageProvider::slotRefresh, Qt::UniqueConnection);
        }
    }
    QMutexLocker lock(&_mutex);
    _icons = std::move(icons);
}

QIcon SpaceImageProvider::icon(const QString &spaceId) const
{
    QMutexLocker lock(&_mutex);
    return _icons.value(spaceId);
}

QPixmap SpaceImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QIcon spaceIcon = icon(id.split(QLatin1Char('/')).constLast());
    if (spaceIcon.isNull()) {
        // Nothing to draw, and no size of its own to give.
        if (size) {
            *size = QSize();
        }
        return {};
    }
    return Resources::pixmap(requestedSize, spaceIcon, QIcon::Normal, size);
}

}
