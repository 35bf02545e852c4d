/*
 * Runs the OAuth 2 authorization code login with PKCE against a local web server.
 * startAuthentication opens the server, and WebFinger, discovery and optional client registration
 * then run one after another until the login link is announced. openBrowser shows that link; the
 * browser's redirect comes back to handleRequest, which exchanges the code for tokens.
 * handleTokenReply checks the answer, sends the browser a closing page and emits result. The
 * server lookup steps also serve a token refresh, in which case _isRefreshingToken sends their
 * failures to refreshError instead.
 */
#include "creds/oauth.h"

#include "accessmanager/accessmanager.h"
#include "account/account.h"
#include "common/asserts/asserts.h"
#include "common/utility/utility.h"
#include "creds/credentialmanager.h"
#include "creds/jwt.h"
#include "creds/oauthhelpers.h"
#include "creds/oauthhttpreply.h"
#include "creds/registerclientjob.h"
#include "resources/template.h"
#include "theme/theme.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QRandomGenerator64>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpSocket>

#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcOauth, "sync.credentials.oauth", QtInfoMsg)

using HVX::OAuth;

const auto issuerRelation = QStringLiteral("http://openid.net/specs/connect/1.0/issuer");
const auto clientIdProperty = QStringLiteral("http://veltaro.eu/ns/oidc/client-id");
const auto scopesProperty = QStringLiteral("http://veltaro.eu/ns/oidc/scopes");
const auto wellKnownPath = QStringLiteral("/.well-known/openid-configuration");
const auto dynamicRegistrationKey = QStringLiteral("oauth/dynamicRegistration");
const auto idTokenKey = QStringLiteral("oauth/id_token");
// A request line must fit into this much of the connection's input.
constexpr qint64 maxRequestPeek = 4000;

// Turns the theme's space-separated prompt words into flags. The result is computed on the first
// call and kept for the rest of the process, so a later change of the theme's value has no effect.
OAuth::PromptValuesSupportedFlags defaultOidcPrompt()
{
    static const auto flags = [] {
        OAuth::PromptValuesSupportedFlags out;
        const auto metaEnum = QMetaEnum::fromType<OAuth::PromptValuesSupported>();
        const auto words = HVX::Theme::instance()->openIdConnectPrompt().split(QLatin1Char(' '));
        for (const auto &word : words) {
            bool ok = false;
            const int value = metaEnum.keyToValue(word.toUtf8().constData(), &ok);
            // For an unknown word keyToValue returns -1, which as a flag value would set every
            // bit, so such words have to be skipped.
            if (ok) {
                out |= static_cast<OAuth::PromptValuesSupported>(value);
            }
        }
        return out;
    }();
    return flags;
}

QString redirectUri(quint16 port)
{
    // The loopback address matches QHostAddress::LocalHost, on which startAuthentication listens.
    // The same text is needed twice, in the login link and in the token request.
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

bool isUrlValid(const QUrl &url)
{
    qCDebug(lcOauth) << "Checking URL for validity:" << url;
    const auto urls = HVX::Theme::instance()->oauthOverrideAuthUrl();
    if (urls.first.isEmpty()) {
        return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("oauthtest");
    }
    // With an override configured, the link must point to that very address, whatever its scheme.
    // The query is left out of the comparison because authorisationLink has added its own
    // parameters.
    return QUrl::fromUserInput(urls.first).matches(url, QUrl::RemoveQuery);
}

// What the browser sent, without the values of its query items (the code and the state are secrets).
QByteArray redactedRequest(const QByteArray &request)
{
    // Just the request line is kept; the headers after it are dropped. "GET /?code=abc&state=xyz
    // HTTP/1.1" becomes "GET /?code=<redacted>&state=<redacted> HTTP/1.1".
    QByteArray line = request.left(request.indexOf('\n')).trimmed();
    const int queryStart = line.indexOf('?');
    if (queryStart < 0) {
        return line;
    }
    const int queryEnd = line.indexOf(' ', queryStart);
    const QByteArray query = line.mid(queryStart + 1, queryEnd < 0 ? -1 : queryEnd - queryStart - 1);
    QByteArrayList names;
    for (const auto &item : query.split('&')) {
        names.append(item.left(item.indexOf('=')) + "=<redacted>");
    }
    return line.left(queryStart + 1) + names.join('&') + (queryEnd < 0 ? QByteArray() : line.mid(queryEnd));
}

QString displayName(const HVX::IdToken &token)
{
    const QString preferred = token.preferredUsername();
    return preferred.isEmpty() ? token.name() : preferred;
}
}

