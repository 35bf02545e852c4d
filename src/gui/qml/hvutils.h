#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

namespace HVX::QmlUtils {

// What the views ask of the program besides their context object: image URLs of icons and avatars, the Qt
// version, the file manager and announcements to assistive technologies. Holds no state; each engine makes its own.
class HVX_GUI_EXPORT HVUtils : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString qVersion READ qVersion CONSTANT)

public:
    using QObject::QObject;

    // Negative, 0 or positive when the Qt this library was built with is older than, the same as or newer than
    // the given version: the difference of the first segment that differs.
    Q_INVOKABLE int compareQVersion(int major, int minor, int patch) const;

    // An icon of the resources library's image provider "veltaro".
    Q_INVOKABLE QUrl resourcePath(const QString &theme, const QString &icon, bool enabled = true, int size = 0, const QColor &color = QColor()) const;
    // "image://<provider>" with the query items theme, icon (its UTF-8 bytes percent-encoded), enabled, size and
    // color, in this order.
    Q_INVOKABLE QUrl resourcePath2(const QString &provider, const QString &theme, const QString &icon, bool enabled = true, int size = 0,
        const QColor &color = QColor()) const;
    // The avatar of the account with this id, served by the provider "avatar".
    Q_INVOKABLE QUrl avatarPath(const QString &accountID, bool enabled = true, int size = 0) const;

    Q_INVOKABLE void showInFileManager(const QString &path) const;

    // Tells assistive technologies the text on behalf of the item, as an alert with the text as the item's
    // description where Qt has no announcements of its own.
    Q_INVOKABLE void announce(QObject *item, const QString &text) const;

    // The Qt library in use at run time.
    QString qVersion() const;
};

}
