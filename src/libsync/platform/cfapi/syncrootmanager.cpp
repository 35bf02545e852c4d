/*
 * Keeps the list of registered sync roots in the registry and answers queries from it, with no
 * copy in memory. Registering writes the root's values under its id, then adds the navigation-pane
 * entry for the current user, then marks the folder itself as a root placeholder. Unregistering
 * finds the pane entry through the class id stored with the registration and removes both. A lock
 * keeps these two from interleaving. Folder lookup stands apart: it runs on a worker thread and
 * reports through a handler. Injected faults are taken before any real work.
 */
#include "platform/cfapi/syncrootmanager.h"

#include "platform/cfapi/cloudfilerecord.h"
#include "platform/cfapi/modelpaths.h"
#include "platform/cfapi/cloudfilesystem.h"
#include "platform/faults.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QUuid>

namespace HVX::PlatformLayer::CloudFiles::SyncRootManager {

namespace {
    using Hive = Registry::Hive;
    // The child keys here are named by the sync-root ids, which is how listing, lookup and
    // unregistering find them.
    const QString managerKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SyncRootManager");
    const QString nameSpaceKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace");
    const QString classesKey = QStringLiteral("Software\\Classes\\CLSID");
    // Ties the machine-wide registration to the current user's pane entry. It is not part of
    // SyncRootInfo, so readInfo does not return it.
    const QString clsidValue = QStringLiteral("NamespaceCLSID");

    // Registrations change one at a time, as in the system service.
    QMutex registrationMutex;

    QString keyOf(const QString &id)
    {
        // The id must form a single key level, which is why registerSyncRoot refuses one with a
        // backslash.
        return managerKey + QLatin1Char('\\') + id;
    }

    QString cleanFolder(const QString &path)
    {
        // Turns "/home/u//Cloud/" into "/home/u/Cloud". Registered roots and looked-up paths both
        // pass through here, so they can be compared as plain text.
        return QDir::cleanPath(QDir::fromNativeSeparators(path));
    }

    // The value names must match the list written by registerSyncRoot. Whether the id is
    // registered is not checked; a value that holds nothing reads as 0, false or empty.
    SyncRootInfo readInfo(const QString &id)
    {
        const QString key = keyOf(id);
        const auto value = [&key](const char *name) { return Registry::value(Hive::LocalMachine, key, QString::fromLatin1(name)); };
        SyncRootInfo info;
        info.id = id;
        info.path = value("Path").toString();
        info.displayNameResource = value("DisplayNameResource").toString();
        info.iconResource = value("IconResource").toString();
        info.hydrationPolicy = value("HydrationPolicy").toUInt();
        info.hydrationPolicyModifier = value("HydrationPolicyModifier").toUInt();
        info.populationPolicy = value("PopulationPolicy").toUInt();
        info.inSyncPolicy = value("InSyncPolicy").toUInt();
        info.hardlinkPolicy = value("HardlinkPolicy").toUInt();
        info.version = value("Version").toString();
        info.allowPinning = value("AllowPinning").toBool();
        info.showSiblingsAsGroup = value("ShowSiblingsAsGroup").toBool();
        info.recycleBinUri = value("RecycleBinUri").toString();
        // Undoes the toBase64 of registerSyncRoot: the bytes 01 02 03 are stored as "AQID".
        info.context = QByteArray::fromBase64(value("Context").toByteArray());
        return info;
    }

    // The folder becomes the root placeholder of the sync root; its pin state stays.
    void markRootFolder(const QString &path)
    {
        const auto native = ModelPaths::native(path);
        // Starts from the existing record, if there is one, so that fields not set below, such as
        // the pin state, survive a repeated registration.
        CloudFileRecord record = CloudFileRecord::read(native).value_or(CloudFileRecord());
        record.placeholder = true;
        record.syncRoot = true;
        record.partial = false;
        record.inSyncState = InSyncState::InSync;
        record.write(native);
    }

    void addNavigationPaneEntry(const SyncRootInfo &info, const QString &existingClsid)
    {
        // Reusing the stored class id makes a repeated registration overwrite its own pane entry;
        // a new id each time would leave the earlier entry behind.
        const QString clsid = existingClsid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithBraces).toUpper() : existingClsid;
        Registry::setValue(Hive::LocalMachine, keyOf(info.id), clsidValue, clsid);
        // The empty value name addresses the key's default value, here and for the display name
        // below.
        Registry::setValue(Hive::CurrentUser, nameSpaceKey + QLatin1Char('\\') + clsid, QString(), info.id);
        const QString classKey = classesKey + QLatin1Char('\\') + clsid;
        Registry::setValue(Hive::CurrentUser, classKey, QString(), info.displayNameResource);
        Registry::setValue(Hive::CurrentUser, classKey, QStringLiteral("System.IsPinnedToNameSpaceTree"), 1);
    }
}

