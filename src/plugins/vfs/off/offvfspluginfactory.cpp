/*
 * Accepts every folder and account, since preparing does nothing.
 */
#include "offvfspluginfactory.h"

namespace HVX {

Result<void, QString> OffVfsPluginFactory::prepare(const QString &, const QUuid &) const
{
    return {};
}

}
