#pragma once

#include "veltaroguilib.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QUuid>
#include <QtGui/QIcon>
#include <QtQuick/QQuickImageProvider>

namespace HVX {

class Account;

// The accounts' avatars for the account bar, drawn in a circle. The engine asks on its image thread, so the
// provider keeps its own copy of every avatar, which the GUI thread refreshes when an avatar changes.
class HVX_GUI_EXPORT AvatarImageProvider : public QQuickImageProvider
{
    Q_OBJECT
public:
    AvatarImageProvider();
    ~AvatarImageProvider() override;

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    void watch(Account *account);
    void setAvatar(const QUuid &uuid, const QIcon &avatar);

    QMutex _mutex;
    QHash<QUuid, QIcon> _avatars;
};

}
