/*
 * Scans the group folders for entries that belong to no sync folder, then either offers to create
 * them on Ordivo or blocks them with a notification that gives the reason. An accepted offer
 * becomes a network request, and its reply leads to a move to the server's name and a refresh of
 * the spaces. State between scans is kept by path in shared sets and maps, so a renamed item
 * counts as a new one. Questions and requests do not block, which is why a path is marked busy
 * until its answer is in.
 */
#include "ordivo/ordivoorganizer.h"

#include "account/account.h"
#include "accountstate/accountstate.h"
#include "application/application.h"
#include "common/filesystembase/filesystembase.h"
#include "dialogs/dialogrunner.h"
#include "filemanager/showinfilemanager.h"
#include "graphapi/spacesmanager.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "notifications/systemnotification.h"
#include "notifications/systemnotificationmanager.h"
#include "notifications/systemnotificationrequest.h"
#include "ordivo/ordivoorganizerhelpers.h"
#include "theme/theme.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace HVX {

using namespace OrdivoHelpers;

namespace {
    // The directory holds a sync folder's journal: the business of the missing roots, not of new items.
    bool holdsJournal(const QString &dir)
    {
        // The names start with a dot, so without the Hidden filter the listing could leave them
        // out.
        return !QDir(dir).entryList({QStringLiteral(".sync_*.db")}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
    }

    // Serves sets and maps alike: where the iterator has key(), the path is the key and *it would
    // be the stored value. erase() returns the next iterator, so the loop must not advance again.
    template <typename Container>
    void dropVanished(Container &paths)
    {
        for (auto it = paths.begin(); it != paths.end();) {
            if constexpr (requires { it.key(); }) {
                it = QFileInfo::exists(it.key()) ? std::next(it) : paths.erase(it);
            } else {
                it = QFileInfo::exists(*it) ? std::next(it) : paths.erase(it);
            }
        }
    }
}

// The order matters: stale state goes first, then pending moves are retried, then the folders are
// listed. A folder moved by the retry is thus already in _recentlyCreated when the listing meets
// it, and no question is asked about it.
void OrdivoOrganizer::handleNewItems()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = _recentlyCreated.begin(); it != _recentlyCreated.end();) {
        // An entry shields its path from the scan only for a limited time. If no sync folder has
        // taken the path by then, it is examined again like any new item.
        const bool expired = now - it.value() > RecentlyCreatedLifetime.count() || !QFileInfo::exists(it.key());
        it = expired ? _recentlyCreated.erase(it) : std::next(it);
    }
    // Forgetting vanished paths lets a later item at the same path start afresh, with its own
    // question or notification.
    dropVanished(_blockedItems);
    dropVanished(_awaitingName);
    dropVanished(_refused);
    dropVanished(_failedSetups);
    retryPendingMoves(now);

    const QString root = syncRoot();
    for (const auto group : {Ordivo::Group::SharedFolders, Ordivo::Group::Projects, Ordivo::Group::FutureProjects}) {
        const QString dir = Ordivo::groupPath(root, group);
        // A group folder can be absent: ensureGroupFolders makes the one for future projects only
        // for users who can plan.
        if (!QFileInfo(dir).isDir()) {
            continue;
        }
        const auto entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const auto &entry : entries) {
            const QString path = QDir::cleanPath(entry.absoluteFilePath());
            const QString name = entry.fileName();
            // The skipped entries are already handled elsewhere. Among the shared folders lie the
            // other groups' own folders, which are not candidates. A path in _failedSetups belongs
            // to a space whose setup is tried again by addMissingSpaces, so offering to create it
            // would be wrong. Directories with a journal, and renamed group folders, are left to
            // handleMissingRoots. Those last two checks read the disk, so they run only when the
            // others have not decided.
            if (Ordivo::isIgnoredEntry(name) || (group == Ordivo::Group::SharedFolders && Ordivo::isGroupFolderName(name)) || folderAtPath(path)
                || _busyPaths.contains(path) || _recentlyCreated.contains(path) || _pendingMoves.contains(path) || _failedSetups.contains(path)
                || (entry.isDir() && (holdsJournal(path) || isRenamedGroupFolder(path)))) {
                continue;
            }
            handleNewItem(group, path, entry.isDir());
        }
    }
}

