/*
 * Checks both ways of showing a dialog through DialogRunner, open and exec, with DialogAnswerer as
 * the handler that presses the buttons. Opened dialogs are answered after the call has returned,
 * by press. Blocking ones need their answer queued with answerNextWith before exec, since the test
 * gets no control back until the dialog is done. The answerer is one shared instance, so init
 * empties it before each test.
 */
#include "dialogs/dialogrunner.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace HVX;
using Test::DialogAnswerer;

namespace {

// A dialog with a button box, as the program's own dialogs have.
class ButtonBoxDialog : public QDialog
{
public:
    explicit ButtonBoxDialog(QWidget *parent)
        : QDialog(parent)
    {
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
        (new QVBoxLayout(this))->addWidget(buttons);
        // The box alone closes nothing: Yes has the accept role and No the reject role, so these
        // connections end the dialog with QDialog::Accepted or QDialog::Rejected, not with a
        // button's value.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
};

}

class TestDialogRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Test::failOnUnexpectedWarnings();
        DialogAnswerer::instance()->clear();
    }

    void installedForEveryGuiTest() { QCOMPARE(DialogRunner::handler(), DialogAnswerer::instance()); }

    // Opening never waits: the answer comes later through the dialog's signals.
    void openAsksWithoutBlocking()
    {
        QWidget window;
        window.show();
        auto *box = new QMessageBox(QMessageBox::Question, u"Remove"_qs, u"Remove it?"_qs, QMessageBox::Yes | QMessageBox::No, &window);
        QSignalSpy finished(box, &QDialog::finished);
        DialogRunner::open(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(DialogAnswerer::instance()->waitForDialog(), box);
        QCOMPARE(DialogAnswerer::describe(box), u"Remove: Remove it?"_qs);

        QVERIFY(DialogAnswerer::press(box, QDialogButtonBox::No));
        QCOMPARE(finished.count(), 1);
        // A message box finishes with the value of the pressed button, unlike ButtonBoxDialog,
        // which finishes with Accepted or Rejected.
        QCOMPARE(finished.first().first().toInt(), int(QMessageBox::No));
        QVERIFY(!box->isVisible());

        auto *dialog = new ButtonBoxDialog(&window);
        QSignalSpy accepted(dialog, &QDialog::accepted);
        DialogRunner::open(dialog);
        // The answerer still counts the message box closed above, so the new dialog makes two.
        QCOMPARE(DialogAnswerer::instance()->dialogs().size(), 2);
        // Ok is not among the dialog's buttons: press returns false and leaves the dialog open for
        // the Yes that follows.
        QVERIFY(!DialogAnswerer::press(dialog, QDialogButtonBox::Ok));
        QVERIFY(DialogAnswerer::press(dialog, QDialogButtonBox::Yes));
        QCOMPARE(accepted.count(), 1);
    }

    void blockingRunAnsweredBeforehand()
    {
        QMessageBox box(QMessageBox::Warning, u"Sure?"_qs, u"Really?"_qs, QMessageBox::Yes | QMessageBox::No);
        DialogAnswerer::instance()->answerNextWith(QDialogButtonBox::Yes);
        QCOMPARE(DialogRunner::exec(&box), int(QMessageBox::Yes));
        QVERIFY(!box.isVisible());

        ButtonBoxDialog dialog(nullptr);
        DialogAnswerer::instance()->answerNextWith(QDialogButtonBox::No);
        QCOMPARE(DialogRunner::exec(&dialog), int(QDialog::Rejected));
        DialogAnswerer::instance()->answerNextWith(QDialogButtonBox::Yes);
        QCOMPARE(DialogRunner::exec(&dialog), int(QDialog::Accepted));
        QVERIFY(DialogAnswerer::instance()->unanswered().isEmpty());
    }

    // A blocking dialog nobody expected fails the test with its text and comes back rejected at once.
    void blockingRunNobodyAnswers()
    {
        ButtonBoxDialog dialog(nullptr);
        dialog.setWindowTitle(u"Unexpected"_qs);
        // The expected failure is spent on the first check after it, which has to happen inside
        // exec. The result is kept and compared afterwards, where the comparison must pass.
        QEXPECT_FAIL("", "the dialog was not expected", Continue);
        const int result = DialogRunner::exec(&dialog);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(DialogAnswerer::instance()->unanswered(), QStringList({u"Unexpected"_qs}));

        // An answer the dialog has no button for is no answer.
        QMessageBox box(QMessageBox::Warning, u"Sure?"_qs, u"Really?"_qs, QMessageBox::Yes | QMessageBox::No);
        DialogAnswerer::instance()->answerNextWith(QDialogButtonBox::Ok);
        QEXPECT_FAIL("", "Ok is no button of the box", Continue);
        DialogRunner::exec(&box);
        // The entry of the first dialog is still in the list, so the newest is taken; its text is
        // the title and the message joined by a colon.
        QCOMPARE(DialogAnswerer::instance()->unanswered().last(), u"Sure?: Really?"_qs);
    }
};

QTEST_MAIN(TestDialogRunner)
#include "tst_dialogrunner.moc"