namespace HVX {

// The enumerator names are themselves the protocol words, so both flags give "consent
// select_account" and no flags give an empty string. A new enumerator has to be added to the list
// in the loop to be sent.
QString toString(OAuth::PromptValuesSupportedFlags flags)
{
    QStringList names;
    const auto metaEnum = QMetaEnum::fromType<OAuth::PromptValuesSupported>();
    for (const auto flag : {OAuth::PromptValuesSupported::consent, OAuth::PromptValuesSupported::select_account}) {
        if (flags.testFlag(flag)) {
            names.append(QString::fromLatin1(metaEnum.valueToKey(static_cast<int>(flag))));
        }
    }
    return names.join(QLatin1Char(' '));
}

// The theme's client id, secret, scopes and prompts are starting values. The WebFinger reply, the
// discovery document and a client registration may replace them before the login link is built.
OAuth::OAuth(const QUrl &serverUrl, QNetworkAccessManager *networkAccessManager, const QVariantMap &dynamicRegistrationData, QObject *parent)
    : QObject(parent)
    , _serverUrl(serverUrl)
    , _dynamicRegistrationData(dynamicRegistrationData)
    , _networkAccessManager(networkAccessManager)
    , _clientId(Theme::instance()->oauthClientId())
    , _clientSecret(Theme::instance()->oauthClientSecret())
    , _scopes(Theme::instance()->openIdConnectScopes())
    , _supportedPromptValues(defaultOidcPrompt())
{
}

OAuth::~OAuth() = default;

void OAuth::startAuthentication()
{
    qCDebug(lcOauth) << "starting authentication";
    const auto ports = Theme::instance()->oauthPorts();
    // The first port that can be bound is used. Several candidates let the login work when another
    // program occupies one of them; result(Error) follows if none is free.
    for (const auto port : ports) {
        if (_server.listen(QHostAddress::LocalHost, port)) {
            break;
        }
        qCDebug(lcOauth) << "Creating local server Port:" << port << "failed. Error:" << _server.errorString();
    }
    if (!_server.isListening()) {
        qCDebug(lcOauth) << "server is not listening";
        Q_EMIT result(Error);
        return;
    }

    // 24 words of 4 bytes are 96 bytes, which Base64 turns into exactly 128 characters without
    // padding. That is the longest verifier PKCE permits, and "=" would not be a permitted
    // character in it.
    _pkceCodeVerifier = generateRandomString(24);
    HV_ASSERT(_pkceCodeVerifier.size() == 128);
    _state = generateRandomString(8);

    // Connected before fetchWellKnown is called, because with override URLs that method emits its
    // signal before it returns. The inner connection likewise precedes updateDynamicRegistration,
    // which can also emit at once.
    connect(this, &OAuth::fetchWellKnownFinished, this, [this] {
        connect(this, &OAuth::dynamicRegistrationDataReceived, this, &OAuth::authorisationLinkChanged);
        updateDynamicRegistration();
    });
    fetchWellKnown();
    connect(&_server, &QTcpServer::newConnection, this, &OAuth::handleNewConnection);
}

// The size counts 32-bit words, not characters. A size of 8 gives 32 random bytes and 44
// characters, the last of them a padding "=".
QByteArray OAuth::generateRandomString(size_t size)
{
    std::vector<quint32> buffer(size, 0);
    QRandomGenerator64::global()->fillRange(buffer.data(), static_cast<qsizetype>(size));
    return QByteArray(reinterpret_cast<const char *>(buffer.data()), static_cast<qsizetype>(size * sizeof(quint32)))
        .toBase64(QByteArray::Base64UrlEncoding);
}

// Needs the server to be listening, since the port goes into the redirect address, and the
// endpoint lookup to be done, since it supplies _authEndpoint. The challenge is the SHA-256 hash
// of the verifier: 32 bytes, hence 43 characters without padding. The verifier itself stays here
// until the token request, which lets the server see that both requests come from the same client.
QUrl OAuth::authorisationLink() const
{
    HV_ASSERT(_server.isListening());
    const QByteArray codeChallenge =
        QCryptographicHash::hash(_pkceCodeVerifier, QCryptographicHash::Sha256).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QUrlQuery query;
    query.setQueryItems({
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), _clientId},
        {QStringLiteral("redirect_uri"), redirectUri(_server.serverPort())},
        {QStringLiteral("code_challenge"), QString::fromLatin1(codeChallenge)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("scope"), percentEncoded(_scopes)},
        {QStringLiteral("prompt"), percentEncoded(toString(_supportedPromptValues))},
        {QStringLiteral("state"), QString::fromUtf8(_state)},
    });
    // When the user is already known, the name is passed along so the login page can fill it in.
    // This is a hint; handleTokenReply still compares the user who actually logged in.
    const QString loginHint = _idToken.preferredUsername();
    if (!loginHint.isEmpty()) {
        query.addQueryItem(QStringLiteral("login_hint"), percentEncoded(loginHint));
    }
    return Utility::concatUrlPath(_authEndpoint, {}, query);
}