void getFolderFromPathAsync(const QString &path, FolderLookupHandler handler)
{
    // The handler is called once, on the worker thread, and may run before this function returns.
    // The injected fault is also taken there, not at the time of the call.
    CloudFileSystem::instance().runOnWorker([path, handler = std::move(handler)] {
        if (const auto code = Faults::take(Faults::Point::FolderLookup)) {
            handler(AsyncStatus::Error, HResult(*code), {});
            return;
        }
        const QFileInfo info(QDir::fromNativeSeparators(path));
        if (!info.exists()) {
            handler(AsyncStatus::Error, WinError::hresultFromWin32(WinError::FileNotFound), {});
        } else if (!info.isDir()) {
            handler(AsyncStatus::Error, WinError::hresultFromWin32(WinError::NotADirectory), {});
        } else {
            handler(AsyncStatus::Completed, 0, {info.absoluteFilePath()});
        }
    });
}

HResult registerSyncRoot(const SyncRootInfo &info)
{
    // Comes before the argument checks, so an injected code is returned even for invalid info, and
    // nothing is written.
    if (const auto code = Faults::take(Faults::Point::RegisterSyncRoot)) {
        return HResult(*code);
    }
    const QString path = cleanFolder(info.path);
    if (info.id.isEmpty() || info.id.contains(QLatin1Char('\\')) || path.isEmpty()) {
        return WinError::hresultFromWin32(WinError::InvalidParameter);
    }
    if (!QFileInfo(path).isDir()) {
        return WinError::hresultFromWin32(WinError::FileNotFound);
    }
    QMutexLocker lock(&registrationMutex);
    const QString key = keyOf(info.id);
    // Read under the lock, so that two registrations of the same id cannot both find it empty and
    // create separate pane entries.
    const QString existingClsid = Registry::value(Hive::LocalMachine, key, clsidValue).toString();
    // Path is stored in its cleaned form, not as given, because syncRootOf compares against it
    // directly.
    const std::pair<const char *, QVariant> values[] = {
        {"Path", path},
        {"DisplayNameResource", info.displayNameResource},
        {"IconResource", info.iconResource},
        {"HydrationPolicy", info.hydrationPolicy},
        {"HydrationPolicyModifier", info.hydrationPolicyModifier},
        {"PopulationPolicy", info.populationPolicy},
        {"InSyncPolicy", info.inSyncPolicy},
        {"HardlinkPolicy", info.hardlinkPolicy},
        {"Version", info.version},
        {"AllowPinning", info.allowPinning},
        {"ShowSiblingsAsGroup", info.showSiblingsAsGroup},
        {"RecycleBinUri", info.recycleBinUri},
        {"Context", info.context.toBase64()},
    };
    // The first value that cannot be written ends the registration with AccessDenied, before the
    // pane entry and the folder's record are touched.
    for (const auto &[name, value] : values) {
        if (!Registry::setValue(Hive::LocalMachine, key, QString::fromLatin1(name), value)) {
            return WinError::hresultFromWin32(WinError::AccessDenied);
        }
    }
    addNavigationPaneEntry(info, existingClsid);
    markRootFolder(path);
    return 0;
}

HResult unregisterSyncRoot(const QString &id)
{
    if (const auto code = Faults::take(Faults::Point::UnregisterSyncRoot)) {
        return HResult(*code);
    }
    QMutexLocker lock(&registrationMutex);
    if (id.isEmpty() || !Registry::childKeys(Hive::LocalMachine, managerKey).contains(id)) {
        return WinError::hresultFromWin32(WinError::NotFound);
    }
    // Has to be read before the registration key is removed, since it is stored there and leads to
    // both of the user's keys.
    const QString clsid = Registry::value(Hive::LocalMachine, keyOf(id), clsidValue).toString();
    if (!clsid.isEmpty()) {
        Registry::removeKey(Hive::CurrentUser, nameSpaceKey + QLatin1Char('\\') + clsid);
        Registry::removeKey(Hive::CurrentUser, classesKey + QLatin1Char('\\') + clsid);
    }
    Registry::removeKey(Hive::LocalMachine, keyOf(id));
    return 0;
}

QList<SyncRootInfo> currentSyncRoots()
{
    QList<SyncRootInfo> roots;
    const QStringList ids = Registry::childKeys(Hive::LocalMachine, managerKey);
    for (const QString &id : ids) {
        roots.append(readInfo(id));
    }
    return roots;
}

std::optional<SyncRootInfo> syncRootOf(const QString &path)
{
    const QString clean = cleanFolder(path);
    const QStringList ids = Registry::childKeys(Hive::LocalMachine, managerKey);
    for (const QString &id : ids) {
        const QString root = Registry::value(Hive::LocalMachine, keyOf(id), QStringLiteral("Path")).toString();
        // The added slash keeps siblings apart: root "/home/u/Cloud" holds "/home/u/Cloud/a" but
        // not "/home/u/Cloud2". The full info is read only for the first root that matches.
        if (!root.isEmpty() && (clean == root || clean.startsWith(root + QLatin1Char('/')))) {
            return readInfo(id);
        }
    }
    return std::nullopt;
}

}
