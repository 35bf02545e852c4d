#include "main/commandlineoptions.h"

#include "dialogs/dialogrunner.h"
#include "logger/logger.h"
#include "resources/resources.h"
#include "theme/theme.h"
#include "version/version.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace {

QString tr(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("CommandLine", text, disambiguation);
}

QString applicationDescription()
{
    auto *theme = HVX::Theme::instance();
    QString description = tr("%1 version %2\r\nFile synchronization desktop utility.").arg(theme->appName(), HVX::Version::displayString())
        + QLatin1Char('\n');
    if (HVX::Resources::isVanillaTheme()) {
        description += QStringLiteral("\n\n") + tr("For more information, see %1", "link to homepage").arg(theme->homepageUrl().toString());
    }
    return description;
}

QCommandLineOption hidden(QCommandLineOption option)
{
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption showSettings = hidden({QStringLiteral("showsettings"), QStringLiteral("Hidden legacy option")});
    QCommandLineOption show{{QStringLiteral("s"), QStringLiteral("show")},
        tr("Start with the main window visible, or if it is already running, bring it to the front. By default, the client launches in the background.")};
    QCommandLineOption quit{{QStringLiteral("q"), QStringLiteral("quit")}, tr("Quit the running instance.")};
    QCommandLineOption logFile{QStringLiteral("logfile"), tr("Write log to file (use - to write to stdout)."), QStringLiteral("filename")};
    QCommandLineOption logDir{QStringLiteral("logdir"), tr("Write each sync log output in a new file in folder."), QStringLiteral("name")};
    QCommandLineOption logFlush{QStringLiteral("logflush"), tr("Flush the log file after every write.")};
    QCommandLineOption logDebug{QStringLiteral("logdebug"), tr("Output debug-level messages in the log.")};
    QCommandLineOption debug{QStringLiteral("debug"), tr("Enable debug mode.")};
    QCommandLineOption cmd{QStringLiteral("cmd"), tr("Forward all arguments to the cmd client. This argument must be the first.")};
    QCommandLineOption openInOrdivo = hidden({QStringLiteral("open-in-ordivo"), QStringLiteral("Open the folder in Ordivo"), QStringLiteral("path")});
    QCommandLineOption ordivoPublish = hidden({QStringLiteral("ordivo-publish"), QStringLiteral("Publish a future project"), QStringLiteral("path")});

    Parser()
    {
        parser.setApplicationDescription(applicationDescription());
        parser.addOptions({showSettings, show, quit, logFile, logDir, logFlush, logDebug, debug, cmd, openInOrdivo, ordivoPublish});
    }
};

}

namespace HVX {

ReadCommandLine readCommandLine(const QStringList &arguments)
{
    Parser p;
    auto &parser = p.parser;
    ReadCommandLine out;
    if (!parser.parse(arguments)) {
        out.outcome = ReadCommandLine::Outcome::Error;
        out.text = parser.errorText();
        return out;
    }
    if (parser.isSet(p.help)) {
        out.outcome = ReadCommandLine::Outcome::Help;
        out.text = parser.helpText();
        return out;
    }
    if (parser.isSet(p.version)) {
        out.outcome = ReadCommandLine::Outcome::Version;
        out.text = QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
        return out;
    }

    auto &options = out.options;
    options.show = parser.isSet(p.show) || parser.isSet(p.showSettings);
    options.quit = parser.isSet(p.quit);
    if (parser.isSet(p.logFile)) {
        options.logFile = parser.value(p.logFile);
    }
    if (parser.isSet(p.logDir)) {
        if (parser.isSet(p.logFile)) {
            out.outcome = ReadCommandLine::Outcome::Conflict;
            out.text = tr("--logfile and --logdir are mutually exclusive");
            return out;
        }
        options.logDir = parser.value(p.logDir);
    }
    options.logFlush = parser.isSet(p.logFlush);
    options.logDebug = parser.isSet(p.logDebug) || parser.isSet(p.debug);
    options.debugMode = parser.isSet(p.debug);
    options.openInOrdivoPath = parser.value(p.openInOrdivo);
    options.ordivoPublishPath = parser.value(p.ordivoPublish);
    return out;
}

CommandLineOptions parseCommandLineOptions(const QStringList &arguments)
{
    auto read = readCommandLine(arguments);
    switch (read.outcome) {
    case ReadCommandLine::Outcome::Options:
        break;
    case ReadCommandLine::Outcome::Help:
    case ReadCommandLine::Outcome::Version:
        std::fputs(qPrintable(read.text + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
        std::exit(0);
    case ReadCommandLine::Outcome::Error:
        std::fputs(qPrintable(QCoreApplication::applicationName() + QStringLiteral(": ") + read.text + QLatin1Char('\n')), stderr);
        std::fflush(stderr);
        std::exit(1);
    case ReadCommandLine::Outcome::Conflict:
        showHelpMessage(read.text);
        std::exit(1);
    }
    return read.options;
}

void showHelpMessage(const QString &text)
{
    Logger::instance()->attacheToConsole();
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
    QMessageBox box(QMessageBox::Information, Theme::instance()->appNameGUI(),
        QStringLiteral("<qt><pre style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</pre><pre>") + QString(80, QLatin1Char(' '))
            + QStringLiteral("</pre></qt>"),
        QMessageBox::Ok);
    DialogRunner::exec(&box);
}

}
