#pragma once

#include "veltarosynclib.h"

#include <QtGui/QIcon>

namespace HVX {

// The icon painted into a 512 x 512 picture with "Beta" written over it, as beta builds show it.
HVX_SYNC_EXPORT QIcon makeBetaIcon(const QIcon &icon);

}
