#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace HVX {

// Texts that several views share, for QML as the singleton CommonStrings and for C++ as static functions.
class HVX_GUI_EXPORT CommonStrings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    ~CommonStrings() override;

    Q_INVOKABLE static QString fileBrowser();
    Q_INVOKABLE static QString showInFileBrowser(const QString &path = {});
    Q_INVOKABLE static QString showInWebBrowser();
    Q_INVOKABLE static QString copyToClipBoard();
    Q_INVOKABLE static QString filterButtonText(int filterCount);
};

}
