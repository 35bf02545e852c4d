/*
 * Tests that a sync survives being killed. run() prepares a scenario on the test server and in a
 * local folder, starts throttled syncs and kills them at random moments, then lets one sync finish
 * and checks the outcome. While a scenario is prepared, the expected tree is kept in step with
 * each change, and _deleted collects the paths that must not come back. The checks add what they
 * find to one Figures object, and their order matters, since the last one changes files itself.
 */
#include "killrun.h"

#include "cmdprocess.h"

#include "common/filesystembase/filesystembase.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QUrl>

#include <csignal>

namespace HVX::Test {

namespace {
    // The server's name for the space; arguments() asks the program for the same one as
    // "Personal".
    const QString space = QStringLiteral("alice");
    // Throttled to this many KB/s, a scenario's transfers take a few seconds.
    const QString throttle = QStringLiteral("1500");
    // The tree of the first scenarios averages about 2.45 MB (300 small files of 4.5 KB, 4 large
    // ones of 275 KB), which takes some 1.6 s at the throttled rate. The window covers about that
    // time.
    constexpr int earliestKillMs = 100;
    constexpr int latestKillMs = 1600;

    bool isJournalFile(const QString &path)
    {
        return path.startsWith(QLatin1String(".sync_journal.db"));
    }
}

// File contents, sizes and kill moments are drawn from this one generator, so the same seed and
// the same sequence of calls give them again. An added draw shifts the ones after it.
KillRun::KillRun(TestServer &server, quint32 seed)
    : _server(server)
    , _random(seed)
{
}

KillRun::~KillRun() = default;

QString KillRun::name(Scenario scenario)
{
    switch (scenario) {
    case Scenario::Download:
        return QStringLiteral("download");
    case Scenario::Upload:
        return QStringLiteral("upload");
    case Scenario::TwoWay:
        return QStringLiteral("two-way");
    case Scenario::RemoteFolderRename:
        return QStringLiteral("remote-rename");
    case Scenario::LocalFolderRename:
        return QStringLiteral("local-rename");
    case Scenario::RemoteSubfolderRemovals:
        return QStringLiteral("remote-subfolders");
    case Scenario::DeletedFoldersChangedBelow:
        return QStringLiteral("deleted-changed");
    }
    return {};
}

// Random letters make it practically impossible for two files to be equal by chance, so a mixed-up
// or half-written file shows in the comparison. The loop sets each byte, which is why the array
// may start uninitialized.
QByteArray KillRun::content(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char &c : data) {
        c = static_cast<char>('a' + _random.bounded(26));
    }
    return data;
}

KillRun::Tree KillRun::makeTree(const QString &prefix, int smallFiles, int largeFiles)
{
    Tree tree;
    for (int i = 0; i < smallFiles; ++i) {
        // The small files are spread over three folders by i % 3: with the prefix "d", file 4 is
        // d1/s004.txt. Their sizes run from 1000 to 7999 bytes.
        tree.insert(QStringLiteral("%1%2/s%3.txt").arg(prefix).arg(i % 3).arg(i, 3, 10, QLatin1Char('0')), content(1000 + _random.bounded(7000)));
    }
    for (int i = 0; i < largeFiles; ++i) {
        // The prefix runs straight into the folder name, so "d" gives dlarge/l0.bin. The sizes run
        // from 150000 to 399999 bytes.
        tree.insert(QStringLiteral("%1large/l%2.bin").arg(prefix).arg(i), content(150000 + _random.bounded(250000)));
    }
    return tree;
}

// The runs to be killed are throttled, to give the kill time to hit a transfer; the complete runs
// go at full speed.
QStringList KillRun::arguments(bool throttled) const
{
    QStringList result = CmdProcess::syncArguments(_server.url().toString(), QStringLiteral("Personal"), _local->path());
    if (throttled) {
        result << QStringLiteral("--download-limit") << throttle << QStringLiteral("--upload-limit") << throttle;
    }
    return result;
}

