/*
 * Answers who owns the window in front from an override or the focus, and counts attach and raise
 * calls in shared file-level variables that tests set, read and reset.
 */
#include "application/foregroundwindow.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

namespace HVX::ForegroundWindow {

namespace {
    std::optional<qint64> ownerOverride;
    bool attachResult = true;
    int attachCount = 0;
    int bringToFrontCount = 0;
}

qint64 ownerProcessId()
{
    // An installed 0 still counts as an override, so tests can simulate an unknown owner.
    if (ownerOverride) {
        return *ownerOverride;
    }
    return QGuiApplication::focusWindow() ? QCoreApplication::applicationPid() : 0;
}

bool attachInput(bool attach)
{
    // Attempts count even when attachResult makes them fail; detaching does not.
    if (attach) {
        ++attachCount;
    }
    return attachResult;
}

void bringToFront(QWidget *window)
{
    ++bringToFrontCount;
    window->raise();
}

void setOwnerProcessIdForTesting(std::optional<qint64> pid)
{
    ownerOverride = pid;
}

void setAttachInputResultForTesting(bool result)
{
    attachResult = result;
}

int attachCountForTesting()
{
    return attachCount;
}

int bringToFrontCountForTesting()
{
    return bringToFrontCount;
}

void resetCountsForTesting()
{
    attachCount = 0;
    bringToFrontCount = 0;
}

}
