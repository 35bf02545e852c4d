// The error list of a folder entry: which form it shows for which messages, and the way between the forms.
#include "support/gui/guitestutils.h"
#include "support/gui/quicktestutils.h"
#include "support/testutils.h"

#include "quickwidget/hvquickwidget.h"

#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

using namespace HVX;

namespace {

// A folder entry's width, with the list bound to the host's "messages".
const QByteArray host = R"(import QtQuick
import eu.Veltaro.gui 1.0

Item {
    id: host
    width: 300
    height: 400
    property var messages: []

    FolderError {
        objectName: "folderError"
        width: host.width
        errorMessages: host.messages
    }
}
)";

QString longMessage()
{
    return QStringList(40, u"Server replied with an error while reading the folder"_qs).join(QLatin1Char(' '));
}

}

class TestFolderError : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<QmlUtils::HVQuickWidget> _view;

    QQuickItem *errorList() const { return _view->rootObject()->findChild<QQuickItem *>(u"folderError"_qs); }

    // What the loader shows: "collapsedForm", "expandedForm" or nothing.
    QString form() const
    {
        auto *loaded = errorList()->findChild<QQuickItem *>(u"errorLoader"_qs)->property("item").value<QQuickItem *>();
        return loaded ? loaded->objectName() : QString();
    }

    QQuickItem *find(const QString &name) const { return errorList()->findChild<QQuickItem *>(name); }

    void setMessages(const QStringList &messages) { _view->rootObject()->setProperty("messages", messages); }

    void click(QQuickItem *item) { Test::clickItem(_view.get(), item); }

    // Whether the "Show more" row takes part in the layout.
    bool showMoreShown() const
    {
        auto *button = find(u"showMoreButton"_qs);
        return button && button->parentItem()->isVisible();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Test::writeFile(_dir.filePath(u"Host.qml"_qs), host));
    }

    void init()
    {
        Test::failOnUnexpectedWarnings();
        _view = std::make_unique<QmlUtils::HVQuickWidget>();
        _view->resize(300, 400);
        _view->setHVContext(QUrl::fromLocalFile(_dir.filePath(u"Host.qml"_qs)), _view.get());
        QVERIFY(_view->rootObject());
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }

    void cleanup() { _view.reset(); }

    void forms_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("showMore");
        QTest::addColumn<int>("lines");
        QTest::newRow("none") << QStringList{} << QString() << false << 0;
        QTest::newRow("one short") << QStringList{u"Disk full"_qs} << u"collapsedForm"_qs << false << 2;
        QTest::newRow("one too long") << QStringList{longMessage()} << u"collapsedForm"_qs << true << 2;
        QTest::newRow("three") << QStringList{u"First"_qs, u"Second"_qs, u"Third"_qs} << u"collapsedForm"_qs << true << 1;
        // The server's texts are shown as they are, markup and all.
        QTest::newRow("server markup") << QStringList{u"<b>Quota</b> &amp; <i>more</i>"_qs} << u"collapsedForm"_qs << false << 2;
    }

    // Collapsed, the first message shows in two lines, or one when more follow; "Show more" only when
    // something is hidden; no messages, nothing at all.
    void forms()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, form);
        QFETCH(bool, showMore);
        QFETCH(int, lines);
        setMessages(messages);
        QCOMPARE(this->form(), form);
        QVERIFY(errorList()->property("collapsed").toBool());
        if (form.isEmpty()) {
            QVERIFY(!find(u"errorText"_qs));
            return;
        }
        auto *text = find(u"errorText"_qs);
        QCOMPARE(text->property("text").toString(), messages.first());
        QCOMPARE(text->property("maximumLineCount").toInt(), lines);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QTRY_COMPARE(showMoreShown(), showMore);
    }

    // "Show more" lists every message in full until "Show less"; new messages keep the form, none hides
    // everything and the next messages come collapsed again.
    void expandAndCollapse()
    {
        setMessages({u"First"_qs, longMessage(), u"Third"_qs});
        QTRY_VERIFY(showMoreShown());
        click(find(u"showMoreButton"_qs));
        QCOMPARE(form(), u"expandedForm"_qs);
        QVERIFY(!errorList()->property("collapsed").toBool());
        auto *list = find(u"errorList"_qs);
        QTRY_COMPARE(list->property("count").toInt(), 3);

        setMessages({u"Only this"_qs, u"And this"_qs});
        QCOMPARE(form(), u"expandedForm"_qs);
        QTRY_COMPARE(find(u"errorList"_qs)->property("count").toInt(), 2);

        click(find(u"showLessButton"_qs));
        QCOMPARE(form(), u"collapsedForm"_qs);
        click(find(u"showMoreButton"_qs));
        QCOMPARE(form(), u"expandedForm"_qs);

        setMessages({});
        QCOMPARE(form(), QString());
        QVERIFY(errorList()->property("collapsed").toBool());
        // The old form goes on a later turn; nothing is left to draw.
        QTRY_VERIFY(!find(u"errorIcon"_qs));
        QTRY_COMPARE(errorList()->implicitHeight(), 0.0);
        setMessages({u"Later"_qs});
        QCOMPARE(form(), u"collapsedForm"_qs);
    }
};

QTEST_MAIN(TestFolderError)
#include "tst_foldererror.moc"
