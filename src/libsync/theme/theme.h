#pragma once

#include "veltarosynclib.h"

#include "theme/qmlbuttoncolor.h"
#include "theme/qmlurlbutton.h"

#include "resources/resources.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtQml/qqmlregistration.h>

#include <tuple>
#include <utility>

class QQmlEngine;
class QJSEngine;

namespace HVX {

// The branding of this edition: names, file names, icons, colours, OAuth settings, Ordivo folder names,
// feature switches and the version texts. Every other part asks the process-wide instance.
class HVX_SYNC_EXPORT Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool multiAccount READ multiAccount CONSTANT)
    Q_PROPERTY(QList<HVX::QmlUrlButton> urlButtons READ qmlUrlButtons CONSTANT)
    Q_PROPERTY(QColor brandedBackgoundColor READ wizardHeaderBackgroundColor CONSTANT)
    Q_PROPERTY(QColor brandedForegroundColor READ wizardHeaderTitleColor CONSTANT)
    Q_PROPERTY(HVX::QmlButtonColor primaryButtonColor READ primaryButtonColor CONSTANT)
    Q_PROPERTY(HVX::QmlButtonColor secondaryButtonColor READ secondaryButtonColor CONSTANT)

public:
    enum class VersionFormat { Plain = 0, Url = 1, RichText = 2, OneLiner = 3 };
    Q_ENUM(VersionFormat)

    // Icon name, display name and address of one link button.
    using UrlButton = std::tuple<QString, QString, QUrl>;

    // Created on the first call, after the application object exists; never deleted.
    static Theme *instance();
    // QML singleton factory: every engine gets the one instance, which stays owned by the program.
    static Theme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    ~Theme() override;

    virtual QString appNameGUI() const;
    virtual QString configFileName() const;
    virtual QIcon applicationIcon() const;
    virtual QIcon aboutIcon() const;
    virtual bool multiAccount() const;
    virtual QUrl helpUrl() const;
    // The product's homepage, named in the GUI program's option help.
    virtual QUrl homepageUrl() const;
    virtual QColor wizardHeaderTitleColor() const;
    virtual QColor wizardHeaderBackgroundColor() const;
    virtual QmlButtonColor primaryButtonColor() const;
    virtual QmlButtonColor secondaryButtonColor() const;
    virtual QIcon wizardHeaderLogo() const;
    virtual QString about() const;
    virtual bool aboutShowCopyright() const;
    virtual bool wizardSkipAdvancedPage() const;
    virtual QString oauthClientId() const;
    virtual QString oauthClientSecret() const;
    // Authorisation and token endpoints that replace discovery; both null for none.
    virtual std::pair<QString, QString> oauthOverrideAuthUrl() const;
    // Ports the loopback redirect listener tries in order; 0 takes any free port.
    virtual QList<quint16> oauthPorts() const;
    virtual QString openIdConnectScopes() const;
    virtual QString openIdConnectPrompt() const;
    virtual bool oidcEnableDynamicRegistration() const;
    virtual QString versionSwitchOutput() const;
    virtual bool connectionValidatorClearCookies() const;
    virtual bool enableSocketApiIconSupport() const;
    virtual bool warnOnMultipleDb() const;
    virtual bool allowDuplicatedFolderSyncPair() const;
    virtual QList<UrlButton> urlButtons() const;
    virtual bool enableMoveToTrash() const;

    QString appName() const;
    QString orgDomainName() const;
    QString vendor() const;
    QString projectSpacePrefix() const;
    QString projectSpacesFolderName() const;
    QString futureProjectSpacesFolderName() const;
    bool enableVeskBranding() const;
    bool withCrashReporter() const;
    QUrl updateCheckUrl() const;

    QString gitSHA1(VersionFormat format) const;
    QString aboutVersions(VersionFormat format) const;

    // Icon name of a run's state; takes the sync engine's run result.
    template <typename SyncResultT>
    QString syncStateIconName(const SyncResultT &result) const
    {
        return stateIconName(static_cast<int>(result.status()), result.hasUnresolvedConflicts());
    }

    // Tray icon of a run's state, in the flavour that suits the task bar.
    template <typename SyncResultT>
    QIcon themeTrayIcon(const SyncResultT &result, Resources::IconType iconType) const
    {
        return trayIcon(syncStateIconName(result), iconType);
    }

Q_SIGNALS:
    void themeChanged();

protected:
    Theme();

    QIcon themeUniversalIcon(const QString &name) const;

private:
    // By the numeric run status (Undefined 0 .. SetupError 8).
    static QString stateIconName(int status, bool hasUnresolvedConflicts);
    QIcon trayIcon(const QString &stateIconName, Resources::IconType iconType) const;
    QList<QmlUrlButton> qmlUrlButtons() const;

    static Theme *_instance;
};

}
