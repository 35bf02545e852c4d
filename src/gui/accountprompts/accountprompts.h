#pragma once

#include "veltaroguilib.h"

#include <QtCore/QList>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslError>

class QDialog;
class QObject;
class QWidget;

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// What the account objects ask of the user. The windows of the program answer through one installed
// implementation; without one nothing is shown and the callers go on as if the question had no answer yet.
class HVX_GUI_EXPORT AccountPrompts
{
public:
    virtual ~AccountPrompts();

    // The installed implementation, or null.
    static AccountPrompts *instance();
    // Not owned; null uninstalls.
    static void setInstance(AccountPrompts *prompts);

    // A dialog that asks whether to trust the certificates of the errors for host. It emits accepted or rejected,
    // deletes itself when closed and is opened by the caller; null when none can be made.
    virtual QDialog *createTlsErrorDialog(const QList<QSslError> &errors, const QString &host, QWidget *parent) = 0;

    // Shows an error of the account's app providers in a warning box that deletes itself when closed.
    virtual void showAppProviderError(const QString &message, QWidget *parent) = 0;

    // Puts the QML page with its context object over the account's page of the settings window and returns the
    // modal page: accept and reject close it, and the page deletes it once it finished. The context object is taken
    // over in any case. Null when the account has no page.
    virtual QDialog *showModalPage(const AccountPtr &account, const QString &title, const QUrl &page, QObject *context, QWidget *parent) = 0;
};

}