void OAuth::openBrowser()
{
    qCDebug(lcOauth) << "opening browser";
    const QUrl link = authorisationLink();
    // The authorization endpoint may come from a server reply, so the link is checked before it is
    // handed to the desktop.
    if (!isUrlValid(link)) {
        qCWarning(lcOauth) << "URL validation failed";
        Q_EMIT result(ErrorInsecureUrl);
        return;
    }
    if (!QDesktopServices::openUrl(link)) {
        qCWarning(lcOauth) << "QDesktopServices::openUrl Failed";
        Q_EMIT result(Error);
    }
}

// Shared sender for token requests: the caller supplies the grant's own fields, and this method
// adds the client's identification and the scopes. It takes the query as an rvalue because it
// appends to it.
QNetworkReply *OAuth::postTokenRequest(QUrlQuery &&queryItems)
{
    QNetworkRequest request = oidcRequest(_tokenEndpoint);
    switch (_endpointAuthMethod) {
    // Here the id and secret travel in the header as Base64 of "id:secret", so neither is repeated
    // in the form. The other two methods put the client id into the form.
    case TokenEndpointAuthMethods::client_secret_basic:
        request.setRawHeader(QByteArrayLiteral("Authorization"),
            QByteArrayLiteral("Basic ") + QStringLiteral("%1:%2").arg(_clientId, _clientSecret).toUtf8().toBase64());
        break;
    case TokenEndpointAuthMethods::client_secret_post:
        queryItems.addQueryItem(QStringLiteral("client_id"), _clientId);
        queryItems.addQueryItem(QStringLiteral("client_secret"), _clientSecret);
        break;
    case TokenEndpointAuthMethods::none:
        queryItems.addQueryItem(QStringLiteral("client_id"), _clientId);
        break;
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    queryItems.addQueryItem(QStringLiteral("scope"), percentEncoded(_scopes));
    // In a form body "+" stands for a space: a literal plus in a code or token must go out encoded.
    const QByteArray body = queryItems.toString(QUrl::FullyEncoded).toUtf8().replace('+', "%2B");
    return _networkAccessManager->post(request, body);
}

// Brings the stored registration and ID token in line with the arguments: a filled value is
// written, an empty one deletes what was stored. contains is asked before each removal because
// CredentialManager::remove asserts that the key is listed. The writes finish later, so a return
// from here does not mean that the values are stored.
void OAuth::persist(const AccountPtr &account, const QVariantMap &dynamicRegistrationData, const IdToken &idToken)
{
    auto *store = account->credentialManager();
    if (dynamicRegistrationData.isEmpty()) {
        if (store->contains(dynamicRegistrationKey)) {
            store->remove(dynamicRegistrationKey);
        }
    } else {
        store->set(dynamicRegistrationKey, dynamicRegistrationData);
    }
    if (idToken.isValid()) {
        store->set(idTokenKey, idToken.claims());
    } else if (store->contains(idTokenKey)) {
        store->remove(idTokenKey);
    }
}

// Callers pass NoError when the reply arrived but its content was unusable. HttpCredentials does
// not count that as a network failure, so while the network is up it adds to the attempts that end
// in logout.
void OAuth::reportServerStepFailure(QNetworkReply::NetworkError error, const QString &errorString)
{
    if (_isRefreshingToken) {
        Q_EMIT refreshError(error, errorString);
    } else {
        Q_EMIT result(Error);
    }
}

void OAuth::fetchWellKnown()
{
    const auto urls = Theme::instance()->oauthOverrideAuthUrl();
    // Override URLs replace both lookups. The client id, the scopes, the registration endpoint and
    // the client authentication method then keep the values they had.
    if (!urls.first.isNull()) {
        HV_ASSERT(!urls.second.isNull());
        _authEndpoint = QUrl::fromUserInput(urls.first);
        _tokenEndpoint = QUrl::fromUserInput(urls.second);
        qCDebug(lcOauth) << "override URL set, using auth endpoint" << _authEndpoint << "and token endpoint" << _tokenEndpoint;
        Q_EMIT fetchWellKnownFinished();
        return;
    }
    const QUrlQuery query({
        {QStringLiteral("resource"), _serverUrl.toString()},
        {QStringLiteral("rel"), issuerRelation},
        {QStringLiteral("platform"), QStringLiteral("desktop")},
    });
    auto *reply = _networkAccessManager->get(oidcRequest(Utility::concatUrlPath(_serverUrl, QStringLiteral("/.well-known/webfinger"), query)));
    connect(reply, &QNetworkReply::finished, this, [reply, this] { handleWebFingerReply(reply); });
}

void OAuth::handleWebFingerReply(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        reportServerStepFailure(reply->error(), reply->errorString());
        return;
    }
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!contentType.contains(QLatin1String("application/json"), Qt::CaseInsensitive)) {
        qCWarning(lcOauth) << "server sent invalid content type:" << contentType;
        reportServerStepFailure(QNetworkReply::NoError, tr("WebFinger response had unexpected content type: %1").arg(contentType));
        return;
    }
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull()) {
        qCWarning(lcOauth) << "could not parse JSON response from server";
        reportServerStepFailure(QNetworkReply::NoError, tr("Could not parse WebFinger response: %1").arg(parseError.errorString()));
        return;
    }
    const QJsonObject object = document.object();
    // The comparison is textual and uses the same string that was sent as the resource. A reply
    // that merely adds a trailing slash to it is refused.
    if (object.value(QLatin1String("subject")) != QJsonValue(_serverUrl.toString())) {
        qCWarning(lcOauth) << "reply sent for different subject (server):" << object.value(QLatin1String("subject"));
        reportServerStepFailure(QNetworkReply::NoError, tr("WebFinger response subject did not match the requested resource"));
        return;
    }
    const auto links = object.value(QLatin1String("links")).toArray();
    // The first link with the issuer relation wins; links without a textual "rel" are passed over.
    const auto issuerLink = std::find_if(links.cbegin(), links.cend(), [](const QJsonValue &link) {
        const auto rel = link.toObject().value(QLatin1String("rel"));
        return rel.isString() && rel.toString() == issuerRelation;
    });
    if (issuerLink == links.cend()) {
        qCWarning(lcOauth) << "could not find suitable relation in WebFinger response";
        reportServerStepFailure(QNetworkReply::NoError, tr("WebFinger response did not contain an OpenID Connect issuer"));
        return;
    }
    const auto href = (*issuerLink).toObject().value(QLatin1String("href"));
    if (!href.isString()) {
        qCWarning(lcOauth) << "could not find href in WebFinger response";
        reportServerStepFailure(QNetworkReply::NoError, tr("WebFinger issuer link had no href"));
        return;
    }
    // The refresh token goes to this issuer's token endpoint: one on another origin must be reached securely.
    const QUrl issuer(href.toString());
    // An https issuer is accepted on any host. With another scheme it has to share the server's
    // origin, which keeps setups working whose server is itself reached without https.
    if (issuer.scheme() != QLatin1String("https") && !AccessManager::isSameOrigin(issuer, _serverUrl)) {
        qCWarning(lcOauth) << "refusing OpenID Connect issuer" << issuer << "neither on" << _serverUrl << "nor reached by https";
        if (_isRefreshingToken) {
            Q_EMIT refreshError(QNetworkReply::NoError,
                tr("The server named the OpenID Connect issuer %1, which is neither on the server's own address nor reached securely")
                    .arg(issuer.toDisplayString()));
        } else {
            Q_EMIT result(ErrorInsecureUrl);
        }
        return;
    }

    const auto properties = object.value(QLatin1String("properties")).toObject();
    const auto clientId = properties.value(clientIdProperty);
    if (clientId.isString()) {
        _clientId = clientId.toString();
    }
    const auto scopes = properties.value(scopesProperty);
    // A scope array replaces the theme's scopes altogether. ["openid", "", 5, "email"] becomes
    // "openid email", while an array without a usable entry leaves the scopes empty.
    if (scopes.isArray()) {
        QStringList accepted;
        for (const auto &scope : scopes.toArray()) {
            if (!scope.isString()) {
                qCWarning(lcOauth) << "unexpected non-string scope received from WebFinger, ignoring";
            } else if (scope.toString().isEmpty()) {
                qCWarning(lcOauth) << "empty scope received from WebFinger, ignoring";
            } else {
                accepted.append(scope.toString());
            }
        }
        _scopes = accepted.join(QLatin1Char(' '));
    }

    const QUrl discoveryUrl = Utility::concatUrlPath(issuer, wellKnownPath, QUrlQuery());
    qCDebug(lcOauth) << "fetching" << discoveryUrl;
    auto *discoveryReply = _networkAccessManager->get(oidcRequest(discoveryUrl));
    connect(discoveryReply, &QNetworkReply::finished, this, [discoveryReply, this] { handleDiscoveryReply(discoveryReply); });
}

