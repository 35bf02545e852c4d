#pragma once

#include <QtCore/QtGlobal>

class QMessageLogContext;
class QString;

namespace HVX::ConsoleOutput {

// Decides what reaches the console: the program's own messages by level, the library's only when not silent.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Silent drops the library's messages and the program's debug messages.
void setSilent(bool silent);
bool isSilent();

}
