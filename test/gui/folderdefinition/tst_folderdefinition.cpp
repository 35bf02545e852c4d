/*
 * Checks how FolderDefinition reads, normalises and writes its settings, against an ini file in a
 * temporary directory. The tests share state through that file and through a file system name set
 * for the directory, so cleanup() resets both after each test or data row. The virtual files rows
 * steer the back end by that name: it accepts one name and refuses others with a reason. Expected
 * warnings have to be registered before load() runs, since load() is what prints them.
 */
#include "folderdefinition/folderdefinition.h"
#include "platform/volumes.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;

// The "mode" column of virtualFilesMode_data() passes this enum through Qt's meta-type system.
Q_DECLARE_METATYPE(HVX::Vfs::Mode)

// One element of the "Folders" array: keys, defaults and the move to virtual files. The program folder holds the
// tests' Cloud Files back end, which takes folders on NTFS volumes only.
class TestFolderDefinition : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Gives a new object on the same file with each call. QSettings objects on one file within a
    // process see each other's changes at once, so a second object can check what the first one
    // wrote.
    std::unique_ptr<QSettings> settings() { return std::make_unique<QSettings>(_dir.filePath(u"folders.ini"_qs), QSettings::IniFormat); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // A failure here skips the test functions, rather than letting the rows that expect
        // WindowsCfApi fail one by one for a reason that is hard to see.
        QVERIFY(VfsPluginManager::instance().isVfsPluginAvailable(Vfs::Mode::WindowsCfApi));
    }

    void cleanup()
    {
        // The name is held outside this object and would outlive the row that set it: a "refused"
        // row running after an "NTFS" row would then be accepted.
        PlatformLayer::Volumes::setFileSystemNameForTesting(_dir.path(), QString());
        settings()->clear();
    }

    void defaultsOfMissingKeys()
    {
        auto s = settings();
        // A priority that is no number must count as 0 and not stop the load.
        s->setValue(u"priority"_qs, u"not a number"_qs);
        // With no stored mode load() tries to switch virtual files on, and the refusal leaves the
        // mode at Off. QtTest fails a test whose announced message never comes, so this line also
        // proves the attempt.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Failed to upgrade"_qs));
        const auto d = FolderDefinition::load(*s);
        QVERIFY(!d.paused);
        QVERIFY(d.ignoreHiddenFiles);
        QVERIFY(!d.isDeployed());
        QCOMPARE(d.priority(), 0u);
        QCOMPARE(d.localPath(), u"/"_qs);
        QVERIFY(d.journalPath.isEmpty());
        QVERIFY(d.accountUUID().isNull());
        QVERIFY(d.webDavUrl().isEmpty());
        QCOMPARE(d.virtualFilesMode, Vfs::Mode::Off);
        QVERIFY(d.hasKnownVirtualFilesMode());
    }

    void setLocalPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        // The stored form uses forward slashes and ends in one slash: "C:/Users/a/Space" gains it,
        // "C:/Users/a/Space/" doesn't get a second.
        QTest::newRow("without slash") << "C:/Users/a/Space" << "C:/Users/a/Space/";
        QTest::newRow("with slash") << "C:/Users/a/Space/" << "C:/Users/a/Space/";
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("native") << QDir::toNativeSeparators(u"/home/a/Space"_qs) << "/home/a/Space/";
    }

    void setLocalPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        FolderDefinition d({}, {}, {}, {});
        d.setLocalPath(path);
        QCOMPARE(d.localPath(), stored);
    }

    void absoluteJournalPath_data()
    {
        QTest::addColumn<QString>("journalPath");
        QTest::addColumn<QString>("absolute");
        // A relative journal path is resolved against the local path, "C:/S/" plus
        // ".sync_journal.db"; an absolute one ignores the local path.
        QTest::newRow("relative") << ".sync_journal.db" << "C:/S/.sync_journal.db";
        QTest::newRow("absolute") << "/var/journals/s.db" << "/var/journals/s.db";
    }

    void absoluteJournalPath()
    {
        QFETCH(QString, journalPath);
        QFETCH(QString, absolute);
        FolderDefinition d({}, {}, {}, {});
        d.setLocalPath(u"C:/S/"_qs);
        d.journalPath = journalPath;
        QCOMPARE(d.absoluteJournalPath(), absolute);
    }

    // Saving and loading gives every field back; the deployed flag only passes through.
    void saveAndLoadAgain()
    {
        FolderDefinition d(QUuid::createUuid(), QUrl(u"https://example.org/dav/spaces/s1"_qs), u"s1"_qs, u"Team"_qs);
        d.setLocalPath(_dir.filePath(u"Team"_qs));
        d.journalPath = u".sync_journal.db"_qs;
        d.paused = true;
        d.ignoreHiddenFiles = false;
        d.setPriority(7);
        auto s = settings();
        s->setValue(u"deployed"_qs, true);
        FolderDefinition::save(*s, d);
        // save() may have replaced the flag with that of d, which isn't deployed, so it is written
        // once more to make sure load() meets true.
        s->setValue(u"deployed"_qs, true);

        // The upgrade is tried here too, so saving a freshly built definition doesn't count as a
        // choice of plain files. Once a definition has gone through load(), it is saved as "off",
        // as the end of this test checks.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Failed to upgrade"_qs));
        const auto loaded = FolderDefinition::load(*s);
        QCOMPARE(loaded.accountUUID(), d.accountUUID());
        QCOMPARE(loaded.webDavUrl(), d.webDavUrl());
        QCOMPARE(loaded.spaceId(), d.spaceId());
        QCOMPARE(loaded.displayName(), d.displayName());
        QCOMPARE(loaded.localPath(), d.localPath());
        QCOMPARE(loaded.journalPath, d.journalPath);
        QCOMPARE(loaded.paused, true);
        QCOMPARE(loaded.ignoreHiddenFiles, false);
        QCOMPARE(loaded.priority(), 7u);
        QVERIFY(loaded.isDeployed());
        QCOMPARE(loaded.virtualFilesMode, Vfs::Mode::Off);

        auto again = settings();
        // Emptied first, so that the keys read below can only come from the second save().
        again->clear();
        FolderDefinition::save(*again, loaded);
        QCOMPARE(again->value(u"deployed"_qs).toBool(), true);
        QCOMPARE(again->value(u"virtualFilesMode"_qs).toString(), u"off"_qs);
    }

    void virtualFilesMode_data()
    {
        // An invalid QVariant stands for a key that isn't written at all, which load() treats
        // differently from a stored "off".
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<Vfs::Mode>("mode");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QStringList>("warnings");

        const QString refused = u"^Failed to upgrade .* to HVX::Vfs::Mode::WindowsCfApi \"Cloud Files need an NTFS volume\""_qs;
        const QString unknown = u"^Unknown virtualFilesMode: \"teleport\" assuming 'off'"_qs;
        QTest::newRow("none stored, the back end takes it") << QVariant() << "NTFS" << Vfs::Mode::WindowsCfApi << true << QStringList();
        QTest::newRow("none stored, refused") << QVariant() << "" << Vfs::Mode::Off << true << QStringList{refused};
        // The user chose plain files: that stays so.
        QTest::newRow("off stays off") << QVariant(u"off"_qs) << "NTFS" << Vfs::Mode::Off << true << QStringList();
        QTest::newRow("cfapi") << QVariant(u"cfapi"_qs) << "NTFS" << Vfs::Mode::WindowsCfApi << true << QStringList();
        QTest::newRow("openvfs") << QVariant(u"openvfs"_qs) << "NTFS" << Vfs::Mode::OpenVFS << true << QStringList();
        QTest::newRow("ReFS") << QVariant() << "ReFS" << Vfs::Mode::Off << true
                              << QStringList{u"^Failed to upgrade .* to HVX::Vfs::Mode::WindowsCfApi \"ReFS is currently not supported.\""_qs};
        // An unknown text ends as Off even where the back end would accept the folder, and "known"
        // is false so that a caller can tell it from a chosen "off".
        QTest::newRow("unknown, the back end takes it") << QVariant(u"teleport"_qs) << "NTFS" << Vfs::Mode::Off << false << QStringList{unknown};
        QTest::newRow("unknown, refused") << QVariant(u"teleport"_qs) << "" << Vfs::Mode::Off << false << QStringList{refused, unknown};
    }

    void virtualFilesMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, fileSystem);
        QFETCH(Vfs::Mode, mode);
        QFETCH(bool, known);
        QFETCH(QStringList, warnings);

        const QString folder = _dir.filePath(u"space"_qs);
        QVERIFY(QDir().mkpath(folder));
        // The name is set for the parent directory and holds for the folder "space" below it.
        if (!fileSystem.isEmpty()) {
            PlatformLayer::Volumes::setFileSystemNameForTesting(_dir.path(), fileSystem);
        }
        auto s = settings();
        s->setValue(u"localPath"_qs, folder);
        if (stored.isValid()) {
            s->setValue(u"virtualFilesMode"_qs, stored);
        }
        for (const auto &warning : warnings) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        }
        // Warnings registered above are consumed first, so this fails the row on one that it
        // doesn't list, including rows that expect none.
        QTest::failOnWarning(QRegularExpression(u".*"_qs));
        const auto d = FolderDefinition::load(*s);
        QCOMPARE(d.virtualFilesMode, mode);
        QCOMPARE(d.hasKnownVirtualFilesMode(), known);
    }
};

QTEST_MAIN(TestFolderDefinition)
#include "tst_folderdefinition.moc"
