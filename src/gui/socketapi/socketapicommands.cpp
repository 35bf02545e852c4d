// The commands behind the context-menu entries: private links, sharing, Ordivo, pin states, deleting, moving
// and opening in the server's web application.

#include "socketapi/socketapi.h"

#include "account/account.h"
#include "capabilities/capabilities.h"
#include "common/asserts/asserts.h"
#include "common/filesystembase/filesystembase.h"
#include "common/utility/utility.h"
#include "dialogs/dialogrunner.h"
#include "filesystem/filesystem.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "guiutility/guiutility.h"
#include "networkjobs/webdav/privatelink.h"
#include "ordivo/ordivoorganizer.h"
#include "scheduling/syncscheduler.h"
#include "socketapi/socketlistener.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

// The category is defined in socketapi.cpp, so the commands log under the same name as the server.
Q_DECLARE_LOGGING_CATEGORY(lcSocketApi)

namespace {
// The private link with only the "details" item as its query.
QUrl detailsView(const QUrl &link, const QString &view)
{
    return HVX::Utility::concatUrlPath(link, QString(), QUrlQuery{{QStringLiteral("details"), view}});
}

// The view is captured by value because the function may be called after the command that made it
// has returned.
std::function<void(const QUrl &)> openView(const QString &view)
{
    return [view](const QUrl &link) { HVX::Utility::openBrowser(detailsView(link, view), nullptr); };
}

// A folder without an account state counts as not connected, so after a true result the state can
// be used without another null check.
bool isConnected(const HVX::Folder *folder)
{
    const auto accountState = folder->accountState();
    return accountState && accountState->isConnected();
}

// Whether the parent's record lets the item be added there: C for a file, K for a directory.
bool parentAccepts(const HVX::SocketApi::FileData &parent, bool isDirectory)
{
    // Null permissions, as for a parent without a usable record, count as a refusal.
    const auto permissions = parent.fileRecord().remotePerm();
    return !permissions.isNull()
        && permissions.hasPermission(isDirectory ? HVX::RemotePermissions::PermissionAddSubfolder : HVX::RemotePermissions::PermissionAddFile);
}

// A link to a directory is no directory here: it is removed or moved as the link.
bool isRealDirectory(const QString &path)
{
    const QFileInfo info(path);
    // isDir() follows links and is true for a link to a directory, so the second test is what
    // tells the two apart.
    return info.isDir() && !info.isSymLink();
}

// The item is where it was when the user was asked: inside a sync folder, on the same path, with no link on
// the way to it. Its folder may have gone, or a link taken the place of a directory, while the question was open.
bool isStillInFolder(const QString &path)
{
    // The path must itself come from fromItemOnDisk(), as both callers' does, or the comparison
    // would fail for an unchanged item. If "/sync/a" has since become a link to "/sync/b", then
    // "/sync/a/f" now resolves to "/sync/b/f" and is refused.
    const auto now = HVX::SocketApi::FileData::fromItemOnDisk(path);
    if (now.folder && !now.relativePath.isEmpty() && now.localPath == path) {
        return true;
    }
    qCWarning(lcSocketApi) << "Not acting on" << path << "any more: it is no longer inside a sync folder";
    return false;
}

void openMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok);
    // File names and errors come from the server too.
    box->setTextFormat(Qt::PlainText);
    // The box is made without a parent, so it has to free itself when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    HVX::DialogRunner::open(box);
}
}

