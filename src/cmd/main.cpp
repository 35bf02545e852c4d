#include "cmd/cmdoptions.h"
#include "cmd/consolerun.h"
#include "cmd/messagehandler.h"
#include "cmd/syncctx.h"
#include "logger/logger.h"
#include "platform/session/platform.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <memory>

int main(int argc, char **argv)
{
    using namespace HVX;

    auto platform = Platform::create(Platform::Console);
    qSetMessagePattern(Logger::loggerPattern());
    qInstallMessageHandler(ConsoleOutput::messageHandler);

    auto app = std::make_unique<QCoreApplication>(argc, argv);
    platform->setApplication(app.get());
    app->setApplicationVersion(Theme::instance()->versionSwitchOutput());

    auto ctx = std::make_unique<SyncCTX>(SyncCTX{parseOptions(QCoreApplication::arguments()), {}});
    QTimer::singleShot(0, app.get(), [&ctx] { ConsoleRun::start(*ctx); });

    const int exitCode = app->exec();
    ctx.reset();
    app.reset();
    platform.reset();
    return exitCode;
}
