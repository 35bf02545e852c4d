/*
 * Changes a file tree at random for a given time, on one side of a sync: directly on disk, or
 * through requests to the test server's control URL. run() repeats step(), which scans the tree
 * under _root, draws a kind of change and a path, and calls the method for it. Those methods all
 * go through carryOut(), which takes a tick of the shared ledger before and after the change and
 * records it with the earlier writes it destroyed. A remote actor also chooses from what it finds
 * under _root, so it must be able to read that folder.
 */
#include "churnactor.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace HVX::Test {

namespace {
    // Folders with two or more slashes get nothing new: a file may go into a/b, not into a/b/c. A
    // moved folder brings its own subfolders along, so a tree can still grow deeper.
    constexpr int maximumDepth = 3;

    QString join(const QString &folder, const QString &name)
    {
        return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    }
}

ChurnActor::ChurnActor(char side, quint32 seed, const QString &root, const QUrl &controlUrl, const QString &space, ChurnLedger &ledger, const Shape &shape)
    : _side(side)
    , _random(seed)
    , _root(root)
    , _controlUrl(controlUrl)
    , _space(space)
    , _ledger(ledger)
    , _shape(shape)
{
}

ChurnActor::~ChurnActor() = default;

bool ChurnActor::isForeign(const QString &name)
{
    return name.startsWith(QLatin1String(".sync_")) || name.contains(QLatin1String("_conflict-")) || name.contains(QLatin1String("(conflicted copy"))
        || name.startsWith(QLatin1Char('.'));
}

void ChurnActor::run(std::chrono::milliseconds duration, const std::atomic<bool> &stop)
{
    // The network manager belongs to the thread that creates it, so it is made and destroyed
    // within run() and not in the constructor, which may run in another thread.
    if (isRemote()) {
        _network = std::make_unique<QNetworkAccessManager>();
    }
    QElapsedTimer clock;
    clock.start();
    while (!stop && clock.elapsed() < duration.count()) {
        step();
        QThread::msleep(static_cast<unsigned long>(_random.bounded(int(_shape.minPause.count()), int(_shape.maxPause.count()) + 1)));
    }
    _network.reset();
}

ChurnActor::Entries ChurnActor::scan() const
{
    Entries entries;
    // The empty string stands for the root. It is always listed, so a pick from the folders has
    // something to choose even in an empty tree.
    entries.folders << QString();
    QDirIterator it(_root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Cuts the root and the slash after it, which means that _root must not end in a slash:
        // /t/a and /t/a/b/c.txt give b/c.txt.
        const QString relative = it.next().mid(_root.size() + 1);
        const QStringList names = relative.split(QLatin1Char('/'));
        if (std::any_of(names.cbegin(), names.cend(), [](const QString &name) { return name.isEmpty() || isForeign(name); })) {
            continue;
        }
        (it.fileInfo().isDir() ? entries.folders : entries.files) << relative;
    }
    // Directory order varies between file systems; sorting makes a seed choose the same paths from
    // the same tree.
    entries.files.sort();
    entries.folders.sort();
    return entries;
}

bool ChurnActor::mayTouch(const QString &path) const
{
    if (_shape.sharedRemovals) {
        return true;
    }
    // Without shared removals an actor deletes and moves only what it made itself.
    const QString name = path.section(QLatin1Char('/'), -1);
    // Setting bit 0x20 makes a letter lower case, as newName() does: for side 'L' the names start
    // with 'l'. Just the last part of the path counts, not the folders above it.
    return name.startsWith(QChar::fromLatin1(char(_side | 0x20)));
}

qsizetype ChurnActor::nextSize()
{
    // With large files, 4 draws of 100 give 300 to under 1500 KiB and the next 14 give 20 to under
    // 200 KiB. The others stay between 40 and 4039 bytes.
    const int kind = _random.bounded(100);
    if (_shape.largeFiles && kind < 4) {
        return 300 * 1024 + _random.bounded(1200 * 1024);
    }
    if (_shape.largeFiles && kind < 18) {
        return 20 * 1024 + _random.bounded(180 * 1024);
    }
    return 40 + _random.bounded(4000);
}

