/*
 * Compares and reads folder trees for the tests, and writes files into them. readTree builds on
 * filesBelow, so hidden files count too, and both comparisons leave the journal out.
 */
#include "cmdtrees.h"

#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

namespace HVX::Test::CmdTrees {

QString treeDifference(const QString &local, const QString &remote)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("-x"), QStringLiteral(".sync_journal.db*"), local, remote});
    // This is also the way out when diff could not be started.
    if (!diff.waitForFinished(60000)) {
        return QStringLiteral("diff did not finish");
    }
    if (diff.exitCode() == 0) {
        return {};
    }
    // The exit code at the end keeps the result from being empty, which would mean equal trees,
    // even if diff printed nothing.
    return QString::fromLocal8Bit(diff.readAllStandardOutput() + diff.readAllStandardError()) + QStringLiteral("(diff exit %1)").arg(diff.exitCode());
}

bool writeLocal(const QString &root, const QString &path, const QByteArray &content)
{
    const QString full = root + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(root).relativeFilePath(it.next()));
    }
    // The directory iterator promises no order, so sorting makes the result repeatable.
    files.sort();
    return files;
}

Tree readTree(const QString &root)
{
    Tree tree;
    for (const QString &file : filesBelow(root)) {
        // The prefix also covers names such as .sync_journal.db-wal, in the root folder.
        if (!file.startsWith(QLatin1String(".sync_journal.db"))) {
            tree.insert(file, readFile(root + QLatin1Char('/') + file));
        }
    }
    return tree;
}

}
