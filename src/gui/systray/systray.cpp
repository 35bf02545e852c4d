#include "systray/systray.h"

#include "accountmanager/accountmanager.h"
#include "application/application.h"
#include "common/asserts/asserts.h"
#include "common/restartmanager/restartmanager.h"
#include "common/utility/utility.h"
#include "folderman/folderman.h"
#include "networkinformation/networkinformation.h"
#include "scheduling/syncscheduler.h"
#include "settings/settingsbridge/settingsbridge.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace HVX {

std::function<void(QMenu *)> Systray::addOrdivoMenuEntries;

Systray::Systray(QObject *parent)
    : QSystemTrayIcon(parent)
{
    connect(this, &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            Application::showSettingsIfAny();
        }
    });

    // Accounts restored before the icon existed count as well as those added later.
    auto *accountManager = AccountManager::instance();
    const auto follow = [this](const AccountStatePtr &accountState) {
        if (accountState) {
            connect(accountState.data(), &AccountState::stateChanged, this, &Systray::slotUpdateStatus, Qt::UniqueConnection);
        }
    };
    for (const auto &accountState : accountManager->accounts()) {
        follow(accountState);
    }
    connect(accountManager, &AccountManager::accountAdded, this, [this, follow](const AccountStatePtr &accountState) {
        follow(accountState);
        slotUpdateStatus();
    });
    connect(accountManager, &AccountManager::accountRemoved, this, &Systray::slotUpdateStatus);
    if (auto *folderMan = FolderMan::instance()) {
        connect(folderMan, &FolderMan::folderSyncStateChange, this, &Systray::slotUpdateStatus);
    }

    slotUpdateStatus();
    computeContextMenu();
    show();
}

Systray::~Systray()
{
    // The menu has no parent to take it.
    delete contextMenu();
}

void Systray::slotUpdateStatus()
{
    QStringList disconnected;
    bool allSignedOut = true;
    for (const auto &accountState : AccountManager::instance()->accounts()) {
        if (!accountState) {
            continue;
        }
        allSignedOut = allSignedOut && accountState->isSignedOut();
        if (!accountState->isConnected()) {
            disconnected.append(accountState->account()->displayNameWithHost());
        }
    }

    static const QList<Folder *> noFolders;
    auto *folderMan = FolderMan::instance();
    const QList<Folder *> &folders = folderMan ? folderMan->folders() : noFolders;
    const bool allPaused = std::all_of(folders.cbegin(), folders.cend(), [](Folder *folder) { return folder->isSyncPaused(); });

    const auto iconType = Resources::IconType::BrandedIconWithFallbackToVanillaIcon;
    auto *theme = Theme::instance();
    if (!disconnected.isEmpty()) {
        setIcon(theme->themeTrayIcon(SyncResult(SyncResult::Offline), iconType));
        setStatusToolTip(tr("Disconnected from %1").arg(disconnected.join(QLatin1String(", "))));
    } else if (allSignedOut) {
        setIcon(theme->themeTrayIcon(SyncResult(SyncResult::Offline), iconType));
        setStatusToolTip(tr("Please sign in"));
    } else if (allPaused) {
        setIcon(theme->themeTrayIcon(SyncResult(SyncResult::Paused), iconType));
        setStatusToolTip(tr("Account synchronization is disabled"));
    } else {
        const auto overall = FolderMan::trayOverallStatus(folders);
        setIcon(theme->themeTrayIcon(overall.overallStatus(), iconType));
        setStatusToolTip(FolderMan::trayTooltipStatusString(overall.overallStatus(), false));
    }
}

void Systray::setStatusToolTip(const QString &text)
{
    setToolTip(tr("%1: %2").arg(Theme::instance()->appNameGUI(), text));
}

