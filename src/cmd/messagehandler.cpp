#include "cmd/messagehandler.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace HVX::ConsoleOutput {

namespace {
    // Written once before the event loop starts; read by every thread that logs.
    std::atomic<bool> silentFlag = false;

    void write(FILE *stream, const QString &text)
    {
        const QByteArray bytes = text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
        std::fputc('\n', stream);
        std::fflush(stream);
    }

    bool isDefaultCategory(const QMessageLogContext &context)
    {
        return !context.category || qstrcmp(context.category, "default") == 0;
    }
}

void setSilent(bool silent)
{
    silentFlag = silent;
}

bool isSilent()
{
    return silentFlag;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!isDefaultCategory(context)) {
        if (!silentFlag) {
            write(stderr, qFormatLogMessage(type, context, message));
        }
        return;
    }
    switch (type) {
    case QtDebugMsg:
        if (!silentFlag) {
            write(stderr, QStringLiteral("Debug: ") + message);
        }
        break;
    case QtWarningMsg:
        write(stderr, QStringLiteral("Warning: ") + message);
        break;
    case QtCriticalMsg:
        write(stderr, QStringLiteral("Critical: ") + message);
        break;
    case QtFatalMsg:
        write(stderr, QStringLiteral("Fatal: ") + message);
        std::fflush(stdout);
        std::_Exit(1);
    case QtInfoMsg:
        write(stdout, message);
        break;
    }
}

}
