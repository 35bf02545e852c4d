/*
 * Builds one table out of three sources, the fixed patterns, the system list and the user list,
 * and writes the user's rows back when the dialog is accepted. Each pattern item carries, under
 * its own data roles, the comment and blank lines that stood before it and whether it is global.
 * readPatternFile collects these lines and slotUpdateLocalIgnoreList puts them out again in the
 * same order, so comments survive an edit. Until OK, adding and removing change the table alone.
 */
#include "settings/ignorelisteditor/ignorelisteditor.h"
#include "ui_ignorelisteditor.h"

#include "configfile/configfile.h"
#include "dialogs/dialogrunner.h"
#include "settings/settingsbridge/settingsbridge.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

namespace {

constexpr int precedingLinesRole = Qt::UserRole;
constexpr int globalRole = Qt::UserRole + 1;

// Applies to the next pattern alone, and is written back with it as one of its preceding lines.
const QString readOnlyDirective = QStringLiteral("#!readonly");

// The journal files of every folder, excluded whatever the lists say.
const QStringList fixedPatterns = {QStringLiteral(".csync_journal.db*"), QStringLiteral("._sync_*.db*"), QStringLiteral(".sync_*.db*")};

// The line that stands for a pattern in the user list, read back by the editor and by the exclude matcher with
// the same meaning.
QByteArray patternLine(const QString &pattern, bool deletable)
{
    // Tested first because the leading "]" already keeps a "#" from being read as a comment: a
    // deletable "#a" becomes "]#a". Without the tick it becomes "\#a", which no longer starts with
    // "#" and is therefore written unchanged the next time.
    if (deletable) {
        return "]" + pattern.toUtf8();
    }
    if (pattern.startsWith(QLatin1Char('#'))) {
        // Not a comment.
        return "\\" + pattern.toUtf8();
    }
    if (pattern.startsWith(QLatin1Char(']'))) {
        // A leading "]" would allow deletion; as a one-character class it stays a plain "]" for the matcher.
        return "[\\]]" + pattern.mid(1).toUtf8();
    }
    return pattern.toUtf8();
}

}

namespace HVX {

IgnoreListEditor::IgnoreListEditor(QWidget *parent)
    : QDialog(parent)
    , _ui(new Ui::IgnoreListEditor)
{
    _ui->setupUi(this);
    const ConfigFile config;
    // Set before the first row is added, since addPatternRow copies it into each read-only item.
    _readOnlyTooltip = tr("This entry is provided by the system at %1 and cannot be modified in this view.")
                           .arg(QDir::toNativeSeparators(config.excludeFile(ConfigFile::SystemScope)));

    for (const QString &pattern : fixedPatterns) {
        addPatternRow(pattern, false, true, true, {});
    }
    readPatternFile(config.excludeFile(ConfigFile::SystemScope), true);
    readPatternFile(config.excludeFile(ConfigFile::UserScope), false);

    connect(this, &QDialog::accepted, this, &IgnoreListEditor::slotUpdateLocalIgnoreList);
    _ui->removePushButton->setEnabled(false);
    connect(_ui->tableWidget, &QTableWidget::itemSelectionChanged, this, &IgnoreListEditor::slotItemSelectionChanged);
    connect(_ui->removePushButton, &QPushButton::clicked, this, &IgnoreListEditor::slotRemoveCurrentItem);
    connect(_ui->addPushButton, &QPushButton::clicked, this, &IgnoreListEditor::slotAddPattern);

    _ui->tableWidget->resizeColumnsToContents();
    _ui->tableWidget->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _ui->tableWidget->verticalHeader()->setVisible(false);
}

IgnoreListEditor::~IgnoreListEditor()
{
    delete _ui;
}

// Read-only and global are separate: a user pattern below the read-only directive is locked in the
// table but still has to be written back, whereas a global row is left out of the file.
int IgnoreListEditor::addPatternRow(const QString &pattern, bool deletable, bool readOnly, bool global, const QStringList &precedingLines)
{
    const int row = _ui->tableWidget->rowCount();
    _ui->tableWidget->setRowCount(row + 1);

    auto *patternItem = new QTableWidgetItem(pattern);
    patternItem->setData(precedingLinesRole, precedingLines);
    patternItem->setData(globalRole, global);
    _ui->tableWidget->setItem(row, 0, patternItem);

    auto *deletableItem = new QTableWidgetItem;
    deletableItem->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    deletableItem->setCheckState(deletable ? Qt::Checked : Qt::Unchecked);
    _ui->tableWidget->setItem(row, 1, deletableItem);

    // Clearing the enabled flag stops edits and ticks, and slotItemSelectionChanged reads the same
    // flag to keep the remove button off.
    if (readOnly) {
        patternItem->setFlags(patternItem->flags() & ~Qt::ItemIsEnabled);
        patternItem->setToolTip(_readOnlyTooltip);
        deletableItem->setFlags(deletableItem->flags() & ~Qt::ItemIsEnabled);
    }
    return row;
}

void IgnoreListEditor::readPatternFile(const QString &path, bool global)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QStringList precedingLines;
    bool readOnly = global;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        if (line.endsWith(QLatin1Char('\n'))) {
            line.chop(1);
        }
        // Lists written on Windows end their lines in CR LF (the system list does): the CR is no part of a
        // pattern (the matcher trims it) nor of a directive, and a line of it alone is blank.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            precedingLines.append(line);
            if (line == readOnlyDirective) {
                readOnly = true;
            }
            continue;
        }
        // "]*.tmp" gives the pattern "*.tmp" with the tick set; patternLine puts the "]" back.
        const bool deletable = line.startsWith(QLatin1Char(']'));
        if (deletable) {
            line.remove(0, 1);
        }
        addPatternRow(line, deletable, readOnly, global, precedingLines);
        // The lines now belong to this row, so the next pattern starts with none of them and with
        // the lock of its file, not that of a directive further up.
        precedingLines.clear();
        readOnly = global;
    }
    // The system list is never written, so its closing lines need no keeping.
    if (!global) {
        _trailingLines = precedingLines;
    }
}

