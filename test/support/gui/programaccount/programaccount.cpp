/*
 * Writes an account and its sync folder into a configuration folder, and its token and client
 * registration into the keychain, through the same classes that manage accounts and folders
 * elsewhere. The configuration folder is chosen first, because the settings written afterwards go
 * there. The account manager is shut down only after the keychain writes, which go through the
 * account's credential manager.
 */
#include "support/gui/programaccount/programaccount.h"

#include "libsync/creds/credentialtestsupport.h"

#include "accountmanager/accountmanager.h"
#include "common/journal/syncjournaldb.h"
#include "configfile/configfile.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentialsgui.h"
#include "folderdefinition/folderdefinition.h"
#include "theme/theme.h"
#include "version/version.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>

namespace HVX::Test {

QString programConfigDir(const QString &dataHome)
{
    // The application-data folder of a program without an organisation name.
    return dataHome + QLatin1Char('/') + Theme::instance()->appName();
}

QUuid writeProgramAccount(const QString &configDir, const ProgramAccount &program)
{
    // An existing local folder is no error, as mkpath() succeeds for it too.
    if (!ConfigFile::setConfDir(configDir) || !QDir().mkpath(program.localPath)) {
        qWarning() << "could not prepare" << configDir << program.localPath;
        return {};
    }
    ConfigFile().setClientVersionWithBuildNumberString(Version::versionWithBuildNumber().toString());

    auto account = AccountManager::createAccount(QUuid::createUuid());
    account->setUrl(program.serverUrl);
    account->setDavDisplayName(program.displayName);
    account->setDefaultSyncRoot(QDir::cleanPath(program.syncRoot));
    account->setCredentials(new HttpCredentialsGui);
    auto *manager = AccountManager::instance();
    manager->addAccount(account);
    manager->save();

    {
        FolderDefinition definition(account->uuid(), program.spaceDavUrl, program.spaceId, program.spaceName);
        // Set before the journal name, which is made from the path as the definition returns it.
        definition.setLocalPath(program.localPath);
        // As the folder manager names the journal of a folder it adds.
        definition.journalPath = SyncJournalDb::makeDbName(definition.localPath(), QStringLiteral("journal"));
        auto settings = ConfigFile::makeQSettings();
        settings.beginWriteArray(QStringLiteral("Folders"), 1);
        // The array has one entry; QSettings counts from 1 in its keys, so index 0 is stored below
        // Folders/1.
        settings.setArrayIndex(0);
        FolderDefinition::save(settings, definition);
        settings.endArray();
    }

    // The registration is written only once the token is stored, and a failure of either makes the
    // result null.
    const bool stored = waitForKeychain(account->credentialManager()->set(QStringLiteral("http/oauthtoken"), program.refreshToken))
        && waitForKeychain(account->credentialManager()->set(
            QStringLiteral("oauth/dynamicRegistration"), QVariantMap{{QStringLiteral("client_id"), Theme::instance()->oauthClientId()}}));
    const QUuid uuid = account->uuid();
    // Runs on failure as well, so the early return below does not skip it.
    manager->shutdown();
    if (!stored) {
        qWarning() << "could not store the token in the keychain";
        return {};
    }
    return uuid;
}

}
