#include "common/remotepermissions/remotepermissions.h"

#include <QtTest/QTest>

using namespace HVX;

namespace {
struct Letter
{
    RemotePermissions::Permissions permission;
    char letter;
};

constexpr Letter allLetters[] = {
    {RemotePermissions::PermissionWrite, 'W'},
    {RemotePermissions::PermissionDelete, 'D'},
    {RemotePermissions::PermissionRename, 'N'},
    {RemotePermissions::PermissionMove, 'V'},
    {RemotePermissions::PermissionAddFile, 'C'},
    {RemotePermissions::PermissionAddSubfolder, 'K'},
    {RemotePermissions::PermissionReshare, 'R'},
    {RemotePermissions::PermissionShared, 'S'},
    {RemotePermissions::PermissionLetterM, 'M'},
    {RemotePermissions::PermissionLetterLowerM, 'm'},
    {RemotePermissions::PermissionLetterZ, 'z'},
};
}

class TestRemotePermissions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nullAndEmptyDiffer()
    {
        const RemotePermissions none;
        QVERIFY(none.isNull());
        QVERIFY(none.toDbValue().isEmpty());
        QVERIFY(none.toString().isEmpty());
        QVERIFY(RemotePermissions::fromDbValue(QByteArray()).isNull());

        const auto empty = RemotePermissions::fromServerString(QString());
        QVERIFY(!empty.isNull());
        QCOMPARE(empty.toDbValue(), QByteArray(" "));
        QCOMPARE(empty.toString(), QStringLiteral(" "));
        const auto readBack = RemotePermissions::fromDbValue(" ");
        QVERIFY(!readBack.isNull());
        QCOMPARE(readBack, empty);
        QVERIFY(empty != none);
    }

    void eachLetterIsItsOwnBit()
    {
        for (const auto &entry : allLetters) {
            const QByteArray letter(1, entry.letter);
            const auto perm = RemotePermissions::fromServerString(QString::fromLatin1(letter));
            QVERIFY(!perm.isNull());
            for (const auto &other : allLetters) {
                QCOMPARE(perm.hasPermission(other.permission), other.permission == entry.permission);
            }
            QCOMPARE(perm.toDbValue(), letter);
            QCOMPARE(RemotePermissions::fromDbValue(letter), perm);
        }
    }

    void serverForms_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("db");

        QTest::newRow("table order") << QStringLiteral("RDNVCKW") << QByteArray("WDNVCKR");
        QTest::newRow("reversed") << QStringLiteral("WKCVNDR") << QByteArray("WDNVCKR");
        QTest::newRow("every letter") << QStringLiteral("zmMSRKCVNDW") << QByteArray("WDNVCKRSMmz");
        QTest::newRow("repeated letters") << QStringLiteral("WWDD") << QByteArray("WD");
        QTest::newRow("unknown letters ignored") << QStringLiteral("XWYZ1D") << QByteArray("WD");
        QTest::newRow("only unknown letters") << QStringLiteral("XY?") << QByteArray(" ");
        QTest::newRow("blank is not a letter") << QStringLiteral(" W ") << QByteArray("W");
        QTest::newRow("lower and upper M differ") << QStringLiteral("m") << QByteArray("m");
        QTest::newRow("lower w is not W") << QStringLiteral("wd") << QByteArray(" ");
        QTest::newRow("non-ASCII ignored") << QStringLiteral("\u00e9W\u00fc") << QByteArray("W");
        // The low byte of these code points is 'W' and 'D'; they must not alias the letters.
        QTest::newRow("code points above 255") << QStringLiteral("\u0157\u0144") << QByteArray(" ");
    }
    void serverForms()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, db);

        const auto perm = RemotePermissions::fromServerString(server);
        QVERIFY(!perm.isNull());
        QCOMPARE(perm.toDbValue(), db);
        QCOMPARE(perm.toString(), QString::fromLatin1(db));
        QCOMPARE(RemotePermissions::fromDbValue(perm.toDbValue()), perm);
    }

    void databaseForms_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("normalised");

        QTest::newRow("letters") << QByteArray("WDNVCKR") << QByteArray("WDNVCKR");
        QTest::newRow("out of order") << QByteArray("RW") << QByteArray("WR");
        QTest::newRow("blank among letters") << QByteArray("W D") << QByteArray("WD");
        QTest::newRow("unknown bytes") << QByteArray("W\xff?D") << QByteArray("WD");
        QTest::newRow("stops at a zero byte") << QByteArray("W\0D", 3) << QByteArray("W");
        QTest::newRow("zero byte first") << QByteArray("\0W", 2) << QByteArray(" ");
    }
    void databaseForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, normalised);

        const auto perm = RemotePermissions::fromDbValue(stored);
        QVERIFY(!perm.isNull());
        QCOMPARE(perm.toDbValue(), normalised);
    }

    void setAndUnset()
    {
        RemotePermissions perm;
        perm.setPermission(RemotePermissions::PermissionShared);
        QVERIFY(!perm.isNull());
        QVERIFY(perm.hasPermission(RemotePermissions::PermissionShared));
        QCOMPARE(perm.toDbValue(), QByteArray("S"));

        perm.setPermission(RemotePermissions::PermissionWrite);
        QCOMPARE(perm.toDbValue(), QByteArray("WS"));

        perm.unsetPermission(RemotePermissions::PermissionShared);
        perm.unsetPermission(RemotePermissions::PermissionWrite);
        QVERIFY(!perm.hasPermission(RemotePermissions::PermissionWrite));
        QVERIFY(!perm.isNull());
        QCOMPARE(perm.toDbValue(), QByteArray(" "));

        // Clearing a bit that is not set changes nothing; a null set stays null.
        RemotePermissions none;
        none.unsetPermission(RemotePermissions::PermissionDelete);
        QVERIFY(none.isNull());
        QCOMPARE(RemotePermissions::notNullMask, 1);
    }

    void copiesAreValues()
    {
        auto perm = RemotePermissions::fromServerString(QStringLiteral("WD"));
        const RemotePermissions copy = perm;
        perm.unsetPermission(RemotePermissions::PermissionWrite);
        QCOMPARE(copy.toDbValue(), QByteArray("WD"));
        QCOMPARE(perm.toDbValue(), QByteArray("D"));
        QVERIFY(copy != perm);
        static_assert(sizeof(RemotePermissions) == 2);
    }
};

QTEST_GUILESS_MAIN(TestRemotePermissions)
#include "tst_remotepermissions.moc"
