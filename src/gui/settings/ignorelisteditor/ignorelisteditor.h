#pragma once

#include "veltaroguilib.h"

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

namespace HVX {

namespace Ui {
    class IgnoreListEditor;
}

// Shows the exclude patterns that apply to every sync folder and edits the user's own list. The fixed entries
// and the system list are shown read-only; OK rewrites the user list and lets every ready folder take it up.
class HVX_GUI_EXPORT IgnoreListEditor : public QDialog
{
    Q_OBJECT
public:
    explicit IgnoreListEditor(QWidget *parent = nullptr);
    ~IgnoreListEditor() override;

    // Appends one row and gives its index. Preceding lines are the blank, comment and directive lines that
    // stood before the pattern in its file; global rows are never written.
    int addPatternRow(const QString &pattern, bool deletable, bool readOnly, bool global, const QStringList &precedingLines);

private Q_SLOTS:
    void slotItemSelectionChanged();
    void slotRemoveCurrentItem();
    void slotUpdateLocalIgnoreList();
    void slotAddPattern();

private:
    void readPatternFile(const QString &path, bool global);

    Ui::IgnoreListEditor *_ui;
    QString _readOnlyTooltip;
    // Comment and blank lines after the last pattern of the user list: written back at its end.
    QStringList _trailingLines;
};

}
