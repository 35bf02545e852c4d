#pragma once

class QUrl;

namespace HVX {

struct SyncCTX;

// One sync of the chosen space into the source directory, restarted while the engine asks for another run.
namespace ConsoleSync {

    void sync(const SyncCTX &ctx, const QUrl &webdavUrl);

}

}
