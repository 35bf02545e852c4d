#pragma once

#include "support/gui/guitestenvironment.h"
#include "support/gui/notificationrecorder.h"
#include "support/testserver.h"

#include "accountstate/accountstate.h"
#include "ordivo/ordivo.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>

#include <memory>

class QMessageBox;

namespace HVX {
class FolderMan;
class Folder;
class OrdivoOrganizer;
}

namespace HVX::Test {

// An account of the test server with a real sync root on disk, the folder manager and the account's Ordivo
// organizer, the registry in a folder of its own and the desktop notifications recorded.
class OrganizerFixture
{
public:
    // For initTestCase: the server, the account, short intervals.
    [[nodiscard]] bool setUp();
    // For init: the server's default state with these Ordivo rights and entries, a new empty sync root, a new
    // folder manager and organizer. No request has gone to Ordivo yet.
    [[nodiscard]] bool start(const QJsonObject &rights = {}, const QJsonArray &entries = {});
    // For cleanup.
    void stop();

    // A new listing of the spaces, which asks Ordivo again and reconciles.
    void refresh();
    // Waits until the account's sync folder of the space lies at the path, has synced once and is idle.
    [[nodiscard]] Folder *waitForFolder(const QString &spaceId, const QString &path);
    Folder *folderOf(const QString &spaceId) const;
    QString group(Ordivo::Group group) const;
    // The server's requests since the last mark, of the method to a path matching the pattern.
    [[nodiscard]] int requests(const QString &method, const QString &pathPattern);
    void markRequests();
    // Waits for a notification of that title and gives its text; empty when none came.
    QString waitForNotification(const QString &title);
    // Waits for a question box and presses the button with that text.
    [[nodiscard]] bool answer(const QString &buttonText, QString *question = nullptr);

    std::unique_ptr<GuiTestEnvironment> env;
    std::unique_ptr<TestServer> server;
    NotificationRecorder *desktop = nullptr;
    AccountStatePtr accountState;
    std::unique_ptr<QTemporaryDir> local;
    std::unique_ptr<FolderMan> folderMan;
    QPointer<OrdivoOrganizer> organizer;
    QString root;

private:
    QTemporaryDir _registry;
    qint64 _mark = 0;
};

}
