/*
 * Delivers round account pictures to Qt Quick by account uuid. Account signals fill and clear a
 * map of icons, and requestPixmap reads it for the image loader, which may run on another thread;
 * that is why the mutex guards each access to the map. An icon is copied out under the lock and
 * drawn outside it.
 */
#include "settings/settingsdialog/avatarimageprovider.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"

#include "resources/resources.h"

#include <QtCore/QMutexLocker>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace HVX {

AvatarImageProvider::AvatarImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap, QQuickImageProvider::ForceAsynchronousImageLoading)
{
    auto *manager = AccountManager::instance();
    for (const auto &accountState : manager->accounts()) {
        watch(accountState->account().data());
    }
    connect(manager, &AccountManager::accountAdded, this, [this](const AccountStatePtr &accountState) {
        if (accountState) {
            watch(accountState->account().data());
        }
    });
    connect(manager, &AccountManager::accountRemoved, this, [this](const AccountStatePtr &accountState) {
        if (accountState) {
            QMutexLocker lock(&_mutex);
            _avatars.remove(accountState->account()->uuid());
        }
    });
}

AvatarImageProvider::~AvatarImageProvider() = default;

void AvatarImageProvider::watch(Account *account)
{
    setAvatar(account->uuid(), account->avatar());
    // The account is the sender, so this connection ends with it and the captured pointer is not
    // used after its death.
    connect(account, &Account::avatarChanged, this, [account, this] { setAvatar(account->uuid(), account->avatar()); });
}

void AvatarImageProvider::setAvatar(const QUuid &uuid, const QIcon &avatar)
{
    QMutexLocker lock(&_mutex);
    _avatars.insert(uuid, avatar);
}

QPixmap AvatarImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const auto icon = Resources::parseIcon(id);
    QIcon avatar;
    {
        QMutexLocker lock(&_mutex);
        avatar = _avatars.value(QUuid::fromString(icon.icon));
    }
    // The shorter side sets the square: a request for 48 x 32 gives 32 x 32.
    const int side = std::min(requestedSize.width(), requestedSize.height());
    // An unknown account gets an empty picture; the bar shows its initials instead.
    const QPixmap rendered =
        avatar.isNull() ? QPixmap() : Resources::pixmap(QSize(side, side), avatar, icon.enabled ? QIcon::Normal : QIcon::Disabled, size);
    // An unset requestedSize is -1 x -1, which makes side -1; the result is then 1 x 1 and not a
    // null pixmap.
    QPixmap out(std::max(side, 1), std::max(side, 1));
    out.fill(Qt::transparent);
    if (!rendered.isNull()) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        painter.setClipPath(circle);
        painter.drawPixmap(0, 0, rendered);
    }
    // Set last, so that it tells the size of the returned square whatever the earlier call wrote
    // there.
    if (size) {
        *size = out.size();
    }
    return out;
}

}
