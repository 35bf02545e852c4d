// The wizard window with its navigation bar and busy indicator, and the names of the steps.
#include "presetserverurl.h"
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/guitestutils.h"

#include "application/application.h"
#include "newwizard/navigation.h"
#include "newwizard/pages/abstractsetupwizardpage.h"
#include "newwizard/setupwizardwidget.h"
#include "platform/registry.h"
#include "widgets/qprogressindicator.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>

using namespace HVX;
using namespace HVX::Wizard;
using HVX::PlatformLayer::Registry;

namespace {

// A page whose input the test makes valid or not.
class FakePage : public AbstractSetupWizardPage
{
public:
    // Writing this field directly changes the result of validateInput() without telling the
    // window; setValid() also announces the change. The tests use both ways on purpose.
    bool valid = true;
    bool validateInput() const override { return valid; }
    // The value is stored before the signal goes out, so a slot that calls validateInput() in
    // answer to contentChanged() already reads the new one.
    void setValid(bool newValid)
    {
        valid = newValid;
        Q_EMIT contentChanged();
    }
};

// The order matters: the lists of flags compared in navigation() follow it, so {true, false,
// false} speaks of the server URL entry alone.
const QList<SetupWizardState> allStates{SetupWizardState::ServerUrlState, SetupWizardState::CredentialsState, SetupWizardState::AccountConfiguredState};

// Looks a button up by its object name and gives null when there is none. The tests use the result
// unchecked, so renaming a button in the window breaks them here.
QPushButton *button(SetupWizardWidget &window, const char *name)
{
    return window.findChild<QPushButton *>(QLatin1String(name));
}

QWidget *child(SetupWizardWidget &window, const char *name)
{
    return window.findChild<QWidget *>(QLatin1String(name));
}

// Whether the spoke's pixel at (x, y) of a 32 x 32 indicator is drawn.
bool drawn(const QImage &image, int x, int y)
{
    // Even a faint antialiased edge counts as drawn, which is why the checks for empty places keep
    // a distance of one pixel from the spoke.
    return qAlpha(image.pixel(x, y)) > 0;
}

// Paints the indicator alone. The default render flags would also draw the window background, and
// then no pixel would be left transparent for drawn() to tell apart.
QImage render(QProgressIndicator &indicator)
{
    QImage image(indicator.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so without this fill the pixels the indicator
    // leaves alone would have arbitrary alpha values.
    image.fill(Qt::transparent);
    indicator.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

}

// Tests the parts from the inside out: the step names, the navigation bar alone, the indicator's
// pixels and timer, then the whole window with fake pages. One application environment serves all
// functions, while each window and indicator is local to its function.
class TestWizardWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    QTemporaryDir _registry;


private Q_SLOTS:
    void initTestCase()
    {
        // The registry is pointed at the temporary folder before the environment is built, so that
        // the application in it does not start with the default place.
        Registry::setDirectory(_registry.filePath(QStringLiteral("registry")));
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
    }

    // Runs before every data row. A message that a test provokes on purpose therefore has to be
    // announced first, as transitions() does with ignoreMessage().
    void init() { Test::failOnUnexpectedWarnings(); }
    // Runs after each row, also after a failed one, so a preset from stateNames() cannot change
    // the first step's name in a later test.
    void cleanup() { QVERIFY(Test::setPresetServerUrl({})); }

    void stateNames_data()
    {
        QTest::addColumn<QVariant>("preset");
        QTest::addColumn<QString>("firstName");
        QTest::newRow("no preset") << QVariant() << u"Server URL"_qs;
        QTest::newRow("preset") << QVariant(u"https://cloud.example.org"_qs) << u"Welcome"_qs;
        // A variant that holds an empty string is valid, unlike the one in the first row, yet it
        // has to count as no preset.
        QTest::newRow("empty preset") << QVariant(QString()) << u"Server URL"_qs;
    }

    void stateNames()
    {
        QFETCH(QVariant, preset);
        QFETCH(QString, firstName);
        QVERIFY(Test::setPresetServerUrl(preset));
        QCOMPARE(Utility::enumToDisplayName(SetupWizardState::ServerUrlState), firstName);
        QCOMPARE(Utility::enumToDisplayName(SetupWizardState::CredentialsState), u"Login"_qs);
        QCOMPARE(Utility::enumToDisplayName(SetupWizardState::AccountConfiguredState), u"Sync Options"_qs);
        // 7 is none of the three steps; such a value gets the name of the last step rather than an
        // empty one.
        QCOMPARE(Utility::enumToDisplayName(static_cast<SetupWizardState>(7)), u"Sync Options"_qs);
        QCOMPARE(SetupWizardState::FirstState, SetupWizardState::ServerUrlState);
        QCOMPARE(SetupWizardState::FinalState, SetupWizardState::AccountConfiguredState);
        // The mode names are read through the meta object, so this also needs the enum to stay
        // registered with Qt. An added mode changes the key count and fails the next check.
        const auto modes = QMetaEnum::fromType<SyncMode>();
        QCOMPARE(modes.keyCount(), 4);
        QCOMPARE(QString::fromLatin1(modes.valueToKey(int(SyncMode::ConfigureUsingFolderWizard))), u"ConfigureUsingFolderWizard"_qs);
        QCOMPARE(QString::fromLatin1(modes.valueToKey(int(SyncMode::UseVfs))), u"UseVfs"_qs);
    }

    void navigation()
    {
        Navigation navigation;
        // The same state twice gives the next call both a duplicate and old buttons to clear away;
        // three radio buttons must remain.
        navigation.setEntries({SetupWizardState::ServerUrlState, SetupWizardState::ServerUrlState});
        navigation.setEntries(allStates);
        // A second list leaves no stale buttons.
        QCOMPARE(navigation.findChildren<QRadioButton *>().size(), 3);
        QCOMPARE(navigation.entry(SetupWizardState::CredentialsState)->text(), u"Login"_qs);
        // Reads the buttons afresh at each call, in the order of allStates, so one comparison
        // covers the whole bar.
        auto enabled = [&navigation] {
            QList<bool> result;
            for (const auto state : allStates) {
                result.append(navigation.entry(state)->isEnabled());
            }
            return result;
        };
        auto checked = [&navigation] {
            QList<bool> result;
            for (const auto state : allStates) {
                result.append(navigation.entry(state)->isChecked());
            }
            return result;
        };
        // Before any state is active only the first entry can be used, and none is marked.
        QCOMPARE(enabled(), (QList<bool>{true, false, false}));
        QCOMPARE(checked(), (QList<bool>{false, false, false}));

        navigation.setActiveState(SetupWizardState::CredentialsState);
        // Entries are enabled up to and including the active one: with the second of three active
        // that is true, true, false.
        QCOMPARE(enabled(), (QList<bool>{true, true, false}));
        QCOMPARE(checked(), (QList<bool>{false, true, false}));

        // Only clicks made from here on are counted. The entry of the active step and the disabled
        // later one must stay silent; only the way back to an earlier step is reported.
        QSignalSpy clicked(&navigation, &Navigation::paginationEntryClicked);
        navigation.entry(SetupWizardState::CredentialsState)->click();
        QCOMPARE(clicked.count(), 0);
        navigation.entry(SetupWizardState::AccountConfiguredState)->click();
        QCOMPARE(clicked.count(), 0);
        navigation.entry(SetupWizardState::ServerUrlState)->click();
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().value<SetupWizardState>(), SetupWizardState::ServerUrlState);
        // The click alone moves the mark to the chosen entry, before anyone calls
        // setActiveState().
        QCOMPARE(checked(), (QList<bool>{true, false, false}));

        navigation.setActiveState(SetupWizardState::AccountConfiguredState);
        QCOMPARE(enabled(), (QList<bool>{true, true, true}));
        QCOMPARE(checked(), (QList<bool>{false, false, true}));
    }