void IgnoreListEditor::slotAddPattern()
{
    auto *input = new QInputDialog(this);
    input->setAttribute(Qt::WA_DeleteOnClose);
    input->setWindowTitle(tr("Add Ignore Pattern"));
    input->setLabelText(tr("Add a new ignore pattern:"));
    input->setTextEchoMode(QLineEdit::Normal);
    input->setTextValue(QString());
    connect(input, &QInputDialog::textValueSelected, this, [this](const QString &pattern) {
        if (pattern.isEmpty()) {
            return;
        }
        // The text is taken literally and starts as not deletable: a typed "]a" stays a pattern
        // and is saved as "[\]]a".
        addPatternRow(pattern, false, false, false, {});
        _ui->tableWidget->scrollToBottom();
    });
    DialogRunner::open(input);
}

void IgnoreListEditor::slotItemSelectionChanged()
{
    const QTableWidgetItem *item = _ui->tableWidget->currentItem();
    _ui->removePushButton->setEnabled(item && item->flags().testFlag(Qt::ItemIsEnabled));
}

void IgnoreListEditor::slotRemoveCurrentItem()
{
    // Comment lines held by the pattern item leave with the row. The button is enabled for an
    // enabled current item alone, so locked rows stay.
    _ui->tableWidget->removeRow(_ui->tableWidget->currentRow());
}

void IgnoreListEditor::slotUpdateLocalIgnoreList()
{
    const QString path = ConfigFile().excludeFile(ConfigFile::UserScope);
    // Replaced as a whole, so that a failed write leaves the old list in place.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // The results of the single writes need no check: QSaveFile remembers a failed write, and
        // commit then returns false and leaves the target alone.
        const auto writeLine = [&file](const QByteArray &line) { file.write(line + '\n'); };
        for (int row = 0; row < _ui->tableWidget->rowCount(); ++row) {
            const QTableWidgetItem *patternItem = _ui->tableWidget->item(row, 0);
            // Fixed and system rows would otherwise be copied into the user's own file and appear
            // twice at the next opening.
            if (patternItem->data(globalRole).toBool()) {
                continue;
            }
            for (const QString &line : patternItem->data(precedingLinesRole).toStringList()) {
                writeLine(line.toUtf8());
            }
            writeLine(patternLine(patternItem->text(), _ui->tableWidget->item(row, 1)->checkState() == Qt::Checked));
        }
        for (const QString &line : std::as_const(_trailingLines)) {
            writeLine(line.toUtf8());
        }
        written = file.commit();
    }
    if (!written) {
        // Over the settings window: this dialog is on its way out.
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Could not open file"), tr("Cannot write changes to »%1«.").arg(path),
            QMessageBox::Ok, parentWidget());
        box->setAttribute(Qt::WA_DeleteOnClose);
        DialogRunner::open(box);
    }
    // Follows the commit, because it makes the ready folders load their excludes again.
    SettingsBridge::instance().excludesChanged();
}

}
