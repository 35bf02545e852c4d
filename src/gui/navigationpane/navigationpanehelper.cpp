/*
 * Keeps one entry per account in Explorer's navigation pane by writing keys below the current
 * user's hive. Each change is first collected as an update in a list and then applied in one go. A
 * class id derived from the account's uuid links the class key, the desktop namespace key and the
 * program's own list of entries. That list lets a later run find and remove entries whose account
 * is gone, so the writing and the removing code must cover the same keys.
 */
#include "navigationpane/navigationpanehelper.h"

#include "accountmanager/accountmanager.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcNavPane, "gui.folder.navigationpane", QtInfoMsg)

using HVX::PlatformLayer::Registry;
using Hive = Registry::Hive;

const QString classesKey = QStringLiteral("Software\\Classes\\CLSID");
const QString nameSpaceKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace");
const QString hideDesktopIconsKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel");
const QString pinnedValue = QStringLiteral("System.IsPinnedToNameSpaceTree");

// Never change it: the class ids of the entries written by every earlier version derive from it.
const QUuid entryNamespace(QStringLiteral("{6d1c3a52-8f0e-4b7a-9c41-2e5d7f3b8a90}"));

QString keyPath(const QString &parent, const QString &name)
{
    return QStringLiteral("%1\\%2").arg(parent, name);
}

QString shell32Path()
{
    const QString systemRoot = qEnvironmentVariable("SystemRoot");
    return QStringLiteral("%1\\system32\\shell32.dll").arg(systemRoot.isEmpty() ? QStringLiteral("C:\\Windows") : systemRoot);
}

// Only appends to the list; nothing reaches the registry until the caller applies it. The title
// goes to the class key and to the namespace key, while the target folder goes to the property bag
// and to the program's own list.
void writeEntry(const QString &clsid, const QString &title, const QString &targetFolder, QList<Registry::Update> &updates)
{
    qCInfo(lcNavPane) << "Writing navigation pane entry" << clsid << title << targetFolder;
    // The shell expects backslashes, while Qt paths use forward slashes: "C:/Users/me/Files" is
    // stored as "C:\Users\me\Files".
    const QString target = QDir::toNativeSeparators(targetFolder);
    const QString classKey = keyPath(classesKey, clsid);
    updates.append(Registry::Update::setValue(Hive::CurrentUser, classKey, QString(), title));
    updates.append(Registry::Update::setValue(Hive::CurrentUser, classKey, pinnedValue, 1));
    updates.append(Registry::Update::setValue(Hive::CurrentUser, classKey, QStringLiteral("SortOrderIndex"), 0x42));
    // The number after the comma is the icon's index in the file, so the entry shows the
    // executable's first icon.
    updates.append(Registry::Update::setValue(Hive::CurrentUser, keyPath(classKey, QStringLiteral("DefaultIcon")), QString(),
        QStringLiteral("%1,0").arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()))));
    // The system's shell32 library serves the folder, so the entry needs no extension library of
    // the program's own.
    updates.append(Registry::Update::setValue(Hive::CurrentUser, keyPath(classKey, QStringLiteral("InProcServer32")), QString(), shell32Path()));
    updates.append(Registry::Update::setValue(Hive::CurrentUser, keyPath(classKey, QStringLiteral("Instance")), QStringLiteral("CLSID"),
        QStringLiteral("{0E5AAE11-A475-4c5b-AB00-C66DE400274E}")));
    const QString bagKey = keyPath(classKey, QStringLiteral("Instance\\InitPropertyBag"));
    updates.append(Registry::Update::setValue(Hive::CurrentUser, bagKey, QStringLiteral("Attributes"), 0x11));
    updates.append(Registry::Update::setValue(Hive::CurrentUser, bagKey, QStringLiteral("TargetFolderPath"), target));
    const QString shellFolderKey = keyPath(classKey, QStringLiteral("ShellFolder"));
    updates.append(Registry::Update::setValue(Hive::CurrentUser, shellFolderKey, QStringLiteral("FolderValueFlags"), 0x28));
    updates.append(Registry::Update::setValue(Hive::CurrentUser, shellFolderKey, QStringLiteral("Attributes"), 0xF080004Du));
    updates.append(Registry::Update::setValue(Hive::CurrentUser, keyPath(nameSpaceKey, clsid), QString(), title));
    // Keeps the namespace entry from also appearing as an icon on the desktop.
    updates.append(Registry::Update::setValue(Hive::CurrentUser, hideDesktopIconsKey, clsid, 1));
    // The key's name is what matters later: updateAccountEntries reads these names back to find
    // entries without an account. An entry missing from this list would never be removed there.
    updates.append(Registry::Update::setValue(Hive::CurrentUser, keyPath(HVX::NavigationPaneHelper::entryListKey(), clsid), QString(), target));
}

