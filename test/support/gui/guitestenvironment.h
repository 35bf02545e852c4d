#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <memory>

namespace HVX {
class Account;
class Application;
using AccountPtr = QSharedPointer<Account>;
}

namespace HVX::Test {

class TestServer;

// A private configuration folder, cache and runtime folder for one GUI test, and the application object with a plain settings
// window, for the time this object lives.
class GuiTestEnvironment
{
public:
    GuiTestEnvironment();
    ~GuiTestEnvironment();

    bool isValid() const { return _valid; }
    QString configPath() const { return _config.path(); }
    QString runtimePath() const { return _runtime.path(); }
    Application *application() const { return _application.get(); }

private:
    QTemporaryDir _config;
    QTemporaryDir _cache;
    // The user's runtime folder, where the shell-integration socket lives: one per test, so that tests running
    // side by side, or a program of the user, never take each other's socket.
    QTemporaryDir _runtime;
    QByteArray _previousRuntime;
    std::unique_ptr<Application> _application;
    bool _valid = false;
};

// A new account on the server, with capabilities as a restored account has them, whose GUI credentials hold a
// fresh access and refresh token of the user, the default one when none is named (without tokens: credentials
// that are not ready).
AccountPtr accountWithTokens(TestServer &server, bool withTokens = true, const QString &userName = {});

// A test server on loopback (TLS: with its certificate trusted by the whole process, when asked); null, after
// a warning, when it did not start.
std::unique_ptr<TestServer> startServer(bool tls, bool trustCertificate = false);

// A fault rule of the test server for every request of the method to the path pattern.
QJsonObject alwaysFault(const QString &method, const QString &path, const QJsonObject &rule);

}
