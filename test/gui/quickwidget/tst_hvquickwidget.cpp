/*
 * Exercises the widget that hosts a QML view: what setHVContext() hands to the view, who owns the
 * context object, how focus enters and leaves, when enabledChanged is emitted and what a broken
 * view does. The focus case drives a real FocusWindow with key presses through walk(). Loading a
 * broken view can end the process, so those cases run themselves again through failsInAChild():
 * the environment variable selects the child's branch, and the parent judges the exit and the
 * printed output.
 */
#include "quickwidget/hvquickwidget.h"

#include "dialogs/dialogrunner.h"

#include "support/gui/guitestutils.h"

#include "resources/icons/coreimageprovider.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <functional>
#include <memory>

using namespace HVX;
using HVX::QmlUtils::HVQuickWidget;

namespace {

const QUrl contextView(QStringLiteral("qrc:/tst_hvquickwidget/ContextView.qml"));
const QUrl focusView(QStringLiteral("qrc:/tst_hvquickwidget/FocusView.qml"));
const QUrl brokenView(QStringLiteral("qrc:/tst_hvquickwidget/BrokenView.qml"));
// Only the presence of this variable counts, not its value.
const char childVariable[] = "TST_HVQUICKWIDGET_CHILD";

// A window around a host, with a line edit on either side, that takes focus back from the view as the
// program's windows do.
class FocusWindow : public QWidget
{
    Q_OBJECT
public:
    // Widgets join the tab chain in the order they are created, so before, host and after must be
    // made in this order for the focus case to hold.
    FocusWindow()
    {
        auto *layout = new QHBoxLayout(this);
        before = new QLineEdit(this);
        host = new HVQuickWidget(this);
        after = new QLineEdit(this);
        layout->addWidget(before);
        layout->addWidget(host);
        layout->addWidget(after);
        host->setMinimumSize(300, 60);
        // The short form makes the window both the focus widget and the context object of the
        // view.
        host->setHVContext(focusView, this);
    }

    // QWidget keeps the functions called here protected; these invokable wrappers let a view reach
    // them through its context object.
    Q_INVOKABLE void focusNext() { focusNextChild(); }
    Q_INVOKABLE void focusPrevious() { focusPreviousChild(); }

    // Looks the item up by objectName. An unknown name gives false, so a wait on it times out
    // instead of crashing.
    bool quickFocus(const char *name) const
    {
        auto *item = host->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
        return item && item->hasActiveFocus();
    }

    QLineEdit *before;
    HVQuickWidget *host;
    QLineEdit *after;
};

// Reports the QML error box of a child run on standard error instead of waiting for it.
class BoxReporter : public DialogRunner::Handler
{
public:
    void opened(QDialog *) override { }
    // Called in place of a modal wait: the box is shown, described, accepted and its result
    // returned in one go.
    int run(QDialog *dialog) override
    {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // open() returns at once, whereas exec() would wait for a user.
        dialog->open();
        // qmlErrorEndsTheProcess() compares this line word for word, so the format and the
        // expected text change together. A dialog that is no message box shows as -1.
        fprintf(stderr, "box title=%s buttons=%d icon=%d parent=%d deleteOnClose=%d fixedSize=%d\n", qPrintable(dialog->windowTitle()),
            box ? int(box->buttons().size()) : -1, box ? int(!box->iconPixmap().isNull()) : -1, int(dialog->parent() != nullptr),
            int(dialog->testAttribute(Qt::WA_DeleteOnClose)), int(bool(dialog->windowFlags() & Qt::MSWindowsFixedSizeDialogHint)));
        fprintf(stderr, "box text=%s\n", box ? qPrintable(box->text()) : "");
        // The process may end soon after the answer, so the report is pushed out first.
        fflush(stderr);
        dialog->accept();
        // Still valid with WA_DeleteOnClose, as Qt defers that deletion to the event loop.
        return dialog->result();
    }
};

}

class TestHVQuickWidget : public QObject
{
    Q_OBJECT

    // Presses the key once for every stop and waits each time until the focus is there.
    static bool walk(Qt::Key key, const QList<std::function<bool()>> &stops)
    {
        for (qsizetype i = 0; i < stops.size(); ++i) {
            // The focus widget is asked for anew at each stop, because the key before may have
            // moved focus to another widget.
            QTest::keyClick(QApplication::focusWidget(), key);
            if (!QTest::qWaitFor(stops[i])) {
                qWarning("the focus did not reach stop %lld", qlonglong(i));
                return false;
            }
        }
        return true;
    }

