/*
 * Creates plain QObjects rather than Vfs instances, and prepare() ignores its arguments.
 */
#include "badplugin.h"

QObject *BadPlugin::create(QObject *parent)
{
    return new QObject(parent);
}

HVX::Result<void, QString> BadPlugin::prepare(const QString &, const QUuid &) const
{
    return {};
}