bool KillRun::completeRun(const QString &what, Figures *figures)
{
    CmdProcess cmd;
    const auto result = cmd.run(arguments(false), 120000);
    // The exit code alone does not decide: an error output with "Failed to sync" counts as a
    // failure too. A failure is recorded here, so callers need only stop.
    if (result.finished && result.exitCode == 0 && !result.err.contains(QLatin1String("Failed to sync"))) {
        return true;
    }
    ++figures->mismatches;
    figures->problems << QStringLiteral("%1 did not succeed: %2").arg(what, result.describe());
    return false;
}

bool KillRun::prepare(Scenario scenario, Tree *expected, Figures *figures)
{
    // Each scenario starts with a fresh local folder; replacing the pointer removes the one
    // before. The deleted paths are cleared with it, or they would be taken for those of this
    // scenario.
    _local = std::make_unique<QTemporaryDir>();
    _deleted.clear();
    const Tree tree = makeTree(QStringLiteral("d"), 300, 4);
    switch (scenario) {
    case Scenario::Download:
        *expected = tree;
        return _server.reset({{space, tree}});
    case Scenario::Upload:
        // The whole tree lies in the local folder and the space starts empty, so the killed runs
        // have to carry all of it up.
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            if (!CmdTrees::writeLocal(_local->path(), it.key(), it.value())) {
                return false;
            }
        }
        *expected = tree;
        return _server.reset({{space, {}}});
    case Scenario::TwoWay: {
        // A complete sync must come first. Without it the client would not know the files, and one
        // deleted on one side would look like a new one on the other.
        if (!_server.reset({{space, tree}}) || !completeRun(QStringLiteral("the first sync"), figures)) {
            return false;
        }
        *expected = tree;
        // Files a second apart at least, so that changed modification times show.
        QThread::msleep(1100);
        const QStringList paths = tree.keys();
        // Going up in sevens makes i % 4 run through 0, 3, 2, 1, so the four kinds take turns. Of
        // the 304 files 44 are touched, 11 for each kind. No file is touched on both sides, so no
        // conflict copy is expected.
        for (int i = 0; i < paths.size(); i += 7) {
            const QString &path = paths.at(i);
            const QByteArray changed = content(2000 + _random.bounded(150000));
            switch (i % 4) {
            case 0: // changed on the server
                if (_server.putRemoteFile(space, path, changed).isEmpty()) {
                    return false;
                }
                (*expected)[path] = changed;
                break;
            case 1: // changed here
                if (!CmdTrees::writeLocal(_local->path(), path, changed)) {
                    return false;
                }
                (*expected)[path] = changed;
                break;
            case 2: // deleted on the server
                if (!_server.deleteRemote(space, path)) {
                    return false;
                }
                expected->remove(path);
                _deleted.insert(path);
                break;
            default: // deleted here
                if (!QFile::remove(_local->filePath(path))) {
                    return false;
                }
                expected->remove(path);
                _deleted.insert(path);
                break;
            }
        }
        // The prefixes "r" and "l" give folders of their own, so the new files of the two sides
        // meet neither each other nor the first tree.
        const Tree remote = makeTree(QStringLiteral("r"), 30, 2);
        for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
            if (_server.putRemoteFile(space, it.key(), it.value()).isEmpty()) {
                return false;
            }
            expected->insert(it.key(), it.value());
        }
        const Tree local = makeTree(QStringLiteral("l"), 30, 2);
        for (auto it = local.cbegin(); it != local.cend(); ++it) {
            if (!CmdTrees::writeLocal(_local->path(), it.key(), it.value())) {
                return false;
            }
            expected->insert(it.key(), it.value());
        }
        return true;
    }
    case Scenario::RemoteFolderRename:
    case Scenario::LocalFolderRename:
        return prepareFolderRename(scenario == Scenario::RemoteFolderRename, expected, figures);
    case Scenario::RemoteSubfolderRemovals:
        return prepareSubfolderRemovals(expected, figures);
    case Scenario::DeletedFoldersChangedBelow:
        return prepareDeletedFoldersChangedBelow(expected, figures);
    }
    return false;
}