    // Runs one test function of this program in a child process; true when the child ended with a failure.
    static bool failsInAChild(const char *function, QString *output)
    {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // QtTest runs just the functions named as arguments, so the child executes this one case,
        // and the variable keeps it from starting a child of its own.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
        // After a minute the child is killed and waited for once more, so that no running process
        // is left behind. Such a hang returns false: it is not the failure the caller wants.
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            *output = QStringLiteral("the child did not end");
            return false;
        }
        *output = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
        // A crash or an exit code other than 0 counts as failure. QtTest returns the number of
        // failed tests, so 0 means that the child passed.
        if (child.exitStatus() != QProcess::CrashExit && child.exitCode() == 0) {
            qWarning("%s", qPrintable(*output));
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        // The child is meant to print QML errors, and failing on those warnings would hide the
        // result under test.
        if (!qEnvironmentVariableIsSet(childVariable)) {
            Test::failOnUnexpectedWarnings();
        }
    }

    void contextProperties()
    {
        // The focus widget and the context are declared before the host and so outlive it.
        QWidget focus;
        QObject context;
        context.setObjectName(QStringLiteral("the context"));
        HVQuickWidget host;
        host.setHVContext(contextView, &focus, &context, QJSEngine::CppOwnership);
        auto *root = host.rootObject();
        QVERIFY(root);
        QCOMPARE(root->property("widget").value<QObject *>(), &host);
        QCOMPARE(root->property("context").value<QObject *>(), &context);
        QCOMPARE(root->property("contextName").toString(), u"the context"_qs);
        QCOMPARE(host.parentFocusWidget(), &focus);
        QCOMPARE(host.resizeMode(), QQuickWidget::SizeRootObjectToView);
        // Registered under "Veltaro", found under the host name of the icon URLs.
        QVERIFY(dynamic_cast<Resources::CoreImageProvider *>(host.engine()->imageProvider(u"veltaro"_qs)));
        QCOMPARE(QQmlEngine::objectOwnership(&context), QQmlEngine::CppOwnership);
    }

    void shortFormAndFocusWidget()
    {
        QWidget owner;
        auto *host = new HVQuickWidget(&owner);
        host->setHVContext(contextView, &owner);
        // With no separate context given, the second argument fills both roles.
        QCOMPARE(host->rootObject()->property("context").value<QObject *>(), &owner);
        QCOMPARE(host->parentFocusWidget(), &owner);

        // Without a focus widget the stored one stays; the property sets it.
        HVQuickWidget other;
        QWidget focus;
        other.setParentFocusWidget(&focus);
        QObject context;
        // The null focus widget must not clear the one set two lines above.
        other.setHVContext(contextView, nullptr, &context, QJSEngine::CppOwnership);
        QCOMPARE(other.parentFocusWidget(), &focus);
        QVERIFY(other.setProperty("parentFocusWidget", QVariant::fromValue<QWidget *>(&owner)));
        QCOMPARE(other.parentFocusWidget(), &owner);
    }

    void contextKeptByItsOwner()
    {
        HVQuickWidget host;
        auto context = std::make_unique<QObject>();
        host.setHVContext(contextView, nullptr, context.get(), QJSEngine::CppOwnership);
        QVERIFY(host.rootObject());
        // The engine would delete an object it owned through deleteLater(), so a wrong deletion
        // shows only after both the collection and the deferred deletes have run.
        host.engine()->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The scene goes with the object, before the view could read it.
        context.reset();
        // Checked before any event is processed: the view has to be unloaded during the deletion
        // itself, as a later step would leave bindings on a dead object.
        QCOMPARE(host.source(), QUrl());
        QVERIFY(!host.rootObject());
        QCoreApplication::processEvents();

        // A host that goes first leaves the object alone.
        QObject survivor;
        // Turns null if the host deletes the object, which the check after the block would catch.
        QPointer<QObject> watch(&survivor);
        {
            HVQuickWidget shortLived;
            shortLived.setHVContext(contextView, nullptr, &survivor, QJSEngine::CppOwnership);
        }
        QVERIFY(watch);
    }

    void contextHandedToTheEngine()
    {
        auto host = std::make_unique<HVQuickWidget>();
        QPointer<QObject> context = new QObject;
        // From here the engine is responsible for the object; the test keeps only a QPointer to
        // watch it.
        host->setHVContext(contextView, nullptr, context, QJSEngine::JavaScriptOwnership);
        QCOMPARE(QQmlEngine::objectOwnership(context), QQmlEngine::JavaScriptOwnership);
        QCOMPARE(host->rootObject()->property("context").value<QObject *>(), context.data());
        // The loaded view still refers to the object, so a collection must leave it alive.
        host->engine()->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(context);
        host.reset();
        // The engine goes with its host and releases the object; the wait leaves room for a
        // deferred delete.
        QTRY_VERIFY(!context);
    }

    void enabledChangedAfterTheEvent()
    {
        QWidget parent;
        auto *host = new HVQuickWidget(&parent);
        host->setHVContext(contextView, &parent);
        QSignalSpy spy(host, &HVQuickWidget::enabledChanged);
        host->setEnabled(false);
        // The signal does not come from within setEnabled(): the count is still 0 here and reaches
        // 1 once the event loop turns.
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(host->property("enabled").toBool(), false);
        host->setEnabled(true);
        QTRY_COMPARE(spy.count(), 2);
        // The parent's state reaches the host as well.
        parent.setEnabled(false);
        QTRY_COMPARE(spy.count(), 3);
        QVERIFY(!host->isEnabled());

        // A host deleted before the turn is over emits nothing.
        auto *gone = new HVQuickWidget;
        // The spy keeps its count after its sender is deleted, so it can be read at the end.
        QSignalSpy goneSpy(gone, &HVQuickWidget::enabledChanged);
        gone->setEnabled(false);
        delete gone;
        // Gives the event loop time to deliver an emission that was still pending.
        QTest::qWait(10);
        QCOMPARE(goneSpy.count(), 0);
    }

