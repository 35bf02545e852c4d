// The server URL page with its validator and preset, the sync options page, and the evaluations of the server
// URL and sync options steps that need no server.
#include "presetserverurl.h"
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/guitestutils.h"
#include "support/testutils.h"

#include "application/application.h"
#include "newwizard/pages/accountconfiguredwizardpage.h"
#include "newwizard/pages/serverurlsetupwizardpage.h"
#include "newwizard/setupwizardcontext.h"
#include "newwizard/states/accountconfiguredsetupwizardstate.h"
#include "newwizard/states/serverurlsetupwizardstate.h"
#include "platform/registry.h"
#include "platform/volumes.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

using namespace HVX;
using namespace HVX::Wizard;
using HVX::PlatformLayer::Registry;

namespace {

// Searches the whole widget tree by object name and type, and gives null if either does not fit.
// The tests use the result directly, so renaming a widget of a page means changing the name here
// too.
template <typename T>
T *child(QWidget &widget, const char *name)
{
    return widget.findChild<T *>(QLatin1String(name));
}

// The outcome of one evaluation of a state.
struct Evaluation
{
    // A count and a list instead of flags, so that a state which reports twice, or both ways, is
    // noticed.
    int successes = 0;
    QStringList failures;
};

// Connects first, because the states tested here answer while evaluatePage is still running. A
// state that waits for a server would come back with no success and no failure. Each state is
// evaluated once, as the connections remain.
Evaluation evaluate(AbstractSetupWizardState &state)
{
    Evaluation evaluation;
    QObject::connect(&state, &AbstractSetupWizardState::evaluationSuccessful, &state, [&evaluation] { ++evaluation.successes; });
    QObject::connect(&state, &AbstractSetupWizardState::evaluationFailed, &state, [&evaluation](const QString &message) { evaluation.failures.append(message); });
    state.evaluatePage();
    return evaluation;
}

}

class TestWizardPages : public QObject
{
    Q_OBJECT

    QTemporaryDir _registry;
    // Takes the place of the user's home folder. Like the registry folder it is declared before
    // the environment, so it is removed only after the environment is gone.
    QTemporaryDir _home;
    std::unique_ptr<Test::GuiTestEnvironment> _env;


    // cleanPath also drops a final slash, so an empty name gives the home folder itself, which
    // folderDialog uses.
    QString homePath(const QString &name) const { return QDir::cleanPath(_home.path() + QLatin1Char('/') + name); }

private Q_SLOTS:
    void initTestCase()
    {
        // The registry folder and HOME must be set before the environment is made, so that
        // whatever it reads or writes while starting is already in the temporary folders.
        Registry::setDirectory(_registry.filePath(QStringLiteral("registry")));
        qputenv("HOME", _home.path().toUtf8());
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
    }

