#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

namespace HVX {

// What every sign-in page shows: the server, the user and whether the page may be used yet.
class HVX_GUI_EXPORT QmlCredentials : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl host READ host CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool isRefresh READ isRefresh WRITE setIsRefresh NOTIFY isRefreshChanged)
    QML_ELEMENT
    QML_UNCREATABLE("Abstract class")
public:
    QmlCredentials(const QUrl &host, const QString &displayName, QObject *parent);

    QUrl host() const { return _host; }
    QString displayName() const { return _displayName; }
    virtual bool ready() const = 0;

    // True when an existing account logs in again; the new-account wizard sets it to false.
    bool isRefresh() const { return _isRefresh; }
    void setIsRefresh(bool isRefresh);

Q_SIGNALS:
    void readyChanged();
    void logOutRequested();
    void isRefreshChanged();

private:
    QUrl _host;
    QString _displayName;
    bool _isRefresh = true;
};

}