bool KillRun::deleteRemoteFolder(const QString &folder, Tree *expected)
{
    if (!_server.deleteRemote(space, folder)) {
        return false;
    }
    // keys() returns a list of its own, so entries can be removed during the loop. The added slash
    // keeps a folder such as d10 from being taken for part of d1.
    for (const QString &path : expected->keys()) {
        if (path.startsWith(folder + QLatin1Char('/'))) {
            expected->remove(path);
            _deleted.insert(path);
        }
    }
    return true;
}

bool KillRun::prepareFolderRename(bool onServer, Tree *expected, Figures *figures)
{
    const QString from = QStringLiteral("top");
    const QString to = QStringLiteral("moved");
    const Tree tree = makeTree(from + QStringLiteral("/d"), 300, 4);
    if (!_server.reset({{space, tree}}) || !completeRun(QStringLiteral("the first sync"), figures)) {
        return false;
    }
    // Files a second apart at least, so that changed modification times show.
    QThread::msleep(1100);
    // The rename happens on one side, after both were equal, so the other side still has the old
    // name and the killed runs must bring the new one over.
    if (onServer ? _server.moveRemote(space, from, to).isEmpty() : !QDir(_local->path()).rename(from, to)) {
        return false;
    }
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        // The old top folder is cut off and the new one put in front: top/d1/s004.txt becomes
        // moved/d1/s004.txt. The inserts rely on expected being empty, as run() passes it.
        expected->insert(to + it.key().mid(from.size()), it.value());
    }

    if (onServer) {
        // A whole folder goes, files inside the others are changed or deleted, new ones come.
        if (!deleteRemoteFolder(to + QStringLiteral("/d2"), expected)) {
            return false;
        }
        // The list is taken after the folder has gone, so it holds the 204 files that are left.
        // Steps of five give 41 of them, 21 with an even index to edit and 20 with an odd one to
        // delete.
        const QStringList paths = expected->keys();
        for (int i = 0; i < paths.size(); i += 5) {
            const QString &path = paths.at(i);
            if (i % 2 == 0) {
                const QByteArray changed = content(2000 + _random.bounded(150000));
                if (_server.putRemoteFile(space, path, changed).isEmpty()) {
                    return false;
                }
                (*expected)[path] = changed;
            } else {
                if (!_server.deleteRemote(space, path)) {
                    return false;
                }
                expected->remove(path);
                _deleted.insert(path);
            }
        }
        const Tree added = makeTree(to + QStringLiteral("/n"), 20, 1);
        for (auto it = added.cbegin(); it != added.cend(); ++it) {
            if (_server.putRemoteFile(space, it.key(), it.value()).isEmpty()) {
                return false;
            }
            expected->insert(it.key(), it.value());
        }
        return true;
    }

    // Edited just before the run: too fresh to go up at first.
    const QStringList paths = expected->keys();
    // Every ninth file gets new content under its new name, so one run has to handle the rename
    // together with edits inside the renamed folder.
    for (int i = 0; i < paths.size(); i += 9) {
        const QByteArray changed = content(2000 + _random.bounded(150000));
        if (!CmdTrees::writeLocal(_local->path(), paths.at(i), changed)) {
            return false;
        }
        (*expected)[paths.at(i)] = changed;
    }
    const Tree added = makeTree(to + QStringLiteral("/n"), 10, 0);
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        if (!CmdTrees::writeLocal(_local->path(), it.key(), it.value())) {
            return false;
        }
        expected->insert(it.key(), it.value());
    }
    return true;
}

