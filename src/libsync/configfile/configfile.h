#pragma once

#include "veltarosynclib.h"

#include "common/result/optional.h"
#include "common/result/result.h"

#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <chrono>
#include <memory>

class QHeaderView;
class QWidget;

namespace HVX {

// Access to the client's configuration file. Holds no state: every call opens the file anew, so a value
// written through one object is seen by the next read of any other.
class HVX_SYNC_EXPORT ConfigFile
{
public:
    enum Scope { UserScope = 0, SystemScope = 1 };

    // A backup that could not be written: where it was to go and why it failed.
    struct BackupFailure
    {
        QString backupPath;
        QString errorString;
    };

    ConfigFile();

    // The configuration folder, always ending in "/".
    static QString configPath();
    static QString configFile();
    static bool exists();
    // Uses (and creates) the given folder instead of the per-user application-data folder.
    static bool setConfDir(const QString &value);
    static QSettings makeQSettings();
    static std::unique_ptr<QSettings> makeQSettingsPointer();

    static QString defaultExcludeFile();
    // The exclude-list files to read, the system list first; the user list only when it exists.
    static QStringList defaultExcludeFilePaths();
    // Hands the exclude-list files to an exclude matcher (ExcludedFiles), to be read on its next reload.
    template <typename Matcher>
    static void setupDefaultExcludeFilePaths(Matcher &excludedFiles)
    {
        for (const QString &path : defaultExcludeFilePaths()) {
            excludedFiles.addExcludeFilePath(path);
        }
    }
    QString excludeFile(Scope scope) const;

    QString clientVersionWithBuildNumberString() const;
    void setClientVersionWithBuildNumberString(const QString &version);

    bool crashReporter() const;
    void setCrashReporter(bool enabled);

    // No value when the key is absent; an empty stored list is a present, empty list.
    Optional<QStringList> issuesWidgetFilter() const;
    void setIssuesWidgetFilter(const QStringList &filter);

    bool logHttp() const;
    // Stores the given value (or the stored one) as "logHttp" and switches the HTTP request log accordingly.
    void configureHttpLogging(Optional<bool> enable = {});

    bool automaticLogDir() const;
    void setAutomaticLogDir(bool enabled);

    int automaticDeleteOldLogs() const;
    void setAutomaticDeleteOldLogs(int number);

    std::chrono::milliseconds fullLocalDiscoveryInterval() const;
    // The caller's default comes from the server; 5 seconds or less becomes 30 seconds.
    std::chrono::milliseconds remotePollInterval(std::chrono::seconds defaultValue) const;
    std::chrono::seconds timeout() const;

    QString uiLanguage() const;
    void setUiLanguage(const QString &language);

    std::chrono::milliseconds updateCheckInterval() const;
    QString updateChannel() const;
    void setUpdateChannel(const QString &channel);
    bool skipUpdateCheck() const;
    void setSkipUpdateCheck(bool skip);

    bool moveToTrash() const;
    void setMoveToTrash(bool enabled);
    bool pauseSyncWhenMetered() const;
    void setPauseSyncWhenMetered(bool enabled);

    // Bandwidth modes: 1 manual limit, 0 no limit, -1 automatic limit.
    int useDownloadLimit() const;
    void setUseDownloadLimit(int mode);
    // Kilobytes (1000 bytes) per second.
    int downloadLimit() const;
    void setDownloadLimit(int kbytes);
    int useUploadLimit() const;
    void setUseUploadLimit(int mode);
    int uploadLimit() const;
    void setUploadLimit(int kbytes);

    // Copies the configuration file aside, once per second and version; gives the backup path. With no
    // configuration file there is nothing to copy and the path is given all the same.
    Result<QString, BackupFailure> backup() const;

    void saveGeometry(QWidget *w);
    void restoreGeometry(QWidget *w);
    void saveGeometryHeader(QHeaderView *header);
    bool restoreGeometryHeader(QHeaderView *header);

private:
    // The file's value, else the machine-wide value, else the default.
    QVariant getValue(const QString &key, const QVariant &defaultValue = {}) const;
    void setValue(const QString &key, const QVariant &value);

    bool fileBool(const QString &key, bool defaultValue) const;
    // Keys that fall back to the machine-wide values.
    bool machineBool(const QString &key, bool defaultValue) const;
    int machineInt(const QString &key, int defaultValue) const;

    static QString _confDir;
};

}
