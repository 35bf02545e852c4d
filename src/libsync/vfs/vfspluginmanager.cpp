#include "vfs/vfspluginmanager.h"

#include "common/filesystembase/filesystembase.h"
#include "filesystem/filesystem.h"
#include "version/version.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPluginLoader>

namespace HVX {

Q_LOGGING_CATEGORY(lcPlugins, "sync.plugins", QtInfoMsg)

namespace {
    const QString vfsType = QStringLiteral("vfs");

    // The plug-in library of that base name in the program's own plug-in folders; a path in the first folder
    // when there is none, so that the loader reports it as missing.
    QString locatePlugin(const QString &baseName)
    {
        const QStringList folders = VfsPluginManager::pluginFolders();
        const QStringList patterns = {baseName + QStringLiteral(".*"), QStringLiteral("lib") + baseName + QStringLiteral(".*")};
        for (const QString &folder : folders) {
            const auto entries = QDir(folder).entryInfoList(patterns, QDir::Files);
            for (const QFileInfo &entry : entries) {
                if (QLibrary::isLibrary(entry.fileName())) {
                    return entry.absoluteFilePath();
                }
            }
        }
        return folders.first() + QLatin1Char('/') + baseName;
    }
}

const VfsPluginManager &VfsPluginManager::instance()
{
    static const VfsPluginManager *manager = new VfsPluginManager;
    return *manager;
}

QStringList VfsPluginManager::pluginFolders()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder, programFolder + QStringLiteral("/plugins")};
}

Vfs::Mode VfsPluginManager::bestAvailableVfsMode() const
{
    if (isVfsPluginAvailable(Vfs::Mode::WindowsCfApi)) {
        return Vfs::Mode::WindowsCfApi;
    }
    if (isVfsPluginAvailable(Vfs::Mode::OpenVFS)) {
        return Vfs::Mode::OpenVFS;
    }
    // Loads and caches the off plug-in, or logs why it can't be had.
    isVfsPluginAvailable(Vfs::Mode::Off);
    return Vfs::Mode::Off;
}

bool VfsPluginManager::isVfsPluginAvailable(Vfs::Mode mode) const
{
    return createPluginFactoryInternal(mode) != nullptr;
}

std::unique_ptr<Vfs> VfsPluginManager::createVfsFromPlugin(Vfs::Mode mode) const
{
    const auto [name, factory] = createVfsPluginFactory(mode);
    if (!factory) {
        return nullptr;
    }
    QObject *object = factory->create(nullptr);
    auto vfs = std::unique_ptr<Vfs>(qobject_cast<Vfs *>(object));
    if (!vfs) {
        qCCritical(lcPlugins) << "Plugin" << name << "does not create a Vfs instance";
        delete object;
        return nullptr;
    }
    qCInfo(lcPlugins) << "Created VFS instance from plugin" << name;
    return vfs;
}

Result<void, QString> VfsPluginManager::prepare(const QString &path, const QUuid &accountUuid, Vfs::Mode mode) const
{
    const QString canonical = FileSystem::canonicalPath(path);
    if (FileSystem::fileSystemForPath(canonical).startsWith(QLatin1String("ReFS"), Qt::CaseInsensitive)) {
        return QCoreApplication::translate("VfsPluginManager", "ReFS is currently not supported.");
    }
    if (const auto factory = createVfsPluginFactory(mode).second) {
        return factory->prepare(canonical, accountUuid);
    }
    return QCoreApplication::translate("VfsPluginManager", "The Virtual filesystem %1 is not supported on this platform")
        .arg(Utility::enumToString(mode));
}

std::pair<QString, PluginFactory *> VfsPluginManager::createVfsPluginFactory(Vfs::Mode mode) const
{
    const QString name = Utility::enumToString(mode);
    if (name.isEmpty()) {
        return {};
    }
    const QString baseName = pluginFileName(vfsType, name);
    if (!isVfsPluginAvailable(mode)) {
        // Installed but not usable here (Cloud Files off NTFS) is what a folder load asks about every time.
        if (_unavailable.contains(mode)) {
            qCDebug(lcPlugins) << "Plugin" << baseName << "is not available on this machine";
        } else {
            qCCritical(lcPlugins) << "Could not load plugin: not existent or bad metadata" << baseName;
        }
        return {baseName, nullptr};
    }
    return {baseName, createPluginFactoryInternal(mode)};
}

PluginFactory *VfsPluginManager::createPluginFactoryInternal(Vfs::Mode mode) const
{
    const auto it = _factories.find(mode);
    if (it != _factories.end()) {
        return it->second;
    }
    bool unavailable = false;
    PluginFactory *factory = loadPluginFactory(mode, unavailable);
    if (unavailable) {
        _unavailable.insert(mode);
    }
    return _factories[mode] = factory;
}

PluginFactory *VfsPluginManager::loadPluginFactory(Vfs::Mode mode, bool &unavailable)
{
    const QString name = Utility::enumToString(mode);
    if (!HV_ENSURE(!name.isEmpty())) {
        return nullptr;
    }
    const QString baseName = pluginFileName(vfsType, name);
    QPluginLoader loader(locatePlugin(baseName));

    const QJsonObject metadata = loader.metaData();
    if (metadata.isEmpty() || !metadata.contains(QLatin1String("IID"))) {
        qCDebug(lcPlugins) << "Plugin doesn't exist:" << loader.fileName() << "LibraryPath:" << pluginFolders();
        return nullptr;
    }
    if (metadata[QLatin1String("IID")].toString() != QLatin1String(HVX_PLUGINFACTORY_IID)) {
        qCWarning(lcPlugins) << "Plugin has wrong IID" << loader.fileName() << metadata[QLatin1String("IID")].toString();
        return nullptr;
    }
    const QJsonObject pluginMetadata = metadata[QLatin1String("MetaData")].toObject();
    if (pluginMetadata[QLatin1String("type")].toString() != vfsType) {
        qCWarning(lcPlugins) << "Plugin has wrong type" << loader.fileName() << pluginMetadata[QLatin1String("type")].toString();
        return nullptr;
    }
    if (pluginMetadata[QLatin1String("version")].toString() != Version::version().toString()) {
        qCWarning(lcPlugins) << "Plugin has wrong version" << loader.fileName() << pluginMetadata[QLatin1String("version")].toString();
        return nullptr;
    }
    if (!loader.load()) {
        qCWarning(lcPlugins) << "Plugin failed to load:" << loader.errorString();
        return nullptr;
    }
    QObject *root = loader.instance();
    if (!root) {
        qCCritical(lcPlugins) << "Could not load plugin" << baseName << loader.errorString();
        return nullptr;
    }
    auto *factory = qobject_cast<PluginFactory *>(root);
    if (!factory) {
        qCCritical(lcPlugins) << "Plugin" << loader.fileName() << "does not implement PluginFactory";
        return nullptr;
    }
    if (!factory->checkAvailability()) {
        // Like a plug-in that does not exist: where the platform lacks what it needs (Cloud Files off NTFS),
        // every program start would report it otherwise.
        qCDebug(lcPlugins) << "Plugin" << loader.fileName() << "is not available on this machine";
        unavailable = true;
        return nullptr;
    }
    return factory;
}

}
