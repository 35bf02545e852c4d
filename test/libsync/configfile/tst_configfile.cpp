#include "configfile/configfile.h"
#include "platform/registry.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <QtWidgets/QWidget>

#include <functional>

using namespace HVX;
using namespace std::chrono_literals;
using PlatformLayer::Registry;

// The threshold is warning, so info messages start out disabled. httpLogging() depends on that
// when it checks that configureHttpLogging() switches them on and off.
Q_LOGGING_CATEGORY(lcHttpLog, "sync.httplogger", QtWarningMsg)

namespace {
const QString machineKey = QStringLiteral("Software\\Veltaro\\Pelmor Docs");
const QString policyKey = QStringLiteral("Software\\Policies\\Veltaro\\Pelmor Docs");

// One general key: how to read it, how to write it, its default, a value to store and whether the
// machine-wide values stand behind it.
struct Key
{
    // Serves as settings key, as tag of the test row and as the lookup value for keyNamed(), so it
    // must be unique in the table. A slash separates group and entry, as in "BWLimit/uploadLimit".
    QString name;
    QVariant defaultValue;
    std::function<QVariant(const ConfigFile &)> get;
    // Empty for keys that ConfigFile offers no setter for; roundTrip() tests it before calling and
    // writes through QSettings instead.
    std::function<void(ConfigFile &, const QVariant &)> set;
    // Has to differ from defaultValue, or roundTrip() and machineValues() could not tell a stored
    // value from a missing one. It must also lie in the range the getter accepts: the 6 minutes
    // for updateCheckInterval stay above its floor of 5 minutes.
    QVariant sample;
    // True means the getter consults the machine-wide values when the file has no entry. False
    // means such a value must have no effect, which machineValues() checks as well.
    bool machineFallback;
};

// Brings each duration to a qint64 count of milliseconds, so expected and actual variants hold the
// same type. For example, ms(1h) and a getter returning one hour both give 3600000.
QVariant ms(std::chrono::milliseconds value)
{
    return QVariant::fromValue(static_cast<qint64>(value.count()));
}

const QList<Key> &keys()
{
    // Built on the first call and kept until the program ends, so the references that keyNamed()
    // hands out stay valid. A new general key needs just one more entry here to be covered by all
    // three table-driven tests.
    static const QList<Key> all{
        {QStringLiteral("clientVersion"), QString(), [](const ConfigFile &c) { return QVariant(c.clientVersionWithBuildNumberString()); },
            [](ConfigFile &c, const QVariant &v) { c.setClientVersionWithBuildNumberString(v.toString()); }, QStringLiteral("4.0.0.5"), false},
        {QStringLiteral("crashReporter"), true, [](const ConfigFile &c) { return QVariant(c.crashReporter()); },
            [](ConfigFile &c, const QVariant &v) { c.setCrashReporter(v.toBool()); }, false, false},
        {QStringLiteral("logToTemporaryLogDir"), false, [](const ConfigFile &c) { return QVariant(c.automaticLogDir()); },
            [](ConfigFile &c, const QVariant &v) { c.setAutomaticLogDir(v.toBool()); }, true, false},
        {QStringLiteral("numberOfLogsToKeep"), 0, [](const ConfigFile &c) { return QVariant(c.automaticDeleteOldLogs()); },
            [](ConfigFile &c, const QVariant &v) { c.setAutomaticDeleteOldLogs(v.toInt()); }, 12, false},
        {QStringLiteral("fullLocalDiscoveryInterval"), ms(1h), [](const ConfigFile &c) { return ms(c.fullLocalDiscoveryInterval()); }, {},
            ms(2h), false},
        {QStringLiteral("timeout"), QVariant::fromValue(qint64(300)),
            [](const ConfigFile &c) { return QVariant::fromValue(static_cast<qint64>(c.timeout().count())); }, {},
            QVariant::fromValue(qint64(45)), false},
        {QStringLiteral("uiLanguage"), QString(), [](const ConfigFile &c) { return QVariant(c.uiLanguage()); },
            [](ConfigFile &c, const QVariant &v) { c.setUiLanguage(v.toString()); }, QStringLiteral("it"), false},
        {QStringLiteral("updateCheckInterval"), ms(10h), [](const ConfigFile &c) { return ms(c.updateCheckInterval()); }, {}, ms(6min),
            false},
        {QStringLiteral("updateChannel"), QStringLiteral("beta"), [](const ConfigFile &c) { return QVariant(c.updateChannel()); },
            [](ConfigFile &c, const QVariant &v) { c.setUpdateChannel(v.toString()); }, QStringLiteral("stable"), false},
        {QStringLiteral("skipUpdateCheck"), false, [](const ConfigFile &c) { return QVariant(c.skipUpdateCheck()); },
            [](ConfigFile &c, const QVariant &v) { c.setSkipUpdateCheck(v.toBool()); }, true, true},
        {QStringLiteral("moveToTrash"), false, [](const ConfigFile &c) { return QVariant(c.moveToTrash()); },
            [](ConfigFile &c, const QVariant &v) { c.setMoveToTrash(v.toBool()); }, true, true},
        {QStringLiteral("pauseWhenMetered"), false, [](const ConfigFile &c) { return QVariant(c.pauseSyncWhenMetered()); },
            [](ConfigFile &c, const QVariant &v) { c.setPauseSyncWhenMetered(v.toBool()); }, true, true},
        {QStringLiteral("BWLimit/useDownloadLimit"), 0, [](const ConfigFile &c) { return QVariant(c.useDownloadLimit()); },
            [](ConfigFile &c, const QVariant &v) { c.setUseDownloadLimit(v.toInt()); }, -1, true},
        {QStringLiteral("BWLimit/downloadLimit"), 80, [](const ConfigFile &c) { return QVariant(c.downloadLimit()); },
            [](ConfigFile &c, const QVariant &v) { c.setDownloadLimit(v.toInt()); }, 250, true},
        {QStringLiteral("BWLimit/useUploadLimit"), 0, [](const ConfigFile &c) { return QVariant(c.useUploadLimit()); },
            [](ConfigFile &c, const QVariant &v) { c.setUseUploadLimit(v.toInt()); }, 1, true},
        {QStringLiteral("BWLimit/uploadLimit"), 10, [](const ConfigFile &c) { return QVariant(c.uploadLimit()); },
            [](ConfigFile &c, const QVariant &v) { c.setUploadLimit(v.toInt()); }, 33, true},
    };
    return all;
}

const Key &keyNamed(const QString &name)
{
    for (const Key &key : keys()) {
        if (key.name == name) {
            return key;
        }
    }
    // Aborts the test program, since a name missing from the table is an error in the tests
    // themselves. qFatal() does not return, so no return value is needed after it.
    qFatal("no such key");
}

// Machine-wide value of a setting key "group/name".
void setMachineValue(const QString &settingKey, const QVariant &value)
{
    // Splits at the last slash: "BWLimit/downloadLimit" becomes value "downloadLimit" in subkey
    // "BWLimit". Without a slash the index is -1, so the value goes directly under machineKey and
    // mid(0) yields the whole name.
    const int slash = settingKey.lastIndexOf(QLatin1Char('/'));
    const QString key = slash < 0 ? machineKey : machineKey + QLatin1Char('\\') + settingKey.left(slash);
    QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, key, settingKey.mid(slash + 1), value));
}

