/*
 * Locates and reads test fixtures, writes files, and captures or disturbs folder trees on disk.
 * The tree snapshot and the entry swap both go through the plain read and write helpers, so an
 * unreadable file looks the same as an empty one. Nothing is kept between calls.
 */
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <algorithm>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace HVX::Test {

QString sourceDir()
{
    // The environment variable wins over the path compiled in, even when it is set but empty.
    return qEnvironmentVariable("HVX_SOURCE_DIR", QStringLiteral(HVX_TEST_SOURCE_DIR));
}

QByteArray readFixture(const QString &relativePath)
{
    QFile f(sourceDir() + QStringLiteral("/test/") + relativePath);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString writeFile(const QString &folder, const QString &name, const QByteArray &content)
{
    const QString path = folder + QLatin1Char('/') + name;
    return writeFile(path, content) ? path : QString();
}

QMap<QString, QByteArray> fileTree(const QString &root, const QStringList &skippedPrefixes)
{
    QMap<QString, QByteArray> result;
    // Links to folders are listed but not descended into, since FollowSymlinks is not given.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // Compared before the slash is added: "build" drops the folder, its content and
        // "builder.txt", while "build/" drops only the content.
        if (std::any_of(skippedPrefixes.begin(), skippedPrefixes.end(), [&relative](const QString &prefix) { return relative.startsWith(prefix); })) {
            continue;
        }
        const bool isDir = it.fileInfo().isDir();
        result.insert(isDir ? relative + QLatin1Char('/') : relative, isDir ? QByteArray() : readFile(path));
    }
    return result;
}

bool swapEntry(const QString &path, const QString &kind, const QString &outsideFile)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("another file")) {
        const QString next = path + QStringLiteral(".new");
        // The old file still exists while the copy is written, so the copy gets its own inode;
        // rename then replaces the path in one step.
        return writeFile(next, readFile(path)) && ::rename(QFile::encodeName(next).constData(), native.constData()) == 0;
    }
    // The name must be free first, as mkfifo, symlink and mkdir fail on an existing entry.
    if (::unlink(native.constData()) != 0) {
        return false;
    }
    if (kind == QLatin1String("fifo")) {
        return ::mkfifo(native.constData(), 0600) == 0;
    }
    if (kind == QLatin1String("link to /dev/zero")) {
        return ::symlink("/dev/zero", native.constData()) == 0;
    }
    if (kind == QLatin1String("link outside")) {
        return ::symlink(QFile::encodeName(outsideFile).constData(), native.constData()) == 0;
    }
    if (kind == QLatin1String("folder")) {
        return ::mkdir(native.constData(), 0700) == 0;
    }
    // The entry is already gone here, so an unknown kind also removes it but returns false.
    return kind == QLatin1String("removed");
}

QStringList swapKinds()
{
    return {QStringLiteral("fifo"), QStringLiteral("link to /dev/zero"), QStringLiteral("link outside"), QStringLiteral("folder"),
        QStringLiteral("another file"), QStringLiteral("removed")};
}

}