QString ChurnActor::newName(const QString &folder, char kind)
{
    // The counter keeps an actor from making a name twice: for side 'L' the seventh name is
    // lf7.txt for a file or ld7 for a folder.
    const QString name = QStringLiteral("%1%2%3").arg(QChar::fromLatin1(char(_side | 0x20))).arg(QChar::fromLatin1(kind)).arg(++_names);
    return join(folder, kind == 'f' ? name + QStringLiteral(".txt") : name);
}

void ChurnActor::step()
{
    const Entries entries = scan();
    const auto pick = [this](const QStringList &list) { return list.at(_random.bounded(int(list.size()))); };
    QStringList files;
    QStringList removable;
    for (const QString &file : entries.files) {
        // Without shared removals the files the other actor made are its own.
        if (_shape.sharedRemovals || mayTouch(file) || file.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('s'))) {
            files << file;
        }
        if (mayTouch(file)) {
            removable << file;
        }
    }
    QStringList folders = entries.folders;
    folders.removeIf([](const QString &folder) { return folder.count(QLatin1Char('/')) >= maximumDepth - 1; });

    // Out of 100: 35 new files, 30 rewrites, 10 deletions, 10 moves, 7 new folders, 4 folder moves
    // and 4 folder removals. Stopping at 85 cuts off exactly the folder part. With nothing to
    // rewrite, every draw makes a new file.
    const int choice = _random.bounded(_shape.folderChanges ? 100 : 85);
    if (choice < 35 || files.isEmpty()) {
        if (write(newName(pick(folders), 'f'))) {
            ++_counts.writes;
        }
    } else if (choice < 65) {
        if (write(pick(files))) {
            ++_counts.writes;
        }
    } else if (choice < 75) {
        if (!removable.isEmpty() && remove(pick(removable))) {
            ++_counts.deletions;
        }
    } else if (choice < 85) {
        if (!removable.isEmpty() && move(pick(removable), newName(pick(folders), 'f'))) {
            ++_counts.moves;
        }
    } else if (choice < 92) {
        if (makeFolder(newName(pick(folders), 'd'))) {
            ++_counts.folders;
        }
    } else {
        QStringList movable = entries.folders;
        movable.removeAll(QString());
        if (movable.isEmpty()) {
            return;
        }
        const QString folder = pick(movable);
        if (choice < 96) {
            QStringList targets = folders;
            // A folder cannot move into itself or below itself. The added slash keeps a sibling
            // apart: for a, a/b is dropped and ab stays. The root remains, so there is a target
            // left.
            targets.removeIf([&folder](const QString &target) { return target == folder || target.startsWith(folder + QLatin1Char('/')); });
            if (move(folder, newName(pick(targets), 'd'))) {
                ++_counts.folders;
            }
        } else if (remove(folder)) {
            ++_counts.folders;
        }
    }
}

ChurnLedger::Change ChurnActor::change(ChurnLedger::Kind kind, const QString &path) const
{
    ChurnLedger::Change change;
    change.side = _side;
    change.kind = kind;
    change.path = path;
    return change;
}

bool ChurnActor::carryOut(ChurnLedger::Change change, const std::function<bool(QList<int> &)> &locally, const QJsonObject &remotely)
{
    // The two ticks enclose the change, so that its true moment lies between begin and end
    // whatever the other side does meanwhile.
    change.begin = _ledger.tick();
    change.msecs = QDateTime::currentMSecsSinceEpoch();
    // A folder removed half way here still lost what it removed.
    const bool partly = !isRemote() && change.kind == ChurnLedger::Kind::Delete && QFileInfo(_root + QLatin1Char('/') + change.path).isDir();
    QJsonObject request = remotely;
    request.insert(QStringLiteral("path"), change.path);
    const bool done = isRemote() ? control(request, &change.destroyed) : locally(change.destroyed);
    change.end = _ledger.tick();
    // A folder removal that fails half way is both recorded and counted as refused, since the
    // files named in destroyed may be gone.
    if (done || partly) {
        _ledger.record(change);
    }
    if (!done) {
        ++_counts.refused;
    }
    return done;
}