// Second lookup step: takes the endpoints from the discovery document and chooses how the client
// identifies itself and which prompts it asks for. fetchWellKnownFinished is emitted last, because
// its handlers rely on all of these values.
void OAuth::handleDiscoveryReply(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcOauth) << "failed to fetch .well-known reply, error:" << reply->error();
        reportServerStepFailure(reply->error(), reply->errorString());
        return;
    }
    QJsonParseError parseError;
    const auto data = QJsonDocument::fromJson(reply->readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        qCDebug(lcOauth) << "failed to parse .well-known reply, error:" << parseError.error;
        reportServerStepFailure(QNetworkReply::NoError, tr("Could not parse OIDC discovery response: %1").arg(parseError.errorString()));
        return;
    }
    // A missing entry becomes an empty URL, which is not valid. updateDynamicRegistration uses
    // this to recognise a server that offers no registration.
    auto endpoint = [&data](QLatin1String key) { return QUrl::fromEncoded(data.value(key).toString().toUtf8()); };
    _authEndpoint = endpoint(QLatin1String("authorization_endpoint"));
    _tokenEndpoint = endpoint(QLatin1String("token_endpoint"));
    _registrationEndpoint = endpoint(QLatin1String("registration_endpoint"));

    if (_clientSecret.isEmpty()) {
        _endpointAuthMethod = TokenEndpointAuthMethods::none;
    } else {
        // The order of the tests is the order of preference, not the order of the server's list.
        // For ["client_secret_basic", "client_secret_post"] the secret is sent in the form.
        const auto methods = data.value(QLatin1String("token_endpoint_auth_methods_supported")).toArray();
        if (methods.contains(QStringLiteral("none"))) {
            _endpointAuthMethod = TokenEndpointAuthMethods::none;
        } else if (methods.contains(QStringLiteral("client_secret_post"))) {
            _endpointAuthMethod = TokenEndpointAuthMethods::client_secret_post;
        } else if (methods.contains(QStringLiteral("client_secret_basic"))) {
            _endpointAuthMethod = TokenEndpointAuthMethods::client_secret_basic;
        } else {
            QString methodsText;
            QDebug(&methodsText) << methods;
            HV_ASSERT_X(false, QStringLiteral("Unsupported token_endpoint_auth_methods_supported: %1").arg(methodsText));
        }
    }

    const auto promptValues = data.value(QLatin1String("prompt_values_supported")).toArray();
    // Without a list from the server the theme's prompts stand. Otherwise just the values named by
    // both remain: a theme with "consent select_account" and a server with ["login", "consent"]
    // give "consent". If nothing is shared, the prompt is empty.
    if (!promptValues.isEmpty()) {
        _supportedPromptValues = {};
        const auto metaEnum = QMetaEnum::fromType<PromptValuesSupported>();
        for (const auto &value : promptValues) {
            bool ok = false;
            const auto flag = static_cast<PromptValuesSupported>(metaEnum.keyToValue(value.toString().toUtf8().constData(), &ok));
            if (ok && defaultOidcPrompt().testFlag(flag)) {
                _supportedPromptValues |= flag;
            }
        }
    }

    qCDebug(lcOauth) << "parsing .well-known reply successful, auth endpoint" << _authEndpoint << "and token endpoint" << _tokenEndpoint
                     << "and registration endpoint" << _registrationEndpoint;
    Q_EMIT fetchWellKnownFinished();
}

