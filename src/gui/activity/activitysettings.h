#pragma once

#include "veltaroguilib.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

class QTabWidget;

namespace HVX {

class IssuesWidget;
class ProtocolWidget;

// The activity page of the settings window: the local activity list and the list of what was not synced,
// whose tab title carries the number of issues.
class HVX_GUI_EXPORT ActivitySettings : public QWidget
{
    Q_OBJECT
public:
    explicit ActivitySettings(QWidget *parent = nullptr);
    ~ActivitySettings() override;

    QTabWidget *tabWidget() const { return _tab; }
    ProtocolWidget *protocolWidget() const { return _protocolWidget; }
    IssuesWidget *issuesWidget() const { return _issuesWidget; }

public Q_SLOTS:
    void slotShowIssuesTab();

private:
    void showIssueCount();

    QTabWidget *_tab;
    ProtocolWidget *_protocolWidget;
    IssuesWidget *_issuesWidget;
    int _issuesTabIndex;
    int _issueCount = 0;
    // A new title relayouts and repaints the whole tab widget: while counts pour in, it changes at most once per
    // interval, the last count shown at its end.
    QTimer _titleTimer;
};

}
