/*
 * Checks the colours together, so a default-constructed QmlButtonColor is invalid.
 */
#include "theme/qmlbuttoncolor.h"

namespace HVX {

bool QmlButtonColor::isValid() const
{
    return color.isValid() && textColor.isValid() && textColorDisabled.isValid();
}

}
