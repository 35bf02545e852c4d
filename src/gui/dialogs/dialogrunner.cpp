/*
 * Shows dialogs through Qt unless a process-wide handler is installed: exec() is then replaced by
 * run(), whereas open() still opens the dialog and notifies the handler afterwards.
 */
#include "dialogs/dialogrunner.h"

#include <QtWidgets/QDialog>

namespace {
HVX::DialogRunner::Handler *currentHandler = nullptr;
}

namespace HVX {

DialogRunner::Handler::~Handler() = default;

void DialogRunner::open(QDialog *dialog)
{
    dialog->open();
    if (currentHandler) {
        currentHandler->opened(dialog);
    }
}

int DialogRunner::exec(QDialog *dialog)
{
    if (currentHandler) {
        return currentHandler->run(dialog);
    }
    return dialog->exec();
}

void DialogRunner::setHandler(Handler *handler)
{
    currentHandler = handler;
}

DialogRunner::Handler *DialogRunner::handler()
{
    return currentHandler;
}

}
