/*
 * Compares the shared texts with fixed literals by two routes: a direct C++ call, made while the
 * table is built, and the same call evaluated inside a small QML object. Both results must match
 * the row's one expected text, so a difference between the routes fails that row.
 */
#include "commonstrings/commonstrings.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QTest>

using namespace HVX;

// The shared texts, from C++ and from QML, where views reach them through the singleton.
class TestCommonStrings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts_data()
    {
        // QML source, pasted unchanged into a component by texts(), so quotes in it must survive
        // C++ escaping.
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QString>("cpp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file browser") << u"CommonStrings.fileBrowser()"_qs << CommonStrings::fileBrowser() << u"Explorer"_qs;
        QTest::newRow("show in file browser") << u"CommonStrings.showInFileBrowser()"_qs << CommonStrings::showInFileBrowser()
                                              << u"Show in Explorer"_qs;
        // An empty path counts as no path: the plain text comes back, not one with empty » «.
        QTest::newRow("show in file browser, empty path")
            << u"CommonStrings.showInFileBrowser(\"\")"_qs << CommonStrings::showInFileBrowser(QString()) << u"Show in Explorer"_qs;
        // The %1 inside the path must come out untouched; a further arg() call after the path went
        // in would replace it.
        QTest::newRow("show a path in the file browser")
            << u"CommonStrings.showInFileBrowser(\"C:/a %1 b\")"_qs << CommonStrings::showInFileBrowser(u"C:/a %1 b"_qs)
            << u"Show »C:/a %1 b« in Explorer"_qs;
        QTest::newRow("show in web browser") << u"CommonStrings.showInWebBrowser()"_qs << CommonStrings::showInWebBrowser()
                                             << u"Show in web browser"_qs;
        QTest::newRow("copy") << u"CommonStrings.copyToClipBoard()"_qs << CommonStrings::copyToClipBoard() << u"Copy"_qs;
        QTest::newRow("filters") << u"CommonStrings.filterButtonText(3)"_qs << CommonStrings::filterButtonText(3) << u"3 Filter(s)"_qs;
    }

    void texts()
    {
        QFETCH(QString, qml);
        QFETCH(QString, cpp);
        QFETCH(QString, expected);
        QCOMPARE(cpp, expected);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport eu.Veltaro.gui\nQtObject { property string text: " + qml.toUtf8() + " }\n",
            QUrl(QStringLiteral("qrc:/tst_commonstrings/View.qml")));
        // Import and syntax errors surface here with their text, before create() is tried.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
        QCOMPARE(object->property("text").toString(), expected);
    }
};

QTEST_MAIN(TestCommonStrings)
#include "tst_commonstrings.moc"
