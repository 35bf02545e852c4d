#pragma once

#include <QtCore/QSharedPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

namespace HVX {
class AbstractNetworkJob;
class Account;
class Vfs;
using AccountPtr = QSharedPointer<Account>;
}

namespace HVX::Test {

class TestServer;

// Starts a job and waits for its finishedSignal; false when it did not come.
bool runJob(AbstractNetworkJob *job);
// The capabilities that the account's server announces; empty when they did not come.
QVariantMap fetchCapabilities(const AccountPtr &account);
// A test account of the server at the URL that holds the capabilities the server announces; null when they did
// not come.
AccountPtr makeTestAccountWithCapabilities(const QUrl &url);
// The virtual-files object of the mode "off"; null when its plug-in is not there.
QSharedPointer<Vfs> makeOffVfs();
// Gives a space of the test server a new picture (and so a new ETag) of one colour.
bool setSpaceImage(TestServer &server, const QString &space, const QSize &size, const QColor &colour);

}