bool ChurnActor::write(const QString &path)
{
    auto write = change(ChurnLedger::Kind::Write, path);
    write.write = _ledger.newWrite();
    qsizetype size = nextSize();
    const QString full = _root + QLatin1Char('/') + path;
    // A new size for every write, so that a change within one second still shows.
    if (QFileInfo(full).size() == size) {
        ++size;
    }
    const QByteArray data = ChurnLedger::content(write.write, size);
    return carryOut(
        write,
        [&](QList<int> &destroyed) {
            // What it overwrites is read from the file it writes: a download put in place just before is
            // what it destroys.
            QFile file(full);
            // ReadWrite keeps the old content for reading and creates a missing file, whose first
            // line is then empty.
            if (!file.open(QIODevice::ReadWrite)) {
                return false;
            }
            noteWrite(file.readLine(), &destroyed);
            // readLine() moved the position on; without seek(0) the new data would start behind a
            // gap of zero bytes. A short write counts as failed.
            return file.seek(0) && file.resize(0) && file.write(data) == data.size();
        },
        {{QStringLiteral("base64"), QString::fromLatin1(data.toBase64())}});
}

bool ChurnActor::remove(const QString &path)
{
    const QString full = _root + QLatin1Char('/') + path;
    return carryOut(
        change(ChurnLedger::Kind::Delete, path), [&](QList<int> &destroyed) { return removeLocally(full, &destroyed); },
        {{QStringLiteral("delete"), true}});
}

bool ChurnActor::removeLocally(const QString &full, QList<int> *destroyed)
{
    const QFileInfo info(full);
    // A link to a folder is removed as a file, so that nothing behind it is deleted.
    if (!info.isDir() || info.isSymLink()) {
        // Read just before it goes, so that what the sync put there meanwhile is named.
        QFile file(full);
        if (file.open(QIODevice::ReadOnly)) {
            noteWrite(file.readLine(), destroyed);
        }
        return QFile::remove(full);
    }
    // What the sync brings into the folder while it is removed is removed too, and named; a few rounds, as a
    // user's removal also gives up on a folder that keeps filling.
    QDir dir(full);
    for (int round = 0; round < 3; ++round) {
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &entry : entries) {
            removeLocally(entry.filePath(), destroyed);
        }
        if (dir.rmdir(full)) {
            return true;
        }
    }
    return false;
}

void ChurnActor::noteWrite(const QByteArray &firstLine, QList<int> *writes)
{
    const int write = ChurnLedger::writeOf(firstLine);
    if (write >= 0) {
        writes->append(write);
    }
}

bool ChurnActor::move(const QString &from, const QString &to)
{
    auto move = change(ChurnLedger::Kind::Move, from);
    move.to = to;
    const QString fullTo = _root + QLatin1Char('/') + to;
    // The check comes first because a rename may replace an existing file, which would then be
    // destroyed without being named.
    return carryOut(
        move, [&](QList<int> &) { return !QFileInfo::exists(fullTo) && QDir().rename(_root + QLatin1Char('/') + from, fullTo); },
        {{QStringLiteral("moveTo"), to}});
}

bool ChurnActor::makeFolder(const QString &path)
{
    return carryOut(
        change(ChurnLedger::Kind::MakeFolder, path), [&](QList<int> &) { return QDir().mkdir(_root + QLatin1Char('/') + path); },
        {{QStringLiteral("mkdir"), true}});
}

bool ChurnActor::control(const QJsonObject &change, QList<int> *destroyed)
{
    QJsonObject body = change;
    body.insert(QStringLiteral("space"), _space);
    QNetworkRequest request(_controlUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Gives up after 60 seconds without progress, so that finished arrives even from a server that
    // hangs.
    request.setTransferTimeout(60000);
    QNetworkReply *reply = _network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        loop.exec();
    }
    // With no answer at all the attribute is empty and reads as 0, which counts as refused.
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    // The server names what it replaced or removed, read in the same step as the change.
    const auto found = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("found")).toArray();
    for (const auto &line : found) {
        noteWrite(line.toString().toLatin1(), destroyed);
    }
    delete reply;
    return ok;
}

}