bool KillRun::prepareSubfolderRemovals(Tree *expected, Figures *figures)
{
    // Two folders of sub-folders, and a last one whose large files keep the run going after the first two.
    Tree tree = makeTree(QStringLiteral("a/d"), 60, 0);
    // The three prefixes share no path, so the trees merge without one file replacing another.
    tree.insert(makeTree(QStringLiteral("b/d"), 60, 0));
    tree.insert(makeTree(QStringLiteral("z/d"), 30, 4));
    if (!_server.reset({{space, tree}}) || !completeRun(QStringLiteral("the first sync"), figures)) {
        return false;
    }
    *expected = tree;
    // Files a second apart at least, so that changed modification times show.
    QThread::msleep(1100);

    // Renamed on the server and losing a sub-folder there, with nothing else to do inside: its part of the run
    // is over long before the end.
    if (_server.moveRemote(space, QStringLiteral("a"), QStringLiteral("a2")).isEmpty()) {
        return false;
    }
    // The renamed tree is built apart, since changing the keys of a map during its own loop would
    // upset the iteration. For a/d0/s000.txt, mid(1) keeps "/d0/s000.txt" and the result is
    // a2/d0/s000.txt.
    Tree renamed;
    for (auto it = expected->cbegin(); it != expected->cend(); ++it) {
        renamed.insert(it.key().startsWith(QLatin1String("a/")) ? QStringLiteral("a2") + it.key().mid(1) : it.key(), it.value());
    }
    *expected = renamed;
    // Both lose a sub-folder on the server; files in the second and in the last folder change on either side.
    if (!deleteRemoteFolder(QStringLiteral("a2/d1"), expected) || !deleteRemoteFolder(QStringLiteral("b/d1"), expected)) {
        // The first folder is addressed by its new name, because the server has already moved it.
        // Both calls also take the files out of expected and note them as deleted.
        return false;
    }
    const QStringList paths = expected->keys();
    for (int i = 0; i < paths.size(); i += 6) {
        const QString &path = paths.at(i);
        if (path.startsWith(QLatin1String("a2/")) || path.startsWith(QLatin1String("z/large/"))) {
            continue;
        }
        const QByteArray changed = content(2000 + _random.bounded(150000));
        // In steps of six, i % 4 is 0 and 2 by turns, so the edits are shared out between the
        // server and the local folder, and no file is edited on both.
        if (i % 4 == 0) {
            if (_server.putRemoteFile(space, path, changed).isEmpty()) {
                return false;
            }
        } else if (!CmdTrees::writeLocal(_local->path(), path, changed)) {
            return false;
        }
        (*expected)[path] = changed;
    }
    return changeLargeFilesOnServer(paths, expected);
}

bool KillRun::changeLargeFilesOnServer(const QStringList &paths, Tree *expected)
{
    for (const QString &path : paths) {
        if (path.startsWith(QLatin1String("z/large/"))) {
            const QByteArray changed = content(150000 + _random.bounded(250000));
            if (_server.putRemoteFile(space, path, changed).isEmpty()) {
                return false;
            }
            (*expected)[path] = changed;
        }
    }
    return true;
}

