#pragma once

#include "veltaroguilib.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

namespace HVX {

class AccountState;

// The Ordivo side of one account: which local paths belong to it, and its Ordivo web pages. One per account
// state, which owns it; the process-wide list finds the organizer of a path.
class HVX_GUI_EXPORT OrdivoOrganizer : public QObject
{
    Q_OBJECT
public:
    explicit OrdivoOrganizer(AccountState *accountState);
    ~OrdivoOrganizer() override;

    // The live organizers in creation order.
    static const QList<OrdivoOrganizer *> &all();
    // The first organizer whose sync root is the path or holds it; null when none does.
    static OrdivoOrganizer *forPath(const QString &path);

    // Opens the Ordivo page of the path in the browser.
    void openInOrdivo(const QString &path);

private:
    static QList<OrdivoOrganizer *> &organizers();
    // The cleaned default sync root of the account; empty without one.
    QString syncRoot() const;

    QPointer<AccountState> _accountState;
};

}
