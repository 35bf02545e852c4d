#include "main/programrun.h"

#include "accountmanager/accountmanager.h"
#include "application/application.h"
#include "configfile/configfile.h"
#include "dialogs/dialogrunner.h"
#include "folderman/folderman.h"
#include "main/commandlineoptions.h"
#include "main/consolehandover.h"
#include "main/instancemessage.h"
#include "main/programsetup.h"
#include "main/settingsversion.h"
#include "main/singleapplication.h"
#include "networkinformation/networkinformation.h"
#include "platform/session/platform.h"
#include "resources/resourcesloader.h"
#include "socketapi/socketapi.h"
#include "theme/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcMain, "gui.main", QtInfoMsg)

// Counts the events delivered to objects of the main thread.
class EventCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

// Work a run leaves on the thread pool or in the event queue may hold the last reference to objects of the main
// thread: a local listing's queued release of its folder's virtual-files object holds the folder's account. It
// has to end and be delivered while the Qt application object lives: that object's destructor deletes queued
// events under the lock of the event queue, and an account destroyed there would post an event and wait forever.
// Pool threads also log, and the logger goes with the application object.
void finishPendingWork()
{
    EventCounter counter;
    qApp->installEventFilter(&counter);
    // Each delivery may queue more; a bound keeps an object that always queues again from holding the end.
    for (int round = 0; round < 100; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        counter.count = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (counter.count == 0) {
            break;
        }
    }
    qApp->removeEventFilter(&counter);
}

// A second start: hands its arguments to the running instance and ends.
int runSecondInstance(const QApplication &app, HVX::SingleApplication &guard)
{
    qCInfo(lcMain) << "Already running, exiting...";
    if (app.isSessionRestored()) {
        qCInfo(lcMain) << "Session was restored, don't notify app!";
        return -1;
    }
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        return 0;
    }
    return guard.sendMessage(HVX::InstanceMessage::encode(arguments)) ? 0 : -1;
}

// The desktop client in the instance that holds the guard, until its event loop ends.
int runPrimaryInstance(HVX::Platform &platform, HVX::SingleApplication &guard, const HVX::CommandLineOptions &options,
    const QString &displayLanguage)
{
    using namespace HVX;

    if (!checkSettingsVersion()) {
        return -1;
    }
    setupLogging(options);
    NetworkInformation::instance();

    auto folderMan = FolderMan::createInstance();
    if (!AccountManager::instance()->restore()) {
        qCCritical(lcMain) << "Could not read the account settings, quitting";
        QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("account loading", "Error accessing the configuration file"),
            QCoreApplication::translate("account loading", "There was an error while accessing the configuration file at %1.").arg(ConfigFile::configFile()),
            QMessageBox::Close);
        box.setDefaultButton(QMessageBox::NoButton);
        DialogRunner::exec(&box);
        return -1;
    }
    folderMan->loadFolders();

    auto application = Application::createInstance(displayLanguage, options.debugMode);
    QObject::connect(&platform, &Platform::requestAttention, application.get(), &Application::showSettings);
    QObject::connect(&guard, &SingleApplication::messageReceived, application.get(), &handleInstanceMessage);
    platform.startServices();
    folderMan->setSyncEnabled(true);
    if (options.show) {
        application->showSettings();
    }
    if (!options.openInOrdivoPath.isEmpty() || !options.ordivoPublishPath.isEmpty()) {
        QTimer::singleShot(StartupOrdivoRequestsDelay, application.get(), [options] { runOrdivoRequests(options); });
    }
    if (AccountManager::instance()->accounts().isEmpty()) {
        QTimer::singleShot(0, application.get(), [app = application.get()] { app->runNewAccountWizard(); });
    }
    folderMan->socketApi()->startShellIntegration();

    const int exitCode = QApplication::exec();
    application.reset();
    folderMan.reset();
    finishPendingWork();
    return exitCode;
}
}

namespace HVX {

int runProgram(int argc, char **argv)
{
    if (ConsoleHandOver::isRequested(argc, argv)) {
        return ConsoleHandOver::run(argc, argv);
    }

    ResourcesLoader resources;
    auto platform = Platform::create(Platform::Gui);
    auto app = std::make_unique<QApplication>(argc, argv);
    // Style and TLS configuration before anything can show a window or connect, also in a second instance.
    platform->setApplication(app.get());
    auto *theme = Theme::instance();
    QApplication::setOrganizationDomain(theme->orgDomainName());
    QApplication::setApplicationName(theme->appName());
    QApplication::setWindowIcon(theme->applicationIcon());
    QApplication::setApplicationVersion(theme->versionSwitchOutput());

    const QString displayLanguage = setupTranslations(app.get());
    const CommandLineOptions options = parseCommandLineOptions(QApplication::arguments());

    int exitCode = -1;
    {
        SingleApplication guard;
        if (!guard.isPrimaryInstance()) {
            exitCode = runSecondInstance(*app, guard);
        } else {
            exitCode = runPrimaryInstance(*platform, guard, options, displayLanguage);
        }
    }
    app.reset();
    platform.reset();
    return exitCode;
}

}
