/*
 * Tells the user what happened in a folder. After a run, showSyncResultPopup turns the counts in
 * _syncResult into at most one message per kind of change, which createGuiLog words and notify
 * hands to the notification manager. A changed path that selective sync excludes takes the same
 * way out through notify. An unreliable watcher gets a message box instead.
 */
#include "folder/folder.h"

#include "application/application.h"
#include "dialogs/dialogrunner.h"
#include "notifications/systemnotificationmanager.h"
#include "resources/fonticons/fonticon.h"
#include "theme/theme.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFolder)

namespace {
// Both glyphs are private use code points, so they show as icons only in a font that defines them.
const QChar syncActivityGlyph(0xF021);
const QChar warningGlyph(0xF06A);

// Without an application object or a notification manager the message goes to the log only, so
// callers need not check for either.
void notify(const QString &title, const QString &text, QChar glyph)
{
    auto *application = HVX::Application::instance();
    if (!application || !application->systemNotificationManager()) {
        qCInfo(lcFolder) << "No notification manager for" << title << text;
        return;
    }
    application->systemNotificationManager()->notify(
        HVX::SystemNotificationRequest(title, text, HVX::Resources::FontIcon(glyph, HVX::Resources::FontIcon::Size::Normal, QColor())));
}

// Expects forward slashes, so paths must come here before toNativeSeparators: "docs/a.txt" gives
// "docs", and "a.txt" in the root gives an empty string.
QString directoryOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}
}

