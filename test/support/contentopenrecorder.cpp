/*
 * Hooks into the platform layer's content opens and logs each path under a mutex, as opens may
 * come on several threads. The getters return copies taken under the same lock.
 */
#include "contentopenrecorder.h"

#include "common/filesystembase/filesystembase.h"
#include "platform/files.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace HVX::Test {

ContentOpenRecorder::ContentOpenRecorder(std::function<void(const QString &path)> atOpen)
{
    PlatformLayer::Files::setBeforeContentOpenForTesting([this, atOpen = std::move(atOpen)](const std::filesystem::path &native) {
        const QString path = FileSystem::fromFilesystemPath(native);
        {
            QMutexLocker lock(&_mutex);
            _opened.append(path);
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                _onMainThread.append(path);
            }
        }
        // Called after the lock is released, so an action that blocks or calls opened() does not
        // deadlock; its own path is already recorded by then.
        if (atOpen) {
            atOpen(path);
        }
    });
}

ContentOpenRecorder::~ContentOpenRecorder()
{
    PlatformLayer::Files::setBeforeContentOpenForTesting({});
}

QStringList ContentOpenRecorder::opened() const
{
    QMutexLocker lock(&_mutex);
    return _opened;
}

QStringList ContentOpenRecorder::openedOnTheMainThread() const
{
    QMutexLocker lock(&_mutex);
    return _onMainThread;
}

}