bool KillRun::prepareDeletedFoldersChangedBelow(Tree *expected, Figures *figures)
{
    // Two folders three levels deep, files to move into them, and a last folder whose large files keep the
    // run going after the first two.
    Tree tree = makeTree(QStringLiteral("p/d"), 45, 0);
    tree.insert(makeTree(QStringLiteral("p/d0/e"), 15, 0));
    tree.insert(makeTree(QStringLiteral("q/d"), 45, 0));
    tree.insert(makeTree(QStringLiteral("q/d1/e"), 15, 0));
    tree.insert(makeTree(QStringLiteral("m/d"), 6, 0));
    tree.insert(makeTree(QStringLiteral("z/d"), 30, 8));
    if (!_server.reset({{space, tree}}) || !completeRun(QStringLiteral("the first sync"), figures)) {
        return false;
    }
    // Files a second apart at least, so that changed modification times show.
    QThread::msleep(1100);

    // Of the deleted folders only what changed on the other side stays, with the folders on the way to it.
    *expected = tree;
    // At first all files of both folders count as deleted. The loop over the changes below puts
    // back the paths that must survive, and takes them out of _deleted again.
    for (const QString &path : tree.keys()) {
        if (path.startsWith(QLatin1String("p/")) || path.startsWith(QLatin1String("q/"))) {
            expected->remove(path);
            _deleted.insert(path);
        }
    }
    // The folders go on opposite sides: p locally, q on the server. The changes below are then
    // made where the folder still exists, p on the server and q locally.
    if (!QDir(_local->filePath(QStringLiteral("p"))).removeRecursively() || !_server.deleteRemote(space, QStringLiteral("q"))) {
        return false;
    }
    const QStringList movable = tree.keys().filter(QRegularExpression(QStringLiteral("^m/")));
    // Each of the two folders takes two files moved in, so four are needed; moved counts on across
    // both, and no file is used twice.
    if (movable.size() < 4) {
        return false;
    }
    // For each deleted folder: what the other side does, and where.
    struct Change
    {
        // The path means something else for each kind: for New the file to write, for Edit a
        // folder ending in a slash, for MoveIn the target of the move.
        enum Kind { New, Edit, MoveIn } kind;
        QString path;
    };
    const auto changesIn = [](const QString &top, const QString &deep) {
        // For p this adds files to d1, to the deeper d0/e2 and to a new folder d2/n, edits one
        // file each in d2 and d0/e1, and moves files into d0/e0 and d1. The survivors thus lie at
        // several depths.
        return QList<Change>{{Change::New, top + QStringLiteral("/d1/new.txt")}, {Change::New, deep + QStringLiteral("2/new.txt")},
            {Change::New, top + QStringLiteral("/d2/n/new.txt")}, {Change::Edit, top + QStringLiteral("/d2/")},
            {Change::Edit, deep + QStringLiteral("1/")}, {Change::MoveIn, deep + QStringLiteral("0/moved.txt")},
            {Change::MoveIn, top + QStringLiteral("/d1/moved.txt")}};
    };
    int moved = 0;
    for (const bool onServer : {true, false}) {
        const QString top = onServer ? QStringLiteral("p") : QStringLiteral("q");
        for (const Change &change : changesIn(top, onServer ? QStringLiteral("p/d0/e") : QStringLiteral("q/d1/e"))) {
            QString path = change.path;
            QByteArray data;
            switch (change.kind) {
            case Change::New:
                data = content(2000 + _random.bounded(60000));
                break;
            case Change::Edit: {
                // The first file of that folder.
                const QStringList inside = tree.keys().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(path) + QStringLiteral("[^/]+$")));
                if (inside.isEmpty()) {
                    return false;
                }
                // The pattern allows no further slash, so files in deeper folders are left out.
                // The keys are sorted, so p/d2/ gives p/d2/s002.txt, the lowest number with i % 3
                // equal to 2.
                path = inside.first();
                data = content(2000 + _random.bounded(60000));
                break;
            }
            case Change::MoveIn: {
                const QString from = movable.at(moved++);
                // A move keeps the content, so the expected bytes come from the original tree. The
                // source path must be gone from both sides afterwards, hence its entry in
                // _deleted.
                data = tree.value(from);
                if (onServer ? _server.moveRemote(space, from, path).isEmpty() : !QFile::rename(_local->filePath(from), _local->filePath(path))) {
                    return false;
                }
                expected->remove(from);
                _deleted.insert(from);
                break;
            }
            }
            if (change.kind != Change::MoveIn) {
                if (onServer ? _server.putRemoteFile(space, path, data).isEmpty() : !CmdTrees::writeLocal(_local->path(), path, data)) {
                    return false;
                }
            }
            expected->insert(path, data);
            // An edited file was noted as deleted with its folder; left there, its rightful
            // presence could be reported as a return if its content were wrong.
            _deleted.remove(path);
        }
    }
    return changeLargeFilesOnServer(tree.keys(), expected);
}