    void busyIndicatorDrawing_data()
    {
        QTest::addColumn<int>("size");
        // The leading spoke of width w (corner radius w / 2) from y = 0 to the inner radius, around the centre.
        QTest::addColumn<QRect>("spoke");
        // 32: radii 15 and 5, spokes 3 x 10 at x -1; 20: radii 9 and 3, spokes 2 x 6.
        QTest::newRow("32") << 32 << QRect(14, 0, 3, 10);
        // The rectangle starts one pixel left of the centre that rect() gives: 15 - 1 = 14 for
        // size 32 and 9 - 1 = 8 for size 20.
        QTest::newRow("20") << 20 << QRect(8, 0, 2, 6);
    }

    void busyIndicatorDrawing()
    {
        QFETCH(int, size);
        QFETCH(QRect, spoke);
        QProgressIndicator indicator;
        indicator.resize(size, size);
        indicator.setColor(Qt::red);
        // The hint stays 20 x 20 whatever the widget was resized to, and the height follows the
        // width, which keeps the indicator square in a layout.
        QCOMPARE(indicator.sizeHint(), QSize(20, 20));
        QCOMPARE(indicator.heightForWidth(13), 13);
        QCOMPARE(indicator.focusPolicy(), Qt::NoFocus);

        // Stopped and not displayed when stopped: nothing.
        QImage image = render(indicator);
        QCOMPARE(image.pixelColor(size / 2, 1).alpha(), 0);
        QCOMPARE(image.pixelColor(size / 2, size / 2 - 3).alpha(), 0);

        // This lets a stopped indicator be drawn, so the picture is taken at a fixed angle without
        // a running timer.
        indicator.setDisplayedWhenStopped(true);
        image = render(indicator);
        // The leading spoke is opaque and inside its rectangle.
        const QPoint middle(spoke.center().x(), spoke.top() + spoke.height() / 2);
        // The middle of the spoke is (15, 5) at size 32 and (8, 3) at size 20, far enough inside
        // to be free of antialiasing.
        QCOMPARE(image.pixelColor(middle).alpha(), 255);
        QCOMPARE(image.pixelColor(middle).red(), 255);
        // At the rim the neighbouring spokes are far enough away to see its width.
        QVERIFY(drawn(image, middle.x(), spoke.top()));
        // At size 32 the spoke covers x 14 to 16 and y 0 to 9. The places probed are x 12, x 18
        // and y 11, each leaving one pixel for a soft edge.
        QVERIFY(!drawn(image, spoke.left() - 2, spoke.top()));
        QVERIFY(!drawn(image, spoke.right() + 2, spoke.top()));
        QVERIFY(!drawn(image, middle.x(), spoke.bottom() + 2));
        // The spoke opposite it is half transparent.
        // Turned by 180 degrees around the centre, pixel centres included.
        const QPoint centre = rect(size).center();
        // A pixel's centre lies half a pixel past its index, hence the extra -1: at size 32, (15,
        // 5) turns into (30 - 15 - 1, 30 - 5 - 1) = (14, 24).
        const QPoint opposite(centre.x() * 2 - middle.x() - 1, centre.y() * 2 - middle.y() - 1);
        const int alpha = image.pixelColor(opposite).alpha();
        // Half of 255 is about 128; the range leaves room for rounding and for the way the spokes
        // fade.
        QVERIFY2(alpha > 100 && alpha < 160, qPrintable(QString::number(alpha)));
    }

