#pragma once

#include "account/account.h"
#include "platform/cfapi/cloudfilerecord.h"
#include "common/journal/syncjournaldb.h"
#include "syncengine/syncengine.h"
#include "vfs/vfssetupparams.h"

#include <QtCore/QFuture>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

namespace HVX {
class Vfs;
}

namespace HVX::Test {

// The registry of this test program: a temporary folder of its own, and a home folder on "NTFS", so that the
// Cloud Files model is there.
void useCloudFilesMachine();

// A temporary folder to be synchronised in the cfapi mode: its journal, its engine on the space's WebDAV URL and
// the setup record a folder would give its virtual-files object.
class CfApiFolder
{
public:
    explicit CfApiFolder(const QUrl &serverUrl = QUrl(QStringLiteral("http://127.0.0.1:9/")), const QUrl &davUrl = {},
        const QString &spaceId = QStringLiteral("space-id"));

    // Ends with "/".
    QString root() const { return _dir.path() + QLatin1Char('/'); }
    QString path(const QString &relative) const { return root() + relative; }
    VfsSetupParams params() const;

    // Starts the object and waits for started or error: the error, or empty when it started.
    QString start(Vfs &vfs) const;

    AccountPtr account;
    std::unique_ptr<SyncJournalDb> journal;
    std::unique_ptr<SyncEngine> engine;

private:
    QTemporaryDir _dir;
    QUrl _davUrl;
    QString _spaceId;
};

// The Cloud Files state the model keeps on the file, if any.
std::optional<PlatformLayer::CloudFiles::CloudFileRecord> recordOf(const QString &path);

// No content on disk: a sparse file whose few blocks hold its attributes, reading as zeros.
bool contentAbsent(const QString &path);

// Collects the messages logged while it lives, on any thread, and passes them on to the handler before it
// (the test's own, so that expected messages still count).
class LogWatch
{
public:
    LogWatch();
    ~LogWatch();
    bool seen(const QRegularExpression &pattern) const;
};

// Waits for the future with the event loop running; false when it did not finish in time.
template <typename T>
bool waitFor(const QFuture<T> &future, int milliseconds = 20000)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, milliseconds);
}

}
