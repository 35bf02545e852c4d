#pragma once

#include "churnactor.h"
#include "churnledger.h"

#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <chrono>
#include <memory>
#include <vector>

namespace HVX {
class Account;
using AccountPtr = QSharedPointer<Account>;
class SyncEngine;
class SyncJournalDb;
class Vfs;
}

class QTemporaryDir;

namespace HVX::Test {

class TestServer;

// Two seeded actors change a synchronised folder and the server's space at once for a set time, while the
// sync engine runs again and again as a busy folder does; then quiet, and runs until nothing is left to do.
// Afterwards both trees are equal, every write of the actors is present (in place or as a conflict copy)
// unless an actor overwrote or deleted it later, and no temporary file is left. With two clients a second
// device syncs the same space too, with a folder, a journal and an actor of its own; its runs start a while
// after the first one's, and its tree ends equal as well.
class ChurnRun
{
public:
    struct Options
    {
        quint32 seed = 1;
        std::chrono::milliseconds churnTime{10000};
        int uploadLimit = 0; // as the engine takes them: bytes per second, negative for a percentage
        int downloadLimit = 0;
        ChurnActor::Shape shape;
        // A run in which no item completes for this long counts as hung; it is stopped. (With limits, a
        // second device's run may take longer as a whole: it brings down what both other sides wrote.)
        std::chrono::milliseconds runTimeout{180000};
        // How long the quiet runs may take to make both trees equal.
        std::chrono::milliseconds settleTimeout{600000};
        // Whether an upload waits for a file to be this old, as in the desktop program.
        std::chrono::seconds minimumFileAge{2};
        // 1 or 2 devices syncing the space.
        int clients = 1;
    };

    struct Figures
    {
        ChurnActor::Counts local;
        ChurnActor::Counts remote;
        ChurnActor::Counts secondLocal; // the second device's folder
        int writes = 0;
        int runs = 0;
        int failedRuns = 0;
        int hungRuns = 0;
        int quietRuns = 0;
        qint64 msToEqual = -1; // from the quiet start; -1 when the trees never became equal
        bool equal = false;
        int conflictCopies = 0;
        int leftovers = 0;
        QStringList lostWrites;
        QStringList problems; // differences between the trees, leftovers, hung runs
    };

    ChurnRun(TestServer &server);
    ~ChurnRun();

    // False with a problem when the account or the engine could not be made.
    bool prepare(QString *error);
    Figures run(const Options &options);

private:
    // One device: its account, folder, journal and engine.
    struct Client
    {
        QString where; // as the problems name the folder
        AccountPtr account;
        std::unique_ptr<QTemporaryDir> local;
        std::unique_ptr<SyncJournalDb> journal;
        std::unique_ptr<SyncEngine> engine;
    };
    struct RunResult
    {
        bool finished = false;
        bool success = false;
        int items = 0;
    };
    // One run of every client, each starting stagger after the one before; back when all have ended or hung.
    QList<RunResult> syncOnce(std::chrono::milliseconds timeout, std::chrono::milliseconds stagger, Figures *figures);
    void startClients(const Options &options);
    QMap<QString, QByteArray> localTree(const Client &client) const;
    QMap<QString, QByteArray> serverTree() const;
    void seed(const Options &options);
    // Counts what is left in a client's folder and compares it with the server's tree.
    void compare(const Client &client, const QMap<QString, QByteArray> &there, QSet<int> *present, Figures *figures) const;
    // The removals, moves and new folders the server's request log has of the paths or of folders above
    // them, each with the device that asked.
    QStringList serverRemovals(const QStringList &paths) const;
    // With HVX_CHURN_KEEP naming a folder, this churn's part of the request log is copied there.
    void keepRequestLog(const Options &options) const;

    TestServer &_server;
    QVariantMap _capabilities;
    QSharedPointer<Vfs> _vfs;
    std::vector<std::unique_ptr<Client>> _clients;
    std::unique_ptr<ChurnLedger> _ledger;
    // Where this churn's requests begin in the server's request log file.
    qint64 _logStart = 0;
};

}
