#pragma once

namespace HVX {

struct SyncCTX;

// The steps before the sync: account with token credentials, server probe, capabilities, space lookup.
namespace ConsoleRun {

    // Scheduled by main on the event loop; every step ends the process itself on failure.
    void start(SyncCTX &ctx);
    void setupCredentials(SyncCTX &ctx);

}

}