// Registration is optional, so a disabled theme setting, a missing endpoint and a failed attempt
// all emit dynamicRegistrationDataReceived as a success does. A path that left without the signal
// would stall the login, because startAuthentication announces the link on it.
void OAuth::updateDynamicRegistration()
{
    if (!Theme::instance()->oidcEnableDynamicRegistration()) {
        qCDebug(lcOauth) << "dynamic registration disabled by theme";
        Q_EMIT dynamicRegistrationDataReceived();
        return;
    }
    if (!_registrationEndpoint.isValid()) {
        qCDebug(lcOauth) << "registration endpoint not provided or empty:" << _registrationEndpoint
                         << "we asume dynamic registration is not supported by the server";
        Q_EMIT dynamicRegistrationDataReceived();
        return;
    }
    auto *job = new RegisterClientJob(_networkAccessManager, _dynamicRegistrationData, _registrationEndpoint, this);
    connect(job, &RegisterClientJob::finished, this, [this](const QString &clientId, const QString &clientSecret, const QVariantMap &data) {
        qCDebug(lcOauth) << "client registration finished successfully";
        // Id, secret and data belong to one registration and are replaced together. The link built
        // afterwards carries this id, and handleTokenReply expects it in the audience of the ID
        // token.
        _clientId = clientId;
        _clientSecret = clientSecret;
        _dynamicRegistrationData = data;
        Q_EMIT dynamicRegistrationDataReceived();
    });
    connect(job, &RegisterClientJob::errorOccured, this, [this](const QString &error) {
        qCWarning(lcOauth) << "Failed to dynamically register the client, try the default client id" << error;
        Q_EMIT dynamicRegistrationDataReceived();
    });
    job->start();
}

