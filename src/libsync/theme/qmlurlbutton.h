#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

namespace HVX {

// One branded link button as QML reads it; the icon names a universal theme icon.
class HVX_SYNC_EXPORT QmlUrlButton
{
    Q_GADGET
    QML_VALUE_TYPE(urlbuttondata)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QUrl url MEMBER url CONSTANT)

public:
    QString icon;
    QString name;
    QUrl url;
};

}