void Systray::computeContextMenu()
{
    auto *theme = Theme::instance();
    auto *menu = new QMenu(theme->appNameGUI());
    menu->addAction(theme->applicationIcon(), tr("Show %1").arg(theme->appNameGUI()), this, [] { Application::showSettingsIfAny(); });

    auto *scheduler = FolderMan::instance() ? FolderMan::instance()->scheduler() : nullptr;
    auto *pauseAction = new QAction(menu);
    const auto updatePauseText = [pauseAction, scheduler] {
        pauseAction->setText(scheduler && scheduler->isRunning() ? tr("Pause synchronizations") : tr("Resume synchronizations"));
    };
    updatePauseText();
    if (scheduler) {
        connect(scheduler, &SyncScheduler::isRunningChanged, pauseAction, updatePauseText);
        connect(pauseAction, &QAction::triggered, scheduler, [scheduler] {
            if (!scheduler->isRunning()) {
                scheduler->start();
            } else {
                scheduler->stop();
                scheduler->terminateCurrentSync(tr("Synchronization paused"));
            }
        });
    }
    menu->addAction(pauseAction);
    auto *ordivoSeparator = menu->insertSeparator(pauseAction);
    ordivoSeparator->setVisible(false);

    // The Ordivo entries are made anew at every showing: an account's folders change meanwhile.
    connect(menu, &QMenu::aboutToShow, this, [menu, ordivoSeparator, holder = QPointer<QMenu>()]() mutable {
        delete holder.data();
        holder = new QMenu(menu);
        if (addOrdivoMenuEntries) {
            addOrdivoMenuEntries(holder);
        }
        const auto entries = holder->actions();
        for (auto *action : entries) {
            menu->insertAction(ordivoSeparator, action);
        }
        ordivoSeparator->setVisible(!entries.isEmpty());
    });

    if (Application::instance() && Application::instance()->debugMode()) {
        menu->addSeparator();
        addDebugMenu(menu);
    }
    menu->addSeparator();
    if (const QUrl help = theme->helpUrl(); !help.isEmpty()) {
        menu->addAction(tr("Help"), this, [help] { QDesktopServices::openUrl(help); });
    }
    menu->addAction(tr("About"), this, [] { SettingsBridge::instance().showAbout(); });
    auto *aboutQt = menu->addAction(tr("About Qt"), qApp, &QApplication::aboutQt);
    aboutQt->setMenuRole(QAction::AboutQtRole);
    menu->addAction(tr("Quit"), qApp, &QCoreApplication::quit);

    setContextMenu(menu);
}

void Systray::addDebugMenu(QMenu *menu)
{
    auto *debug = menu->addMenu(QStringLiteral("Debug actions"));
    debug->addAction(QStringLiteral("Crash if asserts enabled - HV_ENSURE"), this, [] { HV_ENSURE(false); });
    debug->addAction(QStringLiteral("Crash if asserts enabled - Q_ASSERT"), this, [] { Q_ASSERT(false); });
    debug->addAction(QStringLiteral("Crash now - Utility::crash()"), this, [] { Utility::crash(); });
    debug->addAction(QStringLiteral("Crash now - HV_ENFORCE()"), this, [] { HV_ENFORCE(false); });
    debug->addAction(QStringLiteral("Crash now - qFatal"), this, [] { qFatal("la Qt fatale"); });
    debug->addAction(QStringLiteral("Restart now"), this, [] { RestartManager::requestRestart(); });
    debug->addSeparator();
    auto *captivePortal = debug->addAction(QStringLiteral("Behind Captive Portal"));
    captivePortal->setCheckable(true);
    auto *network = NetworkInformation::instance();
    captivePortal->setChecked(network->isForcedCaptivePortal());
    connect(captivePortal, &QAction::triggered, network, [network](bool checked) { network->setForcedCaptivePortal(checked); });
    connect(network, &NetworkInformation::isBehindCaptivePortalChanged, captivePortal,
        [captivePortal, network] { captivePortal->setChecked(network->isForcedCaptivePortal()); });
}

}