namespace HVX {

// Like the next two, static and taking just the link, so that it can be passed as the function
// fetchPrivateLinkUrlHelper() calls with the result.
void SocketApi::copyUrlToClipboard(const QUrl &link)
{
    QGuiApplication::clipboard()->setText(link.toString());
}

void SocketApi::emailPrivateLink(const QUrl &link)
{
    Utility::openEmailComposer(tr("I shared something with you"), link.toString(), nullptr);
}

void SocketApi::openPrivateLink(const QUrl &link)
{
    Utility::openBrowser(link, nullptr);
}

// Finds the folder and account behind a local path and asks for the item's private link, which
// goes to targetFun. When the path is in no folder, has no record or has no account state, it
// returns without calling targetFun, and the client is not told.
void SocketApi::fetchPrivateLinkUrlHelper(const QString &localFile, const std::function<void(const QUrl &url)> &targetFun)
{
    const FileData data = FileData::fromLocalPath(localFile);
    if (!data.folder) {
        qCWarning(lcSocketApi) << "Unknown path" << localFile;
        return;
    }
    // The folder's root has an empty relative path and no record of its own, so it is let through;
    // any other item needs a valid record.
    if (!data.relativePath.isEmpty() && !data.fileRecord().isValid()) {
        return;
    }
    const auto accountState = data.folder->accountState();
    if (!accountState) {
        return;
    }
    fetchPrivateLinkUrl(accountState->account(), data.folder->webDavUrl(), data.relativePath, this, targetFun);
}

// The result goes to the clipboard and not back through the socket, so the listener stays unused
// here and in the other link commands.
void SocketApi::command_COPY_PRIVATE_LINK(const QString &localFile, SocketListener *)
{
    fetchPrivateLinkUrlHelper(localFile, &SocketApi::copyUrlToClipboard);
}

void SocketApi::command_EMAIL_PRIVATE_LINK(const QString &localFile, SocketListener *)
{
    fetchPrivateLinkUrlHelper(localFile, &SocketApi::emailPrivateLink);
}

void SocketApi::command_OPEN_PRIVATE_LINK(const QString &localFile, SocketListener *)
{
    fetchPrivateLinkUrlHelper(localFile, &SocketApi::openPrivateLink);
}

// The server's sharingRoles capability decides which value the "details" item gets: "versions"
// with it, "versionsTabView" without. A path outside every folder has no account state, so it ends
// in the helper, which logs it.
void SocketApi::command_OPEN_PRIVATE_LINK_VERSIONS(const QString &localFile, SocketListener *)
{
    const FileData data = FileData::fromLocalPath(localFile);
    const auto accountState = data.folder ? data.folder->accountState() : AccountStatePtr();
    if (accountState && accountState->account()->capabilities().filesSharing().sharingRoles) {
        fetchPrivateLinkUrl(accountState->account(), data.folder->webDavUrl(), data.relativePath, this, openView(QStringLiteral("versions")));
        return;
    }
    fetchPrivateLinkUrlHelper(localFile, openView(QStringLiteral("versionsTabView")));
}

// Sends exactly one SHARE line, with the first state that applies: no folder, not connected, the
// root, not synced, or OK. The path goes back with native separators, for example
// "SHARE:NOP:/tmp/x" for a file in no folder.
void SocketApi::command_SHARE(const QString &localFile, SocketListener *listener)
{
    const QString nativePath = QDir::toNativeSeparators(localFile);
    const FileData data = FileData::fromLocalPath(localFile);
    if (!data.folder) {
        listener->sendMessage(QStringLiteral("SHARE:NOP:") + nativePath);
        return;
    }
    if (!isConnected(data.folder)) {
        listener->sendMessage(QStringLiteral("SHARE:NOTCONNECTED:") + nativePath);
        return;
    }
    // The root has no record of its own in the journal: asked for first, or it would count as not synced.
    if (data.relativePath.isEmpty()) {
        listener->sendMessage(QStringLiteral("SHARE:CANNOTSHAREROOT:") + nativePath);
        return;
    }
    if (!data.fileRecord().isValid()) {
        listener->sendMessage(QStringLiteral("SHARE:NOTSYNCED:") + nativePath);
        return;
    }
    listener->sendMessage(QStringLiteral("SHARE:OK:") + nativePath);
    // The account state is not null here, as isConnected() has already checked it.
    const AccountPtr account = data.folder->accountState()->account();
    // Without sharing roles the OK line is all that happens; no browser is opened.
    if (account->capabilities().filesSharing().sharingRoles) {
        fetchPrivateLinkUrl(account, data.folder->webDavUrl(), data.relativePath, this, openView(QStringLiteral("sharing")));
    }
}

void SocketApi::command_OPEN_IN_ORDIVO(const QString &localFile, SocketListener *)
{
    const QString path = QDir::fromNativeSeparators(localFile);
    // A path no organizer takes is ignored without a reply.
    if (auto *organizer = OrdivoOrganizer::forPath(path)) {
        organizer->openInOrdivo(path);
    }
}

namespace {
    // Sets one pin state on every path of a list separated by U+001E. A path outside the folders,
    // or in a folder that is not ready, is skipped and the rest are still handled.
    void setPinStates(const QString &filesArg, PinStateEnums::PinState state)
    {
        for (const QString &file : SocketApi::splitFileList(filesArg)) {
            const auto data = SocketApi::FileData::fromItemOnDisk(file);
            if (!data.folder || !data.folder->isReady()) {
                continue;
            }
            // The state is set and the path marked for local discovery before the folder is
            // queued, so that the run it starts finds both.
            data.folder->vfs().setPinState(data.relativePath, state);
            data.folder->schedulePathForLocalDiscovery(data.relativePath);
            FolderMan::instance()->scheduler()->enqueueFolder(data.folder, SyncScheduler::Priority::Medium);
        }
    }
}

void SocketApi::command_MAKE_AVAILABLE_LOCALLY(const QString &filesArg, SocketListener *)
{
    setPinStates(filesArg, PinStateEnums::PinState::AlwaysLocal);
}

void SocketApi::command_MAKE_ONLINE_ONLY(const QString &filesArg, SocketListener *)
{
    setPinStates(filesArg, PinStateEnums::PinState::OnlineOnly);
}

// Returns the folder only for an item below its root; the empty relative path is what tells a
// root. The message is opened here, so a caller that gets null simply returns.
Folder *SocketApi::folderForItemCommand(const FileData &data)
{
    // Deleting or moving acts on the user's files and, through the next run, on the server: only items inside
    // a sync folder, never a root itself, and nothing the shell names elsewhere.
    if (data.folder && !data.relativePath.isEmpty()) {
        return data.folder;
    }
    qCWarning(lcSocketApi) << "Refusing to act on a path outside every sync folder:" << data.localPath;
    openMessageBox(QMessageBox::Warning, tr("Error"),
        tr("»%1« is not inside a sync folder. It is left as it is.").arg(QDir::toNativeSeparators(data.localPath)));
    return nullptr;
}

// Asks first and deletes only in the button handler, while the command itself returns with the
// question still open. The handler therefore takes just the path and the kind of item: the folder
// found now may be gone by the time of the answer.
void SocketApi::command_DELETE_ITEM(const QString &localFile, SocketListener *)
{
    const FileData data = FileData::fromItemOnDisk(localFile);
    if (!folderForItemCommand(data)) {
        return;
    }
    const QString path = data.localPath;
    // Chooses the wording now and is compared again after the answer, so that the user's yes
    // covers just the kind of item named in the question.
    const bool isDirectory = isRealDirectory(path);
    const QString name = QFileInfo(path).fileName();
    auto *box = new QMessageBox(QMessageBox::Question, tr("Confirm deletion"),
        isDirectory ? tr("Do you want to delete the directory »%1« and all its contents permanently?").arg(name)
                    : tr("Do you want to delete the file »%1« permanently?").arg(name),
        QMessageBox::Yes | QMessageBox::No);
    // Pressing Enter without choosing keeps the item.
    box->setDefaultButton(QMessageBox::No);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With this object as context, the connection ends when the server object goes. The box is the
    // sender, so its pointer is valid inside the handler.
    connect(box, &QMessageBox::buttonClicked, this, [box, path, isDirectory](QAbstractButton *button) {
        if (box->standardButton(button) != QMessageBox::Yes || !isStillInFolder(path)) {
            return;
        }
        // Only what the user was asked about: a directory that became a link, or the other way round, stays.
        if (isRealDirectory(path) != isDirectory) {
            qCWarning(lcSocketApi) << "Not deleting" << path << ": it changed while the question was open";
            return;
        }
        // A link to a directory has isDirectory false and takes the single-item branch, so it is
        // not walked into.
        if (isDirectory) {
            QList<FileSystem::RemoveEntry> removed;
            QList<FileSystem::RemoveEntry> locked;
            QList<FileSystem::RemoveError> errors;
            FileSystem::removeRecursively(path, removed, locked, errors);
        } else {
            FileSystem::remove(path);
        }
    });
    DialogRunner::open(box);
}

// Offers a target in a file dialog and renames once the user has picked one. As with deleting, the
// item is checked again at that moment, because the dialog may stay open for long.
void SocketApi::command_MOVE_ITEM(const QString &localFile, SocketListener *)
{
    const FileData data = FileData::fromItemOnDisk(localFile);
    auto *folder = folderForItemCommand(data);
    if (!folder) {
        return;
    }
    QString defaultPath = data.relativePath;
    // For a conflict file the dialog proposes the base name the journal gives, not the conflict
    // name.
    if (Utility::isConflictFile(defaultPath)) {
        defaultPath = folder->journalDb()->conflictFileBaseName(defaultPath);
    }
    // Where the parent does not accept new items, the proposal moves up to the folder's root:
    // "docs/a.txt" in "/sync" becomes "/sync/a.txt" instead of "/sync/docs/a.txt". An item
    // directly under the root gets the same proposal either way.
    if (!parentAccepts(data.parentDirectory(), QFileInfo(data.localPath).isDir())) {
        defaultPath = QFileInfo(defaultPath).fileName();
    }
    defaultPath = QDir(folder->path()).filePath(defaultPath);

    auto *dialog = new QFileDialog(nullptr, tr("Select new location..."), defaultPath);
    // Save mode lets the user enter a name that does not exist yet, which an open dialog would
    // refuse.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only the path is kept for the handler, not the FileData, whose folder pointer could be stale
    // by then.
    const QString source = data.localPath;
    connect(dialog, &QFileDialog::fileSelected, this, [source](const QString &target) {
        if (target.isEmpty() || !isStillInFolder(source)) {
            return;
        }
        QString error;
        // The rename fills in the error text, which is both logged and shown, since the shell gets
        // no reply.
        if (!FileSystem::uncheckedRenameReplace(source, target, &error)) {
            qCWarning(lcSocketApi) << "Rename error:" << error;
            openMessageBox(QMessageBox::Warning, tr("Error"), tr("Moving file failed:\n\n%1").arg(error));
        }
    });
    DialogRunner::open(dialog);
}

// Opens the item through the account's app provider, which is given the file id from the journal.
// An item without a valid record, or a folder without an account state, opens nothing.
void SocketApi::command_OPEN_APP_LINK(const QString &localFile, SocketListener *)
{
    const FileData data = FileData::fromLocalPath(localFile);
    if (!HV_ENSURE(data.folder)) {
        return;
    }
    const SyncJournalFileRecord record = data.fileRecord();
    const auto accountState = data.folder->accountState();
    if (record.isValid() && accountState) {
        const AccountPtr account = accountState->account();
        account->appProvider().open(account, localFile, record.fileId());
    }
}

}