    void busyIndicatorAnimation()
    {
        QProgressIndicator indicator;
        QCOMPARE(indicator.animationDelay(), 40);
        // A short delay keeps the test quick; the default has been checked just before.
        indicator.setAnimationDelay(5);
        QVERIFY(!indicator.isAnimated());
        indicator.startAnimation();
        QVERIFY(indicator.isAnimated());
        // The angle moves only when the timer fires, so the check has to let the event loop run.
        QTRY_VERIFY(indicator.angle() != 0);
        // A second start keeps the one timer and only turns the spoke back.
        indicator.startAnimation();
        // Compared at once, with no event loop in between, so it is startAnimation() itself that
        // has set the angle back to 0.
        QCOMPARE(indicator.angle(), 0);
        QTRY_COMPARE(indicator.angle(), 30);
        QTRY_COMPARE(indicator.angle(), 90);
        indicator.stopAnimation();
        QVERIFY(!indicator.isAnimated());
        const int angle = indicator.angle();
        // 30 ms is six times the delay of 5 ms, so a timer that was still running would have moved
        // the angle by now.
        QTest::qWait(30);
        QCOMPARE(indicator.angle(), angle);
        QCOMPARE(indicator.angle() % 30, 0);
    }

    void displayPage_data()
    {
        QTest::addColumn<SetupWizardState>("state");
        QTest::addColumn<bool>("backEnabled");
        QTest::addColumn<QString>("nextText");
        QTest::addColumn<QString>("nextName");
        // The first step has nowhere to go back to. The accessible name is the button's text
        // without the mnemonic sign and the arrow, as a screen reader should say it.
        QTest::newRow("server URL") << SetupWizardState::ServerUrlState << false << u"&Next >"_qs << u"Next"_qs;
        QTest::newRow("login") << SetupWizardState::CredentialsState << true << u"&Next >"_qs << u"Next"_qs;
        QTest::newRow("sync options") << SetupWizardState::AccountConfiguredState << true << u"&Finish"_qs << u"Finish"_qs;
    }

