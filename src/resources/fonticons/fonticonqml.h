#pragma once

#include "resources/fonticons/fonticon.h"

#include <QtCore/QList>
#include <QtQml/qqml.h>

namespace HVX::Resources {

// Gives QML the enums of the value type fontIcon under the name FontIcon (FontIcon.Half, FontIcon.Warning, ...).
namespace FontIconEnums {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(HVX::Resources::FontIcon)
QML_NAMED_ELEMENT(FontIcon)
}

// Lists of font icons travel to QML as sequences.
struct FontIconList
{
    Q_GADGET
    QML_FOREIGN(QList<HVX::Resources::FontIcon>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(HVX::Resources::FontIcon)
};

}
