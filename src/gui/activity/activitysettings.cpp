/*
 * Builds the page's two tabs and keeps the issue count in the second tab's title. Each count from
 * the issues list is stored first; a single-shot timer then decides whether it is shown at once or
 * when the timer runs out.
 */
#include "activity/activitysettings.h"

#include "activity/protocolwidget.h"
#include "resources/fonticons/fonticon.h"
#include "tableutils/repaintthrottle.h"
#include "issues/issueswidget.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QTabWidget>

namespace {
QIcon tabIcon(char16_t glyph)
{
    return HVX::Resources::FontIcon(QChar(glyph), HVX::Resources::FontIcon::Size::Normal, QColor());
}
}

namespace HVX {

ActivitySettings::ActivitySettings(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    _tab = new QTabWidget(this);
    layout->addWidget(_tab);

    _protocolWidget = new ProtocolWidget(this);
    _tab->addTab(_protocolWidget, tabIcon(0xF2F1), tr("Local Activity"));

    _issuesWidget = new IssuesWidget(this);
    _issuesTabIndex = _tab->addTab(_issuesWidget, tabIcon(0xF06A), tr("Not Synced"));

    _titleTimer.setInterval(RepaintThrottle::DefaultInterval);
    _titleTimer.setSingleShot(true);
    connect(&_titleTimer, &QTimer::timeout, this, &ActivitySettings::showIssueCount);
    connect(_issuesWidget, &IssuesWidget::issueCountUpdated, this, [this](int count) {
        _issueCount = count;
        // The first count shows at once and starts the timer; later ones only overwrite
        // _issueCount until the timeout shows the last. If 1, 2 and 3 arrive within one interval,
        // the title goes from 1 straight to 3.
        if (!_titleTimer.isActive()) {
            showIssueCount();
            _titleTimer.start();
        }
    });
}

void ActivitySettings::showIssueCount()
{
    const QString title = _issueCount == 0 ? tr("Not Synced") : tr("Not Synced (%1)").arg(_issueCount);
    // The timeout also fires when no further count has arrived, so an unchanged title is left
    // alone.
    if (_tab->tabText(_issuesTabIndex) != title) {
        _tab->setTabText(_issuesTabIndex, title);
    }
}

ActivitySettings::~ActivitySettings() = default;

void ActivitySettings::slotShowIssuesTab()
{
    _tab->setCurrentIndex(_issuesTabIndex);
}

}
