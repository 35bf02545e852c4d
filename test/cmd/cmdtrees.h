#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace HVX::Test::CmdTrees {

// Relative path to content.
using Tree = QMap<QString, QByteArray>;

// The differences that diff -r finds between a synchronised folder and a space's plain folder, leaving out
// the journal; empty when both are equal.
QString treeDifference(const QString &local, const QString &remote);
// Writes a file below root, making its folders.
bool writeLocal(const QString &root, const QString &path, const QByteArray &content);
// Every file below root, hidden ones too, relative and sorted.
QStringList filesBelow(const QString &root);
// The files below root with their contents, without the journal and its side files.
Tree readTree(const QString &root);

}
