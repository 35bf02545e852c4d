#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QString>

namespace HVX::Test {

class TestServer;

// The logged requests whose path, without the query, is path; oldest first.
QJsonArray requestsTo(TestServer &server, const QString &path);
// A server URL relative to the server's base.
QUrl serverUrl(const TestServer &server, const QString &relative);

}
