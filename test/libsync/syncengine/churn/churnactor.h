#pragma once

#include "churnledger.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace HVX::Test {

// One side's user: changes the local folder directly, or the server's space through its control interface
// as another device does, at seeded random moments, on a thread of its own. What exists is read from the
// side's folder (the server keeps its files as plain files).
class ChurnActor
{
public:
    struct Shape
    {
        // Deletions and moves of entries that the other actor may change too.
        bool sharedRemovals = true;
        // New, renamed and deleted folders besides the starting ones.
        bool folderChanges = true;
        // Some files large enough to take a while with transfer limits.
        bool largeFiles = true;
        std::chrono::milliseconds minPause{20};
        std::chrono::milliseconds maxPause{200};
    };

    struct Counts
    {
        int writes = 0;
        int deletions = 0;
        int moves = 0;
        int folders = 0;
        int refused = 0;
        int total() const { return writes + deletions + moves + folders; }
    };

    // side 'L' changes the folder at root (so does 'M', a second device's folder), side 'R' the space folder
    // through the server at controlUrl.
    ChurnActor(char side, quint32 seed, const QString &root, const QUrl &controlUrl, const QString &space, ChurnLedger &ledger, const Shape &shape);
    ~ChurnActor();

    // Changes until the time is over or stop is set; runs on the calling thread.
    void run(std::chrono::milliseconds duration, const std::atomic<bool> &stop);
    const Counts &counts() const { return _counts; }

    // Whether a name is one the actors leave alone: the journal, conflict copies, temporary files.
    static bool isForeign(const QString &name);

private:
    struct Entries
    {
        QStringList files;
        QStringList folders; // with "" for the root
    };
    bool isRemote() const { return _side == 'R'; }
    Entries scan() const;
    bool mayTouch(const QString &path) const;
    qsizetype nextSize();
    QString newName(const QString &folder, char kind);

    void step();
    ChurnLedger::Change change(ChurnLedger::Kind kind, const QString &path) const;
    // Makes the change on this actor's side and records it when it was made.
    // Either way the change names the writes it found in place and destroyed.
    bool carryOut(ChurnLedger::Change change, const std::function<bool(QList<int> &)> &locally, const QJsonObject &remotely);
    bool write(const QString &path);
    bool remove(const QString &path);
    bool move(const QString &from, const QString &to);
    bool makeFolder(const QString &path);
    bool removeLocally(const QString &full, QList<int> *destroyed);
    bool control(const QJsonObject &body, QList<int> *destroyed);
    // Adds the write a file's first line names, if any.
    static void noteWrite(const QByteArray &firstLine, QList<int> *writes);

    char _side;
    QRandomGenerator _random;
    QString _root;
    QUrl _controlUrl;
    QString _space;
    ChurnLedger &_ledger;
    Shape _shape;
    Counts _counts;
    int _names = 0;
    std::unique_ptr<QNetworkAccessManager> _network;
};

}
