/*
 * Pins the path hash to fixed numbers through pathHash for text and for bytes and through
 * jenkinsHash64, then checks parentHash against pathHash. A change that breaks these numbers would
 * leave the rows of existing journals unfindable.
 */
#include "common/journal/pathhash.h"

#include <QtTest/QTest>

using namespace HVX;

// The expected values were worked out step by step from the 64-bit Jenkins hash (lookup8, level 0)
// with an independent implementation; a journal written by any build keys its rows by exactly these.
class TestPathHash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownValues_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("hash");

        QTest::newRow("empty") << QString() << Q_INT64_C(-8235331962034358849);
        QTest::newRow("one byte") << QStringLiteral("a") << Q_INT64_C(2110215103713784748);
        QTest::newRow("child") << QStringLiteral("a/b") << Q_INT64_C(-1132705550295867721);
        QTest::newRow("8 bytes: a full") << QStringLiteral("abcdefgh") << Q_INT64_C(2066058033893497439);
        QTest::newRow("23 bytes: longest tail") << QStringLiteral("abcdefghijklmnopqrstuvw") << Q_INT64_C(-2518974035762638620);
        // The hash takes 24 bytes at a time: 23 bytes are all tail, 24 are one block with nothing
        // left, 31 are one block and 7 bytes.
        QTest::newRow("24 bytes: one block, empty tail") << QStringLiteral("abcdefghijklmnopqrstuvwx") << Q_INT64_C(-6239144262267182727);
        QTest::newRow("31 bytes: block and tail") << QStringLiteral("folder/sub/file with spaces.txt") << Q_INT64_C(-9095963775715126695);
        // Read as signed char, UTF-8 bytes above 127 would turn negative and change the sums.
        QTest::newRow("non-ASCII bytes are unsigned") << QStringLiteral("Ünïcødé/ファイル.txt") << Q_INT64_C(-6403171702906117405);
    }

    void knownValues()
    {
        QFETCH(QString, path);
        QFETCH(qint64, hash);
        QCOMPARE(pathHash(path), hash);
        QCOMPARE(pathHash(path.toUtf8()), hash);
        const QByteArray bytes = path.toUtf8();
        QCOMPARE(static_cast<qint64>(jenkinsHash64(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), 0)), hash);
    }

    void parentHashIsThePathHashOfTheParent()
    {
        QCOMPARE(static_cast<qint64>(parentHash("a/b", 3)), pathHash(QStringLiteral("a")));
        // Without a slash the parent is the root, whose path is empty.
        QCOMPARE(static_cast<qint64>(parentHash("a", 1)), pathHash(QString()));
        QCOMPARE(static_cast<qint64>(parentHash("x/y/z", 5)), pathHash(QStringLiteral("x/y")));
        // The empty path is its own parent: this is the number of the "empty" row above.
        QCOMPARE(static_cast<qint64>(parentHash("", 0)), Q_INT64_C(-8235331962034358849));
    }

    void levelSeedsTheHash()
    {
        const QByteArray bytes("a/b");
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        // Same bytes and length, so only the level can make the difference.
        QVERIFY(jenkinsHash64(data, bytes.size(), 1) != jenkinsHash64(data, bytes.size(), 0));
    }
};

QTEST_GUILESS_MAIN(TestPathHash)
#include "tst_pathhash.moc"
