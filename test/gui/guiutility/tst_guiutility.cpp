/*
 * Checks how the desktop is asked to open a web address or a new mail, and what the user sees when
 * that fails. While a UrlRecorder lives, it catches the URLs; tests without one take the path
 * where opening fails. The failure box blocks the call that shows it, so the dialog answerer has
 * to close it, and a handler connected at the start keeps its text in _lastBox for the test to
 * compare afterwards.
 */
#include "support/gui/dialoganswerer.h"
#include "support/gui/urlrecorder.h"

#include "guiutility/guiutility.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

using namespace HVX;

class TestGuiUtility : public QObject
{
    Q_OBJECT

    QString _lastBox;

private Q_SLOTS:
    void initTestCase()
    {
        // The text has to be taken while the dialog opens, because the box is destroyed before the
        // helper returns. A failing QCOMPARE leaves just this lambda, but the running test is
        // still marked as failed.
        connect(Test::DialogAnswerer::instance(), &Test::DialogAnswerer::dialogOpened, this, [this](QDialog *dialog) {
            _lastBox = Test::DialogAnswerer::describe(dialog);
            QCOMPARE(qobject_cast<QMessageBox *>(dialog)->icon(), QMessageBox::Warning);
        });
    }

    void openBrowser()
    {
        Test::UrlRecorder recorder;
        const QUrl url(QStringLiteral("https://docs.veltaro.eu/desktop/"));
        QVERIFY(Utility::openBrowser(url, nullptr));
        QCOMPARE(recorder.urls(), QList<QUrl>{url});
    }

    void emailComposer_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        // The ampersand in the body would begin a new query item if it were not encoded.
        QTest::newRow("both") << "A link" << "https://example.org/f/1 & more";
        // Both items are there, also when empty.
        QTest::newRow("empty") << "" << "";
        // Text that looks like an escape stays as written: a link keeps its encoded characters.
        QTest::newRow("percent signs") << "100% %41" << "https://example.org/s/a%2Fb?x=%26";
    }

    void emailComposer()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        Test::UrlRecorder recorder;
        QVERIFY(Utility::openEmailComposer(subject, body, nullptr));
        QCOMPARE(recorder.urls().size(), 1);
        const QUrl url = recorder.urls().first();
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        const QUrlQuery query(url);
        // Decoding must give back exactly what went in: %41 has to arrive as %41, not as A, so its
        // percent sign must itself be encoded in the URL. Comparing lists also fixes the order,
        // subject before body.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded), (QList<QPair<QString, QString>>{{QStringLiteral("subject"), subject}, {QStringLiteral("body"), body}}));
    }

    // Without a handler the offscreen desktop opens nothing: logged, and no box without a widget.
    void failuresWithoutWidget()
    {
        const QUrl url(QStringLiteral("https://docs.veltaro.eu/desktop/"));
        // Has to come before the call. QtTest also fails the test if the announced message does
        // not appear, so this proves the logging as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QDesktopServices::openUrl failed for QUrl\\(\"https://docs")));
        QVERIFY(!Utility::openBrowser(url, nullptr));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QDesktopServices::openUrl failed for QUrl\\(\"mailto:")));
        QVERIFY(!Utility::openEmailComposer(QStringLiteral("s"), QStringLiteral("b"), nullptr));
        // This test makes no widgets, so even a hidden box left behind would show up in the list.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // With a widget the user is told, in a box that has been closed when the call returns.
    void failuresWithWidget_data()
    {
        QTest::addColumn<bool>("browser");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("browser") << true << "Could not open browser"
                                 << "There was an error when launching the browser to go to URL https://docs.veltaro.eu/desktop/. Maybe no default "
                                    "browser is configured?";
        QTest::newRow("mail") << false << "Could not open email client"
                              << "There was an error when launching the email client to create a new message. Maybe no default email client is "
                                 "configured?";
    }

    void failuresWithWidget()
    {
        QFETCH(bool, browser);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QWidget parent;
        auto *answerer = Test::DialogAnswerer::instance();
        answerer->clear();
        // The answer is queued before the call, which does not return until the box is closed. The
        // clear() before it makes the later count of one refer to this box alone.
        answerer->answerNextWith(QDialogButtonBox::Ok);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QDesktopServices::openUrl failed for")));
        const bool opened = browser ? Utility::openBrowser(QUrl(QStringLiteral("https://docs.veltaro.eu/desktop/")), &parent)
                                    : Utility::openEmailComposer(QStringLiteral("s"), QStringLiteral("b"), &parent);
        QVERIFY(!opened);
        QCOMPARE(answerer->dialogs().size(), 1);
        // The box lived on the caller's stack and is gone.
        QVERIFY(answerer->dialogs().first().isNull());
        QCOMPARE(answerer->unanswered(), QStringList());
        // describe() joins the window title and the text with a colon and a space, so one
        // comparison covers both.
        QCOMPARE(_lastBox, title + QStringLiteral(": ") + text);
    }

    void actionTexts()
    {
        QCOMPARE(Utility::freeUpSpaceActionText(), QStringLiteral("Free up local space"));
        QCOMPARE(Utility::makeAvailableLocallyActionText(), QStringLiteral("Make always available locally"));
    }
};

QTEST_MAIN(TestGuiUtility)
#include "tst_guiutility.moc"
