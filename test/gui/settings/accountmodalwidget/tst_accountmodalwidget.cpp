#include "support/gui/guitestutils.h"
#include "support/testutils.h"

#include "quickwidget/hvquickwidget.h"
#include "settings/accountmodalwidget/accountmodalwidget.h"

#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace HVX;
using Result = AccountModalWidget::Result;

// The frame of an account page's modal widgets: its box, its buttons and the answers they give.
class TestAccountModalWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Test::failOnUnexpectedWarnings(); }

    void answers_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << true;
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << false;
    }

    // A button of the accept role accepts, one of the reject role rejects, each followed by finished; the widget
    // stays for its user to remove.
    void answers()
    {
        QFETCH(int, button);
        QFETCH(bool, accepted);
        auto *inner = new QLabel(QStringLiteral("inner"));
        AccountModalWidget widget(QStringLiteral("Choose what to sync"), inner, nullptr);
        widget.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        auto *box = Test::child<QGroupBox>(&widget, "groupBox");
        QVERIFY(box);
        QCOMPARE(box->title(), QStringLiteral("Choose what to sync"));
        QCOMPARE(inner->parentWidget(), box);

        QStringList order;
        connect(&widget, &AccountModalWidget::accepted, this, [&order] { order.append(QStringLiteral("accepted")); });
        connect(&widget, &AccountModalWidget::rejected, this, [&order] { order.append(QStringLiteral("rejected")); });
        connect(&widget, &AccountModalWidget::finished, this, [&order](Result result) {
            order.append(result == Result::Accepted ? QStringLiteral("finished 1") : QStringLiteral("finished 0"));
        });
        widget.show();
        Test::click(Test::child<QDialogButtonBox>(&widget, "buttonBox")->button(QDialogButtonBox::StandardButton(button)));
        QCOMPARE(order, accepted ? QStringList({QStringLiteral("accepted"), QStringLiteral("finished 1")})
                                 : QStringList({QStringLiteral("rejected"), QStringLiteral("finished 0")}));
        QCOMPARE(int(Result::Accepted), 1);
        QCOMPARE(int(Result::Rejected), 0);
    }

    // Without buttons the row is empty and the inner widget answers; a QML page gets a view of its own whose
    // engine takes the context object.
    void qmlPageWithoutButtons()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("Page.qml"));
        QVERIFY(Test::writeFile(page, "import QtQuick\nItem { readonly property QtObject page: hvContext }\n"));
        auto *context = new QObject;
        auto widget = std::make_unique<AccountModalWidget>(QStringLiteral("Login required"), QUrl::fromLocalFile(page), context, nullptr);
        QVERIFY(Test::child<QDialogButtonBox>(widget.get(), "buttonBox")->buttons().isEmpty());
        auto *view = widget->findChild<QmlUtils::HVQuickWidget *>();
        QVERIFY(view);
        QCOMPARE(view->rootContext()->contextProperty(QStringLiteral("hvContext")).value<QObject *>(), context);
        QCOMPARE(QQmlEngine::objectOwnership(context), QQmlEngine::JavaScriptOwnership);
        widget->show();
        QSignalSpy finished(widget.get(), &AccountModalWidget::finished);
        widget->reject();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<Result>(), Result::Rejected);
        // Answering neither closes nor deletes it.
        QVERIFY(widget->isVisible());
    }
};

QTEST_MAIN(TestAccountModalWidget)
#include "tst_accountmodalwidget.moc"
