/*
 * Drives the general settings page as a user would and checks what reaches the settings file, the
 * Run entries of the registry, the folders and the dialogs. Every test starts with fresh scratch
 * settings, a recorder that notes the page's calls to the rest of the application, and a window
 * for dialogs to belong to. Stored values and registry entries have to be in place before the page
 * opens, because it reads them while it is built or shown. Controls are then found by object name,
 * and cleanup() takes everything down again, the page first.
 */
#include "settings/generalsettings/generalsettings.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"
#include "support/gui/settingsbridgerecorder.h"
#include "support/testutils.h"

#include "common/utility/winutility.h"
#include "configfile/configfile.h"
#include "platform/package.h"
#include "platform/registry.h"
#include "settings/ignorelisteditor/ignorelisteditor.h"
#include "settings/logbrowser/logbrowser.h"
#include "settings/networksettings/networksettings.h"
#include "theme/theme.h"
#include "translations/translations.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <memory>

using namespace HVX;
using PlatformLayer::Registry;
using Test::DialogAnswerer;

namespace {

// The same path is used below both the user's and the machine's hive; the application's name is
// the name of the value.
const QString runKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_qs;

QString appName()
{
    return Theme::instance()->appName();
}

// A missing entry converts to an empty string, which is how startOnLogin checks that none was
// created.
QVariant runValue(Registry::Hive hive)
{
    return Registry::value(hive, runKey, appName());
}

}

// The members are destroyed in reverse order, so the page goes before the window, the recorder and
// the settings it works with. cleanup() keeps to the same order.
class TestGeneralSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::ScratchSettings> _settings;
    std::unique_ptr<Test::SettingsBridgeRecorder> _folders;
    std::unique_ptr<QWidget> _settingsWindow;
    std::unique_ptr<GeneralSettings> _page;

    // Searches below the current page, so openPage() must have run. The pointer is good only until
    // the page is replaced or reset.
    template <typename T>
    T *control(const char *name)
    {
        return Test::child<T>(_page.get(), name);
    }

    // The new page is built before the assignment destroys an old one. A test that needs the old
    // page gone first resets it itself, as userChanges does.
    void openPage()
    {
        _page = std::make_unique<GeneralSettings>();
        _page->show();
        QVERIFY(QTest::qWaitForWindowExposed(_page.get()));
    }

    // Keeps the same page object, so only what the page does on being shown runs again, not its
    // constructor.
    void showAgain()
    {
        _page->hide();
        _page->show();
        QVERIFY(QTest::qWaitForWindowExposed(_page.get()));
    }

    void store(const QVariantMap &values)
    {
        // Written by key, past the setters of ConfigFile, so a test can store values that the page
        // would not write itself. The local object flushes to the file when it is destroyed, so
        // the values are on disk when this returns.
        auto settings = ConfigFile::makeQSettings();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
    }

    // Picks an entry of the language list with its list's Return key, as a user does in the pop-up (which the
    // offscreen platform cannot open without warnings).
    void chooseLanguage(int index)
    {
        auto *combo = control<QComboBox>("languageDropdown");
        auto *view = combo->view();
        // This only moves the highlight in the list. The Return key makes the choice, and it
        // counts as one even if the entry was already selected, which setting the index of the box
        // would not do.
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(combo->currentIndex(), index);
    }

