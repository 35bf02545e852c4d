/*
 * Builds the names, Italian texts and dialogs that the rest of the organizer shows. Nothing is
 * kept between calls: folder names and the project prefix are read from Theme each time. askBox
 * returns a box that is not yet visible, so the caller can connect to its signals before passing
 * it to showDialog.
 */
#include "ordivo/ordivoorganizerhelpers.h"

#include "common/utility/utility.h"
#include "dialogs/dialogrunner.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

Q_LOGGING_CATEGORY(lcOrdivoOrganizer, "gui.ordivo", QtInfoMsg)

namespace HVX::OrdivoHelpers {

// cleanPath comes first because fileName() is empty for a path that ends in a slash: "/a/b/" must
// give "b".
QString leafName(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

QString parentDir(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).absolutePath();
}

QString groupLabel(Ordivo::Group group)
{
    switch (group) {
    // The shared folders have no folder name of their own here: they leave the switch and are
    // shown under the application's name.
    case Ordivo::Group::SharedFolders:
        break;
    case Ordivo::Group::Projects:
        return Theme::instance()->projectSpacesFolderName();
    case Ordivo::Group::FutureProjects:
        return Theme::instance()->futureProjectSpacesFolderName();
    }
    return Theme::instance()->appNameGUI();
}

bool sameName(const QString &a, const QString &b)
{
    // Where the file system ignores case, "Lago" and "lago" are one folder and must compare equal.
    return QString::compare(a, b, Utility::fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

QString nameTakenMessage(const QString &name, const QString &directory)
{
    // Both values go into one arg() call, so a "%2" inside the folder name is not taken for a
    // placeholder.
    return QCoreApplication::translate("Ordivo",
        "Ordivo l'ha creata con il nome «%1», ma in «%2» c'è già una cartella con questo nome. I tuoi file sono ancora qui: spostali a mano "
        "dentro «%1».")
        .arg(name, QDir::toNativeSeparators(directory));
}

QString rejectionText(Ordivo::LocalAction action)
{
    switch (action) {
    case Ordivo::LocalAction::RejectInProjects:
        return QCoreApplication::translate("Ordivo",
            "In «%1» non si creano cartelle: un impianto nasce da un progetto futuro o dai portali. Sposta la cartella altrove.")
            .arg(Theme::instance()->projectSpacesFolderName());
    case Ordivo::LocalAction::RejectFutureProject:
        return QCoreApplication::translate("Ordivo", "I progetti futuri li crea solo la Direzione.");
    case Ordivo::LocalAction::RejectTopLevelFolder:
        return QCoreApplication::translate(
            "Ordivo", "Le cartelle di primo livello le crea solo l'amministratore della piattaforma. Mettila dentro una cartella che c'è già.");
    case Ordivo::LocalAction::RejectProjectCode:
        return QCoreApplication::translate(
            "Ordivo", "I nomi che iniziano con «%1» e un numero sono riservati ai progetti: il numero lo assegna Ordivo. Scegli un altro nome.")
            .arg(Theme::instance()->projectSpacePrefix());
    case Ordivo::LocalAction::RejectFile:
        return QCoreApplication::translate("Ordivo", "Qui vanno solo cartelle, quindi il file non si sincronizza. Spostalo dentro una cartella.");
    // These actions reject nothing, so their text is empty. With no default branch, the compiler
    // can warn when a new action lacks a case.
    case Ordivo::LocalAction::CreateFutureProject:
    case Ordivo::LocalAction::CreateSharedFolder:
    case Ordivo::LocalAction::WaitForName:
    case Ordivo::LocalAction::AlreadyOnServer:
        break;
    }
    return {};
}

QMessageBox *askBox(const QString &title, const QString &text, const QString &acceptText)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton);
    // The names in it are the server's.
    box->setTextFormat(Qt::PlainText);
    // The box has no parent, so closing is what frees it: callers must not keep the pointer beyond
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->addButton(acceptText, QMessageBox::AcceptRole);
    auto *cancel = box->addButton(QCoreApplication::translate("Ordivo", "Annulla"), QMessageBox::RejectRole);
    // Pressing Enter by habit then creates nothing.
    box->setDefaultButton(cancel);
    return box;
}

void showDialog(QDialog *dialog)
{
    DialogRunner::open(dialog);
    dialog->raise();
    dialog->activateWindow();
}

}
