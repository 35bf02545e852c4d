/*
 * Gives each test function its own folder manager and temporary root, on top of an account and
 * server that outlive them. setUp() comes first, then start() and stop() around each test; folders
 * are made in between, as they need the manager and root from start().
 */
#include "support/gui/folderrunfixture.h"

#include "support/gui/syncfolderfixture.h"

#include "folder/folder.h"
#include "folderman/folderman.h"
#include "scheduling/syncscheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEvent>

namespace HVX::Test {

// Defined here, where FolderMan is a complete type: the header only declares it, and the
// unique_ptr member needs the full type to delete it.
FolderRunFixture::FolderRunFixture() = default;

FolderRunFixture::~FolderRunFixture() = default;

bool FolderRunFixture::start(const QMap<QString, QMap<QString, QByteArray>> &spaces)
{
    if (!reset() || !server->reset(spaces)) {
        return false;
    }
    local = std::make_unique<QTemporaryDir>();
    folderMan = FolderMan::createInstance();
    return local->isValid();
}

bool FolderRunFixture::stop()
{
    folderMan.reset();
    // Objects released with deleteLater() go now, without waiting for an event loop, so they do
    // not reach into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return server->clearFaults();
}

QString FolderRunFixture::localRoot() const
{
    return QDir(local->path()).canonicalPath() + QLatin1Char('/');
}

Folder *FolderRunFixture::folderAfterFirstRun(SyncResult::Status expected, const QString &below, const QString &spaceId)
{
    const QString path = localRoot() + below;
    if (!QDir().mkpath(path)) {
        qWarning() << "cannot make" << path;
        return nullptr;
    }
    auto *folder = addReadyFolder(accountState, *server, path, spaceId);
    if (!folder) {
        return nullptr;
    }
    // Read before sync is enabled, because it decides how the first run comes about: a scheduler
    // already running is asked for a run, while one just enabled is only waited for.
    const bool wasEnabled = folderMan->scheduler()->isRunning();
    folderMan->setSyncEnabled(true);
    const auto status = wasEnabled ? runNow(folder) : waitForRun(folder);
    if (status != expected) {
        qWarning() << "the first run of" << path << "ended" << status << "not" << expected << folder->syncResult().errorStrings();
        return nullptr;
    }
    return folder;
}

}
