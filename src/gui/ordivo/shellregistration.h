#pragma once

#include "veltaroguilib.h"

#include "common/result/optional.h"
#include "ordivo/ordivo.h"
#include "platform/registry.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

namespace HVX {

// What the Ordivo integration hands to Explorer through the current user's registry: the protected folders
// of an account, which the copy hook reads on every file operation; the folder verb "Apri in Ordivo" on the
// folders under the sync roots; and the per-user COM registration of the copy hook, pointing at a copy of its
// library whose name carries the library's size and modification time, so that a new installation gets a
// new copy while Explorer still holds the old one.
class HVX_GUI_EXPORT ShellRegistration
{
public:
    // What the registration needs of one sync folder of the account.
    struct SpaceFolder
    {
        QString cleanPath;
        QString spaceId;
    };

    // The program and the files of the copy hook.
    struct Locations
    {
        QString programPath; // the GUI program, started by the verb and by the copy hook
        QString installedLibrary; // the copy hook as installed beside the program
        QString copyFolder; // the per-user folder of the registered copies

        // Those of the running program.
        static Locations standard();
    };

    explicit ShellRegistration(const Locations &locations = Locations::standard());

    // Rewrites the account's protected folders whole, then the verb and the copy hook's registration. The kind
    // of a space folder comes from the Ordivo spaces answer while one is held. The verb applies under
    // `syncRoots`, the roots of all live organizers in their order (empty ones add nothing). An account
    // without a sync root protects nothing: its key is withdrawn and nothing else is written. When the copy
    // of the library fails, the earlier registration stays as it was.
    void write(const QUuid &account, const QString &syncRoot, const QList<SpaceFolder> &folders, const Optional<Ordivo::SpacesInfo> &spaces,
        const QStringList &syncRoots) const;

    // Removes the account's protected folders: for an account that is removed or has no sync root any more,
    // whose folders the copy hook would otherwise go on refusing to rename, move or delete.
    static void withdraw(const QUuid &account);

    // The copy hook's COM class, the one its library serves.
    static QString classId();
    // The account's key below HKEY_CURRENT_USER.
    static QString protectedFoldersKey(const QUuid &account);

private:
    void writeProtectedFolders(const QUuid &account, const QString &syncRoot, const QList<SpaceFolder> &folders,
        const Optional<Ordivo::SpacesInfo> &spaces, QList<PlatformLayer::Registry::Update> &updates) const;
    void writeVerb(const QStringList &syncRoots, QList<PlatformLayer::Registry::Update> &updates) const;
    void registerCopyHook(QList<PlatformLayer::Registry::Update> &updates) const;

    Locations _locations;
};

}
