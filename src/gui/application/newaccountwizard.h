#pragma once

#include "veltaroguilib.h"

#include "account/account.h"
#include "newwizard/setupwizardenums.h"

#include <QtCore/QObject>

#include <functional>

class QWidget;

namespace HVX {

// The new-account wizard as the application object runs it: made with the settings window as parent, it ends once
// with the new account (null when abandoned) and the chosen sync mode. By default it is the library's setup
// wizard; tests install a factory of their own.
class HVX_GUI_EXPORT NewAccountWizard : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<NewAccountWizard *(QWidget *settingsWindow)>;

    static NewAccountWizard *create(QWidget *settingsWindow);
    // An empty factory goes back to the setup wizard.
    static void setFactory(Factory factory);

    // The wizard's window while it exists, else null.
    virtual QWidget *window() const = 0;

Q_SIGNALS:
    void finished(const HVX::AccountPtr &account, HVX::Wizard::SyncMode syncMode);

protected:
    using QObject::QObject;
};

}
