#pragma once

#include "common/journal/syncjournaldb.h"
#include "propagator/halviopropagator.h"
#include "syncoptions/syncoptions.h"
#include "testvfs.h"

#include <QtCore/QList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <memory>

namespace HVX::Test {

// A new item with the instruction, direction and type given.
SyncFileItemPtr makeItem(const QString &path, CSyncEnums::SyncInstruction instruction, SyncFileItem::Direction direction = SyncFileItem::Down,
    CSyncEnums::ItemType type = CSyncEnums::ItemTypeFile);

class PropagatorFixture;
// Gives a file item what discovery sees of its local file, as the fixture's folder holds it: size,
// modification time and inode. Folders and missing files are left as they are.
SyncFileItemPtr seenOnDisk(const PropagatorFixture &fixture, const SyncFileItemPtr &item);

// Makes the file system behave as a case-preserving, case-insensitive one while it lives.
struct CaseInsensitiveFileSystem
{
    CaseInsensitiveFileSystem();
    ~CaseInsensitiveFileSystem();
};

// A sync folder in a temporary directory with a real journal, a test Vfs and propagators on it.
class PropagatorFixture
{
public:
    // Without an account one that points nowhere is made: local work only.
    explicit PropagatorFixture(AccountPtr account = {}, const QUrl &webDavUrl = {});
    ~PropagatorFixture();

    bool isValid() const { return _dir.isValid() && _journal; }
    QString localPath() const { return _localPath; }
    QString localFile(const QString &relative) const { return _localPath + relative; }
    SyncJournalDb *journal() const { return _journal.get(); }
    TestVfs *vfs() const { return _vfs.data(); }
    AccountPtr account() const { return _account; }

    // Replaces the propagator; completed items are collected.
    HalvioPropagator *makePropagator(int parallelNetworkJobs = 6);
    HalvioPropagator *propagator() const { return _propagator.get(); }

    // Starts the propagator with the items and waits for `finished`; the success flag, or false on a time-out.
    bool run(SyncFileItemSet items, int timeoutMs = 30000);
    // Waits for `finished` of a propagator already started.
    bool waitForFinished(int timeoutMs = 30000);
    int finishedCount() const { return _finishedCount; }

    QList<SyncFileItemPtr> _completed;

private:
    QTemporaryDir _dir;
    QString _localPath;
    AccountPtr _account;
    QUrl _webDavUrl;
    std::unique_ptr<SyncJournalDb> _journal;
    QSharedPointer<TestVfs> _vfs;
    std::unique_ptr<HalvioPropagator> _propagator;
    int _finishedCount = 0;
    bool _success = false;
};

}
