#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace HVX::Test {

// The source tree, for fixtures kept next to the tests.
QString sourceDir();
// Reads a fixture file below test/; empty when it is missing.
QByteArray readFixture(const QString &relativePath);
// Creates or replaces a file with the data; false when it cannot be written.
bool writeFile(const QString &path, const QByteArray &data);
// The file's content; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Every entry below a folder by its relative path ("/"-separated, folders ending in "/") with the content of
// files; entries whose relative path starts with one of the prefixes are left out, hidden ones are not.
QMap<QString, QByteArray> fileTree(const QString &root, const QStringList &skippedPrefixes = {});
// Creates or replaces the file name in the folder with exactly this content; returns its path, empty when it
// cannot be written.
QString writeFile(const QString &folder, const QString &name, const QByteArray &content);

// Puts something that is not the file at the path there, as a link manager, a tool or the user may at any
// moment: "fifo", "link to /dev/zero", "link outside" (to the other file given), "folder", "another file" (the
// same content, a new inode) or "removed". False when that cannot be done.
bool swapEntry(const QString &path, const QString &kind, const QString &outsideFile);
// Those kinds.
QStringList swapKinds();

}
