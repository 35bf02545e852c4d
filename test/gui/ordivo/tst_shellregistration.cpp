#include "ordivo/shellregistration.h"
#include "platform/registry.h"

#if defined(HVX_TEST_WITH_COPYHOOK)
#include "copyhook/classid.h"
#include "copyhook/iniregistry.h"
#include "copyhook/operationcheck.h"
#include "copyhook/shellrecorder.h"
#endif

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace HVX;
using PlatformLayer::Registry;

namespace {
const QUuid accountA = QUuid(QStringLiteral("{0b7e4a52-5c1e-4f0e-9d55-1b2f3c4d5e6f}"));
const QUuid accountB = QUuid(QStringLiteral("{7c0d9e8f-1a2b-4c3d-8e9f-a0b1c2d3e4f5}"));
const QString program = QStringLiteral("/opt/pelmordocs/bin/pelmordocs");
constexpr auto hive = Registry::Hive::CurrentUser;

// Every value of the hive: "key|name" to the stored value, the default value under the empty name.
void dumpKey(const QString &key, QMap<QString, QVariant> &out)
{
    for (const auto &name : Registry::valueNames(hive, key)) {
        out.insert(key + QLatin1Char('|') + name, Registry::value(hive, key, name));
    }
    for (const auto &child : Registry::childKeys(hive, key)) {
        dumpKey(key.isEmpty() ? child : key + QLatin1Char('\\') + child, out);
    }
}

QMap<QString, QVariant> dump()
{
    QMap<QString, QVariant> out;
    dumpKey(QString(), out);
    return out;
}

QStringList copies(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("pelmordocs_copyhook-*.dll")}, QDir::Files, QDir::Name);
}

// Collects the warnings of the Ordivo log category while it lives.
class WarningLog
{
public:
    WarningLog()
    {
        messages().clear();
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg && qstrcmp(context.category, "gui.ordivo") == 0) {
                messages().append(message);
            }
        });
    }
    ~WarningLog() { qInstallMessageHandler(_previous); }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler _previous;
};
}

