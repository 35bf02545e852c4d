#pragma once

#include "common/journal/syncjournaldb.h"
#include "syncengine/syncengine.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace HVX {
class Account;
using AccountPtr = QSharedPointer<Account>;
}

namespace HVX::Test {

class TestServer;

// What a benchmark of the engine starts with: sync logging quiet, uploads at once, and an account of the
// running test server with its capabilities. Null, with the reason printed, when the server did not start.
AccountPtr benchAccount(TestServer &server);

// One run of the engine, timed to the end of discovery and to its end.
struct TimedSync
{
    bool success = false;
    qint64 discoveryMs = 0;
    qint64 runMs = 0;

    static TimedSync run(SyncEngine &engine);
};

// A new local folder with its journal and an engine for the personal space of the test server, no virtual
// files; synced once, ok says whether that worked.
struct EngineFolder
{
    EngineFolder(TestServer &server, const AccountPtr &account);
    // The personal space of the server reset to these files, then a folder synced with it; null, with the
    // reason printed, when either failed.
    static std::unique_ptr<EngineFolder> syncedWith(TestServer &server, const AccountPtr &account, const QMap<QString, QByteArray> &files);

    QTemporaryDir local;
    SyncJournalDb journal;
    SyncEngine engine;
    bool ok = false;
};

// The requests the test server logs from construction on, by method. Read from the server's log file, which
// holds every request (the log it answers with keeps only the last 20000).
class RequestsByMethod
{
public:
    explicit RequestsByMethod(TestServer &server);
    // Empty when the log cannot be read.
    QMap<QString, int> count();

private:
    QFile _log;
    qint64 _start;
};

}
