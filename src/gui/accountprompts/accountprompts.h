#pragma once

#include "veltaroguilib.h"

#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QDialog;
class QObject;
class QWidget;

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// Where the account objects put a page for the user over the account's page of the settings window (the
// login of the credentials). The settings window installs the implementation; without one no page is shown.
class HVX_GUI_EXPORT AccountPrompts
{
public:
    virtual ~AccountPrompts();

    // The installed implementation, or null.
    static AccountPrompts *instance();
    // Not owned; null uninstalls.
    static void setInstance(AccountPrompts *prompts);

    // Puts the QML page with its context object over the account's page and returns the modal page: accept and
    // reject close it, and the page is deleted once it finished. The context object is taken over in any case.
    // Null when the account has no page.
    virtual QDialog *showModalPage(const AccountPtr &account, const QString &title, const QUrl &page, QObject *context, QWidget *parent) = 0;
};

}
