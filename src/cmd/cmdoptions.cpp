#include "cmd/cmdoptions.h"

#include "cmd/messagehandler.h"
#include "common/utility/utility.h"
#include "logger/logger.h"
#include "version/version.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <algorithm>
#include <limits>

namespace HVX {

namespace {
    [[noreturn]] void reject(QCommandLineParser &parser)
    {
        parser.showHelp(1);
    }

    // Arguments as the debug stream of a string list wrote them before Qt 6 named the type: ("a", "b").
    QString asList(const QStringList &arguments)
    {
        QStringList quoted;
        for (const QString &argument : arguments) {
            QString text;
            QDebug(&text).nospace() << argument;
            quoted.append(text);
        }
        return QLatin1Char('(') + quoted.join(QLatin1String(", ")) + QLatin1Char(')');
    }

    // The text without what stands between "://" (or the start) and the last "@" of the authority; also for
    // text that does not parse as a URL.
    QString withoutUserInfo(const QString &text)
    {
        const qsizetype separator = text.indexOf(QLatin1String("://"));
        const qsizetype authorityStart = separator < 0 ? 0 : separator + 3;
        qsizetype authorityEnd = text.size();
        for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
            const qsizetype at = text.indexOf(end, authorityStart);
            if (at >= 0) {
                authorityEnd = std::min(authorityEnd, at);
            }
        }
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
        if (at < authorityStart) {
            return text;
        }
        return text.left(authorityStart) + text.mid(at + 1);
    }

