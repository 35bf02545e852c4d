#include "networkjobs/webdav/entityexistsjob.h"

namespace HVX {

EntityExistsJob::EntityExistsJob(AccountPtr account, const QUrl &rootUrl, const QString &path, QObject *parent)
    : AbstractNetworkJob(std::move(account), rootUrl, path, parent)
{
}

void EntityExistsJob::start()
{
    sendRequest(QByteArrayLiteral("HEAD"));
    AbstractNetworkJob::start();
}

void EntityExistsJob::finished()
{
    Q_EMIT exists(reply());
}

}
