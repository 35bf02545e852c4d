/*
 * Runs a thread that turns session-end messages from a pipe into an orderly quit. SIGHUP, SIGTERM
 * and endSession write two bytes, a query and an end message. The thread reads them one at a time,
 * asks the application to quit and waits on a condition variable until applicationClosed sets its
 * flag. That call also stops the loop and joins the thread. The threads meet in one State object,
 * through its mutex and an atomic loop flag. start has to come first, as it opens the pipe and
 * installs the signal handlers.
 */
#include "platform/session/sessionwatcher.h"

#include "common/asserts/asserts.h"
#include "common/utility/chronoelapsedtimer.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>
#include <QtCore/QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlatform, "sync.platform.windows", QtDebugMsg)

namespace HVX {

namespace {
    // Each message is a single byte, so reading one byte from the pipe takes exactly one message.
    enum Message : char {
        MsgQueryEndSession = 'Q',
        MsgEndSessionLogoff = 'L',
        MsgEndSessionShutdown = 'S',
        MsgEndSessionCancelled = 'C',
    };

    // The watcher's process-wide state, created when the library is loaded.
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        // Set once and not reset, so a wait that begins after the application has closed returns
        // at once.
        bool applicationClosed = false; // the event
        bool stopped = false;
        std::atomic<bool> running = true;
        bool started = false;
        // Joined when the application object goes. Held by pointer: a process that ends without destroying its
        // application object must not destroy a running thread, which would abort it.
        std::thread *thread = nullptr;

        // The window: its class, title and icon, and the message queue behind it.
        QSet<QString> windowClasses;
        QString className;
        QString title;
        bool hasIcon = false;
        // Read end, then write end; both stay -1 until the pipe exists, which endSession uses to
        // tell that nobody can receive.
        int queue[2] = {-1, -1};

        QString blockReason;
        QStringList blockReasonHistory;
    };

    State &state()
    {
        static State s;
        return s;
    }

    // Runs inside a signal handler, so it takes no lock and does not log. The State already exists
    // by then, because startShutdownWatcher touches it before installing the handler. errno is
    // restored since the interrupted code may be about to read it.
    void postFromSignal(int signal)
    {
        const int saved = errno;
        // Both bytes go in one write: a pipe keeps so small a write together, so pairs from a
        // signal and from endSession cannot interleave.
        const char messages[2] = {MsgQueryEndSession, signal == SIGHUP ? MsgEndSessionLogoff : MsgEndSessionShutdown};
        [[maybe_unused]] const auto written = ::write(state().queue[1], messages, sizeof(messages));
        errno = saved;
    }

    void setSignalHandlers(void (*handler)(int))
    {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // Restarts many system calls that the signal interrupts, instead of letting them fail with
        // EINTR in unrelated code.
        action.sa_flags = SA_RESTART;
        sigaction(SIGHUP, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }

    bool registerClass(const QString &name)
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        if (s.windowClasses.contains(name)) {
            return false;
        }
        s.windowClasses.insert(name);
        s.className = name;
        return true;
    }

