/*
 * Registers one answerer as DialogRunner's handler at application start and records the dialogs
 * that open. A blocking run shows its dialog, then tries the answer prepared for it: first the
 * standard button, then the button text. An answer is used up when it is tried, so a test prepares
 * one before each run it expects.
 */
#include "support/gui/dialoganswerer.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {
void installAnswerer()
{
    HVX::DialogRunner::setHandler(HVX::Test::DialogAnswerer::instance());
}
}

namespace HVX::Test {

DialogAnswerer *DialogAnswerer::instance()
{
    // The application owns the answerer and deletes it as its child; the QPointer then turns null,
    // so a later application in the same process gets a new one.
    static QPointer<DialogAnswerer> answerer;
    if (!answerer) {
        answerer = new DialogAnswerer;
        answerer->setParent(QCoreApplication::instance());
    }
    return answerer;
}

DialogAnswerer::~DialogAnswerer()
{
    if (DialogRunner::handler() == this) {
        DialogRunner::setHandler(nullptr);
    }
}

QDialog *DialogAnswerer::waitForDialog(std::chrono::milliseconds timeout)
{
    // A newest dialog that has been deleted is a null entry and does not end the wait.
    if (!QTest::qWaitFor([this] { return !_dialogs.isEmpty() && _dialogs.last(); }, int(timeout.count()))) {
        return nullptr;
    }
    return _dialogs.last();
}

void DialogAnswerer::clear()
{
    _dialogs.clear();
    _unanswered.clear();
    _nextAnswer.reset();
}

void DialogAnswerer::answerNextWith(QDialogButtonBox::StandardButton button)
{
    _nextAnswer = button;
}

bool DialogAnswerer::press(QDialog *dialog, QDialogButtonBox::StandardButton button)
{
    QAbstractButton *target = nullptr;
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        target = box->button(QMessageBox::StandardButton(button));
    } else {
        // With several button boxes, the first one that has the button wins.
        for (auto *buttonBox : dialog->findChildren<QDialogButtonBox *>()) {
            if ((target = buttonBox->button(button))) {
                break;
            }
        }
    }
    if (!target) {
        return false;
    }
    target->click();
    return true;
}

QString DialogAnswerer::describe(const QDialog *dialog)
{
    if (const auto *box = qobject_cast<const QMessageBox *>(dialog)) {
        return box->windowTitle() + QStringLiteral(": ") + box->text();
    }
    return dialog->windowTitle();
}

void DialogAnswerer::opened(QDialog *dialog)
{
    _dialogs.append(dialog);
    Q_EMIT dialogOpened(dialog);
}

void DialogAnswerer::answerNextWithButton(const QString &text)
{
    _nextButtonText = text;
}

int DialogAnswerer::run(QDialog *dialog)
{
    // Shown as for a user, so that its buttons exist (a message box adds its default button when shown).
    DialogRunner::open(dialog);
    // Emptied before the click, so that a dialog run from within the click does not reuse the
    // answer. It is spent even if this dialog lacks the button.
    const auto answer = std::exchange(_nextAnswer, std::nullopt);
    if (answer && press(dialog, *answer)) {
        return dialog->result();
    }
    if (const auto text = std::exchange(_nextButtonText, std::nullopt)) {
        const auto buttons = dialog->findChildren<QAbstractButton *>();
        for (auto *button : buttons) {
            // The match is exact, mnemonic included: "Skip" does not find a button labelled
            // "&Skip".
            if (button->text() == *text) {
                button->click();
                return dialog->result();
            }
        }
    }
    const QString text = describe(dialog);
    _unanswered.append(text);
    QTest::qFail(qPrintable(QStringLiteral("A dialog waited for an answer the test did not give: ") + text), __FILE__, __LINE__);
    // Rejecting after the failure is recorded gives the caller a result instead of leaving it
    // waiting for a user.
    dialog->reject();
    return dialog->result();
}

}

Q_COREAPP_STARTUP_FUNCTION(installAnswerer)
