/*
 * Blocking helpers for tests that talk to the test server. makeTestAccountWithCapabilities relies
 * on fetchCapabilities, which waits through runJob; the wait runs a local event loop, so an
 * application object must exist. Failures come back as false, an empty map or a null pointer, and
 * the caller has to check for them.
 */
#include "serverhelpers.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "account/account.h"
#include "capabilities/capabilities.h"
#include "networktestsupport/testaccount.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "support/testserver.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

namespace HVX::Test {

bool runJob(AbstractNetworkJob *job)
{
    QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
    job->start();
    return finished.wait(20000);
}

QVariantMap fetchCapabilities(const AccountPtr &account)
{
    QVariantMap capabilities;
    auto *job = new JsonApiJob(account, QStringLiteral("ocs/v2.php/cloud/capabilities"), {}, {}, nullptr);
    // A key missing anywhere in this chain gives an undefined value, which ends as an empty map,
    // the same result as no reply.
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, job, [&capabilities, job] {
        capabilities = job->data()[QStringLiteral("ocs")][QStringLiteral("data")][QStringLiteral("capabilities")].toObject().toVariantMap();
    });
    Test::runJob(job);
    return capabilities;
}

AccountPtr makeTestAccountWithCapabilities(const QUrl &url)
{
    auto account = makeTestAccount(url);
    const auto capabilities = fetchCapabilities(account);
    if (capabilities.isEmpty()) {
        return {};
    }
    account->setCapabilities(Capabilities(account->url(), capabilities));
    return account;
}

QSharedPointer<Vfs> makeOffVfs()
{
    // release() passes the ownership on to the shared pointer; a null result stays null.
    return QSharedPointer<Vfs>(VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off).release());
}

bool setSpaceImage(TestServer &server, const QString &space, const QSize &size, const QColor &colour)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(colour);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!picture.save(&png, "PNG")) {
        return false;
    }
    // JSON cannot carry raw bytes, so the PNG travels as base64 text.
    return server.control("POST", QStringLiteral("space-image"), {{QStringLiteral("space"), space}, {QStringLiteral("base64"), QString::fromLatin1(png.data().toBase64())}})
        .value(QStringLiteral("ok"))
        .toBool();
}

}