// Replaces the whole configuration file with raw text, bypassing QSettings, so tests can store
// content that no setter would produce. A failed QVERIFY here leaves only this helper: the test is
// marked as failed, but the caller carries on.
void writeFile(const QByteArray &content)
{
    QFile f(ConfigFile::configFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    // Flushed before the time is set, because buffered data written later, on close, would replace
    // the modification time again.
    f.flush();
    // Qt keeps a read file while its size and time stay the same; each write gets a time of its own.
    static int writes = 0;
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(++writes), QFileDevice::FileModificationTime));
}

// Records the files handed to it, as the exclude matcher would take them.
struct RecordingMatcher
{
    // Order matters: excludeFiles() compares the list as a whole, default list first.
    QStringList paths;
    void addExcludeFilePath(const QString &path) { paths.append(path); }
};
}

// QtTest runs the private slots in the order they are declared. A slot with a partner ending in
// _data runs once per row of that partner.
class TestConfigFile : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Folder that init() wipes and recreates for each test. setConfDir() switches ConfigFile back
    // to it when done, since initTestCase() selects it only once.
    QString _confDir;

    QString confPath(const QString &name) const { return _confDir + QLatin1Char('/') + name; }

    // Passes on just the key name, which the test resolves with keyNamed(). That way Key need not
    // be known to Qt's meta-type system, which QFETCH relies on.
    void addKeyRows()
    {
        QTest::addColumn<QString>("key");
        for (const Key &key : keys()) {
            QTest::newRow(qPrintable(key.name)) << key.name;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(_dir.isValid());
        // Must come before the first use of the registry, so that the tests read and write below
        // the temporary folder.
        Registry::setDirectory(_dir.filePath(QStringLiteral("registry")));
        _confDir = _dir.filePath(QStringLiteral("config"));
        QVERIFY(ConfigFile::setConfDir(_confDir));
    }

    // Runs before every test function and every data row. Removing "Software" in both hives clears
    // the machine values and the policies together, as machineKey and policyKey both lie below it.
    void init()
    {
        Registry::removeKey(Registry::Hive::CurrentUser, QStringLiteral("Software"));
        Registry::removeKey(Registry::Hive::LocalMachine, QStringLiteral("Software"));
        QDir(_confDir).removeRecursively();
        // Recreated at once because writeFile() and some tests open files here with QFile, which
        // does not create missing folders.
        QVERIFY(QDir().mkpath(_confDir));
    }

    void paths()
    {
        QCOMPARE(ConfigFile::configPath(), _confDir + QLatin1Char('/'));
        QCOMPARE(ConfigFile::configFile(), confPath(QStringLiteral("pelmordocs.cfg")));
        QVERIFY(!ConfigFile::exists());
        // Stores the value that is also the default, which shows that a setter creates the file
        // even when the effective setting does not change.
        ConfigFile().setCrashReporter(true);
        QVERIFY(ConfigFile::exists());
        QCOMPARE(ConfigFile::makeQSettings().fileName(), ConfigFile::configFile());
        QCOMPARE(ConfigFile::makeQSettings().format(), QSettings::IniFormat);
        const auto a = ConfigFile::makeQSettingsPointer();
        const auto b = ConfigFile::makeQSettingsPointer();
        // Each call must hand out a separate object on the same file; the owner of one can then
        // destroy it without affecting the other.
        QVERIFY(a && b && a.get() != b.get());
        QCOMPARE(a->fileName(), ConfigFile::configFile());
        ConfigFile cfg;
        // The default format is process-wide and native unless something changes it. No test sets
        // it, so finding IniFormat here means the code under test did.
        QCOMPARE(QSettings::defaultFormat(), QSettings::IniFormat);
        QCOMPARE(cfg.excludeFile(ConfigFile::UserScope), confPath(QStringLiteral("sync-exclude.lst")));
        QCOMPARE(cfg.excludeFile(ConfigFile::SystemScope), QStringLiteral(":/client/Veltaro/theme/universal/sync-exclude.lst"));
        QCOMPARE(ConfigFile::defaultExcludeFile(), cfg.excludeFile(ConfigFile::SystemScope));
    }

    void setConfDir()
    {
        const QString before = ConfigFile::configPath();
        // An empty path is refused, and a refusal must leave the folder in use untouched, as the
        // next check confirms.
        QVERIFY(!ConfigFile::setConfDir(QString()));
        QCOMPARE(ConfigFile::configPath(), before);

        // A file is no folder.
        const QString file = _dir.filePath(QStringLiteral("plain-file"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(!ConfigFile::setConfDir(file));
        QCOMPARE(ConfigFile::configPath(), before);

        // Missing parents are created; a relative path becomes absolute.
        const QString nested = _dir.filePath(QStringLiteral("a/b/c"));
        // ignoreMessage() has to precede the call that logs. It also acts as a check: QtTest fails
        // the test when the announced message does not arrive. The other tests use it in the same
        // way.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Using custom config dir .*a/b/c")));
        QVERIFY(ConfigFile::setConfDir(nested));
        QVERIFY(QFileInfo(nested).isDir());
        QCOMPARE(ConfigFile::configPath(), nested + QLatin1Char('/'));

        const QString cwd = QDir::currentPath();
        QDir::setCurrent(_dir.path());
        QVERIFY(ConfigFile::setConfDir(QStringLiteral("relative")));
        // The working directory is switched back before the path is read. The expected result
        // therefore appears only if setConfDir() resolved "relative" when it was called, not when
        // configPath() is asked.
        QDir::setCurrent(cwd);
        QCOMPARE(ConfigFile::configPath(), _dir.filePath(QStringLiteral("relative")) + QLatin1Char('/'));

        QVERIFY(ConfigFile::setConfDir(_confDir));
    }

    void defaults_data() { addKeyRows(); }
    void defaults()
    {
        QFETCH(QString, key);
        const Key &k = keyNamed(key);
        // Reads from an empty folder and an empty registry, so neither file nor machine-wide value
        // can supply the result.
        QCOMPARE(k.get(ConfigFile()), k.defaultValue);
        // Nothing is written by reading.
        QVERIFY(!ConfigFile::exists());
        // These two settings are not in the key table, so their behaviour without a file is
        // checked here, once per row.
        QVERIFY(!ConfigFile().issuesWidgetFilter().has_value());
        QVERIFY(!ConfigFile().logHttp());
    }

    void roundTrip_data() { addKeyRows(); }
    void roundTrip()
    {
        QFETCH(QString, key);
        const Key &k = keyNamed(key);
        if (k.set) {
            ConfigFile cfg;
            k.set(cfg, k.sample);
        } else {
            // Keys without a setter are written by hand or by an administrator.
            auto settings = ConfigFile::makeQSettings();
            // Reaches the disk when settings goes out of scope at the end of this block, before
            // the value is read back below.
            settings.setValue(k.name, k.sample);
        }
        // A fresh ConfigFile does the reading, so the value has to come from storage and not from
        // a member of the instance that wrote it.
        QCOMPARE(k.get(ConfigFile()), k.sample);
        QVERIFY(ConfigFile::makeQSettings().contains(k.name));
    }

    void machineValues_data() { addKeyRows(); }
    void machineValues()
    {
        QFETCH(QString, key);
        const Key &k = keyNamed(key);
        setMachineValue(k.name, k.sample);
        // For moveToTrash, a machine value of true is returned. For crashReporter, a machine value
        // of false is ignored and the default true remains.
        QCOMPARE(k.get(ConfigFile()), k.machineFallback ? k.sample : k.defaultValue);

        // The file wins over the machine-wide value.
        if (k.machineFallback) {
            auto settings = ConfigFile::makeQSettings();
            // Stores the default itself in the file. With true set machine-wide for moveToTrash
            // and false in the file, the result must be false: the presence of the entry decides,
            // not whether it differs from the default.
            settings.setValue(k.name, k.defaultValue);
            // Written out explicitly because settings is still alive when the next line reads
            // through another object.
            settings.sync();
            QCOMPARE(k.get(ConfigFile()), k.defaultValue);
        }
    }

    // Checks the plain text form of the file: entries under [General] are read without a group
    // prefix, those under [BWLimit] as "BWLimit/...". QSettings returns such values as strings, so
    // the getters must convert them to bool, number or duration.
    void iniEncoding()
    {
        writeFile("[General]\ncrashReporter=false\ntimeout=45\nuiLanguage=de\n[BWLimit]\ndownloadLimit=120\nuseDownloadLimit=-1\n");
        ConfigFile cfg;
        QVERIFY(!cfg.crashReporter());
        QCOMPARE(cfg.timeout(), 45s);
        QCOMPARE(cfg.uiLanguage(), QStringLiteral("de"));
        QCOMPARE(cfg.downloadLimit(), 120);
        QCOMPARE(cfg.useDownloadLimit(), -1);
    }

    // Only a positive number is taken over. Zero, negative numbers and text all lead to the
    // default of 300 seconds; an empty stored value leaves the [General] section without entries.
    void timeout_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("absent") << QByteArray() << qint64(300);
        QTest::newRow("zero") << QByteArray("timeout=0") << qint64(300);
        QTest::newRow("45") << QByteArray("timeout=45") << qint64(45);
        QTest::newRow("not a number") << QByteArray("timeout=soon") << qint64(300);
        QTest::newRow("negative") << QByteArray("timeout=-5") << qint64(300);
    }
    void timeout()
    {
        QFETCH(QByteArray, stored);
        QFETCH(qint64, expected);
        writeFile("[General]\n" + stored + "\n");
        // Text and a negative number are reported with different messages. For zero and for an
        // absent entry the test expects the default but announces no message.
        if (stored.contains("soon")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("wrong type")));
        } else if (stored.contains('-')) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Negative network time-out")));
        }
        QCOMPARE(ConfigFile().timeout().count(), expected);
    }

    // The fallback is passed in seconds while stored and returned values are milliseconds. The
    // limit differs between the two: a fallback of exactly 5 seconds is replaced by 30000, whereas
    // a stored 5000 is accepted. A stored 4000 is too short, so the fallback of 60 seconds is used
    // and 60000 comes back.
    void remotePollInterval_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<qint64>("defaultSeconds");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("warns");
        QTest::newRow("default 5s") << QByteArray() << qint64(5) << qint64(30000) << false;
        QTest::newRow("default 0s") << QByteArray() << qint64(0) << qint64(30000) << false;
        QTest::newRow("default 6s") << QByteArray() << qint64(6) << qint64(6000) << false;
        QTest::newRow("stored 4000") << QByteArray("remotePollInterval=4000") << qint64(60) << qint64(60000) << true;
        QTest::newRow("stored 5000") << QByteArray("remotePollInterval=5000") << qint64(60) << qint64(5000) << false;
        QTest::newRow("stored 120000") << QByteArray("remotePollInterval=120000") << qint64(60) << qint64(120000) << false;
    }
    void remotePollInterval()
    {
        QFETCH(QByteArray, stored);
        QFETCH(qint64, defaultSeconds);
        QFETCH(qint64, expected);
        QFETCH(bool, warns);
        writeFile("[General]\n" + stored + "\n");
        if (warns) {
            // Given as a plain string and not as a pattern, so the whole message must match,
            // including the fallback in milliseconds, here 60000.
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Remote Interval is less than 5 seconds, reverting to %1").arg(expected)));
        }
        QCOMPARE(ConfigFile().remotePollInterval(std::chrono::seconds(defaultSeconds)).count(), expected);
    }

    // Probes both sides of the limit: 299999 ms is one short and is raised to 300000 with a
    // warning, while 300000 is accepted as it is.
    void updateCheckInterval()
    {
        writeFile("[General]\nupdateCheckInterval=299999\n");
        QTest::ignoreMessage(QtWarningMsg, "Update check interval less than five minutes, resetting to 5 minutes");
        QCOMPARE(ConfigFile().updateCheckInterval(), 300000ms);
        // Both texts have the same length, so only the new modification time set by writeFile()
        // makes QSettings read the file again.
        writeFile("[General]\nupdateCheckInterval=300000\n");
        QCOMPARE(ConfigFile().updateCheckInterval(), 300000ms);
    }

    // Walks through the precedence: user policy, then machine policy, then the stored setting. One
    // ConfigFile is used throughout, so each change must be seen by the next read without making a
    // new object.
    void skipUpdateCheckPolicies()
    {
        ConfigFile cfg;
        cfg.setSkipUpdateCheck(false);
        QVERIFY(!cfg.skipUpdateCheck());

        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, policyKey, QStringLiteral("skipUpdateCheck"), 1));
        QVERIFY(cfg.skipUpdateCheck());

        // The user's policy wins over the machine's.
        QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, policyKey, QStringLiteral("skipUpdateCheck"), 0));
        QVERIFY(!cfg.skipUpdateCheck());

        // The stored setting is now true, yet the user policy of 0 still decides. From here on, a
        // result of false can only stem from a policy.
        cfg.setSkipUpdateCheck(true);
        QVERIFY(!cfg.skipUpdateCheck());
        QVERIFY(Registry::removeValue(Registry::Hive::CurrentUser, policyKey, QStringLiteral("skipUpdateCheck")));
        // With the user policy gone, the machine policy of 0 overrides the stored true. Once that
        // is removed too, the stored value shows through.
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, policyKey, QStringLiteral("skipUpdateCheck"), 0));
        QVERIFY(!cfg.skipUpdateCheck());
        QVERIFY(Registry::removeValue(Registry::Hive::LocalMachine, policyKey, QStringLiteral("skipUpdateCheck")));
        QVERIFY(cfg.skipUpdateCheck());
    }

    void issuesWidgetFilter()
    {
        ConfigFile cfg;
        QVERIFY(!cfg.issuesWidgetFilter().has_value());
        // An empty list is a stored choice and must stay distinct from having no entry at all,
        // which is reported as an empty Optional.
        cfg.setIssuesWidgetFilter({});
        QVERIFY(cfg.issuesWidgetFilter().has_value());
        QVERIFY(cfg.issuesWidgetFilter()->isEmpty());
        // The INI format writes a list with one element like a plain string, so reading it back as
        // a list is a case of its own.
        cfg.setIssuesWidgetFilter({QStringLiteral("Error")});
        QCOMPARE(cfg.issuesWidgetFilter(), Optional<QStringList>(QStringList{QStringLiteral("Error")}));
        // A comma separates list elements in the INI format. An element that contains one must
        // come back whole and not as two.
        const QStringList two{QStringLiteral("Error"), QStringLiteral("Conflict, with comma")};
        cfg.setIssuesWidgetFilter(two);
        QCOMPARE(cfg.issuesWidgetFilter(), Optional<QStringList>(two));
    }

    void wrongTypesGiveDefaults()
    {
        // Each value fails in its own way: "maybe" and "many" are plain words, "1, 2" is parsed as
        // a list of two strings, and 99999999999 does not fit a 32-bit int.
        writeFile("[General]\ncrashReporter=maybe\nnumberOfLogsToKeep=many\nfullLocalDiscoveryInterval=1, 2\n"
                  "[BWLimit]\ndownloadLimit=fast\nuploadLimit=99999999999\n");
        setMachineValue(QStringLiteral("BWLimit/downloadLimit"), 200);
        ConfigFile cfg;
        // The warning is the real evidence here. QVariant would convert "maybe" to true, which
        // equals the default, so the result alone would not show that the text was rejected.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("crashReporter.*wrong type")));
        QVERIFY(cfg.crashReporter());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("numberOfLogsToKeep.*wrong type")));
        QCOMPARE(cfg.automaticDeleteOldLogs(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("fullLocalDiscoveryInterval.*wrong type")));
        QCOMPARE(cfg.fullLocalDiscoveryInterval(), 1h);
        // A broken file value falls back to the machine-wide one, then to the default.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("downloadLimit.*wrong type")));
        QCOMPARE(cfg.downloadLimit(), 200);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("uploadLimit.*wrong type")));
        // No machine-wide uploadLimit was set, so the last resort, the default of 10, applies;
        // downloadLimit above stopped at the machine value of 200.
        QCOMPARE(cfg.uploadLimit(), 10);
    }

    void brokenMachineValueGivesDefault()
    {
        setMachineValue(QStringLiteral("pauseWhenMetered"), QStringLiteral("sometimes"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pauseWhenMetered.*wrong type")));
        // A plain QVariant conversion would turn "sometimes" into true. Getting false shows that
        // the text was refused and the default used.
        QVERIFY(!ConfigFile().pauseSyncWhenMetered());
    }

    void unreadableFile()
    {
        // A folder where the file should be cannot be read or written, whoever runs the test.
        QVERIFY(QDir().mkpath(ConfigFile::configFile()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not read the configuration file")));
        ConfigFile cfg;
        QCOMPARE(cfg.timeout(), 300s);
        QVERIFY(cfg.crashReporter());
        QCOMPARE(cfg.downloadLimit(), 80);
        QVERIFY(!cfg.issuesWidgetFilter().has_value());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not write the configuration file")));
        cfg.setCrashReporter(false);
        // The write failed, so the getter still gives the default true. The setter must not
        // pretend success by remembering the new value.
        QVERIFY(cfg.crashReporter());
        QVERIFY(QDir().rmdir(ConfigFile::configFile()));
    }

    void garbageFile()
    {
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i) {
            // The multiplier is odd, so every run of 256 bytes contains each byte value exactly
            // once, zero bytes and line breaks included. The sequence is the same on each run,
            // which keeps a failure repeatable.
            garbage.append(char((i * 7919) % 256));
        }
        writeFile(garbage);
        ConfigFile cfg;
        QCOMPARE(cfg.timeout(), 300s);
        QCOMPARE(cfg.uploadLimit(), 10);
    }

    void backupPath_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("no version") << QString() << QString();
        QTest::newRow("version") << QStringLiteral("4.1.0.2") << QStringLiteral("_4.1.0.2");
        // Slashes, the backslash and the colon each become an underscore while dots stay:
        // "../../x\y:z" turns into ".._.._x_y_z", with one more underscore in front as separator.
        // Left in place, the separators could lead the backup out of the configuration folder.
        QTest::newRow("separators") << QStringLiteral("../../x\\y:z") << QStringLiteral("_.._.._x_y_z");
    }
    void backupPath()
    {
        QFETCH(QString, version);
        QFETCH(QString, suffix);
        ConfigFile cfg;
        // Also creates the configuration file, even for the empty version, so backup() has
        // something to copy.
        cfg.setClientVersionWithBuildNumberString(version);
        const auto result = cfg.backup();
        QVERIFY(result);
        // Expected form: full path of the file, ".backup_", eight digits, underscore, six digits,
        // then the suffix. Path and suffix are escaped because their dots would otherwise match
        // any character. Passing both to one arg() call keeps a percent sign in the path from
        // being taken for a placeholder.
        const QRegularExpression form(QStringLiteral("^%1\\.backup_\\d{8}_\\d{6}%2$")
                                          .arg(QRegularExpression::escape(ConfigFile::configFile()), QRegularExpression::escape(suffix)));
        QVERIFY2(form.match(*result).hasMatch(), qPrintable(*result));
        QCOMPARE(QFileInfo(*result).absolutePath(), _confDir);
        QVERIFY(QFile::exists(*result));
    }

    // Backup names resolve to one second, so two calls within the same second give the same path.
    // The second call must then succeed and leave the first copy as it is.
    void backupCopiesOncePerSecond()
    {
        ConfigFile cfg;
        // Repeated when a second boundary falls between the two calls.
        for (int attempt = 0; attempt < 5; ++attempt) {
            cfg.setUiLanguage(QStringLiteral("first"));
            const auto first = cfg.backup();
            cfg.setUiLanguage(QStringLiteral("second"));
            const auto second = cfg.backup();
            QVERIFY(first && second);
            // Different names mean the clock moved on between the calls, and the attempt says
            // nothing about reuse. The next one starts again by storing "first".
            if (*first != *second) {
                continue;
            }
            QSettings copy(*first, QSettings::IniFormat);
            QCOMPARE(copy.value(QStringLiteral("uiLanguage")).toString(), QStringLiteral("first"));
            return;
        }
        QFAIL("no two backups within one second");
    }

    // Having nothing to back up counts as success. The returned path then names a file that does
    // not exist, so callers cannot take success as proof of a copy.
    void backupWithoutFile()
    {
        QVERIFY(!ConfigFile::exists());
        const auto result = ConfigFile().backup();
        QVERIFY(result);
        QVERIFY(!QFile::exists(*result));
    }

    void backupFailureIsReported()
    {
        // A configuration "file" that cannot be copied.
        QVERIFY(QDir().mkpath(ConfigFile::configFile()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not read the configuration file")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not back up the configuration file")));
        const auto result = ConfigFile().backup();
        // The error carries both a readable reason and the intended target path, so a caller can
        // tell the user what failed and where.
        QVERIFY(result.isError());
        QVERIFY(!result.error().errorString.isEmpty());
        QVERIFY(result.error().backupPath.startsWith(ConfigFile::configFile() + QStringLiteral(".backup_")));
        QVERIFY(QDir().rmdir(ConfigFile::configFile()));
    }

    void widgetGeometry()
    {
        QWidget saved;
        // The object name becomes the settings group, giving "Settings/geometry". The second
        // widget needs the same name to find the entry.
        saved.setObjectName(QStringLiteral("Settings"));
        saved.setGeometry(40, 50, 321, 234);
        ConfigFile().saveGeometry(&saved);
        QVERIFY(!ConfigFile::makeQSettings().value(QStringLiteral("Settings/geometry")).toByteArray().isEmpty());

        QWidget restored;
        restored.setObjectName(QStringLiteral("Settings"));
        // Starts with another size, so 321 by 234 can only come from the stored geometry.
        restored.setGeometry(0, 0, 100, 100);
        ConfigFile().restoreGeometry(&restored);
        QCOMPARE(restored.size(), QSize(321, 234));

        // Nothing stored leaves a widget as it is.
        QWidget other;
        other.setObjectName(QStringLiteral("Other"));
        other.setGeometry(1, 2, 150, 160);
        ConfigFile().restoreGeometry(&other);
        QCOMPARE(other.size(), QSize(150, 160));
    }

    void widgetGeometryFromMachineValues()
    {
        QWidget source;
        source.setGeometry(10, 10, 222, 111);
        // Stores the binary QByteArray from Qt itself under subkey "Settings", value "geometry".
        // The source widget therefore needs no object name; only the restored one does, for the
        // lookup.
        setMachineValue(QStringLiteral("Settings/geometry"), source.saveGeometry());
        QWidget restored;
        restored.setObjectName(QStringLiteral("Settings"));
        ConfigFile().restoreGeometry(&restored);
        QCOMPARE(restored.size(), QSize(222, 111));
    }

    void widgetWithoutNameIsReported()
    {
        QWidget unnamed;
        // The failed assertion is logged as critical and execution goes on. The raw string needs
        // the delimiter x because the pattern itself contains a parenthesis followed by a quote,
        // which would end it early.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(R"x(^ASSERT: "!w->objectName\(\).isNull\(\)")x")));
        ConfigFile().saveGeometry(&unnamed);
        // With no object name there is no group, so the entry ends up at the top level as plain
        // "geometry".
        QVERIFY(ConfigFile::makeQSettings().contains(QStringLiteral("geometry")));
    }

    void headerGeometry()
    {
        QStandardItemModel model(2, 3);
        QTableView view;
        view.setModel(&model);
        QHeaderView *header = view.horizontalHeader();
        header->setObjectName(QStringLiteral("IssuesHeader"));
        // The return value tells whether something was restored; with nothing stored yet it must
        // be false.
        QVERIFY(!ConfigFile().restoreGeometryHeader(header));

        header->resizeSection(1, 177);
        ConfigFile().saveGeometryHeader(header);
        // Changed after saving, so that the width of 177 below can only come from the stored
        // state.
        header->resizeSection(1, 20);
        QVERIFY(ConfigFile().restoreGeometryHeader(header));
        QCOMPARE(header->sectionSize(1), 177);

        // A null header is accepted by both calls: saving must not crash and restoring reports
        // false.
        ConfigFile().saveGeometryHeader(nullptr);
        QVERIFY(!ConfigFile().restoreGeometryHeader(nullptr));

        QHeaderView unnamed(Qt::Horizontal);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(R"x(^ASSERT: "!header->objectName\(\).isEmpty\(\)")x")));
        ConfigFile().saveGeometryHeader(&unnamed);
    }

    void excludeFiles()
    {
        RecordingMatcher matcher;
        ConfigFile::setupDefaultExcludeFilePaths(matcher);
        QCOMPARE(matcher.paths, QStringList{ConfigFile::defaultExcludeFile()});

        QFile user(ConfigFile().excludeFile(ConfigFile::UserScope));
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write("*.tmp\n");
        user.close();
        RecordingMatcher both;
        ConfigFile::setupDefaultExcludeFilePaths(both);
        // The extra parentheses are needed because the preprocessor would otherwise take the comma
        // inside the braces as separating macro arguments.
        QCOMPARE(both.paths, (QStringList{ConfigFile::defaultExcludeFile(), user.fileName()}));

        // A folder of that name is no list.
        QVERIFY(user.remove());
        QVERIFY(QDir().mkpath(user.fileName()));
        RecordingMatcher folder;
        ConfigFile::setupDefaultExcludeFilePaths(folder);
        QCOMPARE(folder.paths, QStringList{ConfigFile::defaultExcludeFile()});
    }

    void httpLogging()
    {
        ConfigFile cfg;
        QVERIFY(!lcHttpLog().isInfoEnabled());
        cfg.configureHttpLogging(true);
        QVERIFY(cfg.logHttp());
        QVERIFY(lcHttpLog().isInfoEnabled());
        cfg.configureHttpLogging(false);
        QVERIFY(!cfg.logHttp());
        QVERIFY(!lcHttpLog().isInfoEnabled());

        // Without a value the stored one is applied and stored again.
        writeFile("[General]\nlogHttp=true\n");
        cfg.configureHttpLogging();
        QVERIFY(lcHttpLog().isInfoEnabled());
        QCOMPARE(ConfigFile::makeQSettings().value(QStringLiteral("logHttp")).toString(), QStringLiteral("true"));
        // init() does not reset logging categories, so the test switches info messages off again
        // before the next one runs.
        cfg.configureHttpLogging(false);
    }

    // Accounts are written straight through QSettings, outside ConfigFile. A setter of ConfigFile
    // must change its own entry and leave such foreign groups in the file intact.
    void othersGroupsShareTheFile()
    {
        {
            // The enclosing block destroys this object, which writes the array to disk before
            // ConfigFile touches the same file.
            auto settings = ConfigFile::makeQSettingsPointer();
            settings->beginWriteArray(QStringLiteral("Accounts"));
            settings->setArrayIndex(0);
            settings->setValue(QStringLiteral("url"), QStringLiteral("https://example.org"));
            settings->endArray();
        }
        ConfigFile cfg;
        cfg.setDownloadLimit(42);
        auto settings = ConfigFile::makeQSettings();
        QCOMPARE(settings.beginReadArray(QStringLiteral("Accounts")), 1);
        settings.setArrayIndex(0);
        QCOMPARE(settings.value(QStringLiteral("url")).toString(), QStringLiteral("https://example.org"));
        settings.endArray();
        QCOMPARE(cfg.downloadLimit(), 42);
    }
};

// Creates a QApplication, without which the widget tests could not construct a QWidget. The
// generated moc code is included afterwards because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestConfigFile)
#include "tst_configfile.moc"
