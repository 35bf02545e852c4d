#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace HVX {

// What the GUI program was asked to do on its command line.
struct CommandLineOptions
{
    bool show = false;
    bool quit = false;
    QString logDir;
    QString logFile;
    bool logFlush = false;
    bool logDebug = false;
    bool debugMode = false;
    QString openInOrdivoPath;
    QString ordivoPublishPath;
};

// An argument list read without acting on it: the options, or a request for the help or the version text, or an
// error, each with the text to show.
struct ReadCommandLine
{
    enum class Outcome { Options, Help, Version, Error, Conflict };

    Outcome outcome = Outcome::Options;
    CommandLineOptions options;
    QString text;
};

// The first element is the program path. Never ends the process.
ReadCommandLine readCommandLine(const QStringList &arguments);

// At start-up: the options, or the help, the version or the error is shown and the process ends (0 after help and
// version, 1 after an error).
CommandLineOptions parseCommandLineOptions(const QStringList &arguments);

// Writes the text to standard output and shows it in a message box.
void showHelpMessage(const QString &text);

}
