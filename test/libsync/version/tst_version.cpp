/*
 * Pins the library's version to 4.0.0 with build number 5, so a version bump has to change these
 * expectations too.
 */
#include "version/version.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

using namespace HVX;

class TestVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildValues()
    {
        QCOMPARE(Version::version(), QVersionNumber(4, 0, 0));
        QCOMPARE(Version::versionWithBuildNumber(), QVersionNumber({4, 0, 0, 5}));
        QCOMPARE(Version::buildNumber(), 5);
        QCOMPARE(Version::displayString(), QStringLiteral("4.0.0.5"));
        QCOMPARE(Version::displayString(), Version::versionWithBuildNumber().toString());
        QVERIFY(!Version::isBeta());
        QVERIFY(!Version::withUpdateNotification());
    }

    void commitIdentifier()
    {
        // Both ends are anchored, so an abbreviated hash or one with capital letters fails.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(Version::gitSha()).hasMatch());
    }

    // Compares addresses: version() has to return a reference to one lasting object, not a
    // temporary.
    void referencesAreStable() { QCOMPARE(&Version::version(), &Version::version()); }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
