/*
 * Keeps a GUI test away from the user's own settings by pointing configuration, cache and runtime
 * directory to temporary ones before the Application is made. The free functions supply the rest:
 * a running server, an account on it with or without tokens, and rules for lasting faults.
 */
#include "support/gui/guitestenvironment.h"

#include "support/testserver.h"

#include "account/account.h"
#include "application/application.h"
#include "configfile/configfile.h"
#include "creds/httpcredentialsgui.h"

#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtCore/QUuid>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QWidget>

namespace HVX::Test {

GuiTestEnvironment::GuiTestEnvironment()
{
    // The configuration directory is switched only if all three temporary directories exist.
    // Construction carries on when this is false, so the caller has to check validity before using
    // the environment.
    _valid = _config.isValid() && _cache.isValid() && _runtime.isValid() && ConfigFile::setConfDir(_config.path());
    _previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtime.path()));
    Account::setCommonCacheDirectory(_cache.path());
    auto settingsWindow = std::make_unique<QWidget>();
    settingsWindow->setObjectName(QStringLiteral("Settings"));
    _application = std::make_unique<Application>(false, QStringLiteral("en"), std::move(settingsWindow));
}

GuiTestEnvironment::~GuiTestEnvironment()
{
    // The application goes first, while the variable still names the temporary directory it ran
    // with.
    _application.reset();
    // An unset variable also reads as empty, so both cases end with it unset.
    if (_previousRuntime.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", _previousRuntime);
    }
}

AccountPtr accountWithTokens(TestServer &server, bool withTokens, const QString &userName)
{
    auto account = Account::create(QUuid::createUuid());
    account->setUrl(server.url());
    // As a restored account: capabilities known, if only from the cache.
    account->setCapabilities(Capabilities(account->url(), {{QStringLiteral("cached"), true}}));
    // Without tokens the account gets empty credentials. With them, an empty user name leaves the
    // choice of user to the server's default.
    if (withTokens) {
        const auto tokens = userName.isEmpty() ? server.issueTokens() : server.issueTokens(userName);
        account->setCredentials(new HttpCredentialsGui(
            tokens.value(QStringLiteral("access_token")).toString(), tokens.value(QStringLiteral("refresh_token")).toString()));
    } else {
        account->setCredentials(new HttpCredentialsGui);
    }
    return account;
}

std::unique_ptr<TestServer> startServer(bool tls, bool trustCertificate)
{
    TestServer::Options options;
    options.tls = tls;
    auto server = std::make_unique<TestServer>(options);
    if (!server->isRunning()) {
        qWarning() << "The test server did not start:" << server->errorString();
        return {};
    }
    if (tls && trustCertificate) {
        // This changes the default of the whole process and is not undone when the server goes.
        // Connections take the default up when they are created, so start the server before making
        // any that must trust it.
        auto configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(server->certificate());
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    return server;
}

QJsonObject alwaysFault(const QString &method, const QString &path, const QJsonObject &rule)
{
    // Works on a copy, and insert() replaces existing keys: a rule that comes with "times" set to
    // 3 leaves with "always".
    QJsonObject out = rule;
    out.insert(QStringLiteral("method"), method);
    out.insert(QStringLiteral("path"), path);
    out.insert(QStringLiteral("times"), QStringLiteral("always"));
    return out;
}

}
