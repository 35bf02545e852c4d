/*
 * Shows the dialog that asks the user to accept a changed server URL and checks its window
 * properties, the QML view it hosts and the signals of its buttons. Controls are looked up by
 * object name in the live QML tree, so the checks hold only while the view keeps the names
 * content, icon, acceptButton and cancelButton. Dialogs are built directly with texts chosen here,
 * or through fromAccount(), which composes title and content from an account. The tests share no
 * state, as each builds its own dialogs.
 */
#include "updateurldialog/updateurldialog.h"

#include "support/gui/guitestutils.h"

#include "resources/resources.h"

#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace HVX;

namespace {

// Gives null when the view has no root object and when no item below the root has this object
// name. The root itself isn't part of the search.
QQuickItem *item(UpdateUrlDialog &dialog, const char *name)
{
    return dialog.rootObject() ? dialog.rootObject()->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

// Clicks the middle of a control of the view, as a user would.
void click(UpdateUrlDialog &dialog, const char *name)
{
    auto *control = item(dialog, name);
    // In a helper, QVERIFY returns from the helper only: the test is marked as failed, but its
    // next line still runs.
    QVERIFY(control);
    // The item's own coordinates are mapped to the scene, which matches the widget's. A control of
    // 100 by 40 at (200, 250) is clicked at (250, 270).
    const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, centre.toPoint());
}

// Needs a loaded view with an acceptButton, as the item is used without a null check.
QString buttonText(UpdateUrlDialog &dialog)
{
    return item(dialog, "acceptButton")->property("text").toString();
}

std::unique_ptr<UpdateUrlDialog> shown(std::unique_ptr<UpdateUrlDialog> dialog)
{
    // Sized before it is shown, so the first layout has the final width. richContent() relies on
    // these 640 pixels to make a long text wrap.
    dialog->resize(640, 300);
    dialog->show();
    return dialog;
}

}

class TestUpdateUrlDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Test::failOnUnexpectedWarnings(); }
    void plainDialog()
    {
        const QUrl oldUrl(u"https://old.example.org/"_qs);
        const QUrl newUrl(u"https://new.example.org/"_qs);
        auto dialog = shown(std::make_unique<UpdateUrlDialog>(u"Server moved"_qs, u"The server moved."_qs, oldUrl, newUrl, nullptr));
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->windowTitle(), u"Server moved"_qs);
        QCOMPARE(dialog->oldUrl(), oldUrl);
        QCOMPARE(dialog->newUrl(), newUrl);
        QVERIFY(!dialog->requiresRestart());
        QCOMPARE(dialog->status(), QQuickWidget::Ready);
        // The view's root holds a pointer to this very dialog, not to a copy of its values.
        QCOMPARE(dialog->rootObject()->property("updateUrlDialog").value<QObject *>(), dialog.get());
        QCOMPARE(item(*dialog, "content")->property("text").toString(), u"The server moved."_qs);
        QCOMPARE(item(*dialog, "cancelButton")->property("text").toString(), u"Cancel"_qs);
        QCOMPARE(buttonText(*dialog), u"Accept"_qs);

        // The label follows the property at once.
        QSignalSpy changed(dialog.get(), &UpdateUrlDialog::requiresRestartChanged);
        dialog->setRequiresRestart(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(buttonText(*dialog), u"Accept and Restart"_qs);
        // Setting the value it already has is no change, so the signal count stays at 1.
        dialog->setRequiresRestart(true);
        QCOMPARE(changed.count(), 1);
        dialog->setRequiresRestart(false);
        QCOMPARE(buttonText(*dialog), u"Accept"_qs);
    }

    void brandedLook()
    {
        auto dialog = shown(std::make_unique<UpdateUrlDialog>(u"t"_qs, u"c"_qs, QUrl(), QUrl(), nullptr));
        auto *root = dialog->rootObject();
        // A dotted path into a grouped property needs QQmlProperty. QObject::property() would look
        // for a property with that literal name.
        QCOMPARE(QQmlProperty::read(root, u"palette.window"_qs).value<QColor>(), QColor(u"#123D22"_qs));
        QCOMPARE(QQmlProperty::read(root, u"palette.windowText"_qs).value<QColor>(), QColor(Qt::white));
        QCOMPARE(QQmlProperty::read(root, u"palette.button"_qs).value<QColor>(), QColor(u"#6AB773"_qs));
        QCOMPARE(QQmlProperty::read(root, u"palette.active.buttonText"_qs).value<QColor>(), QColor(u"#0F2E1A"_qs));
        QCOMPARE(QQmlProperty::read(root, u"palette.inactive.buttonText"_qs).value<QColor>(), QColor(u"#0F2E1A"_qs));
        QCOMPARE(QQmlProperty::read(root, u"palette.disabled.buttonText"_qs).value<QColor>(), QColor(u"#DADADA"_qs));

        // The warning triangle in the primary button colour, drawn by the resources library.
        auto *icon = item(*dialog, "icon");
        // Polled, because the picture may finish loading after the dialog is shown. The width is
        // compared only once the status has settled.
        QTRY_COMPARE(icon->property("status").toInt(), 1);
        QCOMPARE(icon->property("implicitWidth").toInt(), 128);
        // The icon's parameters travel in the query of its source URL, so the test can check what
        // was requested without comparing pixels.
        auto parsed = Resources::parseIcon(icon->property("source").toUrl().query());
        QCOMPARE(parsed.theme, u"fontawesome"_qs);
        QCOMPARE(parsed.icon, u"\uF071"_qs);
        QCOMPARE(parsed.size, Resources::FontIcon::Size::Normal);
        QCOMPARE(parsed.color, QColor(u"#6AB773"_qs));
        QVERIFY(parsed.enabled);
        // A disabled view draws it in the disabled look.
        root->setEnabled(false);
        // The URL is read again because parsed is a copy. No polling is needed: bindings are
        // updated before setEnabled() returns.
        parsed = Resources::parseIcon(icon->property("source").toUrl().query());
        QVERIFY(!parsed.enabled);
    }

    void richContent()
    {
        auto dialog = shown(std::make_unique<UpdateUrlDialog>(u"t"_qs, u"<b>First</b> line<br>second line<br>third line"_qs, QUrl(), QUrl(), nullptr));
        auto *label = item(*dialog, "content");
        // Line breaks of the markup break lines: the markup is rendered, not shown.
        QTRY_COMPARE(label->property("lineCount").toInt(), 3);

        // 1000 characters without a line break, so lines beyond the first come from wrapping.
        const QString longLine = QString(u"word "_qs).repeated(200);
        auto wrapped = shown(std::make_unique<UpdateUrlDialog>(u"t"_qs, longLine, QUrl(), QUrl(), nullptr));
        auto *longLabel = item(*wrapped, "content");
        QTRY_VERIFY(longLabel->property("lineCount").toInt() > 3);
        // The label's right edge in scene coordinates must stay within the dialog, so a long text
        // wraps and doesn't run out of the window.
        QVERIFY(longLabel->mapToScene(QPointF(longLabel->width(), 0)).x() <= wrapped->width());
    }

    void buttonsEmitTheirSignal()
    {
        auto dialog = shown(std::make_unique<UpdateUrlDialog>(u"t"_qs, u"c"_qs, QUrl(), QUrl(), nullptr));
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QSignalSpy accepted(dialog.get(), &UpdateUrlDialog::accepted);
        QSignalSpy rejected(dialog.get(), &UpdateUrlDialog::rejected);
        click(*dialog, "cancelButton");
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(accepted.count(), 0);
        click(*dialog, "acceptButton");
        // The second click must count too: accepting neither disables the button nor hides the
        // dialog.
        click(*dialog, "acceptButton");
        QCOMPARE(accepted.count(), 2);
        QCOMPARE(rejected.count(), 1);
        // The view closes nothing itself.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->status(), QQuickWidget::Ready);
    }

    void fromAccount()
    {
        auto account = Account::create(QUuid::createUuid());
        // Port and path are both given because they are treated differently: the title shows the
        // port but no path, the content shows the whole URL.
        account->setUrl(QUrl(u"https://cloud.example.org:8443/base/path/"_qs));
        account->setDavDisplayName(u"Alice"_qs);
        const QUrl newUrl(u"https://files.example.org:9443/new/root/"_qs);
        // Declared before the dialog, so the dialog is destroyed first and leaves its parent's
        // child list. In the other order both the parent and the unique_ptr would delete it.
        QWidget parent;
        std::unique_ptr<UpdateUrlDialog> dialog(UpdateUrlDialog::fromAccount(account, newUrl, &parent));
        QCOMPARE(dialog->parentWidget(), &parent);
        QCOMPARE(dialog->parentFocusWidget(), &parent);
        QCOMPARE(dialog->windowTitle(), u"Url update requested for Alice@cloud.example.org:8443"_qs);
        QCOMPARE(dialog->content(),
            u"The URL for <b>Alice@cloud.example.org:8443</b> changed from:<br><b>https://cloud.example.org:8443/base/path/</b> to:<br> "
            "<b>https://files.example.org:9443/new/root/</b>.<br><br>Do you want to accept the new URL permanently?<br>This will cause an "
            "application restart."_qs);
        QCOMPARE(dialog->oldUrl(), account->url());
        QCOMPARE(dialog->newUrl(), newUrl);
        QVERIFY(dialog->requiresRestart());
        QCOMPARE(buttonText(*dialog), u"Accept and Restart"_qs);

        QSignalSpy changed(dialog.get(), &UpdateUrlDialog::requiresRestartChanged);
        dialog->setRequiresRestart(true);
        // fromAccount() has already set the flag, so setting it again emits nothing.
        QCOMPARE(changed.count(), 0);
    }

    // The display name and the new URL come from the server: markup in them is shown as text.
    void serverTextsAreNotMarkup()
    {
        auto account = Account::create(QUuid::createUuid());
        account->setUrl(QUrl(u"https://cloud.example.org/"_qs));
        // The %2 in the name would be taken for a placeholder if later values were filled into a
        // text that already holds the name. It has to come out unchanged.
        account->setDavDisplayName(u"<img src=\"https://evil.example.org/x.png\">Mallory & %2"_qs);
        std::unique_ptr<UpdateUrlDialog> dialog(UpdateUrlDialog::fromAccount(account, QUrl(u"https://evil.example.org/<b>x</b>"_qs), nullptr));
        const QString content = dialog->content();
        QVERIFY2(!content.contains(u"<img"_qs), qPrintable(content));
        QVERIFY2(content.contains(u"&lt;img src=&quot;https://evil.example.org/x.png&quot;&gt;Mallory &amp; %2@cloud.example.org"_qs), qPrintable(content));
        QVERIFY2(!content.contains(u"<b>x</b>"_qs), qPrintable(content));
        // Only the inserted values are escaped; the dialog's own bold element around the old URL
        // stays markup.
        QVERIFY2(content.contains(u"<b>https://cloud.example.org/</b>"_qs), qPrintable(content));
    }
};

QTEST_MAIN(TestUpdateUrlDialog)
#include "tst_updateurldialog.moc"
