#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

namespace HVX {

// The three colours of a branded button as QML reads them.
class HVX_SYNC_EXPORT QmlButtonColor
{
    Q_GADGET
    QML_VALUE_TYPE(buttonColor)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QColor textColor MEMBER textColor CONSTANT)
    Q_PROPERTY(QColor textColorDisabled MEMBER textColorDisabled CONSTANT)
    Q_PROPERTY(bool valid READ isValid CONSTANT)

public:
    QColor color;
    QColor textColor;
    QColor textColorDisabled;

    // True only when all three colours are valid.
    bool isValid() const;
};

}
