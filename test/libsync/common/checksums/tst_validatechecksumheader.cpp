/*
 * Drives ValidateChecksumHeader through a path, a device it takes over, and a path with an already
 * computed checksum, and compares the signals that come back. An empty expected error in a row
 * means that validated must arrive, otherwise validationFailed with that exact text. Headers that
 * need no computing are answered before start() returns, the others only once the event loop runs.
 * The spies are therefore attached before start(), the counts are read right after it, and wait()
 * comes last. The files lie in one temporary folder that the test functions share.
 */
#include "common/checksums/validatechecksumheader.h"

#include "support/testutils.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using Algorithm = CheckSums::Algorithm;

namespace {
// SHA-1 of the three bytes "abc" in lower-case digits; rows put "SHA1:" before it to build a
// header.
const QByteArray abcSha1("a9993e364706816aba3e25717850c26c9cd0d89d");

// The header's value comes first and the computed one second. Both go into one arg() call, so a
// percent sign in the first value is not taken for a placeholder of the second.
QString mismatch(const QString &expected, const QString &computed)
{
    return QStringLiteral("The downloaded file does not match the checksum, it will be resumed. '%1' != '%2'").arg(expected, computed);
}
}

class TestValidateChecksumHeader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, which could not write their files.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // Headers that are answered inside start(), without computing anything.
    void answeredAtOnce_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("error");

        QTest::newRow("empty header passes") << QByteArray() << true << QString();
        QTest::newRow("no colon") << QByteArray("abc") << false << QStringLiteral("The checksum header is malformed: abc");
        QTest::newRow("unknown type") << QByteArray("FOO:abc") << false
                                      << QStringLiteral("The checksum header contained an unknown checksum type 'FOO'");
        // A type without digits counts as malformed and the whole header is quoted, while an
        // unknown type above is quoted alone.
        QTest::newRow("no checksum") << QByteArray("SHA1:") << false << QStringLiteral("The checksum header is malformed: SHA1:");
    }
    void answeredAtOnce()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, passes);
        QFETCH(QString, error);

        const QString path = Test::writeFile(_dir.path(), QStringLiteral("at-once.bin"), "abc");
        // Both ways of starting must give the same answer. Each pass has its own validator and
        // spies, so the counts begin at zero.
        for (const bool onDevice : {false, true}) {
            ValidateChecksumHeader validator;
            QSignalSpy validated(&validator, &ValidateChecksumHeader::validated);
            QSignalSpy failed(&validator, &ValidateChecksumHeader::validationFailed);
            // Registered before start(), because the warning is printed inside it. An expected
            // message that never appears also fails the test.
            if (!passes) {
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Checksum header malformed:")));
            }
            if (onDevice) {
                auto buffer = std::make_unique<QBuffer>();
                buffer->setData("abc");
                // The validator becomes the owner; the buffer is handed over unopened and the
                // local pointer is null afterwards.
                validator.start(std::move(buffer), header);
            } else {
                validator.start(path, header);
            }
            // No event loop has run since start(), so a signal that was queued rather than emitted
            // directly would still count as 0 here.
            QCOMPARE(validated.count(), passes ? 1 : 0);
            QCOMPARE(failed.count(), passes ? 0 : 1);
            if (passes) {
                // With an empty header nothing is compared, so the signal carries PARSE_ERROR and
                // an empty checksum in place of a real result.
                QCOMPARE(validated.at(0).at(0).value<Algorithm>(), Algorithm::PARSE_ERROR);
                QVERIFY(validated.at(0).at(1).toByteArray().isEmpty());
            } else {
                QCOMPARE(failed.at(0).at(0).toString(), error);
            }
            // An immediate answer must not leave a helper object behind as a child of the
            // validator.
            QVERIFY(validator.findChildren<QObject *>().isEmpty());
        }
    }

    void computed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("header");
        // The type and checksum columns are read only for rows that pass; failing rows fill them
        // with NONE and an empty value.
        QTest::addColumn<Algorithm>("type");
        QTest::addColumn<QByteArray>("checksum");
        QTest::addColumn<QString>("error");

        QTest::newRow("SHA1 matches") << QByteArray("abc") << "SHA1:" + abcSha1 << Algorithm::SHA1 << abcSha1 << QString();
        QTest::newRow("name case does not matter")
            << QByteArray("abc") << "sha1:" + abcSha1 << Algorithm::SHA1 << abcSha1 << QString();
        // The algorithm name is matched without regard to case, but the digits are compared as
        // text: "A9993E..." differs from the computed "a9993e...".
        QTest::newRow("upper-case digits do not match")
            << QByteArray("abc") << "SHA1:" + abcSha1.toUpper() << Algorithm::NONE << QByteArray()
            << mismatch(QString::fromUtf8(abcSha1.toUpper()), QString::fromUtf8(abcSha1));
        QTest::newRow("other content") << QByteArray("abd") << "SHA1:" + abcSha1 << Algorithm::NONE << QByteArray()
                                       << mismatch(QString::fromUtf8(abcSha1), QStringLiteral("cb4cc28df0fdbe0ecf9d9662e294b118092a5735"));
        // For "abc" the low sum is 1+97+98+99 = 295 = 0x127 and the high sum is 98+196+295 = 589 =
        // 0x24d. The result is written without a leading zero, hence seven digits.
        QTest::newRow("ADLER32 matches") << QByteArray("abc") << QByteArray("ADLER32:24d0127") << Algorithm::ADLER32
                                         << QByteArray("24d0127") << QString();
        // With no bytes the low sum stays 1 and the high sum 0, which is written as plain "1", not
        // padded to eight digits.
        QTest::newRow("empty file with ADLER32")
            << QByteArray() << QByteArray("ADLER32:1") << Algorithm::ADLER32 << QByteArray("1") << QString();
        QTest::newRow("empty file with SHA256")
            << QByteArray() << QByteArray("SHA256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
            << Algorithm::SHA256 << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855") << QString();
        QTest::newRow("dummy") << QByteArray("abc") << QByteArray("DUMMY_FOR_TESTS:0x1") << Algorithm::DUMMY_FOR_TESTS
                               << QByteArray("0x1") << QString();
    }
    void computed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, header);
        QFETCH(Algorithm, type);
        QFETCH(QByteArray, checksum);
        QFETCH(QString, error);

        const QString path = Test::writeFile(_dir.path(), QStringLiteral("download.bin"), content);
        QVERIFY(!path.isEmpty());
        for (const bool onDevice : {false, true}) {
            ValidateChecksumHeader validator;
            QSignalSpy validated(&validator, &ValidateChecksumHeader::validated);
            QSignalSpy failed(&validator, &ValidateChecksumHeader::validationFailed);
            if (onDevice) {
                auto buffer = std::make_unique<QBuffer>();
                buffer->setData(content);
                validator.start(std::move(buffer), header);
            } else {
                validator.start(path, header);
            }
            // Nothing may be emitted inside start() here. The wait() below also depends on this,
            // as it looks for a new emission and would time out on one that had already happened.
            QCOMPARE(validated.count() + failed.count(), 0);
            // Waits for the expected signal only; if the other one comes instead, the wait runs
            // out and the row fails.
            QVERIFY(error.isEmpty() ? validated.wait() : failed.wait());
            QCOMPARE(validated.count() + failed.count(), 1);
            if (error.isEmpty()) {
                QCOMPARE(validated.at(0).at(0).value<Algorithm>(), type);
                QCOMPARE(validated.at(0).at(1).toByteArray(), checksum);
            } else {
                QCOMPARE(failed.at(0).at(0).toString(), error);
            }
        }
    }

    // A checksum computed while the file was written is compared at once; the file is read only when the
    // header names another algorithm.
    void knownChecksum_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<Algorithm>("knownType");
        QTest::addColumn<QByteArray>("known");
        // Selects both the path, missing or written, and whether the test waits for the signal.
        QTest::addColumn<bool>("answeredAtOnce");
        QTest::addColumn<QString>("error");

        QTest::newRow("matches") << "SHA1:" + abcSha1 << Algorithm::SHA1 << abcSha1 << true << QString();
        // The known value takes the place of the computed one in the message, so "0000" is quoted
        // second.
        QTest::newRow("differs") << "SHA1:" + abcSha1 << Algorithm::SHA1 << QByteArray("0000") << true
                                 << mismatch(QString::fromUtf8(abcSha1), QStringLiteral("0000"));
        QTest::newRow("other algorithm: the file is read")
            << QByteArray("ADLER32:24d0127") << Algorithm::SHA1 << abcSha1 << false << QString();
        // The algorithm fits, but an empty known value counts as none, so the file has to be read
        // after all.
        QTest::newRow("nothing known: the file is read") << "SHA1:" + abcSha1 << Algorithm::SHA1 << QByteArray() << false << QString();
        QTest::newRow("the file is read and differs")
            << QByteArray("ADLER32:1") << Algorithm::SHA1 << abcSha1 << false << mismatch(QStringLiteral("1"), QStringLiteral("24d0127"));
    }
    void knownChecksum()
    {
        QFETCH(QByteArray, header);
        QFETCH(Algorithm, knownType);
        QFETCH(QByteArray, known);
        QFETCH(bool, answeredAtOnce);
        QFETCH(QString, error);

        // A file that does not exist proves that an answer given at once did not read it.
        const QString path = answeredAtOnce ? _dir.filePath(QStringLiteral("never-read.bin"))
                                            : Test::writeFile(_dir.path(), QStringLiteral("known.bin"), "abc");
        ValidateChecksumHeader validator;
        QSignalSpy validated(&validator, &ValidateChecksumHeader::validated);
        QSignalSpy failed(&validator, &ValidateChecksumHeader::validationFailed);
        validator.start(path, header, knownType, known);
        if (!answeredAtOnce) {
            QCOMPARE(validated.count() + failed.count(), 0);
            QVERIFY(error.isEmpty() ? validated.wait() : failed.wait());
        }
        // For rows answered at once there was no wait before this line, so the counts also show
        // that the signal came from within start().
        QCOMPARE(validated.count(), error.isEmpty() ? 1 : 0);
        QCOMPARE(failed.count(), error.isEmpty() ? 0 : 1);
        if (error.isEmpty()) {
            // The expected value is the part of the header after the colon, for example "24d0127"
            // from "ADLER32:24d0127", so the rows need no column for it.
            QCOMPARE(validated.at(0).at(1).toByteArray(), ChecksumHeader::parseChecksumHeader(header).checksum());
        } else {
            QCOMPARE(failed.at(0).at(0).toString(), error);
        }
    }

    // A file that cannot be opened is reported like a mismatch with an empty computed value,
    // ending in "!= ''", and only after start() has returned.
    void missingFileFails()
    {
        ValidateChecksumHeader validator;
        QSignalSpy failed(&validator, &ValidateChecksumHeader::validationFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not open file")));
        validator.start(_dir.filePath(QStringLiteral("gone.bin")), "SHA1:" + abcSha1);
        QVERIFY(failed.wait());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), mismatch(QString::fromUtf8(abcSha1), QString()));
    }
};

// Supplies a QCoreApplication, whose event loop the wait() calls need. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestValidateChecksumHeader)
#include "tst_validatechecksumheader.moc"