    void displayPage()
    {
        QFETCH(SetupWizardState, state);
        QFETCH(bool, backEnabled);
        QFETCH(QString, nextText);
        QFETCH(QString, nextName);

        SetupWizardWidget window(_env->application()->settingsDialog());
        window.setNavigationEntries(allStates);
        QCOMPARE(window.windowTitle(), u"Add New Account"_qs);
        QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(button(window, "backButton")->text(), u"< &Back"_qs);
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // because the window around it has not been shown yet.
        QVERIFY(child(window, "errorMessageWidget")->isHidden());
        // The branded colours, on the page area only.
        QVERIFY(child(window, "contentWidget")->styleSheet().contains(u"background-color: #123d22;"_qs));
        QVERIFY(child(window, "contentWidget")->styleSheet().contains(u"color: #ffffff;"_qs));
        QVERIFY(window.styleSheet().isEmpty());

        auto *page = new FakePage;
        // Set on the field, since the page is not in the window yet; displayPage() has to ask for
        // the validity itself.
        page->valid = false;
        QSignalSpy displayed(page, &AbstractSetupWizardPage::pageDisplayed);
        window.displayPage(page, state);
        // The page reports its display from the event loop and not from within displayPage(). The
        // spy exists before the call, and wait() further down lets the signal through.
        QCOMPARE(displayed.count(), 0);
        QCOMPARE(button(window, "backButton")->isEnabled(), backEnabled);
        QCOMPARE(button(window, "nextButton")->text(), nextText);
        QCOMPARE(button(window, "nextButton")->accessibleName(), nextName);
        QVERIFY(!button(window, "nextButton")->isEnabled());
        QCOMPARE(static_cast<QStackedWidget *>(child(window, "contentWidget"))->currentWidget(), page);
        QCOMPARE(page->styleSheet(), child(window, "contentWidget")->styleSheet());
        QVERIFY(window.findChild<Navigation *>()->entry(state)->isChecked());
        QVERIFY(_env->application()->settingsDialog()->isVisible());
        QVERIFY(displayed.wait());
        QCOMPARE(displayed.count(), 1);

        // Input that becomes valid later enables Next at once.
        page->setValid(true);
        // No event loop runs in between: contentChanged() makes the window ask the page again and
        // update the button directly.
        QVERIFY(button(window, "nextButton")->isEnabled());
        // Next can be turned off although the page is still valid; the page's validity alone does
        // not decide the button's state.
        window.disableNextButton();
        QVERIFY(!button(window, "nextButton")->isEnabled());
    }

