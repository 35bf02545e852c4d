/*
 * Runs an organizer against a test server, with real folders in a temporary directory. setUp
 * builds what the tests share: environment, server, connected account and notification recorder.
 * start then resets the server and makes a new sync root, folder manager and organizer, and stop
 * takes the last two down again, so setUp has to succeed before start, and each start is paired
 * with a stop. The waiting helpers poll for up to 30 seconds while events run, and report a
 * timeout with a warning and an empty result.
 */
#include "organizerfixture.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/syncfolderfixture.h"

#include "account/account.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "graphapi/spacesmanager.h"
#include "ordivo/ordivoorganizer.h"
#include "platform/registry.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

using namespace std::chrono_literals;

namespace HVX::Test {

bool OrganizerFixture::setUp()
{
    env = std::make_unique<GuiTestEnvironment>();
    server = startServer(false);
    if (!env->isValid() || !server || !_registry.isValid()) {
        return false;
    }
    PlatformLayer::Registry::setDirectory(_registry.path());
    // These delays are static, so they are in force before start constructs an organizer.
    SyncEngine::minimumFileAgeForUpload = 0s;
    // Long enough for a burst of changes, short enough for a test; every spaces listing asks Ordivo again.
    OrdivoOrganizer::ScanDelay = 200ms;
    OrdivoOrganizer::SpacesAnswerMaxAge = 0ms;
    desktop = NotificationRecorder::install();
    accountState = connectedAccountState(*server);
    return accountState;
}

bool OrganizerFixture::start(const QJsonObject &rights, const QJsonArray &entries)
{
    // The reset has to come before the rights and entries, which it would otherwise wipe. Empty
    // rights leave the server as the reset left it.
    if (!server->reset()) {
        return false;
    }
    if (!rights.isEmpty() && !server->setOrdivo(rights)) {
        return false;
    }
    for (const auto &entry : entries) {
        if (server->setOrdivoEntry(entry.toObject()).isEmpty()) {
            return false;
        }
    }
    // Notifications and dialogs of an earlier test would otherwise satisfy the waits of this one.
    desktop->requests.clear();
    DialogAnswerer::instance()->clear();
    local = std::make_unique<QTemporaryDir>();
    if (!local->isValid()) {
        return false;
    }
    // As the new-account wizard leaves it.
    root = QDir(local->path()).canonicalPath() + QStringLiteral("/Pelmor Docs");
    if (!QDir().mkpath(root)) {
        return false;
    }
    accountState->account()->setDefaultSyncRoot(root);
    folderMan = FolderMan::createInstance();
    folderMan->setSyncEnabled(true);
    organizer = new OrdivoOrganizer(accountState.data());
    markRequests();
    return true;
}

void OrganizerFixture::stop()
{
    // Rejecting a dialog can destroy others in the list, hence the check of each pointer.
    for (const auto &dialog : DialogAnswerer::instance()->dialogs()) {
        if (dialog) {
            dialog->reject();
        }
    }
    // The organizer goes before the folder manager it works with. Objects given to deleteLater are
    // then deleted here, not during the next test.
    delete organizer.data();
    folderMan.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    (void)server->clearFaults();
}

void OrganizerFixture::refresh()
{
    accountState->account()->spacesManager()->refresh();
}

Folder *OrganizerFixture::folderOf(const QString &spaceId) const
{
    for (auto *folder : folderMan->folders()) {
        if (folder->spaceId() == spaceId) {
            return folder;
        }
    }
    return nullptr;
}

Folder *OrganizerFixture::waitForFolder(const QString &spaceId, const QString &path)
{
    Folder *found = nullptr;
    // The folder is looked up afresh on each poll, since it may appear late or be replaced. After
    // a timeout, found still holds the last candidate for the warning.
    const bool done = QTest::qWaitFor(
        [&] {
            found = folderOf(spaceId);
            return found && found->cleanPath() == path && found->isReady() && found->syncState() == SyncResult::Success;
        },
        30000);
    if (!done) {
        qWarning() << "no synced folder of" << spaceId << "at" << path << (found ? found->cleanPath() : QStringLiteral("(none)"))
                   << (found ? found->syncResult().errorStrings() : QStringList());
        return nullptr;
    }
    return found;
}

QString OrganizerFixture::group(Ordivo::Group group) const
{
    return Ordivo::groupPath(root, group);
}

void OrganizerFixture::markRequests()
{
    const auto log = server->requestLog(_mark);
    if (!log.isEmpty()) {
        // If the last entry has seq 17, later counts start from 17; an empty log keeps the old
        // mark.
        _mark = log.last().toObject().value(QStringLiteral("seq")).toInteger();
    }
}

int OrganizerFixture::requests(const QString &method, const QString &pathPattern)
{
    const QRegularExpression pattern(pathPattern);
    int count = 0;
    for (const auto &value : server->requestLog(_mark)) {
        const auto entry = value.toObject();
        // Only the path of the URL is matched, without host or query, and the pattern may match
        // anywhere in it: "/drives" also counts "/me/drives/1" unless anchored. Counting leaves
        // the mark alone, so a repeated call includes the same requests again.
        if (entry.value(QStringLiteral("method")).toString() == method
            && pattern.match(QUrl(entry.value(QStringLiteral("url")).toString()).path()).hasMatch()) {
            ++count;
        }
    }
    return count;
}

QString OrganizerFixture::waitForNotification(const QString &title)
{
    QString text;
    const bool came = QTest::qWaitFor(
        [&] {
            const auto texts = desktop->texts(title);
            // With several notifications of this title the newest text wins, and one that came
            // before the call counts too.
            if (!texts.isEmpty()) {
                text = texts.last();
            }
            return !texts.isEmpty();
        },
        30000);
    if (!came) {
        qWarning() << "no notification" << title;
    }
    return text;
}

bool OrganizerFixture::answer(const QString &buttonText, QString *question)
{
    // A dialog that is not a message box also ends here as null.
    auto *box = qobject_cast<QMessageBox *>(DialogAnswerer::instance()->waitForDialog(30s));
    if (!box) {
        qWarning() << "no question came";
        return false;
    }
    DialogAnswerer::instance()->clear();
    // The text is read before the click, which may close and delete the box.
    if (question) {
        *question = box->windowTitle() + QLatin1Char('\n') + box->text();
    }
    for (auto *button : box->buttons()) {
        // The comparison is exact, and text() includes the "&" of a mnemonic.
        if (button->text() == buttonText) {
            button->click();
            return true;
        }
    }
    qWarning() << "no button" << buttonText << "in" << DialogAnswerer::describe(box);
    return false;
}

}
