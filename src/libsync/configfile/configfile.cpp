/*
 * Reads and writes the client's settings in one INI file and makes backup copies of it. Getters
 * fetch the raw value through fileValue(), convert it to the type of the key and fall back to a
 * default; some ask the machine-wide GlobalConfig in between, through machineValue(). Setters go
 * through setValue(), which opens the file, writes and syncs at once, so no settings object lives
 * between calls. The folder is a static shared by all instances, so setConfDir() has to come
 * before the first access that is meant to use a custom folder.
 */
#include "configfile/configfile.h"

#include "common/asserts/asserts.h"
#include "configfile/settingvalue.h"
#include "configfile/httplogrule.h"
#include "policies/globalconfig.h"
#include "theme/theme.h"
#include "version/version.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QWidget>

#include <atomic>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcConfigFile, "sync.configfile", QtInfoMsg)

namespace HVX {

namespace {
const QString clientVersionC = QStringLiteral("clientVersion");
const QString crashReporterC = QStringLiteral("crashReporter");
const QString issuesWidgetFilterC = QStringLiteral("issuesWidgetFilter");
const QString logHttpC = QStringLiteral("logHttp");
const QString automaticLogDirC = QStringLiteral("logToTemporaryLogDir");
const QString numberOfLogsToKeepC = QStringLiteral("numberOfLogsToKeep");
const QString fullLocalDiscoveryIntervalC = QStringLiteral("fullLocalDiscoveryInterval");
const QString remotePollIntervalC = QStringLiteral("remotePollInterval");
const QString timeoutC = QStringLiteral("timeout");
const QString uiLanguageC = QStringLiteral("uiLanguage");
const QString updateCheckIntervalC = QStringLiteral("updateCheckInterval");
const QString updateChannelC = QStringLiteral("updateChannel");
const QString skipUpdateCheckC = QStringLiteral("skipUpdateCheck");
const QString moveToTrashC = QStringLiteral("moveToTrash");
const QString pauseWhenMeteredC = QStringLiteral("pauseWhenMetered");
const QString useDownloadLimitC = QStringLiteral("BWLimit/useDownloadLimit");
const QString downloadLimitC = QStringLiteral("BWLimit/downloadLimit");
const QString useUploadLimitC = QStringLiteral("BWLimit/useUploadLimit");
const QString uploadLimitC = QStringLiteral("BWLimit/uploadLimit");
const QString geometryC = QStringLiteral("geometry");
const QString excludeFileNameC = QStringLiteral("sync-exclude.lst");

constexpr auto defaultTimeout = 300s;
constexpr auto minimumRemotePollInterval = 5000ms;
constexpr auto defaultUpdateCheckInterval = 10h;
constexpr auto minimumUpdateCheckInterval = 5min;

// Reports a file that cannot be read once per kind of failure, not on every getter.
void warnAboutStatus(const QSettings &settings)
{
    // Holds the last status seen; exchange() reads and replaces it in one step, also across
    // threads. A return to NoError is stored silently, so the next failure is logged again.
    static std::atomic<int> reported{QSettings::NoError};
    const int status = settings.status();
    if (reported.exchange(status) != status && status != QSettings::NoError) {
        qCWarning(lcConfigFile) << "Could not read the configuration file" << settings.fileName()
                                << (status == QSettings::AccessError ? "(access error)" : "(format error)")
                                << ", using the defaults";
    }
}

void warnAboutType(const QString &key, const QVariant &value)
{
    qCWarning(lcConfigFile) << "Ignoring the value of" << key << "of the wrong type:" << value << ", using the default";
}

// A stored value converted to the key's type; no value, or one of the wrong type, gives the default.
template <typename T, typename Convert>
T convertOr(const QString &key, const QVariant &value, const T &defaultValue, Convert convert)
{
    if (!value.isValid()) {
        return defaultValue;
    }
    // The test asks whether the conversion worked, not what it gave, so a stored false or 0 is not
    // mistaken for a failure.
    if (const auto converted = convert(value)) {
        return *converted;
    }
    warnAboutType(key, value);
    return defaultValue;
}

QVariant fileValue(const QString &key)
{
    // Opened for each read, so a folder changed by setConfDir() takes effect at once.
    const auto settings = ConfigFile::makeQSettings();
    warnAboutStatus(settings);
    return settings.value(key);
}

qint64 fileInt64(const QString &key, qint64 defaultValue)
{
    return convertOr<qint64>(key, fileValue(key), defaultValue, SettingValue::toInt64);
}

int fileInt(const QString &key, int defaultValue)
{
    return convertOr<int>(key, fileValue(key), defaultValue, SettingValue::toInt);
}

QString fileString(const QString &key, const QString &defaultValue = {})
{
    return convertOr<QString>(key, fileValue(key), defaultValue, SettingValue::toString);
}

// The file's value; when absent or of the wrong type the machine-wide value; else the default.
template <typename T, typename Convert>
T machineValue(const QString &key, const T &defaultValue, Convert convert)
{
    const QVariant value = fileValue(key);
    if (value.isValid()) {
        if (const auto converted = convert(value)) {
            return *converted;
        }
        warnAboutType(key, value);
    }
    // The machine-wide value gets the same type check, so a wrong type there is logged and ends at
    // the default.
    return convertOr<T>(key, GlobalConfig::getValue(key, defaultValue), defaultValue, convert);
}

void warnAboutWrite(const QSettings &settings)
{
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcConfigFile) << "Could not write the configuration file" << settings.fileName();
    }
}

