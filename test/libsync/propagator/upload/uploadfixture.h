#pragma once

#include "support/propagatorfixture.h"
#include "support/testserver.h"

#include <QtCore/QJsonArray>
#include <QtCore/QStringList>

#include <memory>

namespace HVX::Test {

// A sync folder whose propagator talks to the test server's personal space, with the server's capabilities
// (TUS on or off, optionally chunked) set on the account.
class UploadFixture
{
public:
    enum class Protocol { SingleRequest, Tus, TusChunked };

    // Without an account one with the test credentials is made.
    UploadFixture(TestServer &server, Protocol protocol, quint64 chunkSize = 100000, AccountPtr account = {});

    PropagatorFixture &sync() { return *_sync; }
    HalvioPropagator *propagator() { return _sync->propagator(); }
    QString serverFolder() const;
    QString remoteFile(const QString &path) const { return serverFolder() + QLatin1Char('/') + path; }

    // A local file with the content, modified a while ago so that it does not count as still changing.
    QString writeLocal(const QString &path, const QByteArray &content);
    // An upload item of a local file or folder, as discovery makes it (with its inode and change time).
    SyncFileItemPtr uploadItem(const QString &path, CSyncEnums::SyncInstruction instruction = CSyncEnums::CSYNC_INSTRUCTION_NEW);

    // Runs a fresh propagator over the items; true when the run succeeded.
    bool run(const SyncFileItemSet &items);
    SyncFileItemPtr completed(const QString &path) const;

    // The methods of the requests the server saw since the last call.
    QStringList requests();
    // Whether the local tree and the server's folder are the same (diff -r).
    bool sameTrees(QString *difference = nullptr) const;

private:
    TestServer &_server;
    std::unique_ptr<PropagatorFixture> _sync;
    qint64 _logPosition = 0;
};

}