    // The server URL as typed, completed with "http://" when it names no scheme. A URL with a scheme that
    // does not parse is not guessed at: the guess would look up a host made of the mangled text.
    QUrl serverUrlFromArgument(const QString &text)
    {
        if (text.contains(QLatin1String("://")) && !QUrl(text).isValid()) {
            return {};
        }
        const QUrl url = QUrl::fromUserInput(text, QString(), QUrl::DefaultResolution);
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
            return {};
        }
        return url;
    }

    // Speeds are given in KB/s; the product must still fit the field.
    int kiloToBytes(int value)
    {
        const qint64 bytes = static_cast<qint64>(value) * 1000;
        return static_cast<int>(std::clamp<qint64>(bytes, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
}

CmdOptions parseOptions(const QStringList &arguments)
{
    CmdOptions options;
    options.token = qgetenv("VELTARO_TOKEN");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("%1 version %2 - command line client tool")
                                         .arg(QCoreApplication::applicationName(), Version::displayString()));

    const QCommandLineOption userOption({QStringLiteral("u"), QStringLiteral("user")}, QStringLiteral("Username"), QStringLiteral("name"));
    const QCommandLineOption tokenOption({QStringLiteral("t"), QStringLiteral("token")},
        QStringLiteral("Authentication token, you can also use $VELTARO_TOKEN"), QStringLiteral("token"));
    const QCommandLineOption remoteFolderOption(QStringLiteral("remote-folder"), QStringLiteral("The subdirectory of the space that is synchronized"),
        QStringLiteral("remote-folder"));
    const QCommandLineOption trustOption(QStringLiteral("trust"), QStringLiteral("Trust the SSL certification"));
    const QCommandLineOption excludeOption(QStringLiteral("exclude"), QStringLiteral("Path to an exclude list [file]"), QStringLiteral("file"));
    const QCommandLineOption unsyncedFoldersOption(QStringLiteral("unsynced-folders"),
        QStringLiteral("File containing the list of unsynced remote folders (selective sync)"), QStringLiteral("file"));
    const QCommandLineOption nonInteractiveOption(QStringLiteral("non-interactive"), QStringLiteral("Do not block execution with interaction"));
    const QCommandLineOption maxRetriesOption(QStringLiteral("max-sync-retries"), QStringLiteral("Retries maximum n times (defaults to 3)"), QStringLiteral("n"));
    const QCommandLineOption uploadLimitOption(QStringLiteral("upload-limit"), QStringLiteral("Limit the upload speed of files to n KB/s"), QStringLiteral("n"));
    const QCommandLineOption downloadLimitOption(QStringLiteral("download-limit"), QStringLiteral("Limit the download speed of files to n KB/s"), QStringLiteral("n"));
    const QCommandLineOption hiddenFilesOption(QStringLiteral("sync-hidden-files"), QStringLiteral("Enables synchronization of hidden files"));
    QCommandLineOption crashOption(QStringLiteral("crash"), QStringLiteral("Crash the client to test the crash reporter"));
    crashOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
        QStringList{QStringLiteral("Specify the [verbosity]"), QStringLiteral("0: no logging (default)"), QStringLiteral("1: general logging"),
            QStringLiteral("2: all previous and http logs"), QStringLiteral("3: all previous and debug information")}
            .join(QLatin1Char('\n')),
        QStringLiteral("verbosity"), QStringLiteral("0"));

    parser.addOptions({userOption, tokenOption, remoteFolderOption, trustOption, excludeOption, unsyncedFoldersOption, nonInteractiveOption,
        maxRetriesOption, uploadLimitOption, downloadLimitOption, hiddenFilesOption, crashOption, verboseOption});
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("server_url"), QStringLiteral("The URL to the Veltaro installation on the server. This is usually the root path"));
    parser.addPositionalArgument(QStringLiteral("space_id"),
        QStringLiteral("The id, name or short id of the space to synchronize, if no [space_id] is provided or the [space_id] did not match any "
                       "space, a list of spaces is printed."),
        QStringLiteral("[space_id]"));
    parser.addPositionalArgument(QStringLiteral("source_dir"), QStringLiteral("The source dir"), QStringLiteral("[source_dir]"));

    parser.process(arguments);

    const int verbosity = parser.value(verboseOption).toInt();
    if (verbosity < 0 || verbosity > 3) {
        qCritical() << "Verbosity" << verbosity << "is not supported";
        reject(parser);
    }
    ConsoleOutput::setSilent(verbosity == 0);
    if (verbosity == 0) {
        // Nothing of the library's logging is shown: it is not even formatted, which costs in a run of many files.
        Logger::instance()->addLogRule({QStringLiteral("sync.*=false")});
    }
    if (verbosity >= 2) {
        Logger::instance()->addLogRule({QStringLiteral("sync.httplogger=true")});
    }
    if (verbosity >= 3) {
        Logger::instance()->setLogDebug(true);
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        qCritical() << "Please specify server_url";
        reject(parser);
    }
    options.serverUrl = serverUrlFromArgument(positional.at(0));
    if (!options.serverUrl.isValid()) {
        // A user name and password typed into the URL stay off the console.
        qCritical() << "Invalid url: " << withoutUserInfo(positional.at(0));
        reject(parser);
    }
    if (positional.size() > 1) {
        options.spaceId = positional.at(1);
    } else {
        options.listSpacesOnly = true;
    }
    if (positional.size() > 2) {
        const QString sourceDir = positional.at(2);
        if (!QFileInfo::exists(sourceDir)) {
            qCritical() << "Source dir" << sourceDir << "does not exist.";
            reject(parser);
        }
        options.sourceDir = QFileInfo(sourceDir).absoluteFilePath();
        if (!options.sourceDir.endsWith(QLatin1Char('/'))) {
            options.sourceDir += QLatin1Char('/');
        }
    }
    if (positional.size() > 3) {
        qCritical() << "Unhandled arguments" << qUtf8Printable(asList(positional.mid(3)));
        reject(parser);
    }

    if (parser.isSet(remoteFolderOption)) {
        options.remoteFolder = parser.value(remoteFolderOption);
    }
    options.trust = parser.isSet(trustOption);
    // "non-interactive" changes nothing: the program never waits for input.
    if (parser.isSet(tokenOption)) {
        options.token = parser.value(tokenOption).toUtf8();
    }
    if (options.token.isEmpty()) {
        qCritical() << "Token not set";
        reject(parser);
    }
    if (!parser.isSet(userOption)) {
        qCritical() << "Username not set";
        reject(parser);
    }
    options.user = parser.value(userOption).toUtf8();
    if (parser.isSet(excludeOption)) {
        options.excludeFile = parser.value(excludeOption);
    }
    if (parser.isSet(unsyncedFoldersOption)) {
        // Non-null even when empty, so that an empty value is still reported as unreadable.
        options.unsyncedFoldersFile = parser.value(unsyncedFoldersOption);
        if (options.unsyncedFoldersFile.isNull()) {
            options.unsyncedFoldersFile = QLatin1String("");
        }
    }
    if (parser.isSet(maxRetriesOption)) {
        options.restartLimit = parser.value(maxRetriesOption).toInt();
    }
    if (parser.isSet(uploadLimitOption)) {
        options.uploadLimit = kiloToBytes(parser.value(uploadLimitOption).toInt());
    }
    if (parser.isSet(downloadLimitOption)) {
        options.downloadLimit = kiloToBytes(parser.value(downloadLimitOption).toInt());
    }
    options.ignoreHiddenFiles = !parser.isSet(hiddenFilesOption);

    if (parser.isSet(crashOption)) {
        qCritical() << "We'll soon crash on purpose";
        QTimer::singleShot(0, QCoreApplication::instance(), [] { Utility::crash(); });
    }
    return options;
}

}
