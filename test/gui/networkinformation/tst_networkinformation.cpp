/*
 * Checks how a forced captive portal and the state reported by the system combine into one
 * effective state, and which change signals come out of it. The tests share one NetworkInformation
 * instance, feed it system states by hand and count signals with spies.
 */
#include "networkinformation/networkinformation.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using State = NetworkInformation::SystemState;

class TestNetworkInformation : public QObject
{
    Q_OBJECT

    NetworkInformation *info() { return NetworkInformation::instance(); }

private Q_SLOTS:
    // The instance outlives each test, and systemChanges() ends with the portal still forced, so
    // both inputs are reset here.
    void init()
    {
        info()->setForcedCaptivePortal(false);
        info()->setSystemStateForTesting(State{});
    }

    void oneInstance() { QCOMPARE(NetworkInformation::instance(), NetworkInformation::instance()); }

    void forcedCaptivePortal_data()
    {
        QTest::addColumn<bool>("systemPortal");
        QTest::addColumn<QList<bool>>("expected");
        // On and off again: each switch changes the effective state, unless the system reports a portal itself.
        QTest::newRow("no portal") << false << QList<bool>{true, false};
        // The effective state is already true and stays true throughout, so neither switch emits a
        // signal.
        QTest::newRow("system portal") << true << QList<bool>{};
    }

    void forcedCaptivePortal()
    {
        QFETCH(bool, systemPortal);
        QFETCH(QList<bool>, expected);
        // Set before the spy exists, so that this change is not among the recorded ones.
        info()->setSystemStateForTesting(State{QNetworkInformation::Reachability::Online, false, systemPortal});
        QSignalSpy changed(info(), &NetworkInformation::isBehindCaptivePortalChanged);
        info()->setForcedCaptivePortal(true);
        QVERIFY(info()->isBehindCaptivePortal());
        QVERIFY(info()->isForcedCaptivePortal());
        // The same value again changes nothing and says nothing.
        info()->setForcedCaptivePortal(true);
        info()->setForcedCaptivePortal(false);
        QCOMPARE(info()->isBehindCaptivePortal(), systemPortal);
        QList<bool> seen;
        // The signal's argument is the new effective state. Without a system portal the calls
        // true, true, false give the list true, false.
        for (const auto &args : changed) {
            seen.append(args.first().toBool());
        }
        QCOMPARE(seen, expected);
    }

    // While forced, the system's own changes of the portal state are swallowed; the other changes pass.
    void systemChanges()
    {
        QSignalSpy portal(info(), &NetworkInformation::isBehindCaptivePortalChanged);
        QSignalSpy metered(info(), &NetworkInformation::isMeteredChanged);
        QSignalSpy reachability(info(), &NetworkInformation::reachabilityChanged);

        // All three properties change in one call, and each reports its own change once.
        info()->setSystemStateForTesting(State{QNetworkInformation::Reachability::Site, true, true});
        QCOMPARE(portal.count(), 1);
        QCOMPARE(metered.count(), 1);
        QVERIFY(info()->isMetered());
        QCOMPARE(reachability.first().first().value<QNetworkInformation::Reachability>(), QNetworkInformation::Reachability::Site);

        // The default state has no portal, so the signal comes a second time, now with false.
        info()->setSystemStateForTesting(State{});
        QCOMPARE(portal.count(), 2);
        QCOMPARE(portal.last().first().toBool(), false);

        info()->setForcedCaptivePortal(true);
        // Forcing has itself emitted a signal; it is cleared so that the count below covers the
        // system's changes alone.
        portal.clear();
        info()->setSystemStateForTesting(State{QNetworkInformation::Reachability::Online, false, true});
        info()->setSystemStateForTesting(State{});
        // The system's portal went on and off again, but the forced one kept the effective state
        // at true.
        QCOMPARE(portal.count(), 0);
        QVERIFY(info()->isBehindCaptivePortal());
    }
};

QTEST_MAIN(TestNetworkInformation)
#include "tst_networkinformation.moc"
