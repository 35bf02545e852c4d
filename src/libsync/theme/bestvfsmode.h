#pragma once

#include <QtCore/QString>

namespace HVX {

// The configuration name of the best virtual-files mode this process can load ("off", "cfapi" or "openvfs").
QString bestAvailableVfsModeName();

}
