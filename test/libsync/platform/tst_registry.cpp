/*
 * Exercises the file-backed registry: values and keys are written, read back and removed, and
 * batches of updates are applied while the hive file is watched. The write tests share one
 * pattern: apply a fixed registration, note the file's state and the write counter, apply a second
 * batch, then compare. What counts is the difference between the hive before and after a batch,
 * not the number of updates in it. The registry's directory is global state, so it is moved to a
 * new subfolder before each test row.
 */
#include "common/filesystembase/filesystembase.h"
#include "platform/registry.h"

#include <QtCore/QFile>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sys/stat.h>

using namespace HVX;
using PlatformLayer::Registry;
using Update = Registry::Update;

// Lets a list of updates be a column of the test data and be fetched again by type.
Q_DECLARE_METATYPE(QList<Registry::Update>)

namespace {
// The hive that the registration helper and the write tests work on.
const auto hive = Registry::Hive::CurrentUser;
const QString verbKey = QStringLiteral("Software\\Classes\\Directory\\shell\\Verb");
const QString protectedKey = QStringLiteral("Software\\Veltaro\\Pelmor Docs\\Protected\\account");

// What shows that the hive file was written: a write replaces it by a rename, so its inode and its change time
// move.
struct FileState
{
    // Stays 0 if the file cannot be found, which the tests use to tell a missing file from an
    // unchanged one.
    ino_t inode = 0;
    qint64 changeTime = 0;
    QByteArray content;

    // A missing or unreadable file gives no error, only default fields. Two states of a missing
    // file are therefore equal, and a caller has to check the inode before it relies on equality.
    static FileState of(const QString &path)
    {
        struct stat status = {};
        FileState state;
        if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
            state.inode = status.st_ino;
            // Seconds and nanoseconds in one number: 2 s and 5 ns become 2000000005.
            state.changeTime = static_cast<qint64>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            state.content = file.readAll();
        }
        return state;
    }
    // Compares inode, change time and content, so a file rewritten with the very same bytes still
    // counts as changed.
    bool operator==(const FileState &other) const = default;
};

