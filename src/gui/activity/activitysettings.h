#pragma once

#include "veltaroguilib.h"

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
    QTabWidget *_tab;
    ProtocolWidget *_protocolWidget;
    IssuesWidget *_issuesWidget;
    int _issuesTabIndex;
};

}
