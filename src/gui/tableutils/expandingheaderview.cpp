#include "tableutils/expandingheaderview.h"

#include "configfile/configfile.h"

#include <QtWidgets/QMenu>

namespace HVX {

ExpandingHeaderView::ExpandingHeaderView(const QString &objectName, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(true);
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { resizeColumns(); });
    setObjectName(objectName);
    ConfigFile().restoreGeometryHeader(this);
}

ExpandingHeaderView::~ExpandingHeaderView()
{
    ConfigFile().saveGeometryHeader(this);
}

void ExpandingHeaderView::setExpandingColumn(int column)
{
    _expandingColumn = column;
}

void ExpandingHeaderView::resizeColumns(bool reset)
{
    int remaining = width();
    for (int section = 0; section < count(); ++section) {
        if (section == _expandingColumn || isSectionHidden(section)) {
            continue;
        }
        if (reset) {
            resizeSection(section, defaultSectionSize());
        }
        remaining -= sectionSize(section);
    }
    // A header narrower than the other columns leaves the expanding one as it is.
    resizeSection(_expandingColumn, remaining);
}

void ExpandingHeaderView::addResetActionToMenu(QMenu *menu)
{
    menu->addAction(tr("Reset column sizes"), this, [this] { resizeColumns(true); });
}

void ExpandingHeaderView::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    resizeColumns();
}

}