void OAuth::handleNewConnection()
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        qCDebug(lcOauth) << "accepted client connection from" << socket->peerAddress();
        connect(socket, &QTcpSocket::disconnected, socket, &QTcpSocket::deleteLater);
        // The socket deletes itself on disconnect, possibly while the token request is still
        // running. The QPointer then turns null instead of dangling.
        connect(socket, &QIODevice::readyRead, this, [socket = QPointer<QTcpSocket>(socket), this] { handleRequest(socket); });
    }
}

void OAuth::handleRequest(const QPointer<QTcpSocket> &socket)
{
    if (!socket) {
        return;
    }
    // peek leaves the bytes in the socket. A request line that arrives in pieces is therefore seen
    // from its start again on the next readyRead, until the line break is there.
    const QByteArray peek = socket->peek(std::min(socket->bytesAvailable(), maxRequestPeek));
    if (!peek.contains('\n')) {
        // A request line longer than any redirect would only fill the buffer.
        if (peek.size() >= maxRequestPeek) {
            httpReplyAndClose(socket, QStringLiteral("400 Bad Request"), tr("400 Bad Request"));
        }
        return;
    }
    qCDebug(lcOauth) << "Server provided:" << redactedRequest(peek);

    // Browsers also ask for things such as a site icon. Such a request gets its 404 and leaves the
    // login waiting for the real redirect.
    if (!peek.startsWith("GET /?")) {
        httpReplyAndClose(socket, QStringLiteral("404 Not Found"), tr("404 Not Found"));
        return;
    }
    // "GET /?" has 6 characters, so the query starts at index 6. In "GET /?code=a&state=b
    // HTTP/1.1" the next space is at 20, and the 14 characters between are the query.
    const int queryEnd = peek.indexOf(' ', 6);
    const QUrlQuery args(QUrl::fromPercentEncoding(peek.mid(6, queryEnd < 0 ? -1 : queryEnd - 6)));
    // A state is good for one redirect: once a code has been taken, a repeated or second request is refused.
    if (_redirectAccepted || args.queryItemValue(QStringLiteral("state")).toUtf8() != _state) {
        httpReplyAndClose(socket, QStringLiteral("400 Bad Request"), tr("400 Bad Request"));
        return;
    }
    _redirectAccepted = true;
    // This connection now waits for the token reply; further bytes on it are not read again.
    disconnect(socket, &QIODevice::readyRead, this, nullptr);

    // Read before the server is closed, since serverPort() returns 0 afterwards. The token request
    // must repeat the redirect address of the login link exactly, port included.
    const quint16 port = _server.serverPort();
    qCDebug(lcOauth) << "Received the first valid response, closing server socket";
    // This stops new connections; sockets already accepted stay open. The current one still has to
    // carry the closing page, and others can still deliver requests, which is why
    // _redirectAccepted is needed as well.
    _server.close();

    QUrlQuery form({
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), args.queryItemValue(QStringLiteral("code"))},
        {QStringLiteral("redirect_uri"), redirectUri(port)},
        {QStringLiteral("code_verifier"), QString::fromUtf8(_pkceCodeVerifier)},
    });
    auto *reply = postTokenRequest(std::move(form));
    connect(reply, &QNetworkReply::finished, this, [reply, socket, this] { handleTokenReply(reply, socket); });
}

