/*
 * Publishes a future project on the server and moves its folder among the projects, opens the web
 * page that matches a local path, and fills the Ordivo menu. Publishing begins either with a
 * question, once the folder has been moved, or directly from the shell; both routes meet in
 * publish(), and onPublished() handles the answer. Until then the paths involved stay in
 * _busyPaths, and each way out takes them off again. _spaces links a folder to its space and may
 * hold nothing, so it is tested before each use.
 */
#include "ordivo/ordivoorganizer.h"

#include "account/account.h"
#include "accountstate/accountstate.h"
#include "filemanager/showinfilemanager.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "ordivo/ordivoorganizerhelpers.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <algorithm>

namespace HVX {

using namespace OrdivoHelpers;

void OrdivoOrganizer::askPublish(Folder *folder, const QString &newPath)
{
    const QString formerPath = folder->cleanPath();
    const QString spaceId = folder->definition().spaceId();
    // The folder already lies at newPath while the folder object still points at formerPath, so
    // both are marked. The marks outlast a yes: publish() or onPublished() removes them.
    _busyPaths.insert(formerPath);
    _busyPaths.insert(newPath);
    auto *box = askBox(tr("Pubblicare «%1»?").arg(leafName(formerPath)),
        tr("Pubblicare il progetto? Diventerà visibile a tutti in Panoramica e la cartella passerà in Progetti con lo stesso numero."), tr("Pubblica"));
    // The handler holds copies of the strings and not the folder object, so the answer may come
    // after that object is gone.
    connect(box, &QMessageBox::finished, this, [=, this] {
        // clickedButton() is null when the box was closed with no button to stand for it; that
        // counts as a no.
        if (box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole) {
            publish(spaceId, newPath, formerPath);
            return;
        }
        _busyPaths.remove(formerPath);
        _busyPaths.remove(newPath);
        moveBack(newPath, formerPath,
            tr("Il progetto non è stato pubblicato: la cartella è tornata in «%1».").arg(groupLabel(Ordivo::Group::FutureProjects)));
    });
    showDialog(box);
}

void OrdivoOrganizer::publish(const QString &spaceId, const QString &currentPath, const QString &formerPath)
{
    // Without a space entry or a request this ends like a refusal: marks off, folder back. From
    // the shell both paths are equal, so the two removals clear one mark.
    const auto *entry = _spaces ? _spaces->entry(spaceId) : nullptr;
    auto *job = entry ? makeRequest(Ordivo::publishPath(entry->plantId), QJsonObject()) : nullptr;
    if (!job) {
        _busyPaths.remove(currentPath);
        _busyPaths.remove(formerPath);
        moveBack(currentPath, formerPath, tr("Pubblicazione non riuscita: riprova."));
        return;
    }
    // spaceId may refer into an entry of _spaces, as it does when publishFromShell() calls, and
    // that entry can be replaced while the request runs; [=] keeps copies instead.
    connect(job, &AbstractNetworkJob::finishedSignal, this, [=, this] { onPublished(job, spaceId, currentPath, formerPath); });
    job->start();
}

void OrdivoOrganizer::onPublished(JsonJob *job, const QString &spaceId, const QString &currentPath, const QString &formerPath)
{
    _busyPaths.remove(currentPath);
    _busyPaths.remove(formerPath);
    // Any status but 200 is a failure, other 2xx codes included.
    if (job->httpStatusCode() != 200) {
        moveBack(currentPath, formerPath, tr("Pubblicazione non riuscita: %1").arg(Ordivo::serverMessage(*job)));
        return;
    }
    // Corrects the held entry at once, so that readers of _spaces see a project before the refresh
    // below is answered. The answer or the entry may have gone during the request, hence both
    // tests.
    if (_spaces) {
        if (auto it = _spaces->entries.find(spaceId); it != _spaces->entries.end()) {
            it->kind = Ordivo::SpaceKind::Project;
        }
    }
    // The name is taken from formerPath, so a different name in currentPath does not carry over.
    const QString target = Ordivo::groupPath(syncRoot(), Ordivo::Group::Projects) + QLatin1Char('/') + leafName(formerPath);
    bool inPlace = true;
    if (auto *folder = folderForSpace(spaceId)) {
        // From the shell the folder still lies among the future projects; after the question it is already there.
        inPlace = FolderMan::instance()->relocateFolder(folder, target, Ordivo::samePath(currentPath, formerPath)) != nullptr;
    }
    if (inPlace) {
        notify(tr("«%1» pubblicato").arg(leafName(target)),
            tr("Ora lo vedono tutti in Panoramica e la cartella è in «%1».").arg(groupLabel(Ordivo::Group::Projects)), QString());
    } else {
        // Published on Ordivo, but the folder is not where the projects are: the next reconciliation moves it.
        notify(tr("«%1» pubblicato in Ordivo").arg(leafName(target)),
            tr("La cartella non si è potuta spostare in «%1» (forse c'è un file aperto, o c'è già una cartella con questo nome): Pelmor Docs "
               "riprova più tardi.")
                .arg(groupLabel(Ordivo::Group::Projects)),
            QString());
    }
    refreshSpaces();
}

void OrdivoOrganizer::publishFromShell(const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    const auto *folder = folderAtPath(cleaned);
    const auto *entry = folder && _spaces ? _spaces->entry(folder->definition().spaceId()) : nullptr;
    // The mark is set here because publish() only removes marks. Nothing has moved yet, so one
    // path serves as both current and former.
    if (entry && entry->kind == Ordivo::SpaceKind::FutureProject) {
        _busyPaths.insert(cleaned);
        publish(entry->spaceId, cleaned, cleaned);
        return;
    }
    notify(tr("Pubblicazione non riuscita: riprova."), tr("Pelmor Docs non riconosce «%1» come progetto futuro.").arg(leafName(cleaned)), QString());
}

void OrdivoOrganizer::openInOrdivo(const QString &path)
{
    if (!_accountState) {
        return;
    }
    QUrl address = _accountState->account()->url();
    QString relative;
    auto *folderMan = FolderMan::instance();
    auto *folder = folderMan ? folderMan->folderForPath(QDir::cleanPath(path), &relative) : nullptr;
    const auto *entry = folder && _spaces ? _spaces->entry(folder->definition().spaceId()) : nullptr;
    if (entry) {
        // The site is shown folders, so a file gives way to its parent: "/a/b.pdf" becomes "/a",
        // and "/b.pdf" becomes an empty string, which turns into "/" below. A path that does not
        // exist on disk is treated as a folder.
        QString spacePath = QLatin1Char('/') + relative;
        if (QFileInfo(path).isFile()) {
            spacePath.truncate(spacePath.lastIndexOf(QLatin1Char('/')));
        }
        // "/a/" becomes "/a"; the size test keeps the lone "/" of the space's root.
        while (spacePath.size() > 1 && spacePath.endsWith(QLatin1Char('/'))) {
            spacePath.chop(1);
        }
        address = Ordivo::siteUrl(address, *entry, spacePath.isEmpty() ? QStringLiteral("/") : spacePath);
    } else {
        address.setPath(QStringLiteral("/documenti"));
    }
    // As it is opened: QUrl's own output would show the decoded form.
    qCInfo(lcOrdivoOrganizer) << "Apri in Ordivo:" << path << address.toString(QUrl::FullyEncoded);
    QDesktopServices::openUrl(address);
}

void OrdivoOrganizer::addMenuEntries(QMenu *menu)
{
    if (!_accountState) {
        return;
    }
    auto *pages = menu->addMenu(tr("Apri in Ordivo"));
    const QString root = syncRoot();
    connect(pages->addAction(tr("Documenti")), &QAction::triggered, this, [this, root] { openInOrdivo(root); });
    if (_spaces) {
        QList<std::pair<QString, QString>> entries;
        for (auto *folder : accountFolders()) {
            if (const auto *entry = _spaces->entry(folder->definition().spaceId())) {
                const QString prefix = entry->kind == Ordivo::SpaceKind::FutureProject ? tr("Progetto futuro · ") : QString();
                entries.append({prefix + leafName(folder->cleanPath()), folder->cleanPath()});
            }
        }
        // Sorting goes by the finished label, prefix included, so future projects stand together.
        // Equal labels come in no fixed order, as std::sort is not stable.
        std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
        if (!entries.isEmpty()) {
            pages->addSeparator();
        }
        for (const auto &[label, path] : std::as_const(entries)) {
            // Each action keeps its own copy of the path, since the list ends with this function.
            connect(pages->addAction(label), &QAction::triggered, this, [this, path] { openInOrdivo(path); });
        }
    }
    if (_blockedItems.isEmpty()) {
        return;
    }
    auto *blocked = menu->addMenu(tr("Non sincronizzate (%1)").arg(_blockedItems.size()));
    for (auto it = _blockedItems.cbegin(); it != _blockedItems.cend(); ++it) {
        const QString path = it.key();
        auto *item = blocked->addMenu(leafName(path));
        item->setToolTipsVisible(true);
        // The value stored for the path is shown as a disabled line, to be read and not clicked.
        item->addAction(it.value())->setEnabled(false);
        item->addSeparator();
        connect(item->addAction(tr("Mostra in Esplora file")), &QAction::triggered, this, [path] { showInFileManager(path); });
        connect(item->addAction(tr("Sposta…")), &QAction::triggered, this, [this, path] { moveBlockedElsewhere(path); });
    }
}

}
