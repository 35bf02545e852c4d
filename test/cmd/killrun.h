#pragma once

#include "cmdtrees.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace HVX::Test {

class TestServer;

// Kills the console program (-9) at random moments of a sync, then lets one complete run finish and checks
// what a user would find: the folder equal to what it should hold and to the space (diff -r), no conflict
// copy, nothing deleted come back, no temporary download file, no hidden mark on a file of the user, nothing
// left for a further run to do but storing the folders' new ETags, and a later change on each side
// synchronised. The moments come from a fixed seed; the transfers are throttled so that the kills land
// inside them.
class KillRun
{
public:
    enum class Scenario {
        Download, // a first download into an empty folder
        Upload, // a first upload of a full folder
        TwoWay, // new, changed and deleted files on both sides after a first sync
        RemoteFolderRename, // a folder renamed on the server with edits, deletions and new files inside
        LocalFolderRename, // a folder renamed here with fresh edits and new files inside
        // sub-folders deleted on the server inside folders that change or are renamed there, while transfers
        // in a later folder go on
        RemoteSubfolderRemovals,
        // a folder deleted here while the server adds, edits and moves in files two and three levels below
        // it, and one deleted on the server while the same happens here
        DeletedFoldersChangedBelow,
    };

    struct Figures
    {
        int kills = 0; // runs killed while they were still running
        int finishedFirst = 0; // runs that ended before their moment came
        int mismatches = 0; // differences after the complete run, and runs that failed
        int leftovers = 0; // temporary download files and hidden marks after it
        int conflictCopies = 0; // conflict copies after it (counted among the mismatches too)
        int resurrections = 0; // deleted files that came back (counted among the mismatches too)
        // what a further run still found to do besides storing the new ETags of folders (counted among the
        // mismatches too)
        int furtherWork = 0;
        QStringList problems;
    };

    KillRun(TestServer &server, quint32 seed);
    ~KillRun();

    Figures run(Scenario scenario, int kills);
    static QString name(Scenario scenario);

private:
    using Tree = CmdTrees::Tree;

    Tree makeTree(const QString &prefix, int smallFiles, int largeFiles);
    QByteArray content(int size);
    bool prepare(Scenario scenario, Tree *expected, Figures *figures);
    bool prepareFolderRename(bool onServer, Tree *expected, Figures *figures);
    bool prepareSubfolderRemovals(Tree *expected, Figures *figures);
    bool prepareDeletedFoldersChangedBelow(Tree *expected, Figures *figures);
    // The large files of the last folder change on the server: their downloads keep the run going.
    bool changeLargeFilesOnServer(const QStringList &paths, Tree *expected);
    bool deleteRemoteFolder(const QString &folder, Tree *expected);
    QStringList arguments(bool throttled) const;
    bool completeRun(const QString &what, Figures *figures);
    void checkFolder(const Tree &expected, Figures *figures);
    void checkNothingLeft(Figures *figures);
    void checkLaterChanges(const Tree &expected, Figures *figures);

    TestServer &_server;
    QRandomGenerator _random;
    std::unique_ptr<QTemporaryDir> _local;
    // What the scenario deleted, under the names after its renames.
    QSet<QString> _deleted;
};

}