    void focusInAndOut()
    {
        FocusWindow window;
        QSignalSpy first(window.host, &HVQuickWidget::focusFirst);
        QSignalSpy last(window.host, &HVQuickWidget::focusLast);
        window.show();
        // Without an active window no widget gets keyboard focus, and the key presses would go
        // nowhere.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.before->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(window.before->hasFocus());

        // Both helpers build conditions for walk(), one for an item inside the view and one for a
        // widget around it.
        const auto quick = [&window](const char *name) { return [&window, name] { return window.quickFocus(name); }; };
        const auto widget = [](QWidget *w) { return [w] { return w->hasFocus(); }; };

        // Tab enters from the left edit at the first item and emits focusFirst once.
        QVERIFY(walk(Qt::Key_Tab, {quick("first")}));
        QVERIFY(window.host->hasFocus());
        QCOMPARE(first.count(), 1);
        QCOMPARE(last.count(), 0);
        // Steps inside the view and out to the right edit must leave both counts as they were.
        QVERIFY(walk(Qt::Key_Tab, {quick("middle"), quick("last"), widget(window.after)}));
        QCOMPARE(first.count(), 1);
        QCOMPARE(last.count(), 0);

        // Entering backwards from the right edit lands on the last item and emits focusLast
        // instead.
        QVERIFY(walk(Qt::Key_Backtab, {quick("last")}));
        QCOMPARE(first.count(), 1);
        QCOMPARE(last.count(), 1);
        QVERIFY(walk(Qt::Key_Backtab, {quick("middle"), quick("first"), widget(window.before)}));
        QCOMPARE(first.count(), 1);
        QCOMPARE(last.count(), 1);

        // A click brings focus without either signal.
        QTest::mouseClick(window.host, Qt::LeftButton, {}, QPoint(window.host->width() - 2, window.host->height() - 2));
        QTRY_VERIFY(window.host->hasFocus());
        QCOMPARE(first.count(), 1);
        QCOMPARE(last.count(), 1);
    }

    // A view that does not load is reported and ends the process; in a test it never waits on the box.
    void qmlErrorEndsTheProcess()
    {
        if (qEnvironmentVariableIsSet(childVariable)) {
            // This branch runs in the child. The reporter must be in place before loading, or the
            // default answerer would take the box.
            BoxReporter reporter;
            DialogRunner::setHandler(&reporter);
            HVQuickWidget host;
            // This call is not expected to return; reaching the next line is itself the failure.
            host.setHVContext(brokenView, &host);
            QFAIL("a view with errors came back from loading");
        }
        QString output;
        QVERIFY(failsInAChild("qmlErrorEndsTheProcess", &output));
        QVERIFY2(output.contains(u"box title=QML Error buttons=1 icon=1 parent=0 deleteOnClose=1 fixedSize=1"_qs), qPrintable(output));
        // A dot does not match a line feed here, so the box text and the error must stand on one
        // line.
        QVERIFY2(output.contains(QRegularExpression(u"box text=.*BrokenView.qml:4:5: NoSuchType is not a type"_qs)), qPrintable(output));
        QVERIFY2(output.contains(QRegularExpression(u"A qml error occurred .*BrokenView.qml:4:5: NoSuchType is not a type"_qs)), qPrintable(output));
        // Needed because QFAIL also gives an exit code other than 0, so failsInAChild() alone
        // cannot tell it from the intended end.
        QVERIFY2(!output.contains(u"came back from loading"_qs), qPrintable(output));
    }

    // Without the test's own handler the GUI tests' answerer takes the box: the run fails with its text, at once.
    void qmlErrorFailsAnUnpreparedTest()
    {
        if (qEnvironmentVariableIsSet(childVariable)) {
            HVQuickWidget host;
            host.setHVContext(brokenView, &host);
            // Coming back is fine in this child: its failure has to come from the answerer, not
            // from a check here.
            return;
        }
        QString output;
        QVERIFY(failsInAChild("qmlErrorFailsAnUnpreparedTest", &output));
        // Matching from FAIL! on the same line proves that the dialog text is the reported reason,
        // not just something printed along the way.
        QVERIFY2(output.contains(QRegularExpression(u"FAIL!.*A dialog waited for an answer the test did not give: QML Error: .*NoSuchType is not a type"_qs)),
            qPrintable(output));
    }
};

QTEST_MAIN(TestHVQuickWidget)
#include "tst_hvquickwidget.moc"
