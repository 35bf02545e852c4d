#pragma once

#include "support/gui/guitestenvironment.h"
#include "support/gui/notificationrecorder.h"
#include "support/testserver.h"

#include "accountstate/accountstate.h"

#include <memory>

namespace HVX::Test {

// What a GUI test of one account needs: the environment, the test server, one account connected to it and the
// desktop notifications recorded.
class AccountFixture
{
public:
    // For initTestCase.
    [[nodiscard]] bool setUp();
    // For init: the server's default state, no notifications seen.
    [[nodiscard]] bool reset();

    std::unique_ptr<GuiTestEnvironment> env;
    std::unique_ptr<TestServer> server;
    NotificationRecorder *desktop = nullptr;
    AccountStatePtr accountState;
};

}
