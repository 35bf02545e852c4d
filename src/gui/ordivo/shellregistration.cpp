/*
 * Builds the registry entries through which Explorer learns of the protected folders, the folder
 * verb and the copy hook. write() lets three helpers append to one list of updates and applies it
 * at the end; withdraw() goes to the registry directly. The protected folders have a key for each
 * account, while verb and hook are shared by all accounts of the program. Copying the hook library
 * is done on disk while the list is still being built, so the new copy exists before the registry
 * names it.
 */
#include "ordivo/shellregistration.h"

#include "platform/registry.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcShellRegistration, "gui.ordivo")

    using PlatformLayer::Registry;
    // The current user's hive can be written without administrator rights.
    constexpr auto hive = Registry::Hive::CurrentUser;

    const QString libraryFileName = QStringLiteral("pelmordocs_copyhook.dll");

    QString kindText(const Ordivo::SpaceEntry *entry)
    {
        // No entry means that no spaces answer is held or that the answer does not list the space.
        if (!entry) {
            return QStringLiteral("space:other");
        }
        switch (entry->kind) {
        case Ordivo::SpaceKind::Project:
            return QStringLiteral("space:project");
        case Ordivo::SpaceKind::FutureProject:
            return QStringLiteral("space:future");
        case Ordivo::SpaceKind::SharedFolder:
            break;
        }
        return QStringLiteral("space:folder");
    }

    QString verbKey()
    {
        // The key carries the application's name and no account, so each write() replaces the verb
        // for all accounts.
        return QStringLiteral("Software\\Classes\\Directory\\shell\\%1.OpenInOrdivo").arg(Theme::instance()->appName());
    }
}