void KillRun::checkFolder(const Tree &expected, Figures *figures)
{
    const QString difference = CmdTrees::treeDifference(_local->path(), _server.spacePath(space));
    if (!difference.isEmpty()) {
        // One mismatch is counted for each line of the output, and at least one, since a message
        // such as "diff did not finish" has no line break.
        figures->mismatches += qMax<qsizetype>(1, difference.count(QLatin1Char('\n')));
        figures->problems << QStringLiteral("folder and space differ:\n") + difference;
    }
    // Equal sides are not enough: had both lost the same file, diff would find nothing. The local
    // files are therefore compared with the expected tree as well.
    const Tree found = CmdTrees::readTree(_local->path());
    // Matches hidden names that end in ".~" and one to eight hexadecimal digits, in any folder,
    // for example d1/.s004.txt.~1a2b.
    static const QRegularExpression tmpShape(QStringLiteral("(^|/)\\..+\\.~[0-9a-f]{1,8}$"));
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (it.key().contains(tmpShape)) {
            ++figures->leftovers;
            figures->problems << QStringLiteral("temporary file left: ") + it.key();
        } else if (!expected.contains(it.key()) || expected.value(it.key()) != it.value()) {
            ++figures->mismatches;
            // Each unexpected file counts as a mismatch and gets one description, the first that
            // fits. A conflict copy is tested first, by its name.
            if (it.key().contains(QLatin1String(" (conflicted copy"))) {
                ++figures->conflictCopies;
                figures->problems << QStringLiteral("conflict copy: ") + it.key();
            } else if (_deleted.contains(it.key())) {
                ++figures->resurrections;
                figures->problems << QStringLiteral("deleted, but back: ") + it.key();
            } else {
                figures->problems << QStringLiteral("not as expected: ") + it.key();
            }
        }
    }
    // The loop above sees just the files that exist; this one finds the expected files that do
    // not.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!found.contains(it.key())) {
            ++figures->mismatches;
            figures->problems << QStringLiteral("missing: ") + it.key();
        }
    }
    for (const QString &file : CmdTrees::filesBelow(_local->path())) {
        if (!isJournalFile(file) && FileSystem::isFileHidden(_local->filePath(file))) {
            ++figures->leftovers;
            figures->problems << QStringLiteral("hidden mark left on: ") + file;
        }
    }
}

void KillRun::checkNothingLeft(Figures *figures)
{
    // The log must be empty before the run, or requests of the preparation and the earlier runs
    // would count as its work.
    if (!_server.clearRequestLog()) {
        ++figures->mismatches;
        figures->problems << QStringLiteral("the request log could not be cleared");
        return;
    }
    CmdProcess cmd;
    // With the library's logging, which names each item the run propagates.
    const auto result = cmd.run(arguments(false) << QStringLiteral("--verbose") << QStringLiteral("1"), 120000);
    if (!result.finished || result.exitCode != 0) {
        ++figures->mismatches;
        figures->problems << QStringLiteral("the further run did not succeed: ") + result.describe();
        return;
    }
    // Uploads change the ETags of the folders above them, which the client learns only by listing them again:
    // the run after them lists those folders and stores their ETags. Anything else it does was left over.
    QStringList work;
    const QString root = _server.davUrl(TestServer::personalSpaceId).path();
    for (const auto &entry : _server.requestLog()) {
        const QString method = entry[QLatin1String("method")].toString();
        const QString path = QUrl(entry[QLatin1String("url")].toString()).path();
        // PROPFIND reads listings and changes nothing, so it is allowed. Any other method on a
        // path of this space is work that the complete run should have finished.
        if (path.startsWith(root) && method != QLatin1String("PROPFIND")) {
            work << method + QLatin1Char(' ') + path.mid(root.size());
        }
    }
    for (const QString &line : result.err.split(QLatin1Char('\n'))) {
        // The completion record of a folder is let through, as the listing described above can
        // cause it; every other propagation line counts.
        const bool folderRecord = line.contains(QLatin1String("Completed propagation of")) && line.contains(QLatin1String("by HVX::PropagateDirectory("));
        if ((line.contains(QLatin1String("propagation of")) && !folderRecord) || line.contains(QLatin1String("Another sync is needed"))
            || line.contains(QLatin1String("Restarting Sync"))) {
            work << line;
        }
    }
    if (!work.isEmpty()) {
        // Each entry counts in both figures, so three leftover requests raise furtherWork and
        // mismatches by three.
        figures->furtherWork += work.size();
        figures->mismatches += work.size();
        figures->problems << QStringLiteral("a further run still had work:\n") + work.join(QLatin1Char('\n'));
    }
    // Compares once more, because the further run could itself have changed one of the sides.
    const QString difference = CmdTrees::treeDifference(_local->path(), _server.spacePath(space));
    if (!difference.isEmpty()) {
        ++figures->mismatches;
        figures->problems << QStringLiteral("folder and space differ after the further run:\n") + difference;
    }
}