// Retries the moves that failed after the server had already created the folder. Each entry maps
// the local path to the full target path, which is split again for the move: "/r/F/Lago" gives
// directory "/r/F" and name "Lago".
void OrdivoOrganizer::retryPendingMoves(qint64 now)
{
    for (auto it = _pendingMoves.begin(); it != _pendingMoves.end();) {
        // Copies, not references: both are still used after erase() has removed the entry.
        const QString path = it.key();
        const QString target = it.value();
        if (!QFileInfo::exists(path)) {
            it = _pendingMoves.erase(it);
            continue;
        }
        switch (Ordivo::moveToServerName(path, parentDir(target), leafName(target))) {
        case Ordivo::MoveResult::Moved:
            // Keeps the scan from treating the folder as new before addMissingSpaces links it to
            // its space.
            _recentlyCreated.insert(target, now);
            it = _pendingMoves.erase(it);
            break;
        case Ordivo::MoveResult::NameTaken:
            it = _pendingMoves.erase(it);
            block(path, nameTakenMessage(leafName(target), parentDir(target)));
            break;
        case Ordivo::MoveResult::MoveFailed:
            // The entry stays for the next scan, with no message: createdOnServer has already
            // asked the user to close the open files.
            ++it;
            break;
        }
    }
}

// Runs again for the same item at each scan that does not skip it, so each branch has to bear
// repetition: offers are silenced by _refused, blocks by the comparison in block().
void OrdivoOrganizer::handleNewItem(Ordivo::Group group, const QString &path, bool isDir)
{
    // While nothing is known about the spaces, the decision rests on a default SpacesInfo.
    const auto action = Ordivo::actionForNewItem(group, isDir, leafName(path), _spaces ? *_spaces : Ordivo::SpacesInfo());
    const bool offered = action == Ordivo::LocalAction::CreateFutureProject || action == Ordivo::LocalAction::CreateSharedFolder;
    // Only offers are silenced. An item that is now to be rejected still reaches block(), so its
    // reason stays current.
    if (offered && _refused.contains(path)) {
        return;
    }
    switch (action) {
    case Ordivo::LocalAction::CreateFutureProject:
        // An earlier scan may have blocked this path for a reason that no longer holds, so that is
        // cleared before asking.
        unblock(path);
        askCreateFutureProject(path, group);
        return;
    case Ordivo::LocalAction::CreateSharedFolder:
        unblock(path);
        askCreateRootFolder(path);
        return;
    case Ordivo::LocalAction::WaitForName:
        // The first scan only notes the path, which leaves the user time to finish typing a name.
        // The notification comes if a later scan finds the item still there under the same name; a
        // rename removes the old path through dropVanished.
        if (!_awaitingName.contains(path)) {
            _awaitingName.insert(path);
            return;
        }
        block(path, group == Ordivo::Group::SharedFolders ? tr("Dai un nome alla cartella: diventerà il nome della cartella condivisa.")
                                                           : tr("Dai un nome alla cartella: diventerà il nome del progetto futuro."));
        return;
    case Ordivo::LocalAction::AlreadyOnServer:
        // The space exists but is not linked yet. The path is shielded from further scans while
        // the refresh brings the data that lets addMissingSpaces link it.
        _recentlyCreated.insert(path, QDateTime::currentMSecsSinceEpoch());
        refreshSpaces();
        return;
    case Ordivo::LocalAction::RejectInProjects:
    case Ordivo::LocalAction::RejectFutureProject:
    case Ordivo::LocalAction::RejectTopLevelFolder:
    case Ordivo::LocalAction::RejectProjectCode:
    case Ordivo::LocalAction::RejectFile:
        block(path, rejectionText(action));
        return;
    }
}

// Reached from both project groups. Whichever one the folder was made in, it is moved into the
// future projects once the server has created it; only the question differs, since from the
// projects folder the user must be told about the change of place.
void OrdivoOrganizer::askCreateFutureProject(const QString &path, Ordivo::Group group)
{
    const QString name = leafName(path).trimmed();
    const QString prefix = Theme::instance()->projectSpacePrefix();
    // With prefix "P" and a folder "Lago" the hint shows «P…-Lago»: the number is unknown until
    // the server assigns it.
    const QString hint = tr("Ordivo gli dà il prossimo numero di progetto e la cartella prende il nome completo («%1…-%2»). Finché non viene "
                            "pubblicato lo vedono solo la Direzione e l'amministratore della piattaforma.")
                             .arg(prefix, name);
    const QString text = group == Ordivo::Group::Projects
        ? tr("Creare il progetto futuro «%1»?\n\nLa cartella va in «%2»: diventerà un progetto in «%3» quando lo pubblicherai. %4")
              .arg(name, groupLabel(Ordivo::Group::FutureProjects), groupLabel(Ordivo::Group::Projects), hint)
        : tr("Creare il progetto futuro «%1»?\n\n%2").arg(name, hint);
    // The failure text is passed with its %1 still open; askCreate fills it with the server's
    // message.
    askCreate(path, tr("Nuovo progetto futuro"), text, tr("Crea progetto futuro"), Ordivo::futureProjectPath(),
        tr("Il progetto non è stato creato: la cartella resta solo sul PC. Rinominala per riprovare."), tr("Progetto non creato: %1"),
        Ordivo::groupPath(syncRoot(), Ordivo::Group::FutureProjects));
}

