#pragma once

#include "veltarosynclib.h"

#include "common/result/result.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

namespace HVX {

// The root object of every virtual-files plug-in.
class HVX_SYNC_EXPORT PluginFactory
{
public:
    virtual ~PluginFactory();
    // A new object of the plug-in's Vfs class; the caller takes ownership.
    virtual QObject *create(QObject *parent) = 0;
    virtual bool checkAvailability() const;
    // Whether this folder can be synchronised in this mode; the error explains a refusal to the user.
    virtual Result<void, QString> prepare(const QString &path, const QUuid &accountUuid) const = 0;
};

template <class VfsClass>
class DefaultPluginFactory : public PluginFactory
{
public:
    QObject *create(QObject *parent) override { return new VfsClass(parent); }
};

// The plug-in file base name: "Veltaro_" type "_" name.
HVX_SYNC_EXPORT QString pluginFileName(const QString &type, const QString &name);

}

#define HVX_PLUGINFACTORY_IID "eu.veltaro.PluginFactory"
Q_DECLARE_INTERFACE(HVX::PluginFactory, HVX_PLUGINFACTORY_IID)
