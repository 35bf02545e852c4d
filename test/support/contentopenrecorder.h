#pragma once

#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace HVX::Test {

// Records every open of a local file's content while it lives (PlatformLayer::Files::openContent), with the
// thread it came on; the action given runs at each open, on the opening thread, before the open, as a user's
// change at that very moment would (or to hold the open there).
class ContentOpenRecorder
{
public:
    explicit ContentOpenRecorder(std::function<void(const QString &path)> atOpen = {});
    ~ContentOpenRecorder();
    ContentOpenRecorder(const ContentOpenRecorder &) = delete;
    ContentOpenRecorder &operator=(const ContentOpenRecorder &) = delete;

    // The paths opened, in order, and those opened on the main thread.
    QStringList opened() const;
    QStringList openedOnTheMainThread() const;

private:
    mutable QMutex _mutex;
    QStringList _opened;
    QStringList _onMainThread;
};

}
