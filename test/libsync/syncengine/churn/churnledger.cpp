/*
 * Collects the changes that actors make on their own threads and works out afterwards which writes
 * vanished without anyone replacing them. The number of a write stands in the first line of its
 * content, so that a file found anywhere can be traced back to its record. Records are appended
 * under a mutex, and readers work on a sorted copy. The search for lost writes follows each
 * missing write from path to path through later moves until its own side replaces it or the
 * changes run out.
 */
#include "churnledger.h"

#include <QtCore/QDateTime>

#include <algorithm>

namespace HVX::Test {

namespace {
    // Whether path is at or below folder.
    bool atOrBelow(const QString &path, const QString &folder)
    {
        // The slash keeps neighbours apart: "shared1" covers "shared1/s0.txt" but not
        // "shared10/s0.txt".
        return path == folder || path.startsWith(folder + QLatin1Char('/'));
    }

    QString kindName(ChurnLedger::Kind kind)
    {
        switch (kind) {
        case ChurnLedger::Kind::Write:
            return QStringLiteral("write");
        case ChurnLedger::Kind::Delete:
            return QStringLiteral("delete");
        case ChurnLedger::Kind::Move:
            return QStringLiteral("move");
        case ChurnLedger::Kind::MakeFolder:
            return QStringLiteral("mkdir");
        }
        return {};
    }

    QString timeOf(const ChurnLedger::Change &change)
    {
        return QDateTime::fromMSecsSinceEpoch(change.msecs, Qt::UTC).toString(QStringLiteral("hh:mm:ss.zzz"));
    }

    QString sideName(char side)
    {
        switch (side) {
        case 'L':
            return QStringLiteral("local");
        case 'M':
            return QStringLiteral("second local");
        default:
            return QStringLiteral("remote");
        }
    }
}

void ChurnLedger::record(const Change &change)
{
    std::lock_guard lock(_mutex);
    _changes.append(change);
}

QList<ChurnLedger::Change> ChurnLedger::changes() const
{
    std::lock_guard lock(_mutex);
    // Changes are recorded when they are over, so one begun at tick 5 can stand behind one begun
    // at tick 7. Sorting a copy leaves the stored list as it was recorded.
    auto sorted = _changes;
    std::sort(sorted.begin(), sorted.end(), [](const Change &a, const Change &b) { return a.begin < b.begin; });
    return sorted;
}

QStringList ChurnLedger::describe() const
{
    QStringList lines;
    for (const Change &change : changes()) {
        QStringList destroyed;
        for (const int write : change.destroyed) {
            destroyed << QString::number(write);
        }
        // One arg() call fills the places in a single pass, so a path that itself holds "%1" is
        // not filled in again.
        lines << QStringLiteral("%1 %2 %3 %4%5%6%7")
                     .arg(timeOf(change), QChar::fromLatin1(change.side), kindName(change.kind), change.path,
                         change.to.isEmpty() ? QString() : QStringLiteral(" -> ") + change.to,
                         change.write < 0 ? QString() : QStringLiteral(" write %1").arg(change.write),
                         destroyed.isEmpty() ? QString() : QStringLiteral(" destroys ") + destroyed.join(QLatin1Char(',')));
    }
    return lines;
}

QByteArray ChurnLedger::content(int write, qsizetype size)
{
    QByteArray data = "churn write " + QByteArray::number(write) + '\n';
    data.reserve(size);
    while (data.size() < size) {
        // The filler depends on position and write: for write 7 the first line takes 14 bytes, so
        // the first letter is (14 * 7 + 7) % 26 = 1, a 'b'. A first line longer than size stays
        // whole, and a size that is a multiple of 64 gives one byte more, for the line break.
        data.append(char('a' + (data.size() * 7 + write) % 26));
        if (data.size() % 64 == 0) {
            data.append('\n');
        }
    }
    return data;
}

int ChurnLedger::writeOf(const QByteArray &content)
{
    static const QByteArray prefix("churn write ");
    if (!content.startsWith(prefix)) {
        return -1;
    }
    const qsizetype newline = content.indexOf('\n');
    bool ok = false;
    const int write = content.mid(prefix.size(), newline - prefix.size()).toInt(&ok);
    return ok ? write : -1;
}

QStringList ChurnLedger::lostWrites(const QSet<int> &present, QList<QStringList> *paths) const
{
    const auto all = changes();
    // A write named by any change as destroyed is accounted for, whichever side destroyed it.
    QSet<int> destroyed;
    for (const Change &change : all) {
        for (const int write : change.destroyed) {
            destroyed.insert(write);
        }
    }
    QStringList lost;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Change &write = all.at(i);
        if (write.kind != Kind::Write || present.contains(write.write) || destroyed.contains(write.write)) {
            continue;
        }
        QString path = write.path;
        QStringList at{path};
        bool replaced = false;
        QStringList history;
        for (qsizetype j = 0; j < all.size() && !replaced; ++j) {
            const Change &later = all.at(j);
            // Changes that overlap the write count too, so the loop starts at 0 and not behind i.
            // For a write begun at tick 10, a change from 8 to 12 is looked at, one from 5 to 6 is
            // not.
            if (j == i || later.end < write.begin) {
                continue;
            }
            if (later.kind == Kind::Move && atOrBelow(path, later.path)) {
                history << QStringLiteral("%1 %2 %3 -> %4 at %5").arg(QChar::fromLatin1(later.side), kindName(later.kind), later.path, later.to, timeOf(later));
                // Moving "a" to "c" turns "a/b/f.txt" into "c/b/f.txt"; if the file itself was
                // moved, nothing is left to append. Later changes are matched against this new
                // path.
                path = later.to + path.mid(later.path.size());
                at << path;
            } else if ((later.kind == Kind::Write && later.path == path) || (later.kind == Kind::Delete && atOrBelow(path, later.path))) {
                // An actor sees its own side's writes at once, so its later change at the path did
                // replace this one.
                if (later.side == write.side) {
                    replaced = true;
                } else {
                    // The other side's change came before the write had arrived there: it replaces nothing.
                    history << QStringLiteral("%1 %2 %3 at %4").arg(QChar::fromLatin1(later.side), kindName(later.kind), later.path, timeOf(later));
                }
            }
        }
        if (!replaced) {
            // What another side had done to the path, or to a folder above it, before the write.
            QString before = QStringLiteral("no earlier change of the other side");
            // Going backwards finds the nearest earlier deletion or move by another side. It is
            // matched against the path written to, not the one reached through later moves.
            for (qsizetype j = i - 1; j >= 0; --j) {
                const Change &earlier = all.at(j);
                if (earlier.side == write.side || earlier.kind == Kind::Write || earlier.kind == Kind::MakeFolder || !atOrBelow(write.path, earlier.path)) {
                    continue;
                }
                before = QStringLiteral("after %1 %2 of %3 at %4")
                             .arg(sideName(earlier.side), kindName(earlier.kind),
                                 earlier.path == write.path ? QStringLiteral("the file") : QStringLiteral("folder ") + earlier.path, timeOf(earlier));
                break;
            }
            QString text = QStringLiteral("write %1 of %2 (%3, at %4) lost, %5")
                               .arg(write.write)
                               .arg(write.path, sideName(write.side), timeOf(write), before);
            if (!history.isEmpty()) {
                text += QStringLiteral(", then: ") + history.join(QStringLiteral("; "));
            }
            lost << text;
            if (paths) {
                // Appended in step with lost, so that the same index in both lists means the same
                // write.
                paths->append(at);
            }
        }
    }
    return lost;
}

}
