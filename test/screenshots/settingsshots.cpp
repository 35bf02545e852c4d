#include "settingsshots.h"

#include "shotfile.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"

#include "activity/activitysettings.h"
#include "configfile/configfile.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "scheduling/syncscheduler.h"
#include "settings/about/aboutdialog.h"
#include "settings/accountsettings/accountsettings.h"
#include "settings/generalsettings/generalsettings.h"
#include "settings/settingsdialog/settingsdialog.h"
#include "updateurldialog/updateurldialog.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtWidgets/QTabWidget>

using namespace std::chrono_literals;

namespace HVX::Screenshots {

namespace {
const QString projectSpaceId = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$5f3e2a10-7b7c-4d2e-9f11-3a2b1c0d9e8f");

// Clicks the general page's button and writes the dialog it opens, then closes that.
bool dialogOfButton(GeneralSettings *page, const char *button, const QString &dir, const QString &name)
{
    Test::DialogAnswerer::instance()->clear();
    auto *control = page->findChild<QPushButton *>(QLatin1String(button));
    if (!control) {
        qWarning() << "No button" << button << "on the general page";
        return false;
    }
    control->click();
    QDialog *dialog = Test::DialogAnswerer::instance()->waitForDialog(5s);
    if (!dialog || !QTest::qWaitForWindowExposed(dialog)) {
        qWarning() << button << "opened no dialog";
        return false;
    }
    const bool ok = saveWidget(dialog, dir, name);
    dialog->reject();
    return ok;
}

Folder *addFolder(const AccountStatePtr &accountState, Test::TestServer &server, const QString &path, const QString &spaceId, const QString &name,
    bool paused)
{
    FolderDefinition definition(accountState->account()->uuid(), server.davUrl(spaceId), spaceId, name);
    definition.setLocalPath(path);
    definition.paused = paused;
    QDir().mkpath(path);
    auto *folder = FolderMan::instance()->addFolder(accountState, definition);
    if (!folder || !Test::waitUntilReady(folder)) {
        qWarning() << "The folder" << name << "was not added";
        return nullptr;
    }
    return folder;
}

// Any request below the space's WebDAV path.
QString belowSpace(const Test::TestServer &server, const QString &spaceId)
{
    return QStringLiteral("^") + QRegularExpression::escape(server.davUrl(spaceId).path()) + QStringLiteral(".*");
}
}

bool settingsPages(SettingsDialog *window, const QString &dir)
{
    window->setCurrentPage(SettingsDialog::SettingsPage::Settings);
    if (!showWindow(window, {900, 720})) {
        return false;
    }
    // The network settings are the last group of the page.
    auto *page = window->generalSettings();
    bool ok = saveWidget(window, dir, QStringLiteral("settings-general-and-network"));

    // A download limit chosen as a user does; the next runs keep to it.
    auto *limit = page->findChild<QRadioButton *>(QStringLiteral("downloadLimitRadioButton"));
    auto *rate = page->findChild<QSpinBox *>(QStringLiteral("downloadSpinBox"));
    if (!limit || !rate) {
        qWarning() << "No download limit on the network settings";
        return false;
    }
    limit->click();
    rate->setValue(250);
    ok = saveWidget(window, dir, QStringLiteral("settings-network-download-limit")) && ok;

    ok = dialogOfButton(page, "ignoredFilesButton", dir, QStringLiteral("settings-ignore-list-editor")) && ok;
    ok = dialogOfButton(page, "logSettingsButton", dir, QStringLiteral("settings-log-window")) && ok;

    // The about dialog covers the whole settings window.
    page->findChild<QPushButton *>(QStringLiteral("about_pushButton"))->click();
    QPointer<AboutDialog> about = window->findChild<AboutDialog *>();
    if (!about || !QTest::qWaitFor([about] { return about && about->isVisible(); }, 5000)) {
        qWarning() << "The about dialog did not open";
        return false;
    }
    ok = saveWidget(window, dir, QStringLiteral("settings-about")) && ok;
    if (auto *tabs = about->findChild<QTabWidget *>(); tabs && tabs->count() > 1) {
        tabs->setCurrentIndex(1);
        ok = saveWidget(window, dir, QStringLiteral("settings-about-versions")) && ok;
    }
    if (!Test::DialogAnswerer::press(about, QDialogButtonBox::Ok) || !QTest::qWaitFor([about] { return about.isNull(); }, 5000)) {
        qWarning() << "The about dialog did not close";
        return false;
    }
    return ok;
}

bool activityTabs(SettingsDialog *window, Test::TestServer &server, Folder *folder, const QString &dir)
{
    // Paused while both sides change, so that no run starts half-way.
    folder->setSyncPaused(true);
    const QString root = folder->path();
    bool ok = !server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("Reports/2025 budget.xlsx"), QByteArray(48000, 'b')).isEmpty()
        && !server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("plan.txt"), "the server's plan").isEmpty()
        && !server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("locked.pdf"), "locked").isEmpty();
    // A failed download, a conflict, an upload and a name the platform does not allow.
    ok = ok && server.addFault(Test::alwaysFault(QStringLiteral("GET"), QStringLiteral(".*/locked\\.pdf$"), {{QStringLiteral("status"), 403}})) >= 0;
    for (const auto &[name, content] : {std::pair{QStringLiteral("draft.txt"), QByteArray("a draft")}, {QStringLiteral("plan.txt"), QByteArray("my plan")},
             {QStringLiteral("Q1: summary.txt"), QByteArray("summary")}}) {
        QFile file(root + name);
        // Saved by the user a while ago: a file still being written waits for a later run.
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        file.close();
        ok = ok && file.open(QIODevice::Append) && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    // The folder watcher reports the local changes a moment later; a run before that takes the old local state.
    QTest::qWait(1000);
    folder->setSyncPaused(false);
    if (!ok || Test::runNow(folder) == SyncResult::Undefined) {
        qWarning() << "The run with issues did not happen";
        return false;
    }

    window->setCurrentPage(SettingsDialog::SettingsPage::Activity);
    if (!showWindow(window, {1000, 720})) {
        return false;
    }
    auto *activity = window->activitySettings();
    activity->tabWidget()->setCurrentIndex(0);
    ok = saveWidget(window, dir, QStringLiteral("settings-activity-local-activity"));
    activity->slotShowIssuesTab();
    return saveWidget(window, dir, QStringLiteral("settings-activity-not-synced")) && ok;
}

