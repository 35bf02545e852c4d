#pragma once

#include "veltaroguilib.h"

#include <QtCore/QBitArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtNetwork/QLocalSocket>

namespace HVX {

// One connected shell client: its socket and the directories it has asked about, so that status pushes reach
// only the clients that show those directories.
class HVX_GUI_EXPORT SocketListener
{
public:
    explicit SocketListener(QLocalSocket *socket);

    // One line to the client; with wait the caller blocks until it is written, at most a second.
    void sendMessage(const QString &message, bool doWait = false) const;
    void sendErrorReply(const QString &text) const;

    // The directory hash is any string hash of the directory; two of its bit ranges mark it in a 1024-bit
    // filter, which may report directories as watched that never were, but never misses one.
    void watchDirectory(size_t directoryHash);
    bool isWatching(size_t directoryHash) const;
    void sendIfWatching(const QString &message, size_t directoryHash) const;

    QPointer<QLocalSocket> socket;
    QBitArray watchedDirectories;
};

}
