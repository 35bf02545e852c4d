#include "ordivo/ordivoorganizer.h"

#include "account/account.h"
#include "accountstate/accountstate.h"
#include "common/utility/utility.h"
#include "ordivo/ordivo.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>

namespace {
Q_LOGGING_CATEGORY(lcOrdivo, "gui.ordivo", QtInfoMsg)
}

namespace HVX {

OrdivoOrganizer::OrdivoOrganizer(AccountState *accountState)
    : QObject(accountState)
    , _accountState(accountState)
{
    organizers().append(this);
}

OrdivoOrganizer::~OrdivoOrganizer()
{
    organizers().removeAll(this);
}

QList<OrdivoOrganizer *> &OrdivoOrganizer::organizers()
{
    static QList<OrdivoOrganizer *> list;
    return list;
}

const QList<OrdivoOrganizer *> &OrdivoOrganizer::all()
{
    return organizers();
}

OrdivoOrganizer *OrdivoOrganizer::forPath(const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    const auto sensitivity = Utility::fsCasePreserving() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (auto *organizer : all()) {
        const QString root = organizer->syncRoot();
        if (root.isEmpty()) {
            continue;
        }
        if (Ordivo::samePath(cleaned, root) || cleaned.startsWith(root + QLatin1Char('/'), sensitivity)) {
            return organizer;
        }
    }
    return nullptr;
}

QString OrdivoOrganizer::syncRoot() const
{
    if (!_accountState || !_accountState->account()->hasDefaultSyncRoot()) {
        return {};
    }
    return QDir::cleanPath(_accountState->account()->defaultSyncRoot());
}

void OrdivoOrganizer::openInOrdivo(const QString &path)
{
    if (!_accountState) {
        return;
    }
    // Until the organizer reads Ordivo's spaces no space is known to hold a path: the documents page it is.
    QUrl address = _accountState->account()->url();
    address.setPath(QStringLiteral("/documenti"));
    qCInfo(lcOrdivo) << "Apri in Ordivo:" << path << address;
    QDesktopServices::openUrl(address);
}

}
