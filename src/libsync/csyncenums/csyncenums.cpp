#include "csyncenums/csyncenums.h"

#include <QtCore/QMetaEnum>

namespace HVX::CSyncEnums {

QDebug operator<<(QDebug debug, SyncInstruction instruction)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "SyncInstruction(" << QMetaEnum::fromType<SyncInstruction>().valueToKeys(instruction).constData() << ")";
    return debug;
}

}
