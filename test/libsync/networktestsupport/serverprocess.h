#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

namespace HVX::Test {

// Runs the project's test server on a free loopback port for one test program, with its control calls.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();

    bool start();
    // The server's base URL, ending in a slash.
    QUrl base() const { return _base; }
    QUrl url(const QString &path) const { return _base.resolved(QUrl(path)); }

    void reset();
    int addFault(const QJsonObject &rule);
    // The requests seen since the last reset, oldest first.
    QJsonArray log();
    // The requests whose path (without the query) is path.
    QJsonArray requestsTo(const QString &path);

    static const QString alicePersonalSpace;

private:
    QJsonObject call(const QByteArray &verb, const QString &route, const QJsonObject &body = {});

    QTemporaryDir _root;
    QProcess _process;
    QUrl _base;
};

}
