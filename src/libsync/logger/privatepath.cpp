/*
 * Opens files and prepares folders only after checking type and owner, and reports any refusal as
 * false.
 */
#include "logger/privatepath.h"

#include <QtCore/QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HVX::PrivatePath {

bool openOwnFile(QFile &file, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // There is no O_TRUNC here, so a file refused below keeps its content.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return false;
    }
    // The checks use the descriptor, not the path, so they concern the very file that was opened.
    struct stat st = {};
    // Empty it only once it is known to be ours.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool makeOwnDirectory(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    // lstat() describes a link itself, so a link fails the directory test below.
    if (::lstat(native.constData(), &st) != 0) {
        if (!QDir().mkpath(path) || ::lstat(native.constData(), &st) != 0) {
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    if ((st.st_mode & 0777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0) {
        return false;
    }
    return true;
}

}
