#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

namespace HVX::Test {

// What a user of the GUI program leaves behind after setting up one account with one sync folder: the account and
// the folder in the configuration file, the refresh token in the keychain.
struct ProgramAccount
{
    QUrl serverUrl;
    QString refreshToken;
    QString displayName;
    // The account's default sync root; the folder's local path lies below it.
    QString syncRoot;
    QString spaceId;
    QUrl spaceDavUrl;
    QString spaceName;
    QString localPath;
};

// Writes the account into the configuration folder (which becomes this process's) and its token into the keychain
// of the session; the uuid of the account, null after a warning when something failed.
QUuid writeProgramAccount(const QString &configDir, const ProgramAccount &account);

// The configuration folder of the GUI program for a data folder (XDG_DATA_HOME).
QString programConfigDir(const QString &dataHome);

}