// A registration as the shell's: a key of listed values written whole, and values of another key.
QList<Update> registration(const QStringList &items, const QVariant &icon = QStringLiteral("program,0"))
{
    // The removal comes first, so that a shorter list leaves nothing behind: with two items after
    // three, item2 is gone. It also means that an identical registration removes and rewrites its
    // key, which must still count as no change.
    QList<Update> updates{Update::removeKey(hive, protectedKey)};
    for (qsizetype i = 0; i < items.size(); ++i) {
        updates.append(Update::setValue(hive, protectedKey, QStringLiteral("item%1").arg(i), items[i]));
    }
    // The empty name stands for the default value of the key.
    updates.append(Update::setValue(hive, verbKey, QString(), QStringLiteral("Open")));
    updates.append(Update::setValue(hive, verbKey, QStringLiteral("Icon"), icon));
    updates.append(Update::setValue(hive, verbKey, QStringLiteral("Order"), 7));
    // 0xF080004D is 4034920525, more than a signed 32-bit int can hold, so the value is passed as
    // unsigned.
    updates.append(Update::setValue(hive, verbKey, QStringLiteral("Flags"), 0xF080004Du));
    updates.append(Update::setValue(hive, verbKey, QStringLiteral("Enabled"), true));
    updates.append(Update::setValue(hive, verbKey, QStringLiteral("Roots"), QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    return updates;
}

// The baseline of the write tests. Rows refer to it by index, so item1 is threeItems[1], and
// changing the order or number of entries changes what those rows mean.
const QStringList threeItems{QStringLiteral("root|C:\\Sync"), QStringLiteral("group|C:\\Sync\\Projects"), QStringLiteral("space|C:\\Sync\\Projects\\A")};
}

class TestRegistry : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Counts test rows, not test functions: init runs again for each row of data, so the folders
    // are named 1, 2, 3 and so on.
    int _run = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // Only checks that the directory is taken over; init replaces it before the first test
        // reads or writes anything.
        Registry::setDirectory(_dir.path());
        QCOMPARE(Registry::directory(), _dir.path());
    }

    // Each test its own hives.
    void init() { Registry::setDirectory(_dir.filePath(QString::number(++_run))); }

    // The names are chosen to get in the way of an ini file: an empty one, a lone "@", a slash,
    // which separates groups in QSettings, and a percent sequence. If "50%2F" were decoded without
    // having been encoded, it would come back as "50/".
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << "ServerUrl" << QVariant(QStringLiteral("https://cloud.example.com/"));
        QTest::newRow("number") << "Count" << QVariant(42);
        QTest::newRow("default value") << "" << QVariant(QStringLiteral("{guid}"));
        QTest::newRow("at sign") << "@" << QVariant(QStringLiteral("at"));
        QTest::newRow("slash in name") << "a/b" << QVariant(QStringLiteral("slash"));
        QTest::newRow("percent in name") << "50%2F" << QVariant(QStringLiteral("percent"));
        QTest::newRow("list") << "Multi" << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    }
    void valuesRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        const QString key = QStringLiteral("Software\\Veltaro\\Pelmor Docs");
        QVERIFY(!Registry::hasValue(Registry::Hive::LocalMachine, key, name));
        // The fallback is returned only because the value is missing, so this must run before the
        // value is set.
        QCOMPARE(Registry::value(Registry::Hive::LocalMachine, key, name, QStringLiteral("fallback")), QVariant(QStringLiteral("fallback")));
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, key, name, value));
        QVERIFY(Registry::hasValue(Registry::Hive::LocalMachine, key, name));
        QCOMPARE(Registry::value(Registry::Hive::LocalMachine, key, name).toString(), value.toString());
        // QVariant turns a list of two strings into an empty string, so for the list row this
        // comparison is the one that checks the content.
        QCOMPARE(Registry::value(Registry::Hive::LocalMachine, key, name).toStringList(), value.toStringList());
        QVERIFY(Registry::valueNames(Registry::Hive::LocalMachine, key).contains(name));
        // Hives are apart.
        QVERIFY(!Registry::hasValue(Registry::Hive::CurrentUser, key, name));
        QVERIFY(Registry::removeValue(Registry::Hive::LocalMachine, key, name));
        QVERIFY(!Registry::hasValue(Registry::Hive::LocalMachine, key, name));
        // Removing a value that is already gone counts as success.
        QVERIFY(Registry::removeValue(Registry::Hive::LocalMachine, key, name));
    }

    void keys()
    {
        const auto hive = Registry::Hive::CurrentUser;
        const QString parent = QStringLiteral("Software\\Classes\\CLSID");
        QVERIFY(!Registry::keyExists(hive, parent));
        QVERIFY(Registry::setValue(hive, parent + QStringLiteral("\\{1}"), QString(), QStringLiteral("one")));
        QVERIFY(Registry::setValue(hive, parent + QStringLiteral("\\{2}\\Inproc"), QStringLiteral("ThreadingModel"), QStringLiteral("Apartment")));
        // Nothing was written to the parent itself, nor to "{2}": a key exists as soon as there is
        // something below it.
        QVERIFY(Registry::keyExists(hive, parent));
        QVERIFY(Registry::keyExists(hive, parent + QStringLiteral("\\{2}")));
        auto children = Registry::childKeys(hive, parent);
        // Sorted so that the test does not depend on the order in which child keys are listed.
        children.sort();
        QCOMPARE(children, (QStringList{QStringLiteral("{1}"), QStringLiteral("{2}")}));
        // The default value is listed too, under its empty name.
        QCOMPARE(Registry::valueNames(hive, parent + QStringLiteral("\\{1}")), QStringList{QString()});

        // Takes the keys below with it, as the check for "{2}\Inproc" shows.
        QVERIFY(Registry::removeKey(hive, parent + QStringLiteral("\\{2}")));
        QCOMPARE(Registry::childKeys(hive, parent), QStringList{QStringLiteral("{1}")});
        QVERIFY(!Registry::keyExists(hive, parent + QStringLiteral("\\{2}\\Inproc")));
        // An empty key would mean the whole hive, and removing that is refused.
        QVERIFY(!Registry::removeKey(hive, QString()));
    }

    void settingsReadSubkeys()
    {
        const QString key = QStringLiteral("Software\\Veltaro\\Pelmor Docs");
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, key + QStringLiteral("\\Wizard"), QStringLiteral("ServerUrl"),
            QStringLiteral("https://preset.example.com")));
        // The settings object starts at the key, and levels below it are separated by slashes: the
        // value ServerUrl of the subkey Wizard is read as "Wizard/ServerUrl".
        const auto settings = Registry::settings(Registry::Hive::LocalMachine, key);
        QCOMPARE(settings->value(QStringLiteral("Wizard/ServerUrl")).toString(), QStringLiteral("https://preset.example.com"));
        QVERIFY(!settings->value(QStringLiteral("Wizard/Other")).isValid());
        QVERIFY(QFile::exists(Registry::hiveFilePath(Registry::Hive::LocalMachine)));
        QVERIFY(Registry::hiveFilePath(Registry::Hive::LocalMachine).endsWith(QStringLiteral("/HKEY_LOCAL_MACHINE.ini")));
    }

    // Each row is applied on top of registration(threeItems) and must leave the hive exactly as
    // that left it.
    void unchangedUpdatesWriteNothing_data()
    {
        QTest::addColumn<QList<Update>>("updates");
        QTest::newRow("the same registration again") << registration(threeItems);
        QTest::newRow("a text set to what it holds") << QList<Update>{Update::setValue(hive, verbKey, QStringLiteral("Icon"), QStringLiteral("program,0"))};
        QTest::newRow("a number set to what it holds") << QList<Update>{Update::setValue(hive, verbKey, QStringLiteral("Order"), 7)};
        // A number and its text count as the same value, so "7" over 7 is no change.
        QTest::newRow("a number set as its text") << QList<Update>{Update::setValue(hive, verbKey, QStringLiteral("Order"), QStringLiteral("7"))};
        QTest::newRow("a list set to what it holds")
            << QList<Update>{Update::setValue(hive, verbKey, QStringLiteral("Roots"), QStringList{QStringLiteral("a"), QStringLiteral("b")})};
        // Has to list each value that registration() sets on this key. A value added there and not
        // here would be lost by the removal, and the row would then change the hive.
        QTest::newRow("a key removed and written again")
            << QList<Update>{Update::removeKey(hive, verbKey), Update::setValue(hive, verbKey, QString(), QStringLiteral("Open")),
                   Update::setValue(hive, verbKey, QStringLiteral("Icon"), QStringLiteral("program,0")), Update::setValue(hive, verbKey, QStringLiteral("Order"), 7),
                   Update::setValue(hive, verbKey, QStringLiteral("Flags"), 0xF080004Du), Update::setValue(hive, verbKey, QStringLiteral("Enabled"), true),
                   Update::setValue(hive, verbKey, QStringLiteral("Roots"), QStringList{QStringLiteral("a"), QStringLiteral("b")})};
        QTest::newRow("a value removed and written again")
            << QList<Update>{Update::removeValue(hive, protectedKey, QStringLiteral("item1")), Update::setValue(hive, protectedKey, QStringLiteral("item1"), threeItems[1])};
        // The first update does change the value and the second restores it, so only the end state
        // of the whole batch may decide whether to write.
        QTest::newRow("a value changed and changed back")
            << QList<Update>{Update::setValue(hive, verbKey, QStringLiteral("Icon"), QStringLiteral("other,1")),
                   Update::setValue(hive, verbKey, QStringLiteral("Icon"), QStringLiteral("program,0"))};
        QTest::newRow("a key that is not there removed") << QList<Update>{Update::removeKey(hive, verbKey + QStringLiteral("\\Missing"))};
    }

    // Updates that leave the hive as it is do not touch its file: no lock, no temporary file, no sync.
    void unchangedUpdatesWriteNothing()
    {
        QFETCH(QList<Update>, updates);
        const QString file = Registry::hiveFilePath(hive);
        // Creates the file in the new folder, so this write has to happen before the counter is
        // read.
        QVERIFY(Registry::apply(registration(threeItems)));
        const auto before = FileState::of(file);
        // Without this, a file that was never written would pass as unchanged.
        QVERIFY(before.inode != 0);
        const qint64 writes = Registry::fileWrites();

        QVERIFY(Registry::apply(updates));
        QCOMPARE(Registry::fileWrites(), writes);
        QVERIFY(FileState::of(file) == before);
        // Hidden files are listed as well, so a lock or temporary file left in the folder would
        // show up next to the hive.
        QCOMPARE(QDir(Registry::directory()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});

        // The single calls alike.
        QVERIFY(Registry::setValue(hive, verbKey, QStringLiteral("Icon"), QStringLiteral("program,0")));
        QVERIFY(Registry::removeKey(hive, verbKey + QStringLiteral("\\Missing")));
        QCOMPARE(Registry::fileWrites(), writes);
        QVERIFY(FileState::of(file) == before);
    }

    // Besides the updates, each row carries the end state it expects: the items of the protected
    // key in order and the text of the icon.
    void changedUpdatesWriteOnce_data()
    {
        QTest::addColumn<QList<Update>>("updates");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("icon");
        QTest::newRow("one item changed") << registration({threeItems[0], threeItems[1], QStringLiteral("space|C:\\Sync\\Projects\\B")})
                                          << QStringList{threeItems[0], threeItems[1], QStringLiteral("space|C:\\Sync\\Projects\\B")} << "program,0";
        // Two items where there were three: item2 has to disappear, not just keep its old value.
        QTest::newRow("one item fewer") << registration(threeItems.mid(0, 2)) << threeItems.mid(0, 2) << "program,0";
        QTest::newRow("one item more") << registration(threeItems + QStringList{QStringLiteral("space|D")}) << threeItems + QStringList{QStringLiteral("space|D")}
                                       << "program,0";
        QTest::newRow("a value of the other key changed") << registration(threeItems, QStringLiteral("program,1")) << threeItems << "program,1";
        // A single update without a removal, so the three items must still be there afterwards.
        // The icon goes from "program,0" to the number 7, which reads back as "7".
        QTest::newRow("a number set as another text") << QList<Update>{Update::setValue(hive, verbKey, QStringLiteral("Icon"), 7)} << threeItems << "7";
    }

    // Updates that change the hive write its file once, whatever their number, and leave no other file.
    void changedUpdatesWriteOnce()
    {
        QFETCH(QList<Update>, updates);
        QFETCH(QStringList, items);
        QFETCH(QString, icon);
        const QString file = Registry::hiveFilePath(hive);
        QVERIFY(Registry::apply(registration(threeItems)));
        const auto before = FileState::of(file);
        const qint64 writes = Registry::fileWrites();

        QVERIFY(Registry::apply(updates));
        // The counter is compared with its earlier value because the baseline has already written
        // once. One more write is expected although most rows hold many updates.
        QCOMPARE(Registry::fileWrites(), writes + 1);
        // Only the change time is compared here, since a file system may give a freed inode number
        // to a new file.
        QVERIFY(FileState::of(file).changeTime != before.changeTime);
        QStringList names;
        for (qsizetype i = 0; i < items.size(); ++i) {
            names.append(QStringLiteral("item%1").arg(i));
            // Checks the items by position, so an item stored under the wrong number is noticed.
            QCOMPARE(Registry::value(hive, protectedKey, names.last()).toString(), items[i]);
        }
        auto stored = Registry::valueNames(hive, protectedKey);
        // Sorting as text matches the order of the numbers only up to item9, as "item10" would
        // come before "item2". The rows have at most four items.
        stored.sort();
        QCOMPARE(stored, names);
        QCOMPARE(Registry::value(hive, verbKey, QStringLiteral("Icon")).toString(), icon);
        // No row gives this list another content, so it must survive the write as it was.
        QCOMPARE(Registry::value(hive, verbKey, QStringLiteral("Roots")).toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(QDir(Registry::directory()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
    }

    // Updates of two hives write each once; a removal of a hive itself is refused and the rest is made.
    void updatesOfTwoHives()
    {
        const qint64 writes = Registry::fileWrites();
        // The updates alternate between the hives, so one write for each hive means that they are
        // grouped before writing. The empty key makes the call return false, yet C, which comes
        // after it in the batch, is stored all the same.
        QVERIFY(!Registry::apply({Update::setValue(Registry::Hive::LocalMachine, verbKey, QStringLiteral("A"), 1),
            Update::setValue(Registry::Hive::ClassesRoot, verbKey, QStringLiteral("B"), 2), Update::removeKey(Registry::Hive::ClassesRoot, QString()),
            Update::setValue(Registry::Hive::LocalMachine, verbKey, QStringLiteral("C"), 3)}));
        QCOMPARE(Registry::fileWrites(), writes + 2);
        QCOMPARE(Registry::value(Registry::Hive::LocalMachine, verbKey, QStringLiteral("C")).toInt(), 3);
        QCOMPARE(Registry::value(Registry::Hive::ClassesRoot, verbKey, QStringLiteral("B")).toInt(), 2);
    }

    // The setting is read at the first call and kept for the process, so the value must be set
    // before that call. An earlier use of the function in this program would fix the answer before
    // the test begins.
    void longPathsSettingIsReadOnce()
    {
        Registry::setValue(Registry::Hive::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
            QStringLiteral("LongPathsEnabled"), 1);
        QVERIFY(FileSystem::longPathsEnabledOnWindows());
        Registry::setValue(Registry::Hive::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
            QStringLiteral("LongPathsEnabled"), 0);
        // Still true although the registry now says 0: the answer comes from the first read.
        QVERIFY(FileSystem::longPathsEnabledOnWindows());
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