bool accountPage(SettingsDialog *window, Test::TestServer &server, const AccountStatePtr &accountState, Folder *personal, const QString &localRoot,
    const QString &dir)
{
    // Every listing of the project space fails.
    if (server.addFault(Test::alwaysFault(QStringLiteral("PROPFIND"), belowSpace(server, projectSpaceId), {{QStringLiteral("status"), 500}})) < 0) {
        qWarning() << "Cannot make the project space fail";
        return false;
    }
    auto *failing = addFolder(accountState, server, localRoot + QStringLiteral("/Demo Project"), projectSpaceId, QStringLiteral("Demo Project"), false);
    auto *paused =
        addFolder(accountState, server, localRoot + QStringLiteral("/Demo Project (archive)"), projectSpaceId, QStringLiteral("Demo Project"), true);
    if (!failing || !paused || Test::runNow(failing) != SyncResult::Error) {
        qWarning() << "The project folder did not fail";
        return false;
    }

    // A large download kept to the download limit of the network settings keeps the personal folder syncing.
    if (ConfigFile().useDownloadLimit() < 1 || server.putRemoteFile(QStringLiteral("alice"), QStringLiteral("Videos/holiday.mp4"), QByteArray(2500 * 1000, 'v')).isEmpty()) {
        qWarning() << "Cannot make the personal folder's download slow";
        return false;
    }
    // Shown before the run: a page that nobody sees skips the progress texts.
    window->setCurrentAccount(accountState->account().data());
    auto *page = window->accountSettings(accountState->account().data());
    if (!page || !showWindow(window, {900, 720})) {
        return false;
    }
    // As after folders added through the folder wizard.
    page->slotSpacesUpdated();
    FolderMan::instance()->scheduler()->enqueueFolder(personal, SyncScheduler::Priority::High);
    if (!QTest::qWaitFor([personal] { return personal->isSyncRunning(); }, 20000)) {
        qWarning() << "The personal folder did not start syncing";
        return false;
    }
    // Until the download has come some way.
    QTest::qWait(3000);

    const bool ok = saveWidget(window, dir, QStringLiteral("settings-account-syncing-error-paused"));

    // The project space lists again.
    if (!server.clearFaults() || Test::waitForRun(personal) == SyncResult::Undefined) {
        qWarning() << "The personal folder's run did not end";
        return false;
    }
    FolderMan::instance()->removeFolder(paused);
    FolderMan::instance()->removeFolder(failing);
    page->slotSpacesUpdated();
    return ok;
}

bool urlChangeDialog(SettingsDialog *window, const AccountStatePtr &accountState, const QString &dir)
{
    const auto account = accountState->account();
    QUrl moved = account->url();
    moved.setHost(QStringLiteral("files.example.org"));
    window->setCurrentAccount(account.data());
    Q_EMIT account->requestUrlUpdate(moved);
    // Shown over the account page once the page has its modal widget.
    UpdateUrlDialog *dialog = nullptr;
    if (!QTest::qWaitFor(
            [window, &dialog] {
                dialog = window->findChild<UpdateUrlDialog *>();
                return dialog && dialog->isVisible();
            },
            5000)) {
        qWarning() << "The URL change dialog did not show";
        return false;
    }
    const bool ok = saveWidget(window, dir, QStringLiteral("url-change-dialog"));
    Q_EMIT dialog->rejected();
    return ok;
}

}
