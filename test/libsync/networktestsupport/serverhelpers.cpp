#include "serverhelpers.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "support/testserver.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

namespace HVX::Test {

bool runJob(AbstractNetworkJob *job)
{
    QSignalSpy finished(job, &AbstractNetworkJob::finishedSignal);
    job->start();
    return finished.wait(20000);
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
    return server.control("POST", QStringLiteral("space-image"), {{QStringLiteral("space"), space}, {QStringLiteral("base64"), QString::fromLatin1(png.data().toBase64())}})
        .value(QStringLiteral("ok"))
        .toBool();
}

}