private Q_SLOTS:
    // Runs before every test and every data row, so that settings, recorded calls and the list of
    // dialogs start empty. The tests compare exact counts and depend on that.
    void init()
    {
        Test::failOnUnexpectedWarnings();
        DialogAnswerer::instance()->clear();
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
        PlatformLayer::setPackagedApplicationForTesting(false);
        _folders = std::make_unique<Test::SettingsBridgeRecorder>();
        _settingsWindow = std::make_unique<QWidget>();
        _folders->setSettingsWindow(_settingsWindow.get());
    }

    // Also runs after a failed check or an early return, so no page or packaged flag is carried
    // into the next test.
    void cleanup()
    {
        _page.reset();
        _settingsWindow.reset();
        _folders.reset();
        PlatformLayer::setPackagedApplicationForTesting(false);
    }

    void form()
    {
        openPage();
        QCOMPARE(_page->objectName(), u"HVX__GeneralSettings"_qs);
        QCOMPARE(control<QGroupBox>("generalGroupBox")->title(), u"General Settings"_qs);
        QCOMPARE(control<QGroupBox>("advancedGroupBox")->title(), u"Advanced"_qs);
        QCOMPARE(control<QGroupBox>("groupBox")->title(), u"Network"_qs);
        QCOMPARE(control<NetworkSettings>("widget")->parentWidget(), control<QGroupBox>("groupBox"));
        QCOMPARE(control<QComboBox>("languageDropdown")->accessibleName(), u"Language selector"_qs);
        // The theme has no crash reporter and offers the trash.
        QVERIFY(!control<QCheckBox>("crashreporterCheckBox")->isVisible());
        // A widget is visible only if all its parents are shown, which is why the page is opened
        // before these checks.
        QVERIFY(control<QCheckBox>("moveToTrashCheckBox")->isVisible());
        QVERIFY(control<QCheckBox>("autostartCheckBox")->isVisible());
        QVERIFY(control<QPushButton>("about_pushButton")->isVisible());
        // Outside the scroll area the button stays in view however far the settings are scrolled.
        QVERIFY(!control<QScrollArea>("scrollArea")->isAncestorOf(control<QPushButton>("about_pushButton")));

        // The tab order, the network page in its place.
        QStringList order;
        QWidget *widget = control<QCheckBox>("autostartCheckBox");
        for (int i = 0; i < 4; ++i) {
            order.append(widget->objectName());
            widget = widget->nextInFocusChain();
            // The focus chain also links labels, containers and hidden widgets. Skipping them
            // leaves the stops a user reaches with Tab, so the hidden crash-reporter box does not
            // appear in the order.
            while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible()) {
                widget = widget->nextInFocusChain();
            }
        }
        QCOMPARE(order, (QStringList{u"autostartCheckBox"_qs, u"languageDropdown"_qs, u"syncHiddenFilesCheckBox"_qs, u"moveToTrashCheckBox"_qs}));
    }

    // Showing the page, however often, hands nothing to the folders and writes no setting; a change made
    // elsewhere shows at the next show.
    void showingChangesNothing()
    {
        // Trash on and crash reporter off are the opposite of what a page without stored values
        // shows, so the boxes below can only get these states from the settings.
        store({{u"moveToTrash"_qs, true}, {u"crashReporter"_qs, false}, {u"uiLanguage"_qs, u"de"_qs}});
        // The box is the inverse of this flag: folders that do not ignore hidden files show as
        // checked.
        _folders->ignoreHidden = false;
        const QByteArray before = Test::readFile(ConfigFile::configFile());

        // Built by hand instead of with openPage(), so that the spy listens before the first show
        // and catches a signal sent while the page loads.
        _page = std::make_unique<GeneralSettings>();
        QSignalSpy optionsChanged(_page.get(), &GeneralSettings::syncOptionsChanged);
        _page->show();
        QVERIFY(QTest::qWaitForWindowExposed(_page.get()));
        QVERIFY(control<QCheckBox>("syncHiddenFilesCheckBox")->isChecked());
        QVERIFY(control<QCheckBox>("moveToTrashCheckBox")->isChecked());
        QVERIFY(!control<QCheckBox>("crashreporterCheckBox")->isChecked());

        // Elsewhere the folders went back to ignoring hidden files and the trash was switched off.
        _folders->ignoreHidden = true;
        ConfigFile().setMoveToTrash(false);
        // Taken after the change made elsewhere, so any difference at the end could only come from
        // the page.
        const QByteArray changed = Test::readFile(ConfigFile::configFile());
        showAgain();
        QVERIFY(!control<QCheckBox>("syncHiddenFilesCheckBox")->isChecked());
        QVERIFY(!control<QCheckBox>("moveToTrashCheckBox")->isChecked());
        // Nothing has changed since the last show, and this one must not write either.
        showAgain();

        QVERIFY(_folders->ignoreHiddenCalls.isEmpty());
        QCOMPARE(optionsChanged.count(), 0);
        // Shows that the comparison notices a write at all: the one setting changed above did
        // alter the file.
        QVERIFY(before != changed);
        QCOMPARE(Test::readFile(ConfigFile::configFile()), changed);
        QVERIFY(DialogAnswerer::instance()->dialogs().isEmpty());
    }

    // Each box writes its own setting when the user changes it; only the trash tells the sync runs.
    void userChanges()
    {
        openPage();
        QSignalSpy optionsChanged(_page.get(), &GeneralSettings::syncOptionsChanged);
        auto *hidden = control<QCheckBox>("syncHiddenFilesCheckBox");
        QVERIFY(!hidden->isChecked());
        Test::click(hidden);
        Test::click(hidden);
        // The first click checks the box, so hidden files are no longer ignored; the second one
        // turns that back. Each click makes exactly one call.
        QCOMPARE(_folders->ignoreHiddenCalls, (QList<bool>{false, true}));
        QCOMPARE(optionsChanged.count(), 0);

        auto *trash = control<QCheckBox>("moveToTrashCheckBox");
        Test::click(trash);
        QVERIFY(ConfigFile().moveToTrash());
        QCOMPARE(optionsChanged.count(), 1);
        Test::click(trash);
        QVERIFY(!ConfigFile().moveToTrash());
        // Switching the trash off stores the value false and does not remove the key.
        QVERIFY(ConfigFile::makeQSettings().contains(u"moveToTrash"_qs));
        QCOMPARE(optionsChanged.count(), 2);

        // The hidden crash-reporter box still stores its switch, and the language with it.
        store({{u"uiLanguage"_qs, u"de"_qs}});
        // The new page has to load the language stored above, so the old one is destroyed first.
        // The earlier spy dies with nothing left to watch, hence a new one below.
        _page.reset();
        openPage();
        QSignalSpy laterChanges(_page.get(), &GeneralSettings::syncOptionsChanged);
        // Toggled in code, because a hidden box cannot be clicked. It starts checked, so one
        // toggle switches the reporter off.
        control<QCheckBox>("crashreporterCheckBox")->toggle();
        QVERIFY(!ConfigFile().crashReporter());
        QCOMPARE(ConfigFile().uiLanguage(), u"de"_qs);
        QCOMPARE(laterChanges.count(), 0);
    }

    void languageList_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing stored") << QString() << u"(use default)"_qs;
        QTest::newRow("German") << u"de"_qs << u"Deutsch (de)"_qs;
        // An unknown code falls back to the default entry only in what is shown; the test checks
        // that the stored value is left as it was.
        QTest::newRow("not a catalogue") << u"xx"_qs << u"(use default)"_qs;
        QTest::newRow("letter case counts") << u"DE"_qs << u"(use default)"_qs;
    }

    // The catalogues by their own names, the stored one selected; loading writes nothing.
    void languageList()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // For the empty row the key is not written at all, which is the state of a new
        // installation.
        if (!stored.isEmpty()) {
            store({{u"uiLanguage"_qs, stored}});
        }
        openPage();
        auto *combo = control<QComboBox>("languageDropdown");
        const QSet<QString> codes = Translations::listAvailableTranslations();
        QVERIFY(codes.contains(u"de"_qs));
        // One entry more than there are catalogues, for the default at the top. That entry has no
        // data, while the others carry their language code, so the loop starts at 1.
        QCOMPARE(combo->count(), codes.size() + 1);
        QCOMPARE(combo->itemText(0), u"(use default)"_qs);
        QVERIFY(combo->itemData(0).isNull());
        QStringList listed;
        for (int i = 1; i < combo->count(); ++i) {
            listed.append(combo->itemData(i).toString());
            QVERIFY(combo->itemText(i).endsWith(u" (%1)"_qs.arg(listed.last())));
        }
        // A set has no order of its own, so the expected order is made here, by code and without
        // regard to letter case.
        QStringList sorted = codes.values();
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(listed, sorted);
        QCOMPARE(combo->itemText(combo->findData(u"it"_qs)), u"italiano (it)"_qs);

        QCOMPARE(combo->currentText(), shown);
        QCOMPARE(ConfigFile().uiLanguage(), stored);
        QVERIFY(DialogAnswerer::instance()->dialogs().isEmpty());
    }

    // Every choice, also of the entry already selected, stores the language and warns about the restart.
    void choosingALanguage()
    {
        openPage();
        auto *combo = control<QComboBox>("languageDropdown");
        // Looked up by code, as the position depends on which catalogues are there.
        const int german = combo->findData(u"de"_qs);
        chooseLanguage(german);
        QCOMPARE(ConfigFile().uiLanguage(), u"de"_qs);
        // The warning does not block: the choice has returned and the language is stored before
        // the dialog is looked at.
        auto *box = qobject_cast<QMessageBox *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"Warning"_qs);
        QCOMPARE(box->text(), u"Language changes require a restart of this application to take effect."_qs);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->parentWidget(), _page.get());
        // Turns null when the box is destroyed, which proves that pressing OK also deletes it.
        QPointer<QMessageBox> watch(box);
        QVERIFY(DialogAnswerer::press(box, QDialogButtonBox::Ok));
        QTRY_VERIFY(!watch);

        chooseLanguage(german);
        // The list keeps closed dialogs as well, so the second warning makes 2 and the third makes
        // 3.
        QTRY_COMPARE(DialogAnswerer::instance()->dialogs().size(), 2);
        QVERIFY(DialogAnswerer::press(DialogAnswerer::instance()->dialogs().last(), QDialogButtonBox::Ok));

        chooseLanguage(0);
        QCOMPARE(ConfigFile().uiLanguage(), QString());
        // Going back to the default keeps the key in the settings instead of removing it.
        QVERIFY(ConfigFile::makeQSettings().contains(u"uiLanguage"_qs));
        QTRY_COMPARE(DialogAnswerer::instance()->dialogs().size(), 3);
        QVERIFY(DialogAnswerer::press(DialogAnswerer::instance()->dialogs().last(), QDialogButtonBox::Ok));
    }

    void startOnLogin_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<bool>("machineWide");
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("no entry") << false << false << false << true << false << true;
        QTest::newRow("the user's entry") << false << false << true << true << true << true;
        QTest::newRow("machine-wide entry") << false << true << false << true << true << false;
        // The machine-wide entry decides: the box is checked and locked as if the user had no
        // entry.
        QTest::newRow("machine-wide beside the user's") << false << true << true << true << true << false;
        // The box is hidden here and the test returns before it reads the last two columns, so
        // their values have no effect.
        QTest::newRow("packaged") << true << false << true << false << false << true;
    }

    // The box follows the Run entries; the user's entry is rewritten with the program that runs now, but never
    // while a machine-wide entry locks the box or a package manages the start.
    void startOnLogin()
    {
        QFETCH(bool, packaged);
        QFETCH(bool, machineWide);
        QFETCH(bool, user);
        QFETCH(bool, visible);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        PlatformLayer::setPackagedApplicationForTesting(packaged);
        // Differs from the command of the running program, so a look at the entry tells whether
        // the page has rewritten it.
        const QString stale = u"\"C:\\old\\place\\pelmordocs.exe\""_qs;
        if (machineWide) {
            QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, runKey, appName(), stale));
        }
        if (user) {
            QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, runKey, appName(), stale));
        }

        openPage();
        auto *box = control<QCheckBox>("autostartCheckBox");
        QCOMPARE(box->isVisible(), visible);
        if (!visible) {
            // Under a package the page neither shows the box nor touches an entry that is already
            // there.
            QCOMPARE(runValue(Registry::Hive::CurrentUser).toString(), stale);
            return;
        }
        QCOMPARE(box->isChecked(), checked);
        QCOMPARE(box->isEnabled(), enabled);
        if (machineWide) {
            QCOMPARE(box->toolTip(), u"You cannot disable autostart because system-wide autostart is enabled."_qs);
            // The user's entry keeps its old text if there was one, and none is created if there
            // was not.
            QCOMPARE(runValue(Registry::Hive::CurrentUser).toString(), user ? stale : QString());
            return;
        }
        // Opening the page is enough to replace the old command. Without an entry nothing is
        // written, as that would switch autostart on unasked.
        QCOMPARE(runValue(Registry::Hive::CurrentUser).toString(), user ? Utility::launchOnStartupCommand() : QString());

        // Shown again, the box still switches the entry once per click.
        showAgain();
        // If showing the page connected the box a second time, one click would be handled twice.
        // The pair of clicks ends in the state it started from, whichever that was.
        Test::click(box);
        QCOMPARE(Utility::hasLaunchOnStartup(appName()), !user);
        Test::click(box);
        QCOMPARE(Utility::hasLaunchOnStartup(appName()), user);
    }

    // One editor at a time, over the settings window.
    void ignoredFilesEditor()
    {
        openPage();
        auto *button = control<QPushButton>("ignoredFilesButton");
        QTest::mouseClick(button, Qt::LeftButton);
        auto *editor = qobject_cast<IgnoreListEditor *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(editor);
        // The editor belongs to the settings window and not to the page, and the page asks for
        // that window to be shown first or along with it, once for this click.
        QCOMPARE(editor->parentWidget(), _settingsWindow.get());
        QVERIFY(editor->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(_folders->showSettingsCalls, 1);

        QTest::mouseClick(button, Qt::LeftButton);
        // The editor is still open, so the second click adds no dialog.
        QCOMPARE(DialogAnswerer::instance()->dialogs().size(), 1);

        QPointer<IgnoreListEditor> watch(editor);
        QVERIFY(DialogAnswerer::press(editor, QDialogButtonBox::Cancel));
        QTRY_VERIFY(!watch);
        // Once the first editor is destroyed, the button opens a new one. The count of 2 includes
        // the closed editor.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(DialogAnswerer::instance()->dialogs().size(), 2);
        QVERIFY(qobject_cast<IgnoreListEditor *>(DialogAnswerer::instance()->dialogs().last()));
        DialogAnswerer::instance()->dialogs().last()->close();
    }

    // Every click opens another log window; each goes when closed.
    void logWindows()
    {
        openPage();
        auto *button = control<QPushButton>("logSettingsButton");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        // A copy of the list whose entries turn null when their windows are destroyed, which the
        // wait at the end relies on.
        const auto dialogs = DialogAnswerer::instance()->dialogs();
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(_folders->showSettingsCalls, 2);
        // Closes each window in turn. They are children of the settings window, so without
        // deletion on close they would pile up there until it goes.
        for (const auto &dialog : dialogs) {
            QVERIFY(qobject_cast<LogBrowser *>(dialog));
            QCOMPARE(dialog->parentWidget(), _settingsWindow.get());
            dialog->close();
        }
        QTRY_VERIFY(!dialogs[0] && !dialogs[1]);
    }

    // "About" reaches the application even from a page without a parent.
    void about()
    {
        openPage();
        // Makes sure the case is the intended one: with no parent to go through, the request must
        // reach the recorder directly.
        QVERIFY(!_page->parentWidget());
        QTest::mouseClick(control<QPushButton>("about_pushButton"), Qt::LeftButton);
        QCOMPARE(_folders->showAboutCalls, 1);
    }
};

// Sets up the application object before any widget is created. Qt Test then calls each private
// slot as a test, apart from the set-up, clean-up and _data functions.
QTEST_MAIN(TestGeneralSettings)
#include "tst_generalsettings.moc"
