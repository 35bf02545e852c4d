#include "callbackcontext.h"

namespace HVX::CfApiWrapper {

QDebug operator<<(QDebug debug, const CallBackContext &context)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "cfapiCallback(" << context.path << ", " << Qt::hex << context.transferKey << Qt::dec;
    for (auto it = context.extraArgs.cbegin(); it != context.extraArgs.cend(); ++it) {
        debug << ", " << it.key().constData() << "=" << it.value();
    }
    debug << ")";
    return debug;
}

}