namespace HVX {

// Must run before syncFinished is emitted: the scheduler may start the next run from within that
// signal, and startSync resets _syncResult.
void Folder::showSyncResultPopup()
{
    // The count guards the access below: the first item is dereferenced only when at least one was
    // counted. The blocks that follow keep to the same pattern.
    if (const int count = _syncResult.numNewItems(); count > 0) {
        createGuiLog(_syncResult.firstItemNew()->destination(), LogStatus::Added, count);
    }
    if (const int count = _syncResult.numRemovedItems(); count > 0) {
        createGuiLog(_syncResult.firstItemDeleted()->destination(), LogStatus::Removed, count);
    }
    if (const int count = _syncResult.numUpdatedItems(); count > 0) {
        createGuiLog(_syncResult.firstItemUpdated()->destination(), LogStatus::Updated, count);
    }
    if (const int count = _syncResult.numRenamedItems(); count > 0) {
        const auto renamed = _syncResult.firstItemRenamed();
        // An unchanged directory means a new name, any other a move: "docs/a.txt" to "docs/b.txt"
        // is NameChanged, to "old/a.txt" is Moved. The first item alone decides the wording for
        // the whole group, even if the others differ.
        const LogStatus status = directoryOf(renamed->_renameTarget) == directoryOf(renamed->localName()) ? LogStatus::NameChanged : LogStatus::Moved;
        createGuiLog(renamed->localName(), status, count, renamed->_renameTarget);
    }
    if (const int count = _syncResult.numNewConflictItems(); count > 0) {
        createGuiLog(_syncResult.firstNewConflictItem()->destination(), LogStatus::Conflicted, count);
    }
    if (const int count = _syncResult.numErrorItems(); count > 0) {
        createGuiLog(_syncResult.firstItemError()->localName(), LogStatus::Failed, count);
    }
    qCInfo(lcFolder) << "Folder" << path() << "sync result: " << _syncResult.status();
}

void Folder::createGuiLog(const QString &fileName, LogStatus status, int count, const QString &renameTarget)
{
    if (count <= 0) {
        return;
    }
    const QString file = QDir::toNativeSeparators(fileName);
    // The named file is not counted again: with a count of 3 the text names one file "and 2 other
    // file(s)".
    const int others = count - 1;
    QString text;
    switch (status) {
    case LogStatus::Removed:
        // The last argument of tr fills %n and picks the plural form, while arg puts in the name
        // afterwards. In the singular call the second string is only a hint for translators.
        text = count > 1 ? tr("»%1« and %n other file(s) have been removed.", "", others).arg(file) : tr("»%1« has been removed.", "%1 names a file.").arg(file);
        break;
    case LogStatus::NameChanged:
        // Passing both names to one arg call replaces the markers in a single pass, so a file name
        // that itself contains "%2" is left intact.
        text = count > 1 ? tr("»%1« has been renamed to »%2« and %n other file(s) have been renamed.", "", others).arg(file, renameTarget)
                         : tr("»%1« has been renamed to »%2«.", "%1 and %2 name files.").arg(file, renameTarget);
        break;
    case LogStatus::Moved:
        text = count > 1 ? tr("»%1« has been moved to »%2« and %n other file(s) have been moved.", "", others).arg(file, renameTarget)
                         : tr("»%1« has been moved to »%2«.").arg(file, renameTarget);
        break;
    case LogStatus::Added:
        text = count > 1 ? tr("»%1« and %n other file(s) have been added.", "", others).arg(file) : tr("»%1« has been added.", "%1 names a file.").arg(file);
        break;
    case LogStatus::Failed:
        text = count > 1 ? tr("»%1« and %n other file(s) could not be synced due to errors. See the log for details.", "", others).arg(file)
                         : tr("»%1« could not be synced due to an error. See the log for details.").arg(file);
        break;
    case LogStatus::Conflicted:
        text = count > 1 ? tr("»%1« and %n other file(s) have sync conflicts.", "", others).arg(file)
                         : tr("»%1« has a sync conflict. Please check the conflict file!").arg(file);
        break;
    case LogStatus::Updated:
        text = count > 1 ? tr("»%1« and %n other file(s) have been updated.", "", others).arg(file) : tr("»%1« has been updated.", "%1 names a file.").arg(file);
        break;
    }
    // The switch has no default, so a status without a case leaves the text empty and shows
    // nothing.
    if (!text.isEmpty()) {
        notify(tr("Sync Activity"), text, syncActivityGlyph);
    }
}

// Called for each changed path that was not dismissed as spurious. A valid record means the
// journal already knows the item, so it is not new.
void Folder::warnOnNewExcludedItem(const SyncJournalFileRecord &record, QStringView path)
{
    if (record.isValid()) {
        return;
    }
    bool ok = false;
    const auto blackList = _journal.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok);
    // Entries of the list are looked up with a trailing slash, so "Photos" is searched as
    // "Photos/". If the list cannot be read, no warning is given.
    if (!ok || !blackList.contains(path + QLatin1Char('/'))) {
        return;
    }
    // The parameter hides the method path(), hence this->. The two parts are joined without a
    // separator, so the folder's path has to end in a slash.
    const QFileInfo fi(this->path() + path);
    // A reported path may be gone by now, and then there is nothing to warn about.
    if (!fi.exists()) {
        return;
    }
    const QString text = fi.isDir()
        ? tr("The folder »%1« was created but was excluded from synchronization previously. Data inside it will not be synchronized.").arg(fi.filePath())
        : tr("The file »%1« was created but was excluded from synchronization previously. It will not be synchronized.").arg(fi.filePath());
    notify(tr("»%1« is not synchronized").arg(fi.fileName()), text, warningGlyph);
}

void Folder::slotWatcherUnreliable(const QString &message)
{
    qCWarning(lcFolder) << "Folder watcher for" << path() << "became unreliable:" << message;
    // A root that goes away again after it was watched afresh needs no second message.
    if (std::exchange(_watcherUnreliableShown, true)) {
        return;
    }
    auto *box = new FontIconMessageBox(Resources::FontIcon(warningGlyph, Resources::FontIcon::Size::Normal, QColor()), Theme::instance()->appNameGUI(),
        tr("Changes in synchronized folders could not be tracked reliably.\n"
           "\n"
           "This means that the synchronization client might not upload local changes immediately and will instead only scan for local "
           "changes and upload them occasionally (every two hours by default).\n"
           "\n"
           "%1")
            .arg(message),
        QMessageBox::NoButton, Application::settingsDialogIfAny());
    // No pointer to the box is kept here, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    Application::showSettingsIfAny();
    DialogRunner::open(box);
}

}