    void init() { Test::failOnUnexpectedWarnings(); }
    // The preset outlasts the page that read it. Left in place, it would hide the address field in
    // the tests that follow.
    void cleanup() { QVERIFY(Test::setPresetServerUrl({})); }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("bare host") << u"cloud.example.org"_qs << true << QUrl(u"https://cloud.example.org"_qs);
        // A typed http is turned into https, while port and path stay: the 8080 is not replaced by
        // a default port.
        QTest::newRow("http") << u"http://cloud.example.org:8080/sub/path"_qs << true << QUrl(u"https://cloud.example.org:8080/sub/path"_qs);
        QTest::newRow("https") << u"https://cloud.example.org/"_qs << true << QUrl(u"https://cloud.example.org/"_qs);
        QTest::newRow("empty") << QString() << false << QUrl();
        // A scheme without a host is no address. For the rejected rows the URL column is not
        // compared.
        QTest::newRow("scheme alone") << u"https://"_qs << false << QUrl();
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        QFETCH(QUrl, url);
        // Starts with an empty field, so that setting the text is the one change the page sees.
        ServerUrlSetupWizardPage page(QUrl{});
        auto *field = child<QLineEdit>(page, "urlLineEdit");
        QSignalSpy changed(&page, &AbstractSetupWizardPage::contentChanged);
        QSignalSpy next(&page, &AbstractSetupWizardPage::requestNext);
        field->setText(text);
        // QLineEdit does not signal a change when the text stays the same, so the empty row
        // expects none.
        QCOMPARE(changed.count(), text.isEmpty() ? 0 : 1);
        QCOMPARE(page.validateInput(), acceptable);
        if (acceptable) {
            QCOMPARE(page.userProvidedUrl(), url);
        }
        // Return goes on only with acceptable input, once per press.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        // One request for Return and one for Enter, or none at all when the input is refused.
        QCOMPARE(next.count(), acceptable ? 2 : 0);
    }

    void serverUrlPage_data()
    {
        // An empty preset counts like no preset: the field is shown and holds the URL handed to
        // the page.
        QTest::addColumn<QVariant>("preset");
        QTest::addColumn<bool>("fieldShown");
        QTest::addColumn<QString>("text");
        QTest::newRow("no preset") << QVariant() << true << u"https://tried.example.org/"_qs;
        QTest::newRow("preset") << QVariant(u"https://preset.example.org"_qs) << false << u"https://preset.example.org"_qs;
        QTest::newRow("empty preset") << QVariant(QString()) << true << u"https://tried.example.org/"_qs;
    }

    void serverUrlPage()
    {
        QFETCH(QVariant, preset);
        QFETCH(bool, fieldShown);
        QFETCH(QString, text);
        // The preset must be there before the page is made. The page is given a different URL
        // below, so the "preset" row also shows that the preset wins.
        QVERIFY(Test::setPresetServerUrl(preset));
        ServerUrlSetupWizardPage page(QUrl(u"https://tried.example.org/"_qs));
        QCOMPARE(page.objectName(), u"ServerUrlSetupWizardPage"_qs);
        page.show();
        // isVisible is true only inside a window that is shown, so without this the field would
        // count as hidden in all rows.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *field = child<QLineEdit>(page, "urlLineEdit");
        QCOMPARE(field->isVisible(), fieldShown);
        QCOMPARE(child<QLabel>(page, "serverUrlLabel")->isVisible(), fieldShown);
        QCOMPARE(child<QLabel>(page, "welcomeTextLabel")->text(), u"Welcome"_qs);
        QCOMPARE(field->text(), text);
        // Must hold for the hidden field too, or a user with a preset could not go on.
        QVERIFY(page.validateInput());
        QCOMPARE(page.userProvidedUrl(), QUrl(text));

        auto *logo = child<QLabel>(page, "logoLabel");
        QVERIFY(logo->text().isEmpty());
        // The logo's shape, at most 200 x 200.
        QCOMPARE(logo->pixmap().deviceIndependentSize().width(), 200);
        QVERIFY(logo->pixmap().deviceIndependentSize().height() <= 200);
        QCOMPARE(logo->accessibleName(), u"Pelmor Docs logo"_qs);

        // The field takes the focus when the page is on screen, unless it is hidden.
        page.activateWindow();
        // A widget in an inactive window never reports focus, so the check below needs the window
        // to be active.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // Moves the focus to the page itself first. Otherwise the field might have it from the
        // start, and the signal would prove nothing.
        page.setFocus();
        Q_EMIT page.pageDisplayed();
        QCOMPARE(field->hasFocus(), fieldShown);
    }

    void syncOptionsPage()
    {
        const QString defaultDir = homePath(u"Pelmor Docs"_qs);
        // The first folder is the one the reset button returns to, the second the one shown at
        // first. Here they are the same, so there is nothing to reset.
        AccountConfiguredWizardPage page(defaultDir, defaultDir);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *group = child<QGroupBox>(page, "advancedConfigGroupBox");
        auto *content = child<QWidget>(page, "advancedConfigGroupBoxContentWidget");
        auto *field = child<QLineEdit>(page, "localDirectoryLineEdit");
        auto *reset = child<QToolButton>(page, "resetLocalDirectoryButton");
        QVERIFY(group->isCheckable());
        QVERIFY(!group->isChecked());
        QVERIFY(!content->isVisible());
        QCOMPARE(child<QLabel>(page, "youreAllSetLabel")->text(), u"✓ You're all set!"_qs);
        // The page is acceptable without opening the advanced part, so the user can go on with the
        // suggested folder.
        QVERIFY(page.validateInput());
        QCOMPARE(field->text(), QDir::toNativeSeparators(defaultDir));
        QVERIFY(!child<QToolButton>(page, "chooseLocalDirectoryButton")->icon().isNull());

        page.setShowAdvancedSettings(true);
        QVERIFY(content->isVisible());
        QVERIFY(child<QRadioButton>(page, "syncEverythingRadioButton")->isChecked());
        // Only the "off" mode is here.
        QCOMPARE(page.syncMode(), SyncMode::SyncEverything);

        // The reset button follows the text.
        QVERIFY(!reset->isEnabled());
        // The key goes in at the end of the text, so ".../Pelmor Docs" becomes ".../Pelmor Docsx".
        // That differs from the default and enables the reset button.
        QTest::keyClick(field, Qt::Key_X);
        QVERIFY(reset->isEnabled());
        QCOMPARE(page.syncTargetDir(), QDir::toNativeSeparators(defaultDir) + u"x"_qs);
        reset->click();
        QCOMPARE(field->text(), QDir::toNativeSeparators(defaultDir));
        QVERIFY(!reset->isEnabled());

        // Manual configuration greys out the folder and keeps it.
        child<QRadioButton>(page, "configureSyncManuallyRadioButton")->click();
        QCOMPARE(page.syncMode(), SyncMode::ConfigureUsingFolderWizard);
        QVERIFY(!child<QGroupBox>(page, "localDirectoryGroupBox")->isEnabled());
        QCOMPARE(page.syncTargetDir(), QDir::toNativeSeparators(defaultDir));
        // Going back to "sync everything" must make the folder editable again.
        child<QRadioButton>(page, "syncEverythingRadioButton")->click();
        QVERIFY(child<QGroupBox>(page, "localDirectoryGroupBox")->isEnabled());

        page.setShowAdvancedSettings(false);
        QVERIFY(!content->isVisible());
        // A folder chosen before shows with the reset button enabled.
        AccountConfiguredWizardPage again(defaultDir, homePath(u"elsewhere"_qs));
        // This page is never shown on screen. The text and the enabled state can be read without
        // that, unlike isVisible above.
        again.setShowAdvancedSettings(true);
        QCOMPARE(child<QLineEdit>(again, "localDirectoryLineEdit")->text(), QDir::toNativeSeparators(homePath(u"elsewhere"_qs)));
        QVERIFY(child<QToolButton>(again, "resetLocalDirectoryButton")->isEnabled());
    }

    void folderDialog_data()
    {
        QTest::addColumn<QString>("fileSystem");
        // An empty name sets no override, so the real file system of the temporary folder counts.
        QTest::newRow("supported") << QString();
        QTest::newRow("ReFS") << u"ReFS"_qs;
    }

    void folderDialog()
    {
        QFETCH(QString, fileSystem);
        const QString picked = homePath(u"picked"_qs);
        QVERIFY(QDir().mkpath(picked));
        PlatformLayer::Volumes::setFileSystemNameForTesting(picked, fileSystem);
        // The override is not tied to the page, so it would reach later tests. The guard removes
        // it on every way out, including a failed check and the early return below.
        const auto restore = qScopeGuard([&picked] { PlatformLayer::Volumes::setFileSystemNameForTesting(picked, {}); });

        const QString defaultDir = homePath(u"Pelmor Docs"_qs);
        AccountConfiguredWizardPage page(defaultDir, defaultDir);
        page.setShowAdvancedSettings(true);
        // init does not clear the list in this class, so a dialog of an earlier row could be taken
        // for the new one.
        Test::DialogAnswerer::instance()->clear();
        // The click returns while the dialog is open, which lets the test inspect it and answer
        // it.
        child<QToolButton>(page, "chooseLocalDirectoryButton")->click();
        auto *dialog = qobject_cast<QFileDialog *>(Test::DialogAnswerer::instance()->waitForDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Select the local folder"_qs);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(dialog->parentWidget(), &page);
        // The dialog opens in the home folder and not in the suggested one, which this test does
        // not create.
        QCOMPARE(QDir::cleanPath(dialog->directory().absolutePath()), QDir::cleanPath(homePath({})));

        // Takes the file dialog off the list, so that an empty list means "no message" and the
        // next dialog found is the message box.
        Test::DialogAnswerer::instance()->clear();
        // Stands for the user's choice. The page reacts to the signal, so the dialog need not be
        // operated.
        Q_EMIT dialog->fileSelected(picked);
        const QString field = child<QLineEdit>(page, "localDirectoryLineEdit")->text();
        if (fileSystem.isEmpty()) {
            QCOMPARE(field, QDir::toNativeSeparators(picked));
            QVERIFY(Test::DialogAnswerer::instance()->dialogs().isEmpty());
            return;
        }
        // A refused folder leaves the field as it was before the dialog.
        QCOMPARE(field, QDir::toNativeSeparators(defaultDir));
        auto *box = Test::DialogAnswerer::instance()->waitForDialog();
        QVERIFY(box);
        QCOMPARE(Test::DialogAnswerer::describe(box), u"Sync location not supported: ReFS is currently not supported."_qs);
        QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::Ok));
    }

    void syncOptionsEvaluation_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("error");
        const QString invalid = u"Invalid local download directory: %1"_qs;
        QTest::newRow("new folder") << u"{home}/Sync Root"_qs << false << QString();
        QTest::newRow("relative") << u"Sync Root"_qs << false << invalid.arg(u"path must be absolute"_qs);
        // An empty path is not absolute either, so it gets the same message as the relative one.
        QTest::newRow("empty") << QString() << false << invalid.arg(u"path must be absolute"_qs);
        // With manual set-up the folder is not examined, so the path refused two rows above
        // passes.
        QTest::newRow("manual, relative") << u"Sync Root"_qs << true << QString();
        // The folder itself is not created. The file system name is set on its parent "refs", so
        // the check has to take a folder that does not exist yet by what lies above it.
        QTest::newRow("ReFS") << u"{home}/refs/root"_qs << false << invalid.arg(u"ReFS is currently not supported."_qs);
        QTest::newRow("a file") << u"{home}/file"_qs << false << invalid.arg(u"The selected path is not a folder!"_qs);
    }

    void syncOptionsEvaluation()
    {
        QFETCH(QString, folder);
        QFETCH(bool, manual);
        QFETCH(QString, error);
        folder.replace(u"{home}"_qs, _home.path());
        // Prepares the file and the marked folder for all rows, though one row needs each of them.
        QVERIFY(Test::writeFile(homePath(u"file"_qs), "not a folder"));
        QVERIFY(QDir().mkpath(homePath(u"refs"_qs)));
        PlatformLayer::Volumes::setFileSystemNameForTesting(homePath(u"refs"_qs), u"ReFS"_qs);
        const auto restore = qScopeGuard([this] { PlatformLayer::Volumes::setFileSystemNameForTesting(homePath(u"refs"_qs), {}); });

        SetupWizardContext context(_env->application()->settingsDialog(), nullptr);
        AccountConfiguredSetupWizardState state(&context);
        // The cast is not checked at run time: it relies on this state creating exactly this type
        // of page. The test deletes the page itself once it is done with it.
        auto *page = static_cast<AccountConfiguredWizardPage *>(state.page());
        // The suggestion is the application's folder in the home folder.
        QCOMPARE(child<QLineEdit>(*page, "localDirectoryLineEdit")->text(), QDir::toNativeSeparators(homePath(u"Pelmor Docs"_qs)));
        // The field takes native separators, while the builder is compared below with the plain
        // "/" form, so the state has to convert the path back.
        child<QLineEdit>(*page, "localDirectoryLineEdit")->setText(QDir::toNativeSeparators(folder));
        if (manual) {
            page->setShowAdvancedSettings(true);
            child<QRadioButton>(*page, "configureSyncManuallyRadioButton")->click();
            // A folder refused before is not made later.
            context.accountBuilder().setDefaultSyncTargetDir(u"relative/tried"_qs);
        }
        const auto evaluation = evaluate(state);
        // Compares the whole list, so a second message would fail as well. Together with the count
        // below, exactly one of the two results is allowed.
        QCOMPARE(evaluation.failures, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(evaluation.successes, error.isEmpty() ? 1 : 0);
        // Kept whether it passed or not, so that the page shows it again; none with manual set-up.
        QCOMPARE(context.accountBuilder().defaultSyncTargetDir(), manual ? QString() : folder);
        delete page;
        // The next page shows what was tried.
        if (!manual && !folder.isEmpty()) {
            // A new state on the same context, as when the user returns to the step: the folder
            // can reach the new page only through the account builder. The manual rows are left
            // out because nothing is kept there, and an empty folder because it looks the same as
            // nothing.
            AccountConfiguredSetupWizardState next(&context);
            QCOMPARE(child<QLineEdit>(*next.page(), "localDirectoryLineEdit")->text(), QDir::toNativeSeparators(folder));
            delete next.page();
        }
    }

    // Going through the first step again must drop what belongs to the previous server, even if
    // the new address is then refused. Every builder field checked below is filled first, so an
    // empty one proves that it was reset.
    void serverUrlEvaluationForgetsEverything()
    {
        SetupWizardContext context(_env->application()->settingsDialog(), nullptr);
        auto &builder = context.accountBuilder();
        builder.setServerUrl(QUrl(u"https://old.example.org/"_qs));
        builder.setInstanceUrls({QUrl(u"https://old.example.org/"_qs)});
        builder.setDisplayName(u"Old"_qs);
        builder.setDefaultSyncTargetDir(u"/old"_qs);
        builder.setLoginData(std::make_unique<OAuthLoginData>());
        // Kept to compare the pointer later, which shows that the manager was not replaced.
        auto *oldManager = context.accessManager();

        ServerUrlSetupWizardState state(&context);
        // An empty field is invalid input. The page itself would not request the next step with
        // it, but evaluate calls the state directly, so the state's own check is reached.
        child<QLineEdit>(*state.page(), "urlLineEdit")->clear();
        const auto evaluation = evaluate(state);
        QCOMPARE(evaluation.failures, QStringList{u"Invalid server URL"_qs});
        QVERIFY(builder.instanceUrls().isEmpty());
        QVERIFY(builder.displayName().isEmpty());
        QVERIFY(builder.defaultSyncTargetDir().isEmpty());
        QVERIFY(!builder.loginData());
        QVERIFY(builder.serverUrl().isEmpty());
        // An invalid address keeps the access manager.
        QCOMPARE(context.accessManager(), oldManager);
        delete state.page();
    }
};

// The include below has to stay: the class with Q_OBJECT is defined in this source file, so its
// generated code must be compiled together with it.
QTEST_MAIN(TestWizardPages)
#include "tst_wizardpages.moc"
