#include "cmd/consolesync.h"

#include "cmd/processend.h"
#include "cmd/syncctx.h"
#include "cmd/unsyncedfolders.h"
#include "common/journal/syncjournaldb.h"
#include "configfile/configfile.h"
#include "syncengine/syncengine.h"
#include "syncfileitem/syncfileitem.h"
#include "syncoptions/syncoptions.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QUrl>

#include <memory>

namespace HVX::ConsoleSync {

namespace {
    void connectEngine(SyncEngine *engine, const SyncCTX &ctx)
    {
        // Shared by every run of this engine.
        auto restartCount = std::make_shared<int>(0);
        QObject::connect(engine, &SyncEngine::finished, engine, [engine, ctx, restartCount](bool success) {
            if (!success) {
                qWarning() << "Failed to sync";
                QCoreApplication::exit(1);
                return;
            }
            if (!engine->isAnotherSyncNeeded()) {
                qInfo() << "Sync succeeded";
                QCoreApplication::exit(0);
                return;
            }
            if (*restartCount < ctx.options.restartLimit) {
                ++*restartCount;
                qDebug() << "Restarting Sync, because another sync is needed" << *restartCount;
                // Queued, so that the engine has left the run that just finished.
                QMetaObject::invokeMethod(engine, &SyncEngine::startSync, Qt::QueuedConnection);
                return;
            }
            // The last run succeeded; nothing would ever start another one.
            qWarning() << "Another sync is needed, but not done because restart count is exceeded" << *restartCount;
            QCoreApplication::exit(0);
        });
        QObject::connect(engine, &SyncEngine::syncError, engine, [](const QString &message) { qWarning() << "Sync error:" << message; });
        QObject::connect(engine, &SyncEngine::itemCompleted, engine, [](const SyncFileItemPtr &item) {
            if (!item->hasErrorStatus()) {
                return;
            }
            if (item->_status == SyncFileItem::Excluded) {
                qDebug() << "Sync excluded file:" << item->_errorString;
            } else {
                qWarning() << "Sync error:" << item->_status << item->_errorString;
            }
        });
    }
}

void sync(const SyncCTX &ctx, const QUrl &webdavUrl)
{
    const CmdOptions &options = ctx.options;
    const auto unsyncedFolders = UnsyncedFolders::read(options.unsyncedFoldersFile);

    const QString journalPath = options.sourceDir + SyncJournalDb::makeDbName(options.sourceDir, QStringLiteral("journal"));
    auto *journal = new SyncJournalDb(journalPath, qApp);
    if (unsyncedFolders && !unsyncedFolders->isEmpty()) {
        UnsyncedFolders::apply(*journal, *unsyncedFolders);
    }

    // Without the plug-in there is no valid set of options to run with.
    std::unique_ptr<Vfs> vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off);
    if (!vfs) {
        qCritical() << "Could not load the virtual files plugin for the mode" << "off";
        ProcessEnd::now(1);
    }
    const SyncOptions syncOptions(QSharedPointer<Vfs>(vfs.release()));
    // A journal that cannot be used (another program's database, a read-only file) ends the run before
    // anything is synchronised, with the reason; the file stays as it is. Without a source directory the
    // engine reports the missing folder, and no journal is made in the working directory.
    if (!options.sourceDir.isEmpty() && !journal->open()) {
        qCritical().noquote() << "Cannot open the sync journal" << journalPath + QLatin1Char(':') << journal->lastError();
        ProcessEnd::now(1);
    }

    auto *engine = new SyncEngine(ctx.account, webdavUrl, options.sourceDir, options.remoteFolder, journal);
    engine->setSyncOptions(syncOptions);
    engine->setParent(journal);
    connectEngine(engine, ctx);

    engine->setIgnoreHiddenFiles(options.ignoreHiddenFiles);
    engine->setNetworkLimits(options.uploadLimit, options.downloadLimit);

    engine->addExcludeList(options.excludeFile.isEmpty() ? ConfigFile::defaultExcludeFile() : options.excludeFile);
    if (!engine->reloadExcludes()) {
        qCritical() << "Cannot load system exclude list or list supplied via --exclude";
        ProcessEnd::now(1);
    }
    engine->startSync();
}

}