void KillRun::checkLaterChanges(const Tree &expected, Figures *figures)
{
    // The first and the last key must be different files, one to change on each side; with fewer
    // than two entries the check is skipped.
    if (expected.size() < 2) {
        return;
    }
    // The same pause as in the preparations, so that the new modification times differ from the
    // synchronised ones.
    QThread::msleep(1100);
    const QString localPath = expected.firstKey();
    const QString remotePath = expected.lastKey();
    const QByteArray localChange = "changed here after the kills\n";
    const QByteArray remoteChange = "changed on the server after the kills\n";
    if (!CmdTrees::writeLocal(_local->path(), localPath, localChange) || _server.putRemoteFile(space, remotePath, remoteChange).isEmpty()) {
        ++figures->mismatches;
        figures->problems << QStringLiteral("the later changes could not be made");
        return;
    }
    if (!completeRun(QStringLiteral("the run after the later changes"), figures)) {
        return;
    }
    // Each change is looked for on the side where it was not made, which shows that syncing still
    // works in both directions after the kills.
    if (readFile(_server.spacePath(space) + QLatin1Char('/') + localPath) != localChange) {
        ++figures->mismatches;
        figures->problems << QStringLiteral("the later local change did not go up: ") + localPath;
    }
    if (readFile(_local->filePath(remotePath)) != remoteChange) {
        ++figures->mismatches;
        figures->problems << QStringLiteral("the later server change did not come down: ") + remotePath;
    }
}

KillRun::Figures KillRun::run(Scenario scenario, int kills)
{
    Figures figures;
    Tree expected;
    if (!prepare(scenario, &expected, &figures)) {
        // A first sync that failed has already counted one mismatch in completeRun, so it counts
        // twice with this one.
        ++figures.mismatches;
        figures.problems << QStringLiteral("the %1 scenario could not be prepared").arg(name(scenario));
        return figures;
    }
    for (int i = 0; i < kills; ++i) {
        // Draws a moment from 100 to 1599 ms, since the upper bound is excluded. Each round works
        // on the same local folder and goes on from what the round before left there.
        const int moment = earliestKillMs + static_cast<int>(_random.bounded(latestKillMs - earliestKillMs));
        CmdProcess cmd;
        cmd.start(arguments(true));
        // A run that ends by itself before its moment is counted apart, so that kills holds just
        // the runs that were really interrupted.
        if (cmd.process().waitForFinished(moment)) {
            ++figures.finishedFirst;
            continue;
        }
        ::kill(static_cast<pid_t>(cmd.process().processId()), SIGKILL);
        // Waits for the killed process to end, so that the next run does not meet it in the same
        // folder.
        cmd.process().waitForFinished(10000);
        ++figures.kills;
    }
    // Without a successful complete run the checks would report differences that merely follow
    // from it, so they are skipped.
    if (!completeRun(QStringLiteral("the complete run"), &figures)) {
        return figures;
    }
    // The order is needed: the folder is judged before a further run can repair it, and the later
    // changes come last because afterwards the folder no longer matches expected.
    checkFolder(expected, &figures);
    checkNothingLeft(&figures);
    checkLaterChanges(expected, &figures);
    return figures;
}

}
