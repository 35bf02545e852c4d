#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <cstdint>

namespace HVX {

// The watcher of the end of the session: a thread with a hidden window that, when the session ends, asks the
// application to quit and holds the end until the application object is gone.
//
// Linux has no session-end messages to windows: here the window is a message queue of ours. The signals SIGHUP
// (the session logs off) and SIGTERM (the machine shuts down), or endSession, post the messages Windows sends,
// and the shutdown-block reason is kept where tests can read it.
class HVX_SYNC_EXPORT SessionWatcher
{
public:
    // The second message parameter of a log-off.
    static constexpr std::uintptr_t EndSessionLogoff = 0x80000000;

    static bool isStarted();
    // Starts the watcher thread, once per process, with the window icon (none when null).
    static void start(const QImage &icon);
    // The application object has been destroyed: the held end of the session may go on, and the watcher ends.
    // Returns once its thread has ended.
    static void applicationClosed();

    // The session ends: posts the query and the end message, with EndSessionLogoff or 0 (a shut-down or restart
    // of the machine). With ending false the end message says that the end was cancelled after the query (the
    // first message parameter of Windows). False when no watcher window is there to receive them.
    static bool endSession(std::uintptr_t reason, bool ending = true);

    // The watcher window as registered and created.
    static QString windowClassName();
    static QString windowTitle();
    static bool windowHasIcon();
    // The shutdown-block reason now registered (empty: none), and each registration ("set: " and the reason)
    // and removal ("removed") so far.
    static QString blockReason();
    static QStringList blockReasonHistory();
    // Whether the watcher thread has ended its loop.
    static bool hasStopped();
};

}
