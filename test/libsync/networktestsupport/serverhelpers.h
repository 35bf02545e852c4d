#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>

namespace HVX {
class AbstractNetworkJob;
}

namespace HVX::Test {

class TestServer;

// Starts a job and waits for its finishedSignal; false when it did not come.
bool runJob(AbstractNetworkJob *job);
// Gives a space of the test server a new picture (and so a new ETag) of one colour.
bool setSpaceImage(TestServer &server, const QString &space, const QSize &size, const QColor &colour);

}