    bool setBlockReason(const QString &reason)
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.blockReason = reason;
        s.blockReasonHistory.append(QStringLiteral("set: ") + reason);
        return true;
    }

    bool removeBlockReason()
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        // An empty reason stands for none registered, so a second removal fails and leaves no
        // entry in the history.
        if (s.blockReason.isEmpty()) {
            return false;
        }
        s.blockReason.clear();
        s.blockReasonHistory.append(QStringLiteral("removed"));
        return true;
    }

    void waitForApplicationClosed()
    {
        State &s = state();
        std::unique_lock lock(s.mutex);
        // The predicate covers both a wake-up without cause and a flag that was set before the
        // wait began.
        s.changed.wait(lock, [&s] { return s.applicationClosed; });
    }

    // Runs on the watcher thread. An end message keeps it here until the application object is
    // gone, and no further message is read meanwhile.
    bool windowProc(Message message)
    {
        switch (message) {
        case MsgQueryEndSession:
            qCDebug(lcPlatform) << "Received WM_QUERYENDSESSION";
            return true;
        case MsgEndSessionCancelled:
            // Another program refused the end after the query: the session, and so the client, goes on.
            qCDebug(lcPlatform) << "Received WM_ENDSESSION, the end of the session was cancelled";
            return false;
        case MsgEndSessionLogoff:
        case MsgEndSessionShutdown: {
            qCDebug(lcPlatform) << "Received WM_ENDSESSION quitting";
            if (auto *app = QCoreApplication::instance()) {
                // The application object normally lives in another thread, so the call is queued
                // to that thread's event loop and this one can go on to wait.
                QMetaObject::invokeMethod(app, "quit", Qt::AutoConnection);
            }
            const Utility::ChronoElapsedTimer timer;
            // Only a log-off registers a reason to block; a shutdown waits just as long without
            // one.
            if (message == MsgEndSessionLogoff) {
                const QString reason = QCoreApplication::translate("Utility", "Shutting down %1").arg(state().title);
                qCDebug(lcPlatform) << "Block shutdown until we are ready" << reason;
                HV_ASSERT(setBlockReason(reason));
                waitForApplicationClosed();
                HV_ASSERT(removeBlockReason());
            } else {
                waitForApplicationClosed();
            }
            qCInfo(lcPlatform) << "WM_ENDSESSION successfully shut down" << timer.duration();
            state().running = false;
            return false;
        }
        }
        return false;
    }

    // The order matters: the title and the pipe must be in place before the handlers can write and
    // before the thread reads them.
    void startShutdownWatcher(const QImage &icon)
    {
        State &s = state();
        {
            std::lock_guard lock(s.mutex);
            s.title = Theme::instance()->appNameGUI();
            s.hasIcon = !icon.isNull();
        }
        // The window: a message queue that the session-end signals post to.
        const bool watcherWindow = ::pipe2(s.queue, O_CLOEXEC) == 0;
        HV_ASSERT_X(watcherWindow, QString::fromLocal8Bit(std::strerror(errno)));
        if (watcherWindow) {
            ::fcntl(s.queue[1], F_SETFL, O_NONBLOCK);
            setSignalHandlers(postFromSignal);
        }
        s.started = true;
        s.thread = new std::thread([watcherWindow] {
            State &s = state();
            HV_ASSERT(registerClass(QStringLiteral("hvWindowMessageWatcher")));
            while (s.running) {
                pollfd pending = {s.queue[0], POLLIN, 0};
                char message = 0;
                // The poll does not wait, so messages already queued are handled back to back and
                // an empty queue leads to the sleep. A cleared running flag is thus noticed after
                // about 100 ms at most. Without a pipe the thread only sleeps until it is told to
                // stop.
                if (watcherWindow && ::poll(&pending, 1, 0) == 1 && ::read(s.queue[0], &message, 1) == 1) {
                    windowProc(static_cast<Message>(message));
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            // Nobody reads the queue any more: the signals end the process again.
            setSignalHandlers(SIG_DFL);
            // Comes last in the thread, so hasStopped reports true only after the default signal
            // handling is back.
            std::lock_guard lock(s.mutex);
            s.stopped = true;
            s.changed.notify_all();
        });
    }
}

bool SessionWatcher::isStarted()
{
    return state().started;
}

void SessionWatcher::start(const QImage &icon)
{
    if (isStarted()) {
        return;
    }
    startShutdownWatcher(icon);
}

// The flag is set before the join, because the thread may be waiting for it in windowProc and
// would otherwise never end. The lock is released before the join too, since the thread takes the
// same mutex on its way out.
void SessionWatcher::applicationClosed()
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        s.applicationClosed = true;
        s.changed.notify_all();
    }
    // The watcher still logs: it has to be done before the logger and the rest of the process go.
    s.running = false;
    // A thread cannot join itself, and a later call finds the pointer cleared and skips the join.
    if (s.thread && s.thread->joinable() && s.thread->get_id() != std::this_thread::get_id()) {
        s.thread->join();
        delete s.thread;
        s.thread = nullptr;
    }
}

bool SessionWatcher::endSession(std::uintptr_t reason, bool ending)
{
    State &s = state();
    if (s.queue[1] < 0 || !s.running) {
        return false;
    }
    // A cancelled end ignores the reason. Otherwise only the exact log-off value selects 'L':
    // 0x80000000 posts "QL", while 0 posts "QS".
    const Message end = !ending ? MsgEndSessionCancelled : (reason == EndSessionLogoff ? MsgEndSessionLogoff : MsgEndSessionShutdown);
    const char messages[2] = {MsgQueryEndSession, end};
    return ::write(s.queue[1], messages, sizeof(messages)) == sizeof(messages);
}

QString SessionWatcher::windowClassName()
{
    // The name is written by the watcher thread, so it stays empty for a moment after start has
    // returned.
    std::lock_guard lock(state().mutex);
    return state().className;
}

QString SessionWatcher::windowTitle()
{
    std::lock_guard lock(state().mutex);
    return state().title;
}

bool SessionWatcher::windowHasIcon()
{
    std::lock_guard lock(state().mutex);
    return state().hasIcon;
}

QString SessionWatcher::blockReason()
{
    std::lock_guard lock(state().mutex);
    return state().blockReason;
}

QStringList SessionWatcher::blockReasonHistory()
{
    std::lock_guard lock(state().mutex);
    return state().blockReasonHistory;
}

bool SessionWatcher::hasStopped()
{
    std::lock_guard lock(state().mutex);
    return state().stopped;
}

}
