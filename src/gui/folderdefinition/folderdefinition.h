#pragma once

#include "veltaroguilib.h"

#include "vfs/vfs.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

class QSettings;

namespace HVX {

// The stored settings of one sync folder: one element of the "Folders" array of the configuration file.
class HVX_GUI_EXPORT FolderDefinition
{
public:
    FolderDefinition(const QUuid &accountUuid, const QUrl &davUrl, const QString &spaceId, const QString &displayName);

    // Reads the element the settings are positioned on. Missing keys give the defaults; a folder that the
    // Cloud Files back end accepts is switched to it, unless "off" was chosen for it on purpose.
    static FolderDefinition load(QSettings &settings);
    // Writes every key into the element the settings are positioned on.
    static void save(QSettings &settings, const FolderDefinition &definition);

    // The journal path below the local path, or the journal path itself when it is absolute.
    QString absoluteJournalPath() const;

    QUuid accountUUID() const { return _accountUuid; }
    QString localPath() const { return _localPath; }
    // Forward slashes and one trailing "/".
    void setLocalPath(const QString &path);
    QString displayName() const { return _displayName; }
    void setDisplayName(const QString &name) { _displayName = name; }
    QString spaceId() const { return _spaceId; }
    void setSpaceId(const QString &spaceId) { _spaceId = spaceId; }
    QUrl webDavUrl() const { return _webDavUrl; }
    void setWebDavUrl(const QUrl &url) { _webDavUrl = url; }
    uint32_t priority() const { return _priority; }
    void setPriority(uint32_t priority) { _priority = priority; }
    bool isDeployed() const { return _deployed; }
    // False when the element named a virtual-files mode that this client does not know (a newer client's): such a
    // folder is not synchronised with a mode it was not set up for.
    bool hasKnownVirtualFilesMode() const;

    QString journalPath;
    bool paused = false;
    bool ignoreHiddenFiles = true;
    Vfs::Mode virtualFilesMode = Vfs::Mode::Off;

private:
    QUrl _webDavUrl;
    QString _spaceId;
    QString _displayName;
    QString _localPath;
    bool _deployed = false;
    uint32_t _priority = 0;
    QUuid _accountUuid;
    // As read from the configuration, empty when the element had none.
    QString _storedModeName;
};

}
