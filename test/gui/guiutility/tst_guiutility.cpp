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

private Q_SLOTS:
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
        QTest::newRow("both") << "A link" << "https://example.org/f/1 & more";
        // Both items are there, also when empty.
        QTest::newRow("empty") << "" << "";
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
        QCOMPARE(query.queryItems(QUrl::FullyDecoded), (QList<QPair<QString, QString>>{{QStringLiteral("subject"), subject}, {QStringLiteral("body"), body}}));
    }

    // Without a handler the offscreen desktop opens nothing: logged, and no box without a widget.
    void failuresWithoutWidget()
    {
        const QUrl url(QStringLiteral("https://docs.veltaro.eu/desktop/"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QDesktopServices::openUrl failed for QUrl\\(\"https://docs")));
        QVERIFY(!Utility::openBrowser(url, nullptr));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QDesktopServices::openUrl failed for QUrl\\(\"mailto:")));
        QVERIFY(!Utility::openEmailComposer(QStringLiteral("s"), QStringLiteral("b"), nullptr));
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void actionTexts()
    {
        QCOMPARE(Utility::freeUpSpaceActionText(), QStringLiteral("Free up local space"));
        QCOMPARE(Utility::makeAvailableLocallyActionText(), QStringLiteral("Make always available locally"));
    }
};

QTEST_MAIN(TestGuiUtility)
#include "tst_guiutility.moc"
