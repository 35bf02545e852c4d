/*
 * Takes write access to a file away, by the immutable flag for root and by the mode bits for
 * others, and gives it back on destruction.
 */
#include "support/readonlyfile.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <unistd.h>

namespace HVX::Test {

namespace {
    bool setImmutable(const QString &path, bool immutable)
    {
        QProcess chattr;
        chattr.start(QStringLiteral("chattr"), {immutable ? QStringLiteral("+i") : QStringLiteral("-i"), path});
        return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
    }
}

ReadOnlyFile::ReadOnlyFile(const QString &path)
    : _path(path)
    , _permissions(QFile::permissions(path))
{
    if (::geteuid() == 0) {
        _immutable = setImmutable(path, true);
    } else {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    // Opening for writing shows whether the protection really holds, whichever way was used.
    QFile probe(path);
    _readOnly = !probe.open(QIODevice::ReadWrite);
}

ReadOnlyFile::~ReadOnlyFile()
{
    // The flag goes first, since an immutable file's mode cannot be changed.
    if (_immutable) {
        setImmutable(_path, false);
    }
    QFile::setPermissions(_path, _permissions);
}

}