// Accepts the login when the reply is free of errors, has all required fields, carries a bearer
// token and names the expected audience and user. Each other outcome sends the browser an error
// page and emits result(Error). The browser may have gone by then, so the socket can be null.
void OAuth::handleTokenReply(QNetworkReply *reply, const QPointer<QTcpSocket> &socket)
{
    // The body is read and parsed even if the request failed, because an OAuth server explains a
    // refusal in JSON sent along with the HTTP error.
    const QByteArray body = reply->readAll();
    QJsonParseError parseError;
    const QVariantMap json = QJsonDocument::fromJson(body, &parseError).object().toVariantMap();

    QString fieldsError;
    const QString accessToken = getRequiredField(json, QStringLiteral("access_token"), fieldsError).toString();
    const QString refreshToken = getRequiredField(json, QStringLiteral("refresh_token"), fieldsError).toString();
    // Lower case, because the token type is not case-sensitive: "Bearer" and "bearer" both pass
    // the test below.
    const QString tokenType = getRequiredField(json, QStringLiteral("token_type"), fieldsError).toString().toLower();
    QUrl messageUrl;
    if (json.contains(QStringLiteral("message_url"))) {
        messageUrl = QUrl::fromEncoded(json.value(QStringLiteral("message_url")).toByteArray());
    }
    const JWT jwt(getRequiredField(json, QStringLiteral("id_token"), fieldsError).toByteArray());

    if (reply->error() == QNetworkReply::NoError && parseError.error == QJsonParseError::NoError && fieldsError.isEmpty()
        && tokenType == QLatin1String("bearer")) {
        if (!jwt.isValid()) {
            failLogin(socket, tr("The id_token could not be parsed"));
            return;
        }
        IdToken newToken(jwt.payload());
        // aud returns a list for either form of the claim, so one test covers a single audience
        // and several. A token issued to another client is refused here.
        if (!newToken.aud().contains(QVariant(_clientId))) {
            failLogin(socket, tr("The audience of the id_token did not contain \"%1\"").arg(Resources::Template::htmlEscaped(_clientId)));
            return;
        }
        // The subject identifies the user, whereas names can change. An account without a valid ID
        // token has nothing to compare with and takes on whoever logged in.
        if (_idToken.isValid() && _idToken.sub() != newToken.sub()) {
            refuseUser(socket, newToken);
            return;
        }
        setIdToken(std::move(newToken));
        finalize(socket, accessToken, refreshToken, messageUrl);
        return;
    }

    // From the most to the least specific explanation: the server's description, its error code,
    // the transport error, the JSON error, then the missing fields or the token type. A refusal
    // with HTTP status 400 sets a transport error too, so testing that first would hide the
    // server's own words.
    QString serverText = json.value(QStringLiteral("error_description")).toString();
    if (serverText.isEmpty()) {
        serverText = json.value(QStringLiteral("error")).toString();
    }
    QString message;
    if (!serverText.isEmpty()) {
        message = tr("Error returned from the server: <em>%1</em>").arg(Resources::Template::htmlEscaped(serverText));
    } else if (reply->error() != QNetworkReply::NoError) {
        message = tr("There was an error accessing the 'token' endpoint: <br><em>%1</em>").arg(Resources::Template::htmlEscaped(reply->errorString()));
    } else if (parseError.error != QJsonParseError::NoError) {
        message = tr("Could not parse the JSON returned from the server: <br><em>%1</em>").arg(parseError.errorString());
    } else if (tokenType == QLatin1String("bearer")) {
        message = tr("The reply from the server did not contain all expected fields\n:%1").arg(fieldsError);
    } else {
        message = tr("Unsupported token type: %1").arg(Resources::Template::htmlEscaped(tokenType));
    }
    failLogin(socket, message);
}