class TestShellRegistration : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _root;
    ShellRegistration::Locations _locations;

    QString path(const QString &relative) const { return _dir.filePath(relative); }

    void installLibrary(const QByteArray &content, qint64 modifiedMs)
    {
        QFile file(_locations.installedLibrary);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(modifiedMs), QFileDevice::FileModificationTime));
    }

    QString copyPathFor(qint64 size, qint64 modifiedMs) const
    {
        return QStringLiteral("%1/pelmordocs_copyhook-%2-%3.dll").arg(_locations.copyFolder).arg(size).arg(modifiedMs);
    }

    QList<ShellRegistration::SpaceFolder> fourFolders() const
    {
        return {{_root + QStringLiteral("/Progetti/PEL-1 Ponte"), QStringLiteral("space-project")},
            {_root + QStringLiteral("/Progetti futuri/Scuola"), QStringLiteral("space-future")},
            {_root + QStringLiteral("/Documenti"), QStringLiteral("space-folder")}, {_root + QStringLiteral("/Altro"), QStringLiteral("space-missing")}};
    }

    // An Ordivo answer that knows three of the four spaces.
    static Optional<Ordivo::SpacesInfo> answer()
    {
        Ordivo::SpacesInfo info;
        info.entries.insert(QStringLiteral("space-project"), {QStringLiteral("space-project"), Ordivo::SpaceKind::Project, 1, 0, QStringLiteral("PEL-1 Ponte"), true});
        info.entries.insert(QStringLiteral("space-future"), {QStringLiteral("space-future"), Ordivo::SpaceKind::FutureProject, 2, 0, QStringLiteral("Scuola"), true});
        info.entries.insert(QStringLiteral("space-folder"), {QStringLiteral("space-folder"), Ordivo::SpaceKind::SharedFolder, 0, 7, QStringLiteral("Documenti"), true});
        return info;
    }

    QVariant registered(const QString &key, const QString &name = QString()) const { return Registry::value(hive, key, name); }

    static QString classKey() { return QStringLiteral("Software\\Classes\\CLSID\\") + ShellRegistration::classId(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        Registry::setDirectory(path(QStringLiteral("registry")));
        _root = path(QStringLiteral("Pelmor Docs"));
    }

    void init()
    {
        QDir(path(QStringLiteral("registry"))).removeRecursively();
        QDir(path(QStringLiteral("local"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("program")));
        _locations = {program, path(QStringLiteral("program/pelmordocs_copyhook.dll")), path(QStringLiteral("local/copyhook"))};
        installLibrary("copy hook library", 1700000000123);
    }

    // Every key and value of the registration, and nothing else.
    void registryDump()
    {
        const QString otherRoot = path(QStringLiteral("Lavoro"));
        ShellRegistration(_locations).write(accountA, _root + QLatin1Char('/'), fourFolders(), answer(), {_root, QString(), otherRoot});

        const QString protectedKey = QStringLiteral("Software\\Veltaro\\Pelmor Docs\\Protected\\0b7e4a52-5c1e-4f0e-9d55-1b2f3c4d5e6f");
        const QString verbKey = QStringLiteral("Software\\Classes\\Directory\\shell\\PelmorDocs.OpenInOrdivo");
        const QString classKey = QStringLiteral("Software\\Classes\\CLSID\\{9628683F-43B0-47EE-A2D1-8E9AFE17A5AC}");
        const QString root = QDir::toNativeSeparators(_root);
        const QString sep = QDir::separator();
        QMap<QString, QString> expected;
        const auto expect = [&](const QString &key, const QString &value) { expected.insert(key, value); };
        expect(protectedKey + "|item0", "root|" + root);
        expect(protectedKey + "|item1", "group:projects|" + root + sep + "Progetti");
        expect(protectedKey + "|item2", "group:future|" + root + sep + "Progetti futuri");
        expect(protectedKey + "|item3", "space:project|" + root + sep + "Progetti" + sep + "PEL-1 Ponte");
        expect(protectedKey + "|item4", "space:future|" + root + sep + "Progetti futuri" + sep + "Scuola");
        expect(protectedKey + "|item5", "space:folder|" + root + sep + "Documenti");
        expect(protectedKey + "|item6", "space:other|" + root + sep + "Altro");
        expect(verbKey + "|", "Apri in Ordivo");
        expect(verbKey + "|Icon", program + ",0");
        expect(verbKey + "|AppliesTo", "System.ItemPathDisplay:~<\"" + root + "\" OR System.ItemPathDisplay:~<\"" + QDir::toNativeSeparators(otherRoot) + "\"");
        expect(verbKey + "\\command|", "\"" + program + "\" --open-in-ordivo \"%1\"");
        expect(classKey + "|", "Pelmor Docs Copy Hook");
        expect(classKey + "\\InprocServer32|", QDir::toNativeSeparators(copyPathFor(17, 1700000000123)));
        expect(classKey + "\\InprocServer32|ThreadingModel", "Apartment");
        expect("Software\\Classes\\Directory\\shellex\\CopyHookHandlers\\PelmorDocs|", "{9628683F-43B0-47EE-A2D1-8E9AFE17A5AC}");
        QMap<QString, QString> actual;
        const auto values = dump();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            QVERIFY2(it.value().userType() == QMetaType::QString, qPrintable(it.key())); // REG_SZ, every one
            actual.insert(it.key(), it.value().toString());
        }
        QCOMPARE(actual, expected);
    }

    void rewriteReplacesTheAccountsList()
    {
        ShellRegistration registration(_locations);
        const auto two = fourFolders().mid(2);
        registration.write(accountB, path(QStringLiteral("Lavoro")), two, answer(), {_root});
        const auto otherAccount = Registry::valueNames(hive, ShellRegistration::protectedFoldersKey(accountB));

        registration.write(accountA, _root, two, answer(), {_root});
        auto names = Registry::valueNames(hive, ShellRegistration::protectedFoldersKey(accountA));
        names.sort();
        QCOMPARE(names, (QStringList{"item0", "item1", "item2", "item3", "item4"}));

        registration.write(accountA, _root, two.mid(1), answer(), {_root});
        names = Registry::valueNames(hive, ShellRegistration::protectedFoldersKey(accountA));
        names.sort();
        QCOMPARE(names, (QStringList{"item0", "item1", "item2", "item3"}));
        QCOMPARE(registered(ShellRegistration::protectedFoldersKey(accountA), QStringLiteral("item3")).toString(),
            QStringLiteral("space:other|") + QDir::toNativeSeparators(_root + QStringLiteral("/Altro")));
        // Another account's folders stay as they were.
        QCOMPARE(Registry::valueNames(hive, ShellRegistration::protectedFoldersKey(accountB)), otherAccount);
        QCOMPARE(registered(ShellRegistration::protectedFoldersKey(accountB), QStringLiteral("item0")).toString(),
            QStringLiteral("root|") + QDir::toNativeSeparators(path(QStringLiteral("Lavoro"))));
    }

    // Before the first Ordivo answer, or when the server has none, every space folder is of no known kind.
    void withoutAnswer()
    {
        ShellRegistration(_locations).write(accountA, _root, fourFolders(), std::nullopt, {_root});
        QStringList kinds;
        for (int i = 0; i < 7; ++i) {
            kinds.append(registered(ShellRegistration::protectedFoldersKey(accountA), QStringLiteral("item%1").arg(i)).toString().section(QLatin1Char('|'), 0, 0));
        }
        QCOMPARE(kinds, (QStringList{"root", "group:projects", "group:future", "space:other", "space:other", "space:other", "space:other"}));
        QVERIFY(!Registry::hasValue(hive, ShellRegistration::protectedFoldersKey(accountA), QStringLiteral("item7")));
    }

    void withdrawal()
    {
        ShellRegistration registration(_locations);
        registration.write(accountA, _root, fourFolders(), answer(), {_root});
        registration.write(accountB, path(QStringLiteral("Lavoro")), {}, answer(), {_root});
        const QString keyA = ShellRegistration::protectedFoldersKey(accountA);
        const QString keyB = ShellRegistration::protectedFoldersKey(accountB);

        // The account was removed.
        ShellRegistration::withdraw(accountA);
        QVERIFY(!Registry::keyExists(hive, keyA));
        QCOMPARE(Registry::valueNames(hive, keyB).size(), 3);
        QVERIFY(Registry::keyExists(hive, classKey()));

        // The account has no sync root any more: nothing to protect, nothing else touched.
        const auto before = dump();
        registration.write(accountB, QString(), {}, answer(), {});
        QVERIFY(!Registry::keyExists(hive, keyB));
        auto after = before;
        for (const auto &name : {"item0", "item1", "item2"}) {
            after.remove(keyB + QLatin1Char('|') + QLatin1String(name));
        }
        QCOMPARE(dump(), after);
    }

    // The registration is written again at every answer of the spaces request: as it stands it touches no file,
    // a change is one write of the hive file, and so is a withdrawal.
    void repeatedRegistrationWritesOnlyChanges()
    {
        ShellRegistration registration(_locations);
        registration.write(accountA, _root, fourFolders(), answer(), {_root});
        const QString file = Registry::hiveFilePath(hive);
        const QDateTime written = QFileInfo(file).lastModified();
        const qint64 writes = Registry::fileWrites();

        registration.write(accountA, _root, fourFolders(), answer(), {_root});
        registration.write(accountA, _root, fourFolders(), answer(), {_root});
        QCOMPARE(Registry::fileWrites(), writes);
        QCOMPARE(QFileInfo(file).lastModified(), written);

        registration.write(accountA, _root, fourFolders().mid(1), answer(), {_root});
        QCOMPARE(Registry::fileWrites(), writes + 1);
        QCOMPARE(Registry::valueNames(hive, ShellRegistration::protectedFoldersKey(accountA)).size(), 6);
        registration.write(accountA, _root, fourFolders().mid(1), answer(), {_root});
        QCOMPARE(Registry::fileWrites(), writes + 1);

        ShellRegistration::withdraw(accountA);
        QCOMPARE(Registry::fileWrites(), writes + 2);
        ShellRegistration::withdraw(accountA);
        QCOMPARE(Registry::fileWrites(), writes + 2);
    }

    void oneVersionedCopy()
    {
        QVERIFY(QDir().mkpath(_locations.copyFolder + QStringLiteral("/pelmordocs_copyhook-5-6.dll")));
        for (const auto &name : {"pelmordocs_copyhook-1-2.dll", "pelmordocs_copyhook-3-4.dll", "notes.txt", "pelmordocs_copyhook.dll"}) {
            QFile file(_locations.copyFolder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ShellRegistration registration(_locations);
        registration.write(accountA, _root, {}, answer(), {_root});

        const QString first = copyPathFor(17, 1700000000123);
        QCOMPARE(copies(_locations.copyFolder), QStringList{QFileInfo(first).fileName()});
        QFile copy(first);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("copy hook library"));
        copy.close();
        // Other files and folders of any name stay.
        QVERIFY(QFileInfo::exists(_locations.copyFolder + QStringLiteral("/notes.txt")));
        QVERIFY(QFileInfo::exists(_locations.copyFolder + QStringLiteral("/pelmordocs_copyhook.dll")));
        QVERIFY(QFileInfo(_locations.copyFolder + QStringLiteral("/pelmordocs_copyhook-5-6.dll")).isDir());

        // The copy exists already: it is not made again, and a stray copy goes.
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("in use by Explorer");
        copy.close();
        QFile stray(_locations.copyFolder + QStringLiteral("/pelmordocs_copyhook-7-8.dll"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        registration.write(accountA, _root, {}, answer(), {_root});
        QCOMPARE(copies(_locations.copyFolder), QStringList{QFileInfo(first).fileName()});
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("in use by Explorer"));
        copy.close();

        // A new installation gets a new copy, which the registration then names.
        installLibrary("new copy hook library", 1700000999000);
        registration.write(accountA, _root, {}, answer(), {_root});
        const QString second = copyPathFor(21, 1700000999000);
        QCOMPARE(copies(_locations.copyFolder), QStringList{QFileInfo(second).fileName()});
        QCOMPARE(registered(classKey() + QStringLiteral("\\InprocServer32")).toString(), QDir::toNativeSeparators(second));
    }

    void failedCopy_data()
    {
        QTest::addColumn<bool>("folderBlocked");
        QTest::newRow("copy folder cannot be made") << true;
        QTest::newRow("a folder in the copy's place") << false;
    }
    void failedCopy()
    {
        QFETCH(bool, folderBlocked);
        ShellRegistration(_locations).write(accountA, _root, {}, answer(), {_root});
        const QString earlierCopy = copyPathFor(17, 1700000000123);
        const auto earlier = dump();

        installLibrary("new copy hook library", 1700000999000);
        auto locations = _locations;
        if (folderBlocked) {
            QFile blocker(path(QStringLiteral("local/file")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            locations.copyFolder = blocker.fileName() + QStringLiteral("/copyhook");
        } else {
            QVERIFY(QDir().mkpath(copyPathFor(21, 1700000999000)));
        }
        const QString failedCopy = QStringLiteral("%1/pelmordocs_copyhook-21-1700000999000.dll").arg(locations.copyFolder);

        WarningLog log;
        ShellRegistration(locations).write(accountA, _root, fourFolders(), answer(), {_root});
        QCOMPARE(log.messages(), QStringList{QStringLiteral("Copia del gestore di copia non riuscita: ") + failedCopy});

        // The protected folders are written; the registration and the earlier copy stay as they were.
        QCOMPARE(Registry::valueNames(hive, ShellRegistration::protectedFoldersKey(accountA)).size(), 7);
        const auto after = dump();
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
            if (!it.key().startsWith(QStringLiteral("Software\\Veltaro"))) {
                QCOMPARE(after.value(it.key()), it.value());
            }
        }
        QCOMPARE(registered(classKey() + QStringLiteral("\\InprocServer32")).toString(), QDir::toNativeSeparators(earlierCopy));
        QVERIFY(QFileInfo(earlierCopy).isFile());
    }

    void withoutInstalledLibrary()
    {
        QVERIFY(QFile::remove(_locations.installedLibrary));
        WarningLog log;
        ShellRegistration(_locations).write(accountA, _root, fourFolders(), answer(), {_root});
        QCOMPARE(Registry::valueNames(hive, ShellRegistration::protectedFoldersKey(accountA)).size(), 7);
        QVERIFY(Registry::keyExists(hive, QStringLiteral("Software\\Classes\\Directory\\shell\\PelmorDocs.OpenInOrdivo\\command")));
        QVERIFY(!Registry::keyExists(hive, classKey()));
        QVERIFY(!Registry::keyExists(hive, QStringLiteral("Software\\Classes\\Directory\\shellex")));
        QVERIFY(!QFileInfo::exists(_locations.copyFolder));
        QVERIFY(log.messages().isEmpty());
    }

    void standardLocations()
    {
        const auto standard = ShellRegistration::Locations::standard();
        QCOMPARE(standard.programPath, QCoreApplication::applicationFilePath());
        QCOMPARE(standard.installedLibrary, QCoreApplication::applicationDirPath() + QStringLiteral("/pelmordocs_copyhook.dll"));
        QCOMPARE(standard.copyFolder, QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/copyhook"));
        // The build places the copy hook beside the programs.
        QVERIFY(QFileInfo(standard.installedLibrary).isFile());
    }

#if defined(HVX_TEST_WITH_COPYHOOK)
    // The copy hook reads what the registration writes and starts the program the verb names.
    void copyHookReadsTheRegistration()
    {
        QCOMPARE(ShellRegistration::classId(), QString::fromStdU16String(CopyHook::registryForm(CopyHook::classId)));
        ShellRegistration(_locations).write(accountA, _root, fourFolders(), answer(), {_root});

        CopyHook::IniRegistry registry(path(QStringLiteral("registry")).toStdString());
        CopyHook::ShellRecorder shell(CopyHook::IdYes);
        const auto ask = [&](unsigned operation, const QString &source, const QString &destination) {
            return CopyHook::copyCallback(nullptr, operation, source.toStdU16String().c_str(), destination.toStdU16String().c_str(), registry, shell);
        };
        const QString future = _root + QStringLiteral("/Progetti futuri/Scuola");
        QCOMPARE(ask(CopyHook::OperationRename, _root, _root + QStringLiteral("2")), CopyHook::IdNo);
        QCOMPARE(ask(CopyHook::OperationDelete, _root + QStringLiteral("/Progetti"), QString()), CopyHook::IdNo);
        QCOMPARE(ask(CopyHook::OperationDelete, _root + QStringLiteral("/Documenti/a.txt"), QString()), CopyHook::IdYes);
        QCOMPARE(ask(CopyHook::OperationMove, future, _root + QStringLiteral("/Progetti/Scuola")), CopyHook::IdNo);

        const auto boxes = shell.boxes();
        QCOMPARE(boxes.size(), 3u);
        QCOMPARE(QString::fromStdU16String(boxes[2].caption), QStringLiteral("Pubblicare «Scuola»?"));
        const auto starts = shell.starts();
        QCOMPARE(starts.size(), 1u);
        QCOMPARE(QString::fromStdU16String(starts[0].file), program);
        QString normalised = future;
        normalised.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QCOMPARE(QString::fromStdU16String(starts[0].parameters), QStringLiteral("--ordivo-publish \"%1\"").arg(normalised));

        // Withdrawn, the account's folders are free again.
        ShellRegistration::withdraw(accountA);
        QCOMPARE(ask(CopyHook::OperationRename, _root, _root + QStringLiteral("2")), CopyHook::IdYes);
    }
#endif
};

QTEST_MAIN(TestShellRegistration)
#include "tst_shellregistration.moc"
