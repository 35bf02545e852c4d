#pragma once

#include "ordivo/ordivo.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

class QDialog;
class QMessageBox;

Q_DECLARE_LOGGING_CATEGORY(lcOrdivoOrganizer)

// What the organizer's source files share: path pieces, the names of the groups, its texts and its question
// boxes. Paths are cleaned, with forward slashes.
namespace HVX::OrdivoHelpers {

// The last component.
QString leafName(const QString &path);
// The absolute path of the directory that holds it.
QString parentDir(const QString &path);
// The name under which a group is shown.
QString groupLabel(Ordivo::Group group);
// Compares two names by the file system's case rule.
bool sameName(const QString &a, const QString &b);
// A created folder whose server name is taken in its directory.
QString nameTakenMessage(const QString &name, const QString &directory);
// Why a new item may not become anything.
QString rejectionText(Ordivo::LocalAction action);
// A question that does not block: deleted when closed, above other windows, "Annulla" the default button.
QMessageBox *askBox(const QString &title, const QString &text, const QString &acceptText);
// Opens the dialog without blocking and brings it to the front.
void showDialog(QDialog *dialog);

}
