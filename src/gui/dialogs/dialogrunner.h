#pragma once

#include "veltaroguilib.h"

class QDialog;

namespace HVX {

// The one way the GUI shows dialogs and message boxes, so that tests can answer them. Everything asks without
// blocking through open(), connecting to the dialog's signals; exec() is only for the few places that must wait
// for the answer before they go on.
class HVX_GUI_EXPORT DialogRunner
{
public:
    // Takes over the dialogs while installed: tests answer them instead of a user.
    class HVX_GUI_EXPORT Handler
    {
    public:
        virtual ~Handler();
        // The dialog has just been opened.
        virtual void opened(QDialog *dialog) = 0;
        // Stands in for a blocking run: answers the dialog and returns its result without an event loop of its own.
        virtual int run(QDialog *dialog) = 0;
    };

    // Opens the dialog without blocking: window-modal over its parent window, application-modal without one.
    static void open(QDialog *dialog);
    // Runs the dialog until it is answered and returns its result (QDialog::exec).
    static int exec(QDialog *dialog);

    // Null gives the dialogs back to the user. The handler stays the caller's.
    static void setHandler(Handler *handler);
    static Handler *handler();
};

}