void OrdivoOrganizer::askCreateRootFolder(const QString &path)
{
    const QString name = leafName(path).trimmed();
    // The target is the directory the folder is already in, so at most its name changes.
    askCreate(path, tr("Nuova cartella condivisa"),
        tr("Creare la cartella condivisa «%1»?\n\nChi può entrarci lo scegli nella pagina Documenti di Ordivo («Chi può entrare»). All'inizio "
           "la vedi solo tu.")
            .arg(name),
        tr("Crea cartella"), Ordivo::sharedFolderPath(), tr("La cartella non è stata creata in Ordivo: resta solo sul PC. Rinominala per riprovare."),
        tr("Cartella non creata: %1"), parentDir(path));
}

// Asks, sends the request and handles the reply, for both kinds of folder. The path stays in
// _busyPaths from the question to the refusal or the reply, and each way out must remove it, or
// later scans would skip the item for good.
void OrdivoOrganizer::askCreate(const QString &path, const QString &title, const QString &text, const QString &acceptText,
    const QString &requestPath, const QString &refusedText, const QString &failedText, const QString &targetDirectory)
{
    const QString name = leafName(path).trimmed();
    // Must precede showing the box: it does not block, so a scan can run while it is open and
    // would ask a second time.
    _busyPaths.insert(path);
    auto *box = askBox(title, text, acceptText);
    connect(box, &QMessageBox::finished, this, [=, this] {
        // Anything but the accept button counts as a no, including a box closed without a click.
        const bool accepted = box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
        auto *job = accepted ? makeRequest(requestPath, Ordivo::futureProjectRequest(name)) : nullptr;
        // A request that could not be made ends like a refusal: nothing was sent, and the folder
        // stays local.
        if (!job) {
            _busyPaths.remove(path);
            _refused.insert(path);
            block(path, refusedText);
            return;
        }
        connect(job, &AbstractNetworkJob::finishedSignal, this, [=, this] {
            _busyPaths.remove(path);
            // Set before the outcome is known. Whether the creation failed, or it worked but the
            // move did not, the same path must not be offered again, as a second yes would send a
            // second request. Renaming the folder gives it a new path and so a new question; a
            // successful move removes the entry.
            _refused.insert(path);
            const int status = job->httpStatusCode();
            if (const auto serverName = Ordivo::createdFolderName(status, job->data())) {
                createdOnServer(path, *serverName, targetDirectory);
            } else if (status == 201) {
                // Created, but under a name that cannot be a folder here: nothing is renamed or linked.
                block(path,
                    tr("Ordivo l'ha creata con un nome che sul PC non si può usare («%1»): la cartella resta solo sul PC.")
                        .arg(job->data().value(QLatin1String("name")).toString()));
            } else {
                block(path, failedText.arg(Ordivo::serverMessage(*job)));
            }
        });
        job->start();
    });
    showDialog(box);
}

// Brings the local folder to the place and name the server chose. The server side already exists
// at this point, so no outcome may lead to a new offer for the same path: except after a
// successful move, it stays in _refused.
void OrdivoOrganizer::createdOnServer(const QString &path, const QString &serverName, const QString &targetDirectory)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // An empty server name keeps the local one. Otherwise "Lago" with the server name "P-12-Lago"
    // gets a target that ends in "/P-12-Lago".
    const QString name = serverName.isEmpty() ? leafName(path) : serverName;
    const QString target = QDir::cleanPath(targetDirectory) + QLatin1Char('/') + name;
    // The group folder may not exist yet, and the move needs it.
    QDir().mkpath(targetDirectory);
    switch (Ordivo::moveToServerName(path, targetDirectory, serverName)) {
    case Ordivo::MoveResult::NameTaken:
        block(path, nameTakenMessage(leafName(target), targetDirectory));
        break;
    case Ordivo::MoveResult::MoveFailed:
        // handleNewItems skips paths in this map and lets retryPendingMoves try again at each
        // scan.
        _pendingMoves.insert(path, target);
        notify(tr("Chiudi i file aperti in «%1»").arg(leafName(path)),
            tr("Ordivo l'ha creata con il nome «%1»: Pelmor Docs la sposta e la sincronizza appena i file sono chiusi.").arg(leafName(target)),
            QString());
        break;
    case Ordivo::MoveResult::Moved:
        // The old path is free again: a new folder made there later deserves its own question.
        _refused.remove(path);
        _recentlyCreated.insert(target, now);
        notify(tr("«%1» creata in Ordivo").arg(leafName(target)), tr("La cartella si sincronizza tra pochi secondi, con i file che ci hai messo."),
            QString());
        if (_accountState) {
            // addMissingSpaces can link the folder only once the spaces manager lists the new
            // space.
            _accountState->account()->spacesManager()->refresh();
        }
        break;
    }
    // Needed after each of the three results, because the server has a new entry even when the
    // local move failed.
    refreshSpaces();
}

