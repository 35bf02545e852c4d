/*
 * Puts a given widget, or a QML view built on the spot, into a titled box and turns the answer of
 * the button row into signals. The QML constructor delegates to the widget one, so both share the
 * same wiring.
 */
#include "settings/accountmodalwidget/accountmodalwidget.h"
#include "ui_accountmodalwidget.h"

#include "quickwidget/hvquickwidget.h"

namespace {
HVX::QmlUtils::HVQuickWidget *quickView(const QUrl &qmlSource, QObject *contextObject, QWidget *parent)
{
    // Made without a parent: adding it to the layout of the box gives it one, which then deletes
    // it.
    auto *view = new HVX::QmlUtils::HVQuickWidget;
    view->setHVContext(qmlSource, parent, contextObject, QJSEngine::JavaScriptOwnership);
    return view;
}
}

namespace HVX {

AccountModalWidget::AccountModalWidget(const QString &title, QWidget *widget, QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::AccountModalWidget)
{
    _ui->setupUi(this);
    _ui->groupBox->setTitle(title);
    _ui->groupBox->layout()->addWidget(widget);
    connect(_ui->buttonBox, &QDialogButtonBox::accepted, this, &AccountModalWidget::accept);
    connect(_ui->buttonBox, &QDialogButtonBox::rejected, this, &AccountModalWidget::reject);
}

AccountModalWidget::AccountModalWidget(const QString &title, const QUrl &qmlSource, QObject *contextObject, QWidget *parent)
    : AccountModalWidget(title, quickView(qmlSource, contextObject, parent), parent)
{
}

AccountModalWidget::~AccountModalWidget()
{
    delete _ui;
}

void AccountModalWidget::setStandardButtons(QDialogButtonBox::StandardButtons buttons)
{
    _ui->buttonBox->setStandardButtons(buttons);
}

// The specific signal goes out before finished, so directly connected handlers of accepted run
// before those that remove the widget.
void AccountModalWidget::accept()
{
    Q_EMIT accepted();
    Q_EMIT finished(Result::Accepted);
}

void AccountModalWidget::reject()
{
    Q_EMIT rejected();
    Q_EMIT finished(Result::Rejected);
}

}
