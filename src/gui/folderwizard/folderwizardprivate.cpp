/*
 * Derives the folder wizard's values from the account and the space selected on the spaces page.
 * The getters that depend on a space go through currentSpace() and return an empty value or 0 when
 * none is selected. localPath() builds on initialLocalPath(), so a change of the account's default
 * sync root also moves the folder worked out for the space.
 */
#include "folderwizard/folderwizardprivate.h"

#include "common/asserts/asserts.h"
#include "common/filesystembase/filesystembase.h"
#include "filesystem/filesystem.h"
#include "folderman/folderman.h"
#include "folderwizard/spacespage.h"
#include "graphapi/space.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcFolderWizard, "gui.folderwizard", QtInfoMsg)
}

namespace HVX {

FolderWizardPrivate::FolderWizardPrivate(FolderWizard *wizard, const AccountStatePtr &accountState)
    : _wizard(wizard)
    , _accountState(accountState)
{
}

QUuid FolderWizardPrivate::accountUuid() const
{
    // The QPointer turns null when the account state is destroyed; a null uuid then stands for no
    // account.
    return _accountState ? _accountState->account()->uuid() : QUuid();
}

GraphApi::Space *FolderWizardPrivate::currentSpace() const
{
    // Null until the spaces page is set and a space is chosen there.
    return _spacesPage ? _spacesPage->currentSpace() : nullptr;
}

QUrl FolderWizardPrivate::davUrl() const
{
    auto *space = currentSpace();
    if (!HV_ENSURE(space)) {
        return {};
    }
    // Reading and writing both use the decoded form, so an escaped percent sign survives:
    // "/a%2520b" is read as "/a%20b" and stored as "/a%2520b/", not with a space.
    QUrl url = space->webdavUrl();
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) {
        url.setPath(path + QLatin1Char('/'), QUrl::DecodedMode);
    }
    return url;
}

QString FolderWizardPrivate::initialLocalPath() const
{
    if (_accountState && _accountState->account()->hasDefaultSyncRoot()) {
        return _accountState->account()->defaultSyncRoot();
    }
    return FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SpacesSyncRoot, accountUuid());
}

QString FolderWizardPrivate::localPath() const
{
    auto *space = currentSpace();
    if (!HV_ENSURE(space)) {
        return {};
    }
    const QString parent = FolderMan::spaceParentPath(initialLocalPath(), space->displayName());
    const QString path = FolderMan::findGoodPathForNewSyncFolder(parent, space->localFolderName(), FolderMan::NewFolderType::SpaceFolder, accountUuid());
    // The name comes from the server: whatever the folder manager makes of it, the folder stays below the root.
    const QString canonicalParent = FileSystem::canonicalPath(parent);
    // A path equal to the parent is refused as well, since the space would then take the folder
    // meant to hold several. Both sides are made canonical first, so that links in a path do not
    // distort the comparison.
    const auto below = FileSystem::isChildPathOf2(FileSystem::canonicalPath(path), canonicalParent);
    if (below.testFlag(FileSystem::ChildResult::IsChild) && !below.testFlag(FileSystem::ChildResult::IsEqual)) {
        return path;
    }
    const QString inside = QDir::cleanPath(canonicalParent + QLatin1Char('/') + space->localFolderName());
    qCWarning(lcFolderWizard) << "The folder" << path << "for the space" << space->displayName() << "is not below" << canonicalParent << ", using" << inside;
    return inside;
}

QString FolderWizardPrivate::displayName() const
{
    auto *space = currentSpace();
    return HV_ENSURE(space) ? space->displayName() : QString();
}

QString FolderWizardPrivate::spaceId() const
{
    auto *space = currentSpace();
    return HV_ENSURE(space) ? space->id() : QString();
}

uint32_t FolderWizardPrivate::priority() const
{
    auto *space = currentSpace();
    return HV_ENSURE(space) ? space->priority() : 0;
}

bool FolderWizardPrivate::useVirtualFiles() const
{
    return VfsPluginManager::instance().bestAvailableVfsMode() != Vfs::Mode::Off;
}

}