    void transitions()
    {
        SetupWizardWidget window(_env->application()->settingsDialog());
        window.setNavigationEntries(allStates);
        auto *first = new FakePage;
        window.displayPage(first, SetupWizardState::CredentialsState);
        QSignalSpy back(&window, &SetupWizardWidget::backButtonClicked);
        QSignalSpy next(&window, &SetupWizardWidget::nextButtonClicked);
        QSignalSpy navigated(&window, &SetupWizardWidget::navigationEntryClicked);

        // An error stays across displayPage and goes with the next transition or Dismiss.
        // The message is shown in bold; markup in it (a server's text) is shown as text.
        window.showErrorMessage(u"Server says <i>no</i>"_qs);
        auto *errorLabel = window.findChild<QLabel *>(u"errorMessageLabel"_qs);
        QCOMPARE(errorLabel->text(), u"<b>Server says &lt;i&gt;no&lt;/i&gt;</b>"_qs);
        // Rich text is needed for the bold face, and it also turns the escaped signs back into the
        // characters the server sent.
        QCOMPARE(errorLabel->textFormat(), Qt::RichText);
        QVERIFY(errorLabel->wordWrap());
        QVERIFY(!child(window, "errorMessageWidget")->isHidden());
        auto *second = new FakePage;
        window.displayPage(second, SetupWizardState::CredentialsState);
        QVERIFY(!child(window, "errorMessageWidget")->isHidden());
        // The earlier page stays, hidden, in the window.
        QCOMPARE(first->parentWidget(), child(window, "contentWidget"));

        // Back twice: the first click disables the button.
        button(window, "backButton")->click();
        button(window, "backButton")->click();
        QCOMPARE(back.count(), 1);
        QVERIFY(child(window, "errorMessageWidget")->isHidden());
        // During a transition the stack shows a page of its own with the running indicator. Back,
        // Next and the navigation bar are off, and only Cancel stays usable.
        QCOMPARE(static_cast<QStackedWidget *>(child(window, "contentWidget"))->currentWidget(), child(window, "transitionPage"));
        QVERIFY(!button(window, "nextButton")->isEnabled());
        QVERIFY(!window.findChild<Navigation *>()->isEnabled());
        QVERIFY(window.findChild<QProgressIndicator *>()->isAnimated());
        QVERIFY(button(window, "cancelButton")->isEnabled());

        // Showing a page again ends the transition and enables the buttons, which the next clicks
        // depend on.
        window.displayPage(second, SetupWizardState::CredentialsState);
        window.showErrorMessage(u"again"_qs);
        button(window, "errorMessageDismissButton")->click();
        QVERIFY(child(window, "errorMessageWidget")->isHidden());

        button(window, "nextButton")->click();
        QCOMPARE(next.count(), 1);
        QVERIFY(!button(window, "backButton")->isEnabled());

        window.displayPage(second, SetupWizardState::CredentialsState);
        // Credentials is the active step, so the earlier server URL entry is enabled and its click
        // gets through to the window's own signal.
        window.findChild<Navigation *>()->entry(SetupWizardState::ServerUrlState)->click();
        QCOMPARE(navigated.count(), 1);
        QCOMPARE(navigated.first().first().value<SetupWizardState>(), SetupWizardState::ServerUrlState);

        // A stale Next on invalid input is logged and ignored.
        window.displayPage(second, SetupWizardState::CredentialsState);
        // Changed without a signal, so the button does not learn of it. The slot is then called
        // directly and must validate once more.
        second->valid = false;
        // The message has to be announced before the call that logs it; the test also fails if it
        // never comes.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^ENSURE: \"_currentPage && _currentPage->validateInput\\(\\)\""_qs));
        window.slotMoveToNextPage();
        // Still the one signal from the earlier click.
        QCOMPARE(next.count(), 1);
    }

    void cancel_data()
    {
        QTest::addColumn<QDialogButtonBox::StandardButton>("answer");
        QTest::addColumn<int>("rejected");
        QTest::newRow("no") << QDialogButtonBox::No << 0;
        QTest::newRow("yes") << QDialogButtonBox::Yes << 1;
    }

    void cancel()
    {
        QFETCH(QDialogButtonBox::StandardButton, answer);
        QFETCH(int, rejected);
        SetupWizardWidget window(_env->application()->settingsDialog());
        window.displayPage(new FakePage, SetupWizardState::ServerUrlState);
        QSignalSpy rejectedSpy(&window, &SetupWizardWidget::rejected);
        // The answerer is a single object shared by all rows, so it is emptied before the click
        // that opens this row's box.
        Test::DialogAnswerer::instance()->clear();
        // The click returns while the box is still open, so the window must not run the box in a
        // blocking loop of its own.
        button(window, "cancelButton")->click();
        auto *box = Test::DialogAnswerer::instance()->waitForDialog();
        QVERIFY(box);
        QCOMPARE(Test::DialogAnswerer::describe(box), u"Cancel Setup: Do you really want to cancel the account setup?"_qs);
        QCOMPARE(box->parentWidget(), _env->application()->settingsDialog());
        QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        // The box deletes itself on closing, so it is not used after this. The rejected signal
        // must already have been sent when press() returns.
        QVERIFY(Test::DialogAnswerer::press(box, answer));
        QCOMPARE(rejectedSpy.count(), rejected);
        // Cancel can be used again after either answer.
        QVERIFY(button(window, "cancelButton")->isEnabled());
    }

private:
    // Its centre is rounded down, (15, 15) for size 32 and (9, 9) for size 20, and the sums in
    // busyIndicatorDrawing() rely on that.
    static QRect rect(int size) { return QRect(0, 0, size, size); }
};

QTEST_MAIN(TestWizardWindow)
#include "tst_wizardwindow.moc"
