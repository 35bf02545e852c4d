/*
 * Checks where GlobalConfig finds a setting: in the policy keys, in the machine-wide key or in the
 * default given by the caller. The tests write values through Registry, whose directory is set to
 * a temporary folder, and read them back through the static getters. Qt Test runs initTestCase
 * once and init before each test function, so a test starts without values left by another and has
 * to write what it needs.
 */
#include "platform/registry.h"
#include "policies/globalconfig.h"
#include "presetserver.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

using namespace HVX;
using PlatformLayer::Registry;

namespace {
// Policies are looked up under this path in both hives.
const QString policyKey = QStringLiteral("Software\\Policies\\Veltaro\\Pelmor Docs");
// The same path without the Policies part; getValue takes it from the LocalMachine hive, not from
// the user's.
const QString machineKey = QStringLiteral("Software\\Veltaro\\Pelmor Docs");
}

class TestGlobalConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        Registry::setDirectory(_dir.filePath(QStringLiteral("registry")));
    }

    void init()
    {
        // Both key constants lie below Software, so removing that one tree per hive clears
        // whatever a test wrote.
        Registry::removeKey(Registry::Hive::CurrentUser, QStringLiteral("Software"));
        Registry::removeKey(Registry::Hive::LocalMachine, QStringLiteral("Software"));
    }

    void noValuesGiveDefaults()
    {
        QCOMPARE(GlobalConfig::getPolicySetting(QStringLiteral("skipUpdateCheck"), true), QVariant(true));
        // Without a default the result is an invalid QVariant, which lets a caller tell a missing
        // policy from one set to 0.
        QVERIFY(!GlobalConfig::getPolicySetting(QStringLiteral("skipUpdateCheck")).isValid());
        QCOMPARE(GlobalConfig::getValue(QStringLiteral("BWLimit/downloadLimit"), 80), QVariant(80));
        QCOMPARE(GlobalConfig::serverUrl(), QUrl(QStringLiteral(HVX_PRESET_SERVER_URL)));
    }

    void machinePolicyAlone()
    {
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, policyKey, QStringLiteral("skipUpdateCheck"), 1));
        QCOMPARE(GlobalConfig::getPolicySetting(QStringLiteral("skipUpdateCheck"), false).toInt(), 1);
    }

    void userPolicyWinsOverMachinePolicy()
    {
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, policyKey, QStringLiteral("skipUpdateCheck"), 1));
        QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, policyKey, QStringLiteral("skipUpdateCheck"), 0));
        // The machine policy and the default would both read as 1 here, so a 0 can come only from
        // the user hive.
        QCOMPARE(GlobalConfig::getPolicySetting(QStringLiteral("skipUpdateCheck"), true).toInt(), 0);
    }

    void policiesInSubkeys()
    {
        // A slash in the setting name stands for a subkey: BWLimit/uploadLimit is the value
        // uploadLimit in the key BWLimit.
        QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, policyKey + QStringLiteral("\\BWLimit"), QStringLiteral("uploadLimit"), 5));
        QCOMPARE(GlobalConfig::getPolicySetting(QStringLiteral("BWLimit/uploadLimit"), 10).toInt(), 5);
    }

    void policiesOfOtherProductsAreIgnored()
    {
        QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, QStringLiteral("Software\\Policies\\Veltaro\\Other"),
            QStringLiteral("skipUpdateCheck"), 1));
        // The right product but outside Policies, so it must not count as a policy either.
        QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, machineKey, QStringLiteral("skipUpdateCheck"), 1));
        QCOMPARE(GlobalConfig::getPolicySetting(QStringLiteral("skipUpdateCheck"), false), QVariant(false));
    }

    void machineValues()
    {
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, machineKey + QStringLiteral("\\BWLimit"), QStringLiteral("downloadLimit"), 200));
        QCOMPARE(GlobalConfig::getValue(QStringLiteral("BWLimit/downloadLimit"), 80).toInt(), 200);
        // A policy is no machine-wide value, and a user's key is not the machine's.
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, policyKey, QStringLiteral("moveToTrash"), 1));
        QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, machineKey, QStringLiteral("moveToTrash"), 1));
        QCOMPARE(GlobalConfig::getValue(QStringLiteral("moveToTrash"), false), QVariant(false));
    }

    void machineValuesChangeWhileOpen()
    {
        // Reading before the value exists matters: a lookup that remembered this miss would fail
        // the next comparison.
        QCOMPARE(GlobalConfig::getValue(QStringLiteral("pauseWhenMetered"), false), QVariant(false));
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, machineKey, QStringLiteral("pauseWhenMetered"), 1));
        QCOMPARE(GlobalConfig::getValue(QStringLiteral("pauseWhenMetered"), false).toInt(), 1);
        QVERIFY(Registry::removeValue(Registry::Hive::LocalMachine, machineKey, QStringLiteral("pauseWhenMetered")));
        QCOMPARE(GlobalConfig::getValue(QStringLiteral("pauseWhenMetered"), false), QVariant(false));
    }

    void presetServerUrl()
    {
        QVERIFY(Registry::setValue(Registry::Hive::LocalMachine, machineKey + QStringLiteral("\\Wizard"), QStringLiteral("ServerUrl"),
            QStringLiteral("https://files.example.org/")));
        QCOMPARE(GlobalConfig::serverUrl(), QUrl(QStringLiteral("https://files.example.org/")));

        // The property is read by name through the meta-object, which needs an instance, and has
        // to agree with the static getter.
        GlobalConfig config;
        QCOMPARE(config.property("serverUrl").toUrl(), QUrl(QStringLiteral("https://files.example.org/")));
    }
};

QTEST_GUILESS_MAIN(TestGlobalConfig)
#include "tst_globalconfig.moc"
