#include "common/filesystembase/filesystembase.h"
#include "platform/registry.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using PlatformLayer::Registry;

class TestRegistry : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        Registry::setDirectory(_dir.path());
        QCOMPARE(Registry::directory(), _dir.path());
    }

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
        QCOMPARE(Registry::value(Registry::Hive::LocalMachine, key, name, QStringLiteral("fallback")), QVariant(QStringLiteral("fallback")));
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, key, name, value));
        QVERIFY(Registry::hasValue(Registry::Hive::LocalMachine, key, name));
        QCOMPARE(Registry::value(Registry::Hive::LocalMachine, key, name).toString(), value.toString());
        QCOMPARE(Registry::value(Registry::Hive::LocalMachine, key, name).toStringList(), value.toStringList());
        QVERIFY(Registry::valueNames(Registry::Hive::LocalMachine, key).contains(name));
        // Hives are apart.
        QVERIFY(!Registry::hasValue(Registry::Hive::CurrentUser, key, name));
        QVERIFY(Registry::removeValue(Registry::Hive::LocalMachine, key, name));
        QVERIFY(!Registry::hasValue(Registry::Hive::LocalMachine, key, name));
        QVERIFY(Registry::removeValue(Registry::Hive::LocalMachine, key, name));
    }

    void keys()
    {
        const auto hive = Registry::Hive::CurrentUser;
        const QString parent = QStringLiteral("Software\\Classes\\CLSID");
        QVERIFY(!Registry::keyExists(hive, parent));
        QVERIFY(Registry::setValue(hive, parent + QStringLiteral("\\{1}"), QString(), QStringLiteral("one")));
        QVERIFY(Registry::setValue(hive, parent + QStringLiteral("\\{2}\\Inproc"), QStringLiteral("ThreadingModel"), QStringLiteral("Apartment")));
        QVERIFY(Registry::keyExists(hive, parent));
        QVERIFY(Registry::keyExists(hive, parent + QStringLiteral("\\{2}")));
        auto children = Registry::childKeys(hive, parent);
        children.sort();
        QCOMPARE(children, (QStringList{QStringLiteral("{1}"), QStringLiteral("{2}")}));
        QCOMPARE(Registry::valueNames(hive, parent + QStringLiteral("\\{1}")), QStringList{QString()});

        QVERIFY(Registry::removeKey(hive, parent + QStringLiteral("\\{2}")));
        QCOMPARE(Registry::childKeys(hive, parent), QStringList{QStringLiteral("{1}")});
        QVERIFY(!Registry::keyExists(hive, parent + QStringLiteral("\\{2}\\Inproc")));
        QVERIFY(!Registry::removeKey(hive, QString()));
    }

    void settingsReadSubkeys()
    {
        const QString key = QStringLiteral("Software\\Veltaro\\Pelmor Docs");
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, key + QStringLiteral("\\Wizard"), QStringLiteral("ServerUrl"),
            QStringLiteral("https://preset.example.com")));
        const auto settings = Registry::settings(Registry::Hive::LocalMachine, key);
        QCOMPARE(settings->value(QStringLiteral("Wizard/ServerUrl")).toString(), QStringLiteral("https://preset.example.com"));
        QVERIFY(!settings->value(QStringLiteral("Wizard/Other")).isValid());
        QVERIFY(QFile::exists(Registry::hiveFilePath(Registry::Hive::LocalMachine)));
        QVERIFY(Registry::hiveFilePath(Registry::Hive::LocalMachine).endsWith(QStringLiteral("/HKEY_LOCAL_MACHINE.ini")));
    }

    void longPathsSettingIsReadOnce()
    {
        Registry::setValue(Registry::Hive::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
            QStringLiteral("LongPathsEnabled"), 1);
        QVERIFY(FileSystem::longPathsEnabledOnWindows());
        Registry::setValue(Registry::Hive::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
            QStringLiteral("LongPathsEnabled"), 0);
        QVERIFY(FileSystem::longPathsEnabledOnWindows());
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
