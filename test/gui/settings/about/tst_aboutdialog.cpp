/*
 * Opens the real about dialog and checks its texts against the theme and version, then its links,
 * its message when no browser opens, and how it closes. The first three tests own a dialog on the
 * stack, while the closing test goes through the settings bridge, because there the dialog's
 * lifetime is what counts. Message boxes and dialogs are observed through one shared answerer,
 * which is cleared before each test.
 */
#include "settings/about/aboutdialog.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"
#include "support/gui/urlrecorder.h"

#include "settings/settingsbridge/settingsbridge.h"
#include "theme/theme.h"
#include "version/version.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>

#include <memory>

using namespace HVX;
using Test::DialogAnswerer;

namespace {

// The plain text of rich text, as a text widget shows it.
QString plain(const QString &html)
{
    // Both sides of a comparison have to go through a text document, since stripping tags by hand
    // would give other line breaks and spaces than the widget.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The middle of the first link of a text browser, in its viewport's coordinates; null when it has none.
QPoint firstLink(QTextBrowser *browser, QString *href)
{
    // Goes through blocks and their fragments in document order and stops at the first anchor, so
    // later links are never looked at.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            if (part.charFormat().isAnchor()) {
                *href = part.charFormat().anchorHref();
                QTextCursor cursor(browser->document());
                // Aims at the middle character, away from the link's edges: a fragment at position
                // 10 with length 8 gives position 14.
                cursor.setPosition(part.position() + part.length() / 2);
                return browser->cursorRect(cursor).center();
            }
        }
    }
    // The href is left untouched here, so the caller's check of an empty string fails before the
    // null point is clicked.
    return {};
}

}

class TestAboutDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Test::failOnUnexpectedWarnings();
        // The answerer is shared by all tests, so dialogs counted or answers queued in one would
        // otherwise carry over into the next.
        DialogAnswerer::instance()->clear();
    }

    // The form and the theme's texts, arranged as the user sees them.
    void showsTheThemesTexts()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.objectName(), u"HVX__AboutDialog"_qs);
        QCOMPARE(dialog.windowTitle(), u"About"_qs);
        QCOMPARE(dialog.size(), QSize(751, 391));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        auto *tabs = Test::child<QTabWidget>(&dialog, "tabWidget");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), u"About"_qs);
        QCOMPARE(tabs->tabText(1), u"Versions"_qs);
        QCOMPARE(tabs->currentIndex(), 0);

        const Theme *theme = Theme::instance();
        auto *aboutText = Test::child<QLabel>(&dialog, "aboutText");
        QCOMPARE(aboutText->text(), theme->about());
        QVERIFY(aboutText->text().contains(Version::displayString()));
        QVERIFY(aboutText->wordWrap());
        // With this off the label emits linkActivated instead of opening the link itself, and the
        // link test depends on that signal.
        QVERIFY(!aboutText->openExternalLinks());

        auto *versions = Test::child<QTextBrowser>(&dialog, "versionInfo");
        QCOMPARE(versions->toPlainText(), plain(theme->aboutVersions(Theme::VersionFormat::RichText)));
        QVERIFY(versions->toPlainText().contains(theme->appNameGUI() + u' ' + Version::displayString()));
        QVERIFY(versions->toPlainText().contains(QString::fromLatin1(qVersion())));
        QVERIFY(!versions->openLinks());
        QVERIFY(!versions->openExternalLinks());

        // The icon between two spacers, never above 256 pixels.
        auto *icon = Test::child<QLabel>(&dialog, "icon");
        QVERIFY(!icon->pixmap().isNull());
        // The pixmap's width is in device pixels and the label's in logical ones: at a ratio of 2
        // a pixmap of 512 pixels still fills only 256.
        QVERIFY(icon->pixmap().width() <= 256 * icon->devicePixelRatio());
        QVERIFY(icon->width() <= 256 && icon->height() <= 256);

        // The update group stays hidden and out of the focus chain.
        auto *updater = Test::child<QGroupBox>(&dialog, "updaterWidget");
        QVERIFY(!updater->isVisible());
        dialog.activateWindow();
        // Each Tab goes to the widget that has the focus at that moment, or to the dialog while
        // none has it, so the loop walks the chain as a user would.
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
            QVERIFY(!updater->isAncestorOf(QApplication::focusWidget()));
        }

        auto *buttons = Test::child<QDialogButtonBox>(&dialog, "buttonBox");
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok);
    }

    // Links of both tabs go to the browser; neither widget follows them.
    void linksOpenTheBrowser()
    {
        Test::UrlRecorder recorder;
        AboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        auto *aboutText = Test::child<QLabel>(&dialog, "aboutText");
        const QString privacy = u"https://veltaro.eu/privacy"_qs;
        QVERIFY(aboutText->text().contains(privacy));
        // The signal is emitted directly, which tests the dialog's handler without having to find
        // the link inside the label.
        Q_EMIT aboutText->linkActivated(privacy);
        QCOMPARE(recorder.urls(), QList<QUrl>{QUrl(privacy)});

        // The tab has to be the current one before the link is located, or the text browser is not
        // shown and the click has no visible target.
        Test::child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(1);
        auto *versions = Test::child<QTextBrowser>(&dialog, "versionInfo");
        const QString before = versions->toHtml();
        QString href;
        const QPoint link = firstLink(versions, &href);
        QVERIFY(href.startsWith(u"https://code.veltaro.eu/desktop/commit/"_qs));
        QTest::mouseClick(versions->viewport(), Qt::LeftButton, {}, link);
        // Two in all: the privacy link from the label and this one from the text browser.
        QTRY_COMPARE(recorder.urls().size(), 2);
        QCOMPARE(recorder.urls().last(), QUrl(href));
        // The same HTML and an empty source show that the click did not make the text browser load
        // the link in place of the versions.
        QCOMPARE(versions->toHtml(), before);
        QVERIFY(versions->source().isEmpty());
        QVERIFY(dialog.isVisible());
    }

    // Without a browser the user is told over the dialog, which stays open.
    void noBrowser()
    {
        AboutDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QString told;
        QWidget *over = nullptr;
        // Serves as the context of the connection. It is declared after the variables the lambda
        // writes to and so destroyed before them, which ends the connection while they still
        // exist.
        QObject listening;
        connect(DialogAnswerer::instance(), &DialogAnswerer::dialogOpened, &listening, [&](QDialog *box) {
            told = DialogAnswerer::describe(box);
            over = box->parentWidget();
        });
        // The answer is queued before the link is activated, because the checks read the outcome
        // straight after the emit and nothing else would close the box.
        DialogAnswerer::instance()->answerNextWith(QDialogButtonBox::Ok);
        // Both warnings are expected when no browser opens. Announcing them keeps them from
        // counting as unexpected ones, and the test also fails if either does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"does not support QPlatformServices::openUrl"_qs));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"openUrl failed for"_qs));
        Q_EMIT Test::child<QLabel>(&dialog, "aboutText")->linkActivated(u"https://veltaro.eu/privacy"_qs);
        QCOMPARE(told,
            u"Could not open browser: There was an error when launching the browser to go to URL https://veltaro.eu/privacy. Maybe no default browser is configured?"_qs);
        QCOMPARE(over, &dialog);
        QVERIFY(DialogAnswerer::instance()->unanswered().isEmpty());
        QVERIFY(dialog.isVisible());
    }

    // Ok and Escape end the dialog; made as the application makes it, it goes when closed, and a second request
    // while it is open shows no second one.
    void closing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Ok") << false;
        QTest::newRow("Escape") << true;
    }

    void closing()
    {
        // Both rows share all the steps and differ only in how the first dialog is ended.
        QFETCH(bool, escape);
        SettingsBridge::instance().showAbout();
        auto *dialog = qobject_cast<AboutDialog *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        SettingsBridge::instance().showAbout();
        // The list counts the dialogs opened since init cleared it, including ones already gone: 1
        // after two requests here, and 2 after the reopening below.
        QCOMPARE(DialogAnswerer::instance()->dialogs().size(), 1);

        QPointer<AboutDialog> watch(dialog);
        if (escape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QVERIFY(DialogAnswerer::press(dialog, QDialogButtonBox::Ok));
        }
        // The pointer turns null once the dialog is deleted, not merely hidden. The deletion may
        // come on a later turn of the event loop, hence the retry.
        QTRY_VERIFY(!watch);
        SettingsBridge::instance().showAbout();
        QCOMPARE(DialogAnswerer::instance()->dialogs().size(), 2);
        // Ends the second dialog too, so that it does not stay open into the next row, where a
        // request would then show no new one.
        QVERIFY(DialogAnswerer::press(DialogAnswerer::instance()->dialogs().last(), QDialogButtonBox::Ok));
    }
};

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
