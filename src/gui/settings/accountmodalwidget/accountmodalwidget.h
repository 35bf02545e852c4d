#pragma once

#include "veltaroguilib.h"

#include <QtCore/QUrl>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QWidget>

namespace HVX {

namespace Ui {
    class AccountModalWidget;
}

// The frame of what an account page shows over its folder list: a titled box around one inner widget, with a
// row of dialog buttons below. It only reports the answer; the page that shows it removes it when it finished.
class HVX_GUI_EXPORT AccountModalWidget : public QWidget
{
    Q_OBJECT
public:
    enum class Result {
        Rejected = 0,
        Accepted = 1,
    };
    Q_ENUM(Result)

    // The inner widget becomes a child of the box.
    AccountModalWidget(const QString &title, QWidget *widget, QWidget *parent);
    // A QML view made here shows the page with the context object, which its engine takes over.
    AccountModalWidget(const QString &title, const QUrl &qmlSource, QObject *contextObject, QWidget *parent);
    ~AccountModalWidget() override;

    void setStandardButtons(QDialogButtonBox::StandardButtons buttons);

public Q_SLOTS:
    void accept();
    void reject();

Q_SIGNALS:
    void accepted();
    void rejected();
    void finished(HVX::AccountModalWidget::Result result);

private:
    Ui::AccountModalWidget *_ui;
};

}