ShellRegistration::Locations ShellRegistration::Locations::standard()
{
    // Needs a living QCoreApplication, which supplies both the program's path and its folder.
    return {QCoreApplication::applicationFilePath(), QCoreApplication::applicationDirPath() + QLatin1Char('/') + libraryFileName,
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/copyhook")};
}

ShellRegistration::ShellRegistration(const Locations &locations)
    : _locations(locations)
{
}

QString ShellRegistration::classId()
{
    return QStringLiteral("{9628683F-43B0-47EE-A2D1-8E9AFE17A5AC}");
}

QString ShellRegistration::protectedFoldersKey(const QUuid &account)
{
    const auto theme = Theme::instance();
    // The arg() overload with several strings replaces all places in one pass, so a "%" in a name
    // is not taken for a placeholder.
    return QStringLiteral("Software\\%1\\%2\\Protected\\%3").arg(theme->vendor(), theme->appNameGUI(), account.toString(QUuid::WithoutBraces));
}

void ShellRegistration::write(const QUuid &account, const QString &syncRoot, const QList<SpaceFolder> &folders,
    const Optional<Ordivo::SpacesInfo> &spaces, const QStringList &syncRoots) const
{
    // Only this account's key goes. Verb and hook stay, as other accounts may still use them.
    if (syncRoot.isEmpty()) {
        withdraw(account);
        return;
    }
    // Written again at every answer of the spaces request, mostly as it stands: one write of the hive, and
    // none when nothing changed.
    QList<Registry::Update> updates;
    writeProtectedFolders(account, syncRoot, folders, spaces, updates);
    writeVerb(syncRoots, updates);
    registerCopyHook(updates);
    Registry::apply(updates);
}

void ShellRegistration::withdraw(const QUuid &account)
{
    Registry::removeKey(hive, protectedFoldersKey(account));
}

void ShellRegistration::writeProtectedFolders(const QUuid &account, const QString &syncRoot, const QList<SpaceFolder> &folders,
    const Optional<Ordivo::SpacesInfo> &spaces, QList<Registry::Update> &updates) const
{
    const QString key = protectedFoldersKey(account);
    // The removal has to precede the values. Going from five folders to three, item0 to item5 are
    // rewritten, but item6 and item7 would otherwise remain and keep protecting old paths.
    updates.append(Registry::Update::removeKey(hive, key));

    // Each value reads "kind|native path". The three group folders are item0 to item2, and space
    // folders follow from item3.
    QStringList entries = {QStringLiteral("root|") + QDir::toNativeSeparators(Ordivo::groupPath(syncRoot, Ordivo::Group::SharedFolders)),
        QStringLiteral("group:projects|") + QDir::toNativeSeparators(Ordivo::groupPath(syncRoot, Ordivo::Group::Projects)),
        QStringLiteral("group:future|") + QDir::toNativeSeparators(Ordivo::groupPath(syncRoot, Ordivo::Group::FutureProjects))};
    for (const auto &folder : folders) {
        const auto *entry = spaces ? spaces->entry(folder.spaceId) : nullptr;
        entries.append(kindText(entry) + QLatin1Char('|') + QDir::toNativeSeparators(folder.cleanPath));
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        updates.append(Registry::Update::setValue(hive, key, QStringLiteral("item%1").arg(i), entries[i]));
    }
}

void ShellRegistration::writeVerb(const QStringList &syncRoots, QList<Registry::Update> &updates) const
{
    QStringList conditions;
    // Roots of C:/A, an empty one and D:/B give two conditions joined by OR, where ~< means
    // "begins with". Since the verb is shared, leaving out an account's root would take the verb
    // away from its folders.
    for (const auto &root : syncRoots) {
        if (!root.isEmpty()) {
            conditions.append(QStringLiteral("System.ItemPathDisplay:~<\"%1\"").arg(QDir::toNativeSeparators(root)));
        }
    }
    const QString program = QDir::toNativeSeparators(_locations.programPath);
    const QString key = verbKey();
    // Uses the translation context of OrdivoOrganizer, so the verb and the menu entry share one
    // translated text.
    updates.append(Registry::Update::setValue(hive, key, QString(), QCoreApplication::translate("HVX::OrdivoOrganizer", "Apri in Ordivo")));
    updates.append(Registry::Update::setValue(hive, key, QStringLiteral("Icon"), QStringLiteral("%1,0").arg(program)));
    updates.append(Registry::Update::setValue(hive, key, QStringLiteral("AppliesTo"), conditions.join(QStringLiteral(" OR "))));
    // One substitution: Explorer's own "%1" placeholder reaches the registry unchanged.
    updates.append(Registry::Update::setValue(hive, key + QStringLiteral("\\command"), QString(),
        QStringLiteral("\"%1\" --open-in-ordivo \"%2\"").arg(program, QStringLiteral("%1"))));
}

void ShellRegistration::registerCopyHook(QList<Registry::Update> &updates) const
{
    const QFileInfo installed(_locations.installedLibrary);
    if (!installed.isFile()) {
        return; // not installed: nothing to register
    }
    // A library of 1024 bytes modified at 5000 ms gives pelmordocs_copyhook-1024-5000.dll. An
    // unchanged library gives the same name again, and the copy already there is reused.
    const QString copyPath = QStringLiteral("%1/pelmordocs_copyhook-%2-%3.dll")
                                 .arg(_locations.copyFolder, QString::number(installed.size()), QString::number(installed.lastModified().toMSecsSinceEpoch()));
    // The result is not needed: if the folder cannot be made, the copy below fails and is
    // reported.
    QDir().mkpath(_locations.copyFolder);
    // A folder in the copy's place is no copy: registering it would leave Explorer without the hook.
    const bool copied = QFileInfo(copyPath).isFile() || QFile::copy(installed.filePath(), copyPath);
    // Returning here adds no updates for the hook, while those for the protected folders and the
    // verb are still applied by write().
    if (!copied) {
        qCWarning(lcShellRegistration).noquote() << "Copia del gestore di copia non riuscita:" << copyPath;
        return;
    }

    // Copies Explorer still holds cannot go yet; they are tried again at the next run.
    const QString current = QFileInfo(copyPath).absoluteFilePath();
    const auto copies = QDir(_locations.copyFolder).entryInfoList({QStringLiteral("pelmordocs_copyhook-*.dll")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const auto &copy : copies) {
        // The current copy is spared, as the registration below points at it.
        if (!Ordivo::samePath(copy.absoluteFilePath(), current)) {
            QFile::remove(copy.absoluteFilePath());
        }
    }

    const QString classKey = QStringLiteral("Software\\Classes\\CLSID\\%1").arg(classId());
    updates.append(Registry::Update::setValue(hive, classKey, QString(), QStringLiteral("%1 Copy Hook").arg(Theme::instance()->appNameGUI())));
    // Explorer loads the copy and not the installed file, which therefore stays free to be
    // replaced by an installation.
    updates.append(Registry::Update::setValue(hive, classKey + QStringLiteral("\\InprocServer32"), QString(), QDir::toNativeSeparators(copyPath)));
    // Explorer's shell extensions run in single-threaded apartments, which this model matches.
    updates.append(Registry::Update::setValue(hive, classKey + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"), QStringLiteral("Apartment")));
    // The handler entry holds only the class id; Explorer finds the library through the class key
    // above.
    updates.append(Registry::Update::setValue(hive, QStringLiteral("Software\\Classes\\Directory\\shellex\\CopyHookHandlers\\%1").arg(Theme::instance()->appName()),
        QString(), classId()));
}

}
