#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <mutex>

namespace HVX::Test {

// What the actors of a churn did, on both sides, in the order they began. Each write carries its own
// content, so that it can be found again wherever the sync put it.
class ChurnLedger
{
public:
    enum class Kind { Write, Delete, Move, MakeFolder };

    struct Change
    {
        // Ticks of one clock shared by the actors: taken before the change began and after it ended.
        quint64 begin = 0;
        quint64 end = 0;
        char side = 'L';
        Kind kind = Kind::Write;
        QString path;
        QString to;
        int write = -1;
    };

    quint64 tick() { return ++_clock; }
    int newWrite() { return ++_writes; }
    int writes() const { return _writes; }
    void record(const Change &change);
    QList<Change> changes() const;

    // The content of a write: a first line naming it, then filler to the given size.
    static QByteArray content(int write, qsizetype size);
    // The write a content names, -1 for none.
    static int writeOf(const QByteArray &content);

    // The writes that are gone without an actor having overwritten or deleted them later: neither present
    // nor replaced. An actor's change counts as later when it ended after the write began; moves by the
    // actors carry a write's path along.
    QStringList lostWrites(const QSet<int> &present) const;

private:
    mutable std::mutex _mutex;
    QList<Change> _changes;
    std::atomic<quint64> _clock{0};
    std::atomic<int> _writes{0};
};

}