// Scans report the same item again and again; an unchanged reason is dropped here, so the user is
// notified once. A different reason replaces the old one and is notified.
void OrdivoOrganizer::block(const QString &path, const QString &reason)
{
    if (const auto it = _blockedItems.constFind(path); it != _blockedItems.cend() && it.value() == reason) {
        return;
    }
    qCInfo(lcOrdivoOrganizer) << "Non sincronizzata:" << path << reason;
    _blockedItems.insert(path, reason);
    notify(tr("«%1» non si sincronizza").arg(leafName(path)), reason, path);
}

// Clears all that earlier scans remembered about the path, so a later block with the same reason
// is notified again and a refused offer can be made again.
void OrdivoOrganizer::unblock(const QString &path)
{
    _blockedItems.remove(path);
    _awaitingName.remove(path);
    _refused.remove(path);
}

// The path decides the kind of notification: with one, it offers buttons to move or show that
// item; with an empty one, it is plain news.
void OrdivoOrganizer::notify(const QString &title, const QString &message, const QString &path)
{
    auto *application = Application::instance();
    if (!application || !application->systemNotificationManager()) {
        qCWarning(lcOrdivoOrganizer) << "Nessuna notifica possibile:" << title << message;
        return;
    }
    SystemNotificationRequest request(title, message, Theme::instance()->applicationIcon());
    const QString moveText = tr("Sposta…");
    if (!path.isEmpty()) {
        request.setButtons({moveText, tr("Mostra")});
    }
    auto *notification = application->systemNotificationManager()->notify(request);
    if (notification && !path.isEmpty()) {
        // The button is recognised by its label, so the comparison uses the very string given to
        // setButtons.
        connect(notification, &SystemNotification::buttonClicked, this, [this, path, moveText](const QString &button) {
            if (button == moveText) {
                moveBlockedElsewhere(path);
            } else {
                showInFileManager(path);
            }
        });
    }
}

void OrdivoOrganizer::moveBlockedElsewhere(const QString &path)
{
    auto *dialog = new QFileDialog(
        nullptr, tr("Dove spostare «%1»?").arg(leafName(path)), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this, path](const QString &chosen) {
        if (chosen.isEmpty()) {
            return;
        }
        const QString base = QDir::cleanPath(chosen) + QLatin1Char('/');
        QString target = base + leafName(path);
        // Finds a free name: if "Lago" is taken it tries "Lago (2)", then "Lago (3)". The link
        // check is separate because exists() follows links and is false for one whose target is
        // gone.
        for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
            target = base + QStringLiteral("%1 (%2)").arg(leafName(path)).arg(n);
        }
        // State is cleared only after the move has worked; on failure the item remains blocked
        // where it is.
        if (FileSystem::rename(path, target)) {
            unblock(path);
            showInFileManager(target);
            return;
        }
        auto *box = new QMessageBox(QMessageBox::Warning, Theme::instance()->appNameGUI(),
            tr("Non sono riuscito a spostare «%1» (forse un file è aperto, o la destinazione è su un altro disco). Spostala a mano con Esplora "
               "file.")
                .arg(leafName(path)),
            QMessageBox::Ok);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        DialogRunner::open(box);
    });
    showDialog(dialog);
}

// Undoes a move or rename made by the user. When both paths are already the same, nothing is
// renamed and the message is still shown. The success notice carries no path and so no buttons;
// the failure notice passes the present location, so the user can open it and put the folder back
// by hand.
void OrdivoOrganizer::moveBack(const QString &from, const QString &to, const QString &message)
{
    QString error;
    if (Ordivo::samePath(from, to) || FileSystem::rename(from, to, &error)) {
        notify(leafName(to), message, QString());
        return;
    }
    qCWarning(lcOrdivoOrganizer) << "Non riesco a rimettere" << from << "in" << to << error;
    notify(tr("Rimetti «%1» al suo posto").arg(leafName(to)),
        tr("%1\n\nPelmor Docs non è riuscito a spostarla (forse c'è un file aperto): riportala a mano in «%2».").arg(message, parentDir(to)), from);
}

}
