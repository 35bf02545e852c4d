#pragma once

#include "platform/session/platform.h"

namespace HVX {

// The platform of the Windows programs: OpenSSL configuration, styles and the end-of-session watcher.
class HVX_SYNC_EXPORT WinPlatform : public Platform
{
    Q_OBJECT
public:
    explicit WinPlatform(Type type);

    void setApplication(QCoreApplication *application) override;
    void startServices() override;
};

}
