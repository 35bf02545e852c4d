/*
 * Holds the stored settings of one synced folder and moves them between memory and QSettings. load
 * and save share the names in Keys and work in whatever group the caller has opened. load also
 * settles the virtual files mode, which may come from the settings, from an upgrade or from the
 * fallback Off, and it keeps the stored name apart so that hasKnownVirtualFilesMode can judge it
 * later.
 */
#include "folderdefinition/folderdefinition.h"

#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>

namespace {
Q_LOGGING_CATEGORY(lcFolderDefinition, "gui.folder.definition", QtInfoMsg)

namespace Keys {
    // These strings are the names on disk: changing one makes load miss the values that existing
    // settings hold under it.
    const QString davUrl()
    {
        return QStringLiteral("davUrl");
    }
    const QString spaceId()
    {
        return QStringLiteral("spaceId");
    }
    const QString displayString()
    {
        return QStringLiteral("displayString");
    }
    const QString accountUuid()
    {
        return QStringLiteral("accountUUID");
    }
    const QString localPath()
    {
        return QStringLiteral("localPath");
    }
    const QString journalPath()
    {
        return QStringLiteral("journalPath");
    }
    const QString paused()
    {
        return QStringLiteral("paused");
    }
    const QString ignoreHiddenFiles()
    {
        return QStringLiteral("ignoreHiddenFiles");
    }
    const QString deployed()
    {
        return QStringLiteral("deployed");
    }
    const QString priority()
    {
        return QStringLiteral("priority");
    }
    const QString virtualFilesMode()
    {
        return QStringLiteral("virtualFilesMode");
    }
}
}

namespace HVX {

// Leaves the local path, the journal path and the flags alone; load fills them in afterwards.
FolderDefinition::FolderDefinition(const QUuid &accountUuid, const QUrl &davUrl, const QString &spaceId, const QString &displayName)
    : _webDavUrl(davUrl)
    , _spaceId(spaceId)
    , _displayName(displayName)
    , _accountUuid(accountUuid)
{
}

FolderDefinition FolderDefinition::load(QSettings &settings)
{
    FolderDefinition definition(settings.value(Keys::accountUuid()).toUuid(), settings.value(Keys::davUrl()).toUrl(),
        settings.value(Keys::spaceId()).toString(), settings.value(Keys::displayString()).toString());
    // Goes through the setter so that a stored path without a trailing slash gets one.
    definition.setLocalPath(settings.value(Keys::localPath()).toString());
    definition.journalPath = settings.value(Keys::journalPath()).toString();
    definition.paused = settings.value(Keys::paused(), false).toBool();
    // A missing key counts as true here, while paused and deployed default to false.
    definition.ignoreHiddenFiles = settings.value(Keys::ignoreHiddenFiles(), true).toBool();
    definition._deployed = settings.value(Keys::deployed(), false).toBool();
    definition._priority = settings.value(Keys::priority(), 0).toUInt();

    // Stays in force when no mode name is found or the name is unknown.
    definition.virtualFilesMode = Vfs::Mode::Off;
    QString modeName = settings.value(Keys::virtualFilesMode()).toString();
    // Taken before the upgrade below can fill modeName, so it holds only what the settings
    // contained.
    definition._storedModeName = modeName;

    // A folder that was never given a mode moves to virtual files where the platform supports them; a stored
    // mode is the user's (or an older client's) choice and is kept.
    const auto upgrade = VfsPluginManager::instance().prepare(definition.localPath(), definition.accountUUID(), Vfs::Mode::WindowsCfApi);
    if (!upgrade) {
        qCWarning(lcFolderDefinition) << "Failed to upgrade" << definition.localPath() << "to" << Vfs::Mode::WindowsCfApi << upgrade.error();
    } else if (modeName.isEmpty()) {
        modeName = Utility::enumToString(Vfs::Mode::WindowsCfApi);
    }

    // Still empty only if nothing was stored and the preparation failed; the mode then remains
    // Off.
    if (!modeName.isEmpty()) {
        if (const auto mode = Vfs::modeFromString(modeName)) {
            definition.virtualFilesMode = *mode;
        } else {
            qCWarning(lcFolderDefinition) << "Unknown virtualFilesMode:" << modeName << "assuming 'off'";
        }
    }
    return definition;
}

void FolderDefinition::save(QSettings &settings, const FolderDefinition &definition)
{
    settings.setValue(Keys::accountUuid(), definition._accountUuid);
    settings.setValue(Keys::localPath(), definition._localPath);
    settings.setValue(Keys::journalPath(), definition.journalPath);
    settings.setValue(Keys::spaceId(), definition._spaceId);
    settings.setValue(Keys::davUrl(), definition._webDavUrl);
    settings.setValue(Keys::displayString(), definition._displayName);
    settings.setValue(Keys::paused(), definition.paused);
    settings.setValue(Keys::ignoreHiddenFiles(), definition.ignoreHiddenFiles);
    settings.setValue(Keys::deployed(), definition._deployed);
    settings.setValue(Keys::priority(), definition._priority);
    // Writes the mode in use, not the stored name: a definition loaded with an unknown name is
    // saved with the name of Off, unless the mode was changed in between.
    settings.setValue(Keys::virtualFilesMode(), Utility::enumToString(definition.virtualFilesMode));
}

// An empty name counts as known, because it means that no mode was ever stored.
bool FolderDefinition::hasKnownVirtualFilesMode() const
{
    return _storedModeName.isEmpty() || Vfs::modeFromString(_storedModeName).has_value();
}

QString FolderDefinition::absoluteJournalPath() const
{
    // QDir joins a relative journal path to the root and returns an absolute one unchanged, so the
    // journal may lie outside the folder.
    return QDir(_localPath).filePath(journalPath);
}

void FolderDefinition::setLocalPath(const QString &path)
{
    _localPath = QDir::fromNativeSeparators(path);
    // The closing slash lets relative paths be appended directly. On Windows "C:\Sync" becomes
    // "C:/Sync/", a path that already ends in a slash gets no second one, and an empty path
    // becomes "/".
    if (!_localPath.endsWith(QLatin1Char('/'))) {
        _localPath.append(QLatin1Char('/'));
    }
}

}
