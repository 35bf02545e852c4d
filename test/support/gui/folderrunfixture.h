#pragma once

#include "support/gui/accountfixture.h"

#include "syncresult/syncresult.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace HVX {
class Folder;
class FolderMan;
}

namespace HVX::Test {

// One connected account, and for each test function a fresh local root, the server's spaces with given content
// and a new folder manager: for tests of what the runs of real folders leave behind.
class FolderRunFixture : public AccountFixture
{
public:
    FolderRunFixture();
    ~FolderRunFixture();

    // For init: every space's content replaced (see TestServer::reset).
    [[nodiscard]] bool start(const QMap<QString, QMap<QString, QByteArray>> &spaces);
    // For cleanup: the folders go, the faults are cleared.
    [[nodiscard]] bool stop();

    // The canonical local root, with a trailing "/".
    QString localRoot() const;
    // A ready folder of the space (the personal one by default) at the path below the local root, after its first
    // run: null, after a warning, when the run does not end with the status.
    Folder *folderAfterFirstRun(SyncResult::Status expected, const QString &below = {}, const QString &spaceId = {});

    std::unique_ptr<FolderMan> folderMan;
    std::unique_ptr<QTemporaryDir> local;
};

}
