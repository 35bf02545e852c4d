/*
 * Builds the parts in the order they depend on each other: the environment, a server without TLS,
 * the notification recorder, then the account connected to that server.
 */
#include "support/gui/accountfixture.h"

#include "support/gui/syncfolderfixture.h"

namespace HVX::Test {

bool AccountFixture::setUp()
{
    env = std::make_unique<GuiTestEnvironment>();
    server = startServer(false);
    if (!env->isValid() || !server) {
        return false;
    }
    desktop = NotificationRecorder::install();
    accountState = connectedAccountState(*server);
    return accountState;
}

bool AccountFixture::reset()
{
    desktop->requests.clear();
    return server->reset();
}

}