// Counterpart of writeEntry: a new place written there has to be removed here too. The keys are
// removed whole, with the icon, server and property bag keys below the class key.
void removeEntry(const QString &clsid, QList<Registry::Update> &updates)
{
    qCInfo(lcNavPane) << "Removing navigation pane entry" << clsid;
    updates.append(Registry::Update::removeKey(Hive::CurrentUser, keyPath(classesKey, clsid)));
    updates.append(Registry::Update::removeKey(Hive::CurrentUser, keyPath(nameSpaceKey, clsid)));
    // The hidden-icon mark is a value named after the class id in a key shared with other
    // programs, so only that value goes and the key stays.
    updates.append(Registry::Update::removeValue(Hive::CurrentUser, hideDesktopIconsKey, clsid));
    updates.append(Registry::Update::removeKey(Hive::CurrentUser, keyPath(hideDesktopIconsKey, clsid)));
    updates.append(Registry::Update::removeKey(Hive::CurrentUser, keyPath(HVX::NavigationPaneHelper::entryListKey(), clsid)));
}

}

namespace HVX::NavigationPaneHelper {

// A version 5 UUID is computed from namespace and name alone, so the same account gives the same
// id without anything being stored. The braces are part of the hashed text: another text form of
// the uuid would give other ids and turn existing entries into strangers.
QString clsidForAccount(const QUuid &accountUuid)
{
    return QUuid::createUuidV5(entryNamespace, accountUuid.toString(QUuid::WithBraces).toUtf8()).toString(QUuid::WithBraces).toUpper();
}

// Built from the vendor and the displayed program name; if either changes, entries listed under
// the former key are no longer found for removal.
QString entryListKey()
{
    return QStringLiteral("Software\\%1\\%2\\NavigationPane").arg(Theme::instance()->vendor(), Theme::instance()->appNameGUI());
}

void updateAccountEntries()
{
    const auto accounts = AccountManager::instance()->accounts();
    // Written at every change of the accounts, mostly as it stands: one write of the hive, none when nothing changed.
    QList<Registry::Update> updates;
    QStringList written;
    for (const auto &accountState : accounts) {
        const auto account = accountState->account();
        // An account that lost its default sync root is skipped here, stays out of the written ids
        // and so has its earlier entry removed below.
        if (!account->hasDefaultSyncRoot()) {
            continue;
        }
        const QString clsid = clsidForAccount(account->uuid());
        // The count includes accounts without a sync root: with two accounts, one of them skipped,
        // the other's title still carries the account name.
        const QString title = accounts.size() == 1 ? Theme::instance()->appNameGUI()
                                                   : QStringLiteral("%1 - %2").arg(Theme::instance()->appNameGUI(), account->davDisplayName());
        writeEntry(clsid, title, account->defaultSyncRoot(), updates);
        written.append(clsid);
    }

    const QStringList listed = Registry::childKeys(Hive::CurrentUser, entryListKey());
    for (const QString &clsid : listed) {
        // Registry key names are case-insensitive, so an id stored in other letter case still
        // counts as written. With no accounts at all, every listed entry is removed.
        if (!written.contains(clsid, Qt::CaseInsensitive)) {
            removeEntry(clsid, updates);
        }
    }
    Registry::apply(updates);
    // Needed because the list is reused: without it the second apply would repeat the first batch.
    updates.clear();

    // Windows gives every Cloud Files sync root an entry of its own; the account's entry stands for them.
    const QString syncRootPrefix = Theme::instance()->appName() + QLatin1Char('!');
    const QStringList namespaceEntries = Registry::childKeys(Hive::CurrentUser, nameSpaceKey);
    for (const QString &clsid : namespaceEntries) {
        // Cloud Files entries are recognised by a title that starts with the program name and an
        // exclamation mark. They are not deleted, only unpinned through their class key.
        if (Registry::value(Hive::CurrentUser, keyPath(nameSpaceKey, clsid), QString()).toString().startsWith(syncRootPrefix)) {
            updates.append(Registry::Update::setValue(Hive::CurrentUser, keyPath(classesKey, clsid), pinnedValue, 0));
        }
    }
    Registry::apply(updates);

    // Comes after both batches, so that Explorer rereads the finished state.
    PlatformLayer::Shell::notifyAssociationsChanged();
}

void removeLegacyCloudStorageRegistry()
{
    QList<Registry::Update> updates;
    const QStringList namespaceEntries = Registry::childKeys(Hive::CurrentUser, nameSpaceKey);
    for (const QString &clsid : namespaceEntries) {
        // The older entries carry the program's name in this value. writeEntry does not set it, so
        // the entries of the present scheme are left alone, as are those of other programs.
        if (Registry::value(Hive::CurrentUser, keyPath(nameSpaceKey, clsid), QStringLiteral("ApplicationName")).toString()
            != Theme::instance()->appNameGUI()) {
            continue;
        }
        for (const QString &key : {keyPath(nameSpaceKey, clsid), keyPath(classesKey, clsid), keyPath(hideDesktopIconsKey, clsid)}) {
            qCDebug(lcNavPane) << "Removing" << key;
            updates.append(Registry::Update::removeKey(Hive::CurrentUser, key));
        }
    }
    Registry::apply(updates);
}

}
