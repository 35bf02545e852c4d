#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QHeaderView>

class QMenu;

namespace HVX {

// A table's horizontal header whose state (order, sizes, hidden sections, sort indicator) is kept in the
// configuration file under its object name, and one of whose columns takes the width the others leave.
class HVX_GUI_EXPORT ExpandingHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    // Restores the state stored under the object name; the parent is the table view.
    ExpandingHeaderView(const QString &objectName, QWidget *parent);
    // Stores the state.
    ~ExpandingHeaderView() override;

    int expandingColumn() const { return _expandingColumn; }
    void setExpandingColumn(int column);

    // Gives the expanding column what the visible others leave of the width; with reset, the others get the
    // default section size first.
    void resizeColumns(bool reset = false);
    // Appends "Reset column sizes".
    void addResetActionToMenu(QMenu *menu);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _expandingColumn = 0;
};

}
