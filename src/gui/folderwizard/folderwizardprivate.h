#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace HVX {

class FolderWizard;
class FolderWizardLocalPath;
class FolderWizardSelectiveSync;
class SpacesPage;

namespace GraphApi {
    class Space;
}

// What the folder wizard's pages share: the account and the values that follow from the chosen space, each
// worked out anew from the space chosen at the time of the call.
class HVX_GUI_EXPORT FolderWizardPrivate
{
public:
    FolderWizardPrivate(FolderWizard *wizard, const AccountStatePtr &accountState);

    AccountStatePtr accountState() const { return _accountState; }
    QUuid accountUuid() const;
    GraphApi::Space *currentSpace() const;

    // The space's WebDAV URL, its path ending in "/".
    QUrl davUrl() const;
    // The root of all spaces: the account's default sync root, else a new folder suggested in the home folder.
    QString initialLocalPath() const;
    // The space's own folder below the root (or below its project-spaces folder); never outside it.
    QString localPath() const;
    QString displayName() const;
    QString spaceId() const;
    uint32_t priority() const;
    bool useVirtualFiles() const;

    FolderWizard *_wizard;
    QPointer<AccountState> _accountState;
    SpacesPage *_spacesPage = nullptr;
    FolderWizardLocalPath *_folderWizardSourcePage = nullptr;
    FolderWizardSelectiveSync *_folderWizardSelectiveSyncPage = nullptr;
};

}
