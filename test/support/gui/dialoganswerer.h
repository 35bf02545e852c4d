#pragma once

#include "dialogs/dialogrunner.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>

#include <chrono>
#include <optional>

namespace HVX::Test {

// Answers the GUI library's dialogs in place of a user. It takes over DialogRunner when a GUI test starts, so a
// test never waits on a blocking dialog: a blocking run that the test did not answer beforehand fails the test
// with the dialog's text and is rejected.
class DialogAnswerer : public QObject, public DialogRunner::Handler
{
    Q_OBJECT
public:
    static DialogAnswerer *instance();
    ~DialogAnswerer() override;

    // The dialogs opened since the last clear(), oldest first; one that was deleted since is null.
    const QList<QPointer<QDialog>> &dialogs() const { return _dialogs; }
    // The newest dialog once one has been opened since the last clear(); null when none came in time.
    QDialog *waitForDialog(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void clear();

    // The next blocking run is answered by pressing this button.
    void answerNextWith(QDialogButtonBox::StandardButton button);
    // ... or the button with this text, for dialogs whose buttons are no standard ones.
    void answerNextWithButton(const QString &text);
    // "title: text" of every blocking run that had no answer.
    const QStringList &unanswered() const { return _unanswered; }

    // Presses a standard button of the dialog (a message box's or its button box's) as a user would; false when
    // the dialog has no such button.
    static bool press(QDialog *dialog, QDialogButtonBox::StandardButton button);
    // The title and, for a message box, the text.
    static QString describe(const QDialog *dialog);

    void opened(QDialog *dialog) override;
    int run(QDialog *dialog) override;

Q_SIGNALS:
    void dialogOpened(QDialog *dialog);

private:
    DialogAnswerer() = default;

    QList<QPointer<QDialog>> _dialogs;
    std::optional<QDialogButtonBox::StandardButton> _nextAnswer;
    std::optional<QString> _nextButtonText;
    QStringList _unanswered;
};

}