// The key of a widget's geometry: "geometry" in the group of its name (the general section without one).
QString geometryKey(const QString &objectName)
{
    return objectName.isEmpty() ? geometryC : objectName + QLatin1Char('/') + geometryC;
}

// Characters a stored version may bring into the backup's file name; anything else could leave the folder.
QString fileNameSafe(const QString &text)
{
    // "5.0/../x" becomes "5.0_.._x": the dots may stay because without a slash they do not name
    // another folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return QString(text).replace(unsafe, QStringLiteral("_"));
}
}

// Empty until setConfDir() or the first configPath() fills it.
QString ConfigFile::_confDir;

ConfigFile::ConfigFile()
{
    // This default holds for the whole process and affects QSettings objects created without a
    // format. makeQSettings() names the format itself, so the static functions do not depend on an
    // instance having been made.
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

QString ConfigFile::configPath()
{
    // The location contains the application's name, and the result is kept, so the name has to be
    // set before the first call.
    if (_confDir.isEmpty()) {
        _confDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QString dir = _confDir;
    // Callers append a file name directly and rely on the slash.
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir.append(QLatin1Char('/'));
    }
    return dir;
}

QString ConfigFile::configFile()
{
    return configPath() + Theme::instance()->configFileName();
}

bool ConfigFile::exists()
{
    return QFileInfo(configFile()).isFile();
}

bool ConfigFile::setConfDir(const QString &value)
{
    if (value.isEmpty()) {
        return false;
    }
    QFileInfo info(value);
    if (!info.exists()) {
        QDir().mkpath(value);
        // QFileInfo caches what it read, so without the refresh the folder just made would still
        // count as missing.
        info.refresh();
    }
    // Catches both a folder that could not be made and a path that names a file. The folder used
    // so far then stays in force.
    if (info.exists() && info.isDir()) {
        // Absolute, so that a later change of the working directory does not move the
        // configuration.
        const QString path = info.absoluteFilePath();
        qCInfo(lcConfigFile) << "Using custom config dir " << path;
        _confDir = path;
        return true;
    }
    return false;
}

QSettings ConfigFile::makeQSettings()
{
    // QSettings can be neither copied nor moved; this works because the object is built directly
    // in the caller's variable. makeQSettingsPointer() serves callers that have to pass ownership
    // on.
    return QSettings(configFile(), QSettings::IniFormat);
}

std::unique_ptr<QSettings> ConfigFile::makeQSettingsPointer()
{
    return std::make_unique<QSettings>(configFile(), QSettings::IniFormat);
}

QString ConfigFile::defaultExcludeFile()
{
    // The ":/" prefix names a Qt resource, so this list is read-only data inside the program.
    return QStringLiteral(":/client/Veltaro/theme/universal/%1").arg(excludeFileNameC);
}

QStringList ConfigFile::defaultExcludeFilePaths()
{
    const ConfigFile cfg;
    const QString systemList = cfg.excludeFile(SystemScope);
    qCInfo(lcConfigFile) << "Adding system ignore list to csync:" << systemList;
    // The built-in list goes in first and unconditionally, the user's one only when the file
    // exists.
    QStringList paths{systemList};
    const QString userList = cfg.excludeFile(UserScope);
    if (QFileInfo(userList).isFile()) {
        qCInfo(lcConfigFile) << "Adding user defined ignore list to csync:" << userList;
        paths.append(userList);
    }
    return paths;
}

QString ConfigFile::excludeFile(Scope scope) const
{
    // Without a default case the compiler can warn when a scope is added but not handled here.
    switch (scope) {
    case SystemScope:
        return defaultExcludeFile();
    case UserScope:
        break;
    }
    return configPath() + excludeFileNameC;
}

QString ConfigFile::clientVersionWithBuildNumberString() const
{
    return fileString(clientVersionC);
}

void ConfigFile::setClientVersionWithBuildNumberString(const QString &version)
{
    setValue(clientVersionC, version);
}

bool ConfigFile::crashReporter() const
{
    return fileBool(crashReporterC, true);
}

void ConfigFile::setCrashReporter(bool enabled)
{
    setValue(crashReporterC, enabled);
}

Optional<QStringList> ConfigFile::issuesWidgetFilter() const
{
    const auto settings = makeQSettings();
    warnAboutStatus(settings);
    // An empty Optional lets the caller tell a filter that was never saved from one saved as an
    // empty list.
    if (!settings.contains(issuesWidgetFilterC)) {
        return {};
    }
    // Qt stores an empty list as an invalid value: present, but empty.
    return convertOr<QStringList>(issuesWidgetFilterC, settings.value(issuesWidgetFilterC), {}, SettingValue::toStringList);
}

void ConfigFile::setIssuesWidgetFilter(const QStringList &filter)
{
    setValue(issuesWidgetFilterC, filter);
}

bool ConfigFile::logHttp() const
{
    return fileBool(logHttpC, false);
}

void ConfigFile::configureHttpLogging(Optional<bool> enable)
{
    // Without an argument the stored choice is applied again. The file and the logging rule are
    // set from the same value, so they agree.
    const bool on = enable.value_or(logHttp());
    setValue(logHttpC, on);
    setHttpLogRuleEnabled(on);
}

bool ConfigFile::automaticLogDir() const
{
    return fileBool(automaticLogDirC, false);
}

void ConfigFile::setAutomaticLogDir(bool enabled)
{
    setValue(automaticLogDirC, enabled);
}

int ConfigFile::automaticDeleteOldLogs() const
{
    return fileInt(numberOfLogsToKeepC, 0);
}

void ConfigFile::setAutomaticDeleteOldLogs(int number)
{
    setValue(numberOfLogsToKeepC, number);
}

std::chrono::milliseconds ConfigFile::fullLocalDiscoveryInterval() const
{
    // Converted to milliseconds before count(), which gives 3600000; the count of the plain hour
    // would be 1.
    return std::chrono::milliseconds(fileInt64(fullLocalDiscoveryIntervalC, std::chrono::milliseconds(1h).count()));
}

std::chrono::milliseconds ConfigFile::remotePollInterval(std::chrono::seconds defaultValue) const
{
    // Keeps the fallback below above the minimum: a default of 5 seconds or less becomes 30.
    if (defaultValue <= 5s) {
        defaultValue = 30s;
    }
    const std::chrono::milliseconds defaultMs = defaultValue;
    const std::chrono::milliseconds interval(fileInt64(remotePollIntervalC, defaultMs.count()));
    // A stored 3000 with a default of 30 s gives 30000, while exactly 5000 is accepted.
    if (interval < minimumRemotePollInterval) {
        qCWarning(lcConfigFile) << "Remote Interval is less than 5 seconds, reverting to" << defaultMs.count();
        return defaultMs;
    }
    return interval;
}

std::chrono::seconds ConfigFile::timeout() const
{
    const int seconds = fileInt(timeoutC, 0);
    if (seconds < 0) {
        // A negative time-out would end every network job at once.
        qCWarning(lcConfigFile) << "Negative network time-out" << seconds << ", using" << defaultTimeout.count();
    }
    // Zero, which an absent key gives as well, means the default of 300 seconds without a warning;
    // a negative value has been logged above.
    if (seconds <= 0) {
        return defaultTimeout;
    }
    return std::chrono::seconds(seconds);
}

QString ConfigFile::uiLanguage() const
{
    return fileString(uiLanguageC);
}

void ConfigFile::setUiLanguage(const QString &language)
{
    setValue(uiLanguageC, language);
}

std::chrono::milliseconds ConfigFile::updateCheckInterval() const
{
    const std::chrono::milliseconds interval(
        fileInt64(updateCheckIntervalC, std::chrono::milliseconds(defaultUpdateCheckInterval).count()));
    // A short interval is raised to the minimum and not put back to the default, unlike in
    // remotePollInterval(): 60000 ms becomes 5 minutes, not 10 hours.
    if (interval < minimumUpdateCheckInterval) {
        qCWarning(lcConfigFile) << "Update check interval less than five minutes, resetting to 5 minutes";
        return minimumUpdateCheckInterval;
    }
    return interval;
}

QString ConfigFile::updateChannel() const
{
    const QString defaultChannel = Version::isBeta() ? QStringLiteral("stable") : QStringLiteral("beta");
    return fileString(updateChannelC, defaultChannel);
}

void ConfigFile::setUpdateChannel(const QString &channel)
{
    setValue(updateChannelC, channel);
}

bool ConfigFile::skipUpdateCheck() const
{
    // The file or the machine-wide value comes first and then serves as the fallback for the
    // policy. A valid policy value therefore wins over the user's choice, and one of the wrong
    // type is logged and leaves that choice in force.
    const bool configured = machineBool(skipUpdateCheckC, false);
    return convertOr<bool>(skipUpdateCheckC, GlobalConfig::getPolicySetting(skipUpdateCheckC, configured), configured,
        SettingValue::toBool);
}

void ConfigFile::setSkipUpdateCheck(bool skip)
{
    setValue(skipUpdateCheckC, skip);
}

bool ConfigFile::moveToTrash() const
{
    // The theme has the last word: while it disables the feature, a stored true has no effect but
    // remains in the file.
    if (!Theme::instance()->enableMoveToTrash()) {
        return false;
    }
    return machineBool(moveToTrashC, false);
}

void ConfigFile::setMoveToTrash(bool enabled)
{
    setValue(moveToTrashC, enabled);
}

bool ConfigFile::pauseSyncWhenMetered() const
{
    return machineBool(pauseWhenMeteredC, false);
}

void ConfigFile::setPauseSyncWhenMetered(bool enabled)
{
    setValue(pauseWhenMeteredC, enabled);
}

int ConfigFile::useDownloadLimit() const
{
    return machineInt(useDownloadLimitC, 0);
}

void ConfigFile::setUseDownloadLimit(int mode)
{
    // Mode and limit have separate keys, so changing the mode keeps the stored limit.
    setValue(useDownloadLimitC, mode);
}

int ConfigFile::downloadLimit() const
{
    return machineInt(downloadLimitC, 80);
}

void ConfigFile::setDownloadLimit(int kbytes)
{
    setValue(downloadLimitC, kbytes);
}

int ConfigFile::useUploadLimit() const
{
    return machineInt(useUploadLimitC, 0);
}

void ConfigFile::setUseUploadLimit(int mode)
{
    setValue(useUploadLimitC, mode);
}

int ConfigFile::uploadLimit() const
{
    return machineInt(uploadLimitC, 10);
}

void ConfigFile::setUploadLimit(int kbytes)
{
    setValue(uploadLimitC, kbytes);
}

Result<QString, ConfigFile::BackupFailure> ConfigFile::backup() const
{
    const QString file = configFile();
    // This is the version stored in the file, not that of the running program, so a backup made
    // after setClientVersionWithBuildNumberString() carries the new version in its name.
    QString version = fileNameSafe(clientVersionWithBuildNumberString());
    // The underscore comes with the version, so without one the name ends at the time.
    if (!version.isEmpty()) {
        version.prepend(QLatin1Char('_'));
    }
    const QString backupPath = QStringLiteral("%1.backup_%2%3")
                                   .arg(file, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")), version);
    // The name is exact to the second. A second call within that second gets the copy already
    // made, since QFile::copy() does not overwrite.
    if (QFileInfo::exists(backupPath)) {
        return backupPath;
    }
    QFile source(file);
    // With nothing to copy the call still succeeds, so a returned path does not prove that a
    // backup exists there.
    if (!source.exists()) {
        qCInfo(lcConfigFile) << "No configuration file to back up at" << file;
        return backupPath;
    }
    if (!source.copy(backupPath)) {
        qCWarning(lcConfigFile) << "Could not back up the configuration file to" << backupPath << ":" << source.errorString();
        return BackupFailure{backupPath, source.errorString()};
    }
    qCInfo(lcConfigFile) << "Backed up the configuration file to" << backupPath;
    return backupPath;
}

void ConfigFile::saveGeometry(QWidget *w)
{
    if (!HV_ENSURE(w)) {
        return;
    }
    // An empty name that is not null is accepted here and leads to the bare "geometry" key;
    // saveGeometryHeader() asks for a name that is not empty.
    HV_ASSERT(!w->objectName().isNull());
    setValue(geometryKey(w->objectName()), w->saveGeometry());
}

void ConfigFile::restoreGeometry(QWidget *w)
{
    if (!HV_ENSURE(w)) {
        return;
    }
    // A missing value becomes an empty byte array, which QWidget::restoreGeometry() refuses,
    // leaving the widget as it is.
    w->restoreGeometry(getValue(geometryKey(w->objectName())).toByteArray());
}

void ConfigFile::saveGeometryHeader(QHeaderView *header)
{
    // A null header is quietly ignored, while the widget versions pass theirs through HV_ENSURE.
    if (!header) {
        return;
    }
    HV_ASSERT(!header->objectName().isEmpty());
    setValue(geometryKey(header->objectName()), header->saveState());
}

bool ConfigFile::restoreGeometryHeader(QHeaderView *header)
{
    if (!header) {
        return false;
    }
    // Asks the file alone; a machine-wide value does not count for a header.
    const QVariant state = fileValue(geometryKey(header->objectName()));
    if (!state.isValid()) {
        return false;
    }
    header->restoreState(state.toByteArray());
    // True means that a state was found, not that the header accepted it.
    return true;
}

QVariant ConfigFile::getValue(const QString &key, const QVariant &defaultValue) const
{
    // The value is returned as stored, without a type check. An INI file often gives text where a
    // number or bool was written, so the caller has to convert it.
    const QVariant value = fileValue(key);
    if (value.isValid()) {
        return value;
    }
    return GlobalConfig::getValue(key, defaultValue);
}

void ConfigFile::setValue(const QString &key, const QVariant &value)
{
    auto settings = makeQSettings();
    settings.setValue(key, value);
    // Writes now instead of when the object is destroyed, so that the status checked next tells
    // whether the write worked.
    settings.sync();
    warnAboutWrite(settings);
}

bool ConfigFile::fileBool(const QString &key, bool defaultValue) const
{
    // Leaves GlobalConfig out, so a machine-wide value has no effect on settings read this way,
    // unlike with machineBool().
    return convertOr<bool>(key, fileValue(key), defaultValue, SettingValue::toBool);
}

bool ConfigFile::machineBool(const QString &key, bool defaultValue) const
{
    return machineValue<bool>(key, defaultValue, SettingValue::toBool);
}

int ConfigFile::machineInt(const QString &key, int defaultValue) const
{
    return machineValue<int>(key, defaultValue, SettingValue::toInt);
}

}
