#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <mutex>

namespace HVX::Test {

// What the actors of a churn did, on every side ('L' and 'M' local folders, 'R' the server), in the order
// they began. Each write carries its own content, so that it can be found again wherever the sync put it.
class ChurnLedger
{
public:
    enum class Kind { Write, Delete, Move, MakeFolder };

    struct Change
    {
        // Ticks of one clock shared by the actors: taken before the change began and after it ended.
        quint64 begin = 0;
        quint64 end = 0;
        // When it began, to be set beside the server's request log.
        qint64 msecs = 0;
        char side = 'L';
        Kind kind = Kind::Write;
        QString path;
        QString to;
        int write = -1;
        // The writes an overwrite or deletion found in place and destroyed.
        QList<int> destroyed;
    };

    quint64 tick() { return ++_clock; }
    int newWrite() { return ++_writes; }
    int writes() const { return _writes; }
    void record(const Change &change);
    QList<Change> changes() const;
    // Every change on a line of its own, in the order they began, with the writes each destroyed.
    QStringList describe() const;

    // The content of a write: a first line naming it, then filler to the given size.
    static QByteArray content(int write, qsizetype size);
    // The write a content names, -1 for none.
    static int writeOf(const QByteArray &content);

    // The writes that are gone without an actor having overwritten or deleted them later: neither present
    // nor replaced. A write counts as replaced when an actor found it in place when it overwrote or deleted
    // it, or when its own actor changed its path again after it (moves by any actor carry the path
    // along). A write another side replaced before it had arrived there is to survive as a conflict copy.
    // Each is described with what another side did before it to the path or a folder above; paths gets,
    // for each, the paths the write was at.
    QStringList lostWrites(const QSet<int> &present, QList<QStringList> *paths = nullptr) const;

private:
    mutable std::mutex _mutex;
    QList<Change> _changes;
    std::atomic<quint64> _clock{0};
    std::atomic<int> _writes{0};
};

}
