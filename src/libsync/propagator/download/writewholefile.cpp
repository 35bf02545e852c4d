/*
 * Writes a download's data completely or says why it could not, and opens the temporary file that
 * receives it. The message is chosen from the error left in the QFile after the last attempt to
 * write.
 */
#include "propagator/download/writewholefile.h"

#include "common/filesystembase/filesystembase.h"
#include "platform/folders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

namespace HVX {

QString writeWholeData(QFile &file, const char *data, qint64 size, const QString &fileName)
{
    qint64 written = 0;
    while (written < size) {
        // A short write sets no error; the next one reports what stopped the first.
        const qint64 count = file.write(data + written, size - written);
        // Zero also ends the loop, which would otherwise repeat without progress.
        if (count <= 0) {
            break;
        }
        written += count;
    }
    // Data of size 0 never enters the loop and counts as success.
    if (written == size) {
        return {};
    }
    const QString name = QDir::toNativeSeparators(fileName);
    if (file.error() == QFileDevice::ResourceError) {
        return QCoreApplication::translate("PropagateDownloadFile", "The disk is full: »%1« could not be written").arg(name);
    }
    if (file.error() != QFileDevice::NoError) {
        return QCoreApplication::translate("PropagateDownloadFile", "»%1« could not be written: %2").arg(name, file.errorString());
    }
    // Reached when writing stopped without an error being set, so the two counts are the only
    // thing to report, such as 4 of 10 bytes.
    return QCoreApplication::translate("PropagateDownloadFile", "Only %1 of %2 bytes could be written to »%3«").arg(written).arg(size).arg(name);
}

PlatformLayer::Files::OpenResult openTemporaryFile(const QString &path, TemporaryFileOpen how)
{
    using namespace PlatformLayer::Files;
    // CreateNew fails if the name is taken, which protects a file that isn't the download's. The
    // other two accept an existing file, and only CreateAlways empties it.
    const uint32_t disposition = how == TemporaryFileOpen::New ? Disposition::CreateNew
        : how == TemporaryFileOpen::Append                     ? Disposition::OpenAlways
                                                               : Disposition::CreateAlways;
    return open(FileSystem::toFilesystemPath(path), Access::GenericWrite, Share::All, disposition, false, false,
        PlatformLayer::Folders::Access::TemporaryFile);
}

}