// The message is placed in the page as HTML, so callers have to escape text that comes from
// outside before passing it. The page is sent before result, whose handlers may dispose of this
// object.
void OAuth::failLogin(const QPointer<QTcpSocket> &socket, const QString &message)
{
    qCWarning(lcOauth) << "Error when getting the accessToken" << message;
    httpReplyAndClose(socket, QStringLiteral("500 Internal Server Error"), tr("Login Error"), tr("<h1>Login Error</h1><p>%1</p>").arg(message));
    Q_EMIT result(Error);
}

void OAuth::refuseUser(const QPointer<QTcpSocket> &socket, const IdToken &newToken)
{
    qCWarning(lcOauth) << "We expected the user" << _idToken.claims() << "but the server answered with user" << newToken.claims();
    const QString expected = displayName(_idToken);
    const QString actual = displayName(newToken);
    QString body;
    // Both names are shown just when they are known and differ. Two accounts with the same display
    // name but different subjects would otherwise read "logged-in as user admin, but must login
    // with user admin".
    if (!expected.isEmpty() && !actual.isEmpty() && expected != actual) {
        body = tr("<h1>Incorrect user</h1><p>You logged-in as user <em>%1</em>, but must login with user <em>%2</em>.<br>"
                  "Please return to the %3 and restart the authentication.</p>")
                   .arg(Resources::Template::htmlEscaped(actual), Resources::Template::htmlEscaped(expected), Theme::instance()->appNameGUI());
    } else {
        body = tr("<h1>Incorrect user</h1><p>You logged-in as a different user than is associated with this account.<br>"
                  "Please return to the %1 and restart the authentication.</p>")
                   .arg(Theme::instance()->appNameGUI());
    }
    httpReplyAndClose(socket, QStringLiteral("403 Forbidden"), tr("Incorrect user"), body);
    Q_EMIT result(Error);
}

// Answers the browser first and then reports the tokens. The caller has already stored the new ID
// token through setIdToken, so handlers of result find it in place.
void OAuth::finalize(const QPointer<QTcpSocket> &socket, const QString &accessToken, const QString &refreshToken, const QUrl &messageUrl)
{
    const QString name = Resources::Template::htmlEscaped(Theme::instance()->appNameGUI());
    const QString body = QString::fromUtf8("<h1>%1 è collegato</h1><p>Puoi chiudere questa pagina e tornare al programma.</p>").arg(name);
    const QString title = QStringLiteral("%1: accesso riuscito").arg(name);
    // messageUrl stays invalid unless the token reply named one. If it did, status 303 makes the
    // browser load that page with GET, and the body serves a client that does not follow.
    if (messageUrl.isValid()) {
        httpReplyAndClose(socket, QStringLiteral("303 See Other"), title, body,
            {QStringLiteral("Location: %1").arg(QString::fromUtf8(messageUrl.toEncoded()))});
    } else {
        httpReplyAndClose(socket, QStringLiteral("200 OK"), title, body);
    }
    Q_EMIT result(LoggedIn, accessToken, refreshToken);
}

}
