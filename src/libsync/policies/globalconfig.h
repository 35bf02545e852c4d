#pragma once

#include "veltarosynclib.h"

#include <QtCore/QAnyStringView>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

namespace HVX {

// Settings an administrator deploys in the registry: machine-wide values that stand in for keys absent
// from the configuration file, policies that override it, and the preset server URL. Read only.
class HVX_SYNC_EXPORT GlobalConfig : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl serverUrl READ serverUrl CONSTANT)

public:
    using QObject::QObject;

    // The user's policy, else the machine's policy, else the default.
    static QVariant getPolicySetting(QAnyStringView key, const QVariant &defaultValue = {});
    // The machine-wide value, else the default.
    static QVariant getValue(QAnyStringView key, const QVariant &defaultValue = {});
    // The machine-wide "Wizard/ServerUrl", else the preset this edition is built with.
    static QUrl serverUrl();
};

}
