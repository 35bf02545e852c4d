#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace HVX {

// The command line of the console program.
struct CmdOptions
{
    // Absolute, ending in "/"; empty when not given.
    QString sourceDir;
    QString spaceId;
    QUrl serverUrl;
    QString remoteFolder;
    QByteArray user;
    // A secret: never logged or printed.
    QByteArray token;
    bool listSpacesOnly = false;
    bool trust = false;
    bool ignoreHiddenFiles = true;
    QString excludeFile;
    // Null when the option was not given.
    QString unsyncedFoldersFile;
    int restartLimit = 3;
    // Bytes per second; 0 means no limit.
    int downloadLimit = 0;
    int uploadLimit = 0;
};

// Parses the arguments of the application. Invalid input prints the reason and the help and ends the process
// with exit code 1; help and version end it with 0.
CmdOptions parseOptions(const QStringList &arguments);

}
