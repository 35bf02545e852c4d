/*
 * Gives propagation tests a temporary sync folder, an open journal and a propagator whose results
 * are recorded. The constructor sets up folder and journal, makePropagator() clears old results
 * and connects the signals, and run() starts the items and keeps the event loop going until the
 * finished signal was counted or time runs out. Free helpers build the items and fill in what the
 * disk shows.
 */
#include "propagatorfixture.h"

#include "common/utility/utility.h"
#include "filesystem/filesystem.h"
#include "networktestsupport/testaccount.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace HVX::Test {

SyncFileItemPtr makeItem(const QString &path, CSyncEnums::SyncInstruction instruction, SyncFileItem::Direction direction, CSyncEnums::ItemType type)
{
    auto item = SyncFileItemPtr::create(path);
    item->setInstruction(instruction);
    item->_direction = direction;
    item->_type = type;
    item->_journalPath = path;
    return item;
}

SyncFileItemPtr seenOnDisk(const PropagatorFixture &fixture, const SyncFileItemPtr &item)
{
    // Looks under the local name, which for a rename is still the old one unless the caller
    // changed it.
    const QString local = fixture.localFile(item->localName());
    if (!item->isDirectory() && QFileInfo::exists(local)) {
        const auto path = FileSystem::toFilesystemPath(local);
        item->_size = FileSystem::getSize(path);
        item->_modtime = FileSystem::getModTime(path);
        item->_inode = FileSystem::getInode(path).value_or(0);
    }
    return item;
}

CaseInsensitiveFileSystem::CaseInsensitiveFileSystem()
{
    fsCasePreserving_override = true;
}

CaseInsensitiveFileSystem::~CaseInsensitiveFileSystem()
{
    fsCasePreserving_override = false;
}

PropagatorFixture::PropagatorFixture(AccountPtr account, const QUrl &webDavUrl)
    : _account(account ? account : makeTestAccount(QUrl(QStringLiteral("http://127.0.0.1:9/"))))
    , _webDavUrl(webDavUrl.isValid() ? webDavUrl : QUrl(QStringLiteral("http://127.0.0.1:9/dav/")))
    , _vfs(QSharedPointer<TestVfs>::create())
{
    if (!_dir.isValid()) {
        return;
    }
    _localPath = _dir.path() + QStringLiteral("/sync/");
    QDir().mkpath(_localPath);
    // The journal lies beside the sync folder, not in it, so it is no entry of the synced tree. A
    // failed open leaves a null pointer, which isValid() reports.
    _journal = std::make_unique<SyncJournalDb>(_dir.path() + QStringLiteral("/journal.db"));
    if (!_journal->open()) {
        _journal.reset();
    }
}

PropagatorFixture::~PropagatorFixture()
{
    // The propagator was given a plain pointer to the journal, so it has to go before the journal
    // is closed.
    _propagator.reset();
    if (_journal) {
        _journal->close();
    }
}

HalvioPropagator *PropagatorFixture::makePropagator(int parallelNetworkJobs)
{
    // The old propagator goes first, so that none of its signals can be counted among the fresh
    // results.
    _propagator.reset();
    _completed.clear();
    _finishedCount = 0;
    _success = false;
    SyncOptions options(_vfs);
    options._parallelNetworkJobs = [parallelNetworkJobs] { return parallelNetworkJobs; };
    _propagator = std::make_unique<HalvioPropagator>(_account, options, _webDavUrl, _localPath, QString(), _journal.get());
    QObject::connect(_propagator.get(), &HalvioPropagator::itemCompleted, _propagator.get(),
        [this](const SyncFileItemPtr &item) { _completed.append(item); });
    QObject::connect(_propagator.get(), &HalvioPropagator::finished, _propagator.get(), [this](bool success) {
        ++_finishedCount;
        _success = success;
    });
    return _propagator.get();
}

bool PropagatorFixture::run(SyncFileItemSet items, int timeoutMs)
{
    // Only makePropagator() resets the finished count, so call it before a second run; otherwise
    // the wait would end at once on the earlier count.
    if (!_propagator) {
        makePropagator();
    }
    _propagator->start(std::move(items));
    return waitForFinished(timeoutMs);
}

bool PropagatorFixture::waitForFinished(int timeoutMs)
{
    if (!QTest::qWaitFor([this] { return _finishedCount > 0; }, timeoutMs)) {
        return false;
    }
    // Queued follow-ups (deletions of finished jobs) run before the test looks.
    QTest::qWait(0);
    return _success;
}

}
