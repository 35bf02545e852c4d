/*
 * Supplies the default branding values and assembles the version texts and state icons. instance()
 * creates one VeltaroTheme and hands the same object to C++ and, through create(), to QML. The
 * virtual getters are defaults that a derived theme can replace, while names such as appName() and
 * the project space folders are fixed. about() and versionSwitchOutput() both go through
 * aboutVersions(), which in turn uses gitSHA1(), so a change there reaches the about text and the
 * version switch alike.
 */
#include "theme/theme.h"

#include "common/utility/utility.h"
#include "common/utility/winutility.h"
#include "theme/betaicon.h"
#include "theme/bestvfsmode.h"
#include "theme/veltarotheme.h"
#include "version/version.h"

#include "resources/resources.h"
#include "resources/icons/themewatcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSysInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtNetwork/QSslSocket>
#include <QtQml/QJSEngine>

namespace HVX {

// Null until the first instance() call, which is the only place that assigns it.
Theme *Theme::_instance = nullptr;

Theme *Theme::instance()
{
    if (!_instance) {
        _instance = new VeltaroTheme;
        auto *watcher = new Resources::ThemeWatcher(_instance);
        // Connected once, along with the creation, so listeners can stay with Theme's own signal
        // and need not know the watcher.
        connect(watcher, &Resources::ThemeWatcher::themeChanged, _instance, &Theme::themeChanged);
    }
    return _instance;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    // Without this the QML engine could take ownership of the object and delete it while C++ code
    // still uses it.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

Theme::Theme() = default;

Theme::~Theme() = default;

QString Theme::appNameGUI() const
{
    return QStringLiteral("Pelmor Docs");
}

QString Theme::configFileName() const
{
    return QStringLiteral("pelmordocs.cfg");
}

QIcon Theme::applicationIcon() const
{
    const QIcon icon = themeUniversalIcon(QStringLiteral("veltaro-icon"));
    if (!Version::isBeta()) {
        return icon;
    }
    return makeBetaIcon(icon);
}

QIcon Theme::aboutIcon() const
{
    return applicationIcon();
}

bool Theme::multiAccount() const
{
    return true;
}

QUrl Theme::helpUrl() const
{
    return QUrl(QStringLiteral("https://docs.veltaro.eu/desktop/"));
}

QUrl Theme::homepageUrl() const
{
    return QUrl(QStringLiteral("https://veltaro.eu/"));
}

QColor Theme::wizardHeaderTitleColor() const
{
    return QGuiApplication::palette().color(QPalette::Text);
}

QColor Theme::wizardHeaderBackgroundColor() const
{
    // An invalid colour, so a reader can tell that no background is set.
    return {};
}

QmlButtonColor Theme::primaryButtonColor() const
{
    // All three colours are unset, so the value's valid property reads false in QML.
    return {};
}

QmlButtonColor Theme::secondaryButtonColor() const
{
    return {};
}

QIcon Theme::wizardHeaderLogo() const
{
    return applicationIcon();
}

QString Theme::about() const
{
    // The display version is escaped because it goes into HTML; the second argument is already
    // rich text with its own tags and must not be escaped.
    return tr("<p>Version %1.</p>"
              "<p><a href=\"https://veltaro.eu/privacy\">Privacy policy</a></p>"
              "<p><small>%2</small></p>")
        .arg(Utility::escape(Version::displayString()), aboutVersions(VersionFormat::RichText));
}

bool Theme::aboutShowCopyright() const
{
    return true;
}

bool Theme::wizardSkipAdvancedPage() const
{
    return false;
}

QString Theme::oauthClientId() const
{
    return QStringLiteral("pelmordocs-agent");
}

QString Theme::oauthClientSecret() const
{
    return {};
}

std::pair<QString, QString> Theme::oauthOverrideAuthUrl() const
{
    return {};
}

QList<quint16> Theme::oauthPorts() const
{
    return {0};
}

QString Theme::openIdConnectScopes() const
{
    // In OpenID Connect, openid is the scope that makes the request an OIDC one, and
    // offline_access asks for a refresh token, which allows renewal without a new login.
    return QStringLiteral("openid offline_access email profile");
}

QString Theme::openIdConnectPrompt() const
{
    // Two space-separated OpenID Connect prompt values: the server is asked to offer an account
    // choice and to ask for consent.
    return QStringLiteral("select_account consent");
}

bool Theme::oidcEnableDynamicRegistration() const
{
    return true;
}

QString Theme::versionSwitchOutput() const
{
    return aboutVersions(VersionFormat::Url);
}

bool Theme::connectionValidatorClearCookies() const
{
    return false;
}

bool Theme::enableSocketApiIconSupport() const
{
    return true;
}

bool Theme::warnOnMultipleDb() const
{
    return Resources::isVanillaTheme();
}

bool Theme::allowDuplicatedFolderSyncPair() const
{
    return true;
}

QList<Theme::UrlButton> Theme::urlButtons() const
{
    return {};
}

bool Theme::enableMoveToTrash() const
{
    return true;
}

QString Theme::appName() const
{
    return QStringLiteral("PelmorDocs");
}

QString Theme::orgDomainName() const
{
    return QStringLiteral("eu.veltaro");
}

QString Theme::vendor() const
{
    return QStringLiteral("Veltaro");
}

QString Theme::projectSpacePrefix() const
{
    return QStringLiteral("PEL-");
}

QString Theme::projectSpacesFolderName() const
{
    return QStringLiteral("Progetti");
}

QString Theme::futureProjectSpacesFolderName() const
{
    return QStringLiteral("Progetti futuri");
}

bool Theme::enableVeskBranding() const
{
    return false;
}

bool Theme::withCrashReporter() const
{
    return false;
}

QUrl Theme::updateCheckUrl() const
{
    return {};
}

QString Theme::gitSHA1(VersionFormat format) const
{
    const QString sha = Version::gitSha();
    const QString shortSha = sha.left(6);
    // Checked before the format, so a theme that returns false here gets the short hash without a
    // link in every format, Url included.
    if (!aboutShowCopyright()) {
        return shortSha;
    }
    const QString link = QStringLiteral("https://code.veltaro.eu/desktop/commit/%1").arg(sha);
    switch (format) {
    case VersionFormat::Plain:
    case VersionFormat::OneLiner:
        return shortSha;
    case VersionFormat::Url:
        return link;
    case VersionFormat::RichText:
        // arg() with several arguments fills placeholders in ascending order of their numbers, so
        // %3 takes the second argument although there is no %2.
        return QStringLiteral("<a href=\"%1\">%3</a>").arg(link, shortSha);
    }
    return {};
}

QString Theme::aboutVersions(VersionFormat format) const
{
    QString separator;
    switch (format) {
    case VersionFormat::Plain:
    case VersionFormat::Url:
        separator = QStringLiteral("\n");
        break;
    case VersionFormat::RichText:
        separator = QStringLiteral("<br>");
        break;
    // OneLiner lands here: a space instead of a line break keeps the whole text on one line.
    default:
        separator = QStringLiteral(" ");
        break;
    }

    QString qtVersion = QString::fromLatin1(qVersion());
    const QString builtAgainst = QStringLiteral(QT_VERSION_STR);
    // qVersion() is the library loaded at run time and QT_VERSION_STR the one compiled against;
    // both are shown only when they differ.
    if (qtVersion != builtAgainst) {
        qtVersion = QCoreApplication::translate("VeltaroTheme::qtVer", "%1 (Built against Qt %2)").arg(qtVersion, builtAgainst);
    }

    QString versionText = Version::displayString();
    QString commitPart;
    // Without a hash both the version text and commitPart stay as they are, so no empty link or
    // stray separator appears.
    if (!Version::gitSha().isEmpty()) {
        if (format == VersionFormat::Url) {
            // The address gets a line of its own and brings its separator along, because %8 is
            // followed directly by "Libraries" in the final text.
            commitPart = gitSHA1(format) + separator;
        } else {
            versionText = QCoreApplication::translate("VeltaroTheme::versionWithSha", "%1 %2").arg(versionText, gitSHA1(format));
        }
    }

    QStringList systemLines{QStringLiteral("OS: %1-%2 (build arch: %3, CPU arch: %4)")
                                .arg(QSysInfo::productType(), QSysInfo::kernelVersion(), QSysInfo::buildCpuArchitecture(), Utility::currentCpuArch())};
    // A program with only a QCoreApplication has no platform plugin to name, so the line is left
    // out there.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        systemLines.append(QStringLiteral("QPA: %1").arg(QGuiApplication::platformName()));
    }

    // All eight values go in through one arg() call, so a percent sign inside a value is not taken
    // for a placeholder. %7 is the separator and is used several times; translations must keep the
    // numbers.
    return QCoreApplication::translate("VeltaroTheme::aboutVersions()", "%1 %2%7%8Libraries Qt %3, %4%7Using virtual files plugin: %5%7%6")
        .arg(appNameGUI(), versionText, qtVersion, QSslSocket::sslLibraryVersionString(), bestAvailableVfsModeName(),
            systemLines.join(separator), separator, commitPart);
}

QString Theme::stateIconName(int status, bool hasUnresolvedConflicts)
{
    // The literals mirror SyncResult::Status by value, so the two must change together. Status 1
    // gives "ok", or "information" with unresolved conflicts; 6 falls through to the default.
    switch (status) {
    case 1: // Success
        return hasUnresolvedConflicts ? QStringLiteral("information") : QStringLiteral("ok");
    case 2: // Queued
    case 3: // SyncRunning
        return QStringLiteral("sync");
    case 4: // Paused
        return QStringLiteral("pause");
    case 5: // Offline
        return QStringLiteral("offline");
    case 7: // Error
    case 8: // SetupError
        return QStringLiteral("error");
    default: // Undefined, Problem
        return QStringLiteral("information");
    }
}

QIcon Theme::trayIcon(const QString &stateIconName, Resources::IconType iconType) const
{
    // Asked anew on each call, so an icon requested after a task bar colour change has the
    // matching flavour.
    const QString flavour = Utility::hasDarkSystray() ? QStringLiteral("dark-systray") : QStringLiteral("light-systray");
    return Resources::loadIcon(flavour, stateIconName, iconType);
}

QIcon Theme::themeUniversalIcon(const QString &name) const
{
    return Resources::themeUniversalIcon(name, Resources::IconType::BrandedIcon);
}

QList<QmlUrlButton> Theme::qmlUrlButtons() const
{
    QList<QmlUrlButton> buttons;
    const auto all = urlButtons();
    buttons.reserve(all.size());
    for (const auto &[icon, name, url] : all) {
        // Only the icon name changes: "web" becomes "urlIcons/web". Order, names and addresses are
        // those of urlButtons(), and an empty list stays empty.
        buttons.append(QmlUrlButton{QStringLiteral("urlIcons/%1").arg(icon), name, url});
    }
    return buttons;
}

}
