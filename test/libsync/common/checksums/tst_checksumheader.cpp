/*
 * Pins down how checksum headers, written as a name, a colon and a checksum, are read, written,
 * compared and ranked. The first tables fix the mapping between algorithm names and enum values in
 * both directions. The header tests build on it: they parse text, check the parts and feed the
 * rebuilt text through the parser again. The last tests cover the check on raw header bytes and
 * the choice of one entry from a blank-separated list. The class holds no state, so a new case is
 * normally just another row.
 */
#include "common/checksums/bestchecksum.h"
#include "common/checksums/checksumheader.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

using namespace HVX;
using Algorithm = CheckSums::Algorithm;

class TestChecksumHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Names match without regard to case but otherwise exactly: a hyphen too many, a bare prefix
    // or a trailing blank gives PARSE_ERROR.
    void algorithmNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<Algorithm>("algorithm");

        QTest::newRow("SHA3-256") << QByteArray("SHA3-256") << Algorithm::SHA3_256;
        QTest::newRow("mixed case SHA3") << QByteArray("Sha3-256") << Algorithm::SHA3_256;
        QTest::newRow("SHA256") << QByteArray("SHA256") << Algorithm::SHA256;
        QTest::newRow("lower sha1") << QByteArray("sha1") << Algorithm::SHA1;
        QTest::newRow("MD5") << QByteArray("md5") << Algorithm::MD5;
        QTest::newRow("ADLER32") << QByteArray("Adler32") << Algorithm::ADLER32;
        QTest::newRow("dummy") << QByteArray("DUMMY_FOR_TESTS") << Algorithm::DUMMY_FOR_TESTS;
        QTest::newRow("hyphenated SHA-1") << QByteArray("SHA-1") << Algorithm::PARSE_ERROR;
        // The enum has a NONE value, but its name is not readable text: parsing it is an error
        // like an unknown name.
        QTest::newRow("NONE") << QByteArray("NONE") << Algorithm::PARSE_ERROR;
        QTest::newRow("empty") << QByteArray() << Algorithm::PARSE_ERROR;
        QTest::newRow("prefix only") << QByteArray("SHA") << Algorithm::PARSE_ERROR;
        QTest::newRow("trailing blank") << QByteArray("SHA1 ") << Algorithm::PARSE_ERROR;
    }
    void algorithmNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(Algorithm, algorithm);
        QCOMPARE(CheckSums::fromByteArray(name), algorithm);
    }

    void enumToString_data()
    {
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<QString>("name");

        // The enumerator is spelled with an underscore and the text with a hyphen, so the text
        // cannot be derived from the enumerator's own spelling.
        QTest::newRow("SHA3_256") << Algorithm::SHA3_256 << QStringLiteral("SHA3-256");
        QTest::newRow("SHA256") << Algorithm::SHA256 << QStringLiteral("SHA256");
        QTest::newRow("SHA1") << Algorithm::SHA1 << QStringLiteral("SHA1");
        QTest::newRow("MD5") << Algorithm::MD5 << QStringLiteral("MD5");
        QTest::newRow("ADLER32") << Algorithm::ADLER32 << QStringLiteral("ADLER32");
        QTest::newRow("DUMMY_FOR_TESTS") << Algorithm::DUMMY_FOR_TESTS << QStringLiteral("DUMMY_FOR_TESTS");
        QTest::newRow("NONE") << Algorithm::NONE << QStringLiteral("ERROR");
        QTest::newRow("PARSE_ERROR") << Algorithm::PARSE_ERROR << QStringLiteral("ERROR");
        // A number forced into the enum has to end in the ERROR text as well, not in an empty
        // string.
        QTest::newRow("unknown value") << static_cast<Algorithm>(7) << QStringLiteral("ERROR");
    }
    void enumToString()
    {
        QFETCH(Algorithm, algorithm);
        QFETCH(QString, name);
        QCOMPARE(Utility::enumToString(algorithm), name);
        // Every real name reads back as its algorithm.
        if (name != QLatin1String("ERROR")) {
            QCOMPARE(CheckSums::fromByteArray(name.toUtf8()), algorithm);
        }
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<Algorithm>("type");
        QTest::addColumn<QByteArray>("checksum");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("valid");

        QTest::newRow("SHA1") << QByteArray("SHA1:abc") << Algorithm::SHA1 << QByteArray("abc") << QString() << true;
        // Only the name ignores case. The checksum bytes come through as they were written, which
        // matters because the equality test treats "ab" and "AB" as different.
        QTest::newRow("case of checksum kept")
            << QByteArray("sha256:ABC") << Algorithm::SHA256 << QByteArray("ABC") << QString() << true;
        QTest::newRow("SHA3-256") << QByteArray("SHA3-256:ff") << Algorithm::SHA3_256 << QByteArray("ff") << QString()
                                  << true;
        // The split is at the first colon: "MD5:a:b" gives MD5 and "a:b".
        QTest::newRow("later colons belong to the checksum")
            << QByteArray("MD5:a:b") << Algorithm::MD5 << QByteArray("a:b") << QString() << true;
        QTest::newRow("unknown type")
            << QByteArray("FOO:abc") << Algorithm::PARSE_ERROR << QByteArray("abc")
            << QStringLiteral("The checksum header contained an unknown checksum type 'FOO'") << false;
        // With a colon present, an empty name counts as an unknown type, not as a malformed
        // header, and the checksum part is still filled in.
        QTest::newRow("empty type") << QByteArray(":abc") << Algorithm::PARSE_ERROR << QByteArray("abc")
                                    << QStringLiteral("The checksum header contained an unknown checksum type ''") << false;
        // Without a colon no type is looked up, so the type stays NONE where an unknown name would
        // give PARSE_ERROR.
        QTest::newRow("no colon") << QByteArray("abc") << Algorithm::NONE << QByteArray()
                                  << QStringLiteral("The checksum header is malformed: abc") << false;
        // The type is kept although the header is rejected, so a real algorithm in type() does not
        // mean that the header is valid.
        QTest::newRow("no checksum") << QByteArray("SHA1:") << Algorithm::SHA1 << QByteArray()
                                     << QStringLiteral("The checksum header is malformed: SHA1:") << false;
        // An empty header is not valid but carries no error text either. Code that looks only at
        // error() would take it for a good one.
        QTest::newRow("empty") << QByteArray() << Algorithm::NONE << QByteArray() << QString() << false;
        // The bytes c3 a4 are one character in UTF-8, U+00E4. Decoding the name as Latin-1 would
        // put two characters into the message and fail this row.
        QTest::newRow("utf-8 in unknown type")
            << QByteArray("S\xc3\xa4:1") << Algorithm::PARSE_ERROR << QByteArray("1")
            << QStringLiteral("The checksum header contained an unknown checksum type 'S\u00e4'") << false;
    }
    void parse()
    {
        QFETCH(QByteArray, header);
        QFETCH(Algorithm, type);
        QFETCH(QByteArray, checksum);
        QFETCH(QString, error);
        QFETCH(bool, valid);

        const auto parsed = ChecksumHeader::parseChecksumHeader(header);
        QCOMPARE(parsed.type(), type);
        QCOMPARE(parsed.checksum(), checksum);
        QCOMPARE(parsed.error(), error);
        QCOMPARE(parsed.isValid(), valid);
        if (valid) {
            // Compares the values, not the texts: the input may spell the name "sha256", and the
            // rebuilt header need not repeat that spelling.
            QCOMPARE(ChecksumHeader::parseChecksumHeader(parsed.makeChecksumHeader()), parsed);
        } else {
            QVERIFY(parsed.makeChecksumHeader().isEmpty());
        }
    }

    void make_data()
    {
        QTest::addColumn<Algorithm>("type");
        QTest::addColumn<QByteArray>("checksum");
        QTest::addColumn<QByteArray>("header");

        QTest::newRow("SHA3-256") << Algorithm::SHA3_256 << QByteArray("ff") << QByteArray("SHA3-256:ff");
        QTest::newRow("ADLER32") << Algorithm::ADLER32 << QByteArray("1") << QByteArray("ADLER32:1");
        // With either half missing nothing is written at all, rather than "SHA1:", which the
        // parser would reject as malformed.
        QTest::newRow("empty checksum") << Algorithm::SHA1 << QByteArray() << QByteArray();
        QTest::newRow("NONE") << Algorithm::NONE << QByteArray("ff") << QByteArray();
        QTest::newRow("PARSE_ERROR") << Algorithm::PARSE_ERROR << QByteArray("ff") << QByteArray();
    }
    void make()
    {
        QFETCH(Algorithm, type);
        QFETCH(QByteArray, checksum);
        QFETCH(QByteArray, header);

        const ChecksumHeader value(type, checksum);
        QCOMPARE(value.makeChecksumHeader(), header);
        // Holds for the PARSE_ERROR row too: a value built from its parts has no error text,
        // unlike one that came out of a failed parse.
        QVERIFY(value.error().isEmpty());
        if (!header.isEmpty()) {
            QCOMPARE(ChecksumHeader::parseChecksumHeader(header), value);
        }
    }

    void equality()
    {
        QVERIFY(ChecksumHeader() == ChecksumHeader());
        QVERIFY(ChecksumHeader(Algorithm::SHA1, "ab") == ChecksumHeader(Algorithm::SHA1, "ab"));
        QVERIFY(ChecksumHeader(Algorithm::SHA1, "ab") != ChecksumHeader(Algorithm::MD5, "ab"));
        QVERIFY(ChecksumHeader(Algorithm::SHA1, "ab") != ChecksumHeader(Algorithm::SHA1, "AB"));
        // The error text is not part of the value.
        const auto unknown = ChecksumHeader::parseChecksumHeader("FOO:ab");
        QVERIFY(!unknown.error().isEmpty());
        // The left side carries an error message and the right side none, yet they are equal
        // because type and checksum agree.
        QVERIFY(unknown == ChecksumHeader(Algorithm::PARSE_ERROR, "ab"));
    }

    // Only an algorithm that tells contents apart may stand for equal contents.
    void trusted_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("trusted");

        QTest::newRow("SHA1") << QByteArray("SHA1:3f78") << true;
        QTest::newRow("lower sha1") << QByteArray("sha1:3f78") << true;
        QTest::newRow("SHA256") << QByteArray("SHA256:ab") << true;
        QTest::newRow("mixed case Sha256") << QByteArray("Sha256:ab") << true;
        QTest::newRow("SHA3-256") << QByteArray("SHA3-256:ff") << true;
        QTest::newRow("lower sha3-256") << QByteArray("sha3-256:ff") << true;
        QTest::newRow("MD5") << QByteArray("MD5:d41d") << true;
        QTest::newRow("lower md5") << QByteArray("md5:d41d") << true;
        QTest::newRow("mixed case Md5") << QByteArray("Md5:d41d") << true;
        // Adler-32 is a short rolling sum that different contents easily share, so a match does
        // not show that the contents are equal, whatever the case of the name.
        QTest::newRow("ADLER32") << QByteArray("ADLER32:0badf00d") << false;
        QTest::newRow("lower adler32") << QByteArray("adler32:0badf00d") << false;
        QTest::newRow("mixed case Adler32") << QByteArray("Adler32:0badf00d") << false;
        QTest::newRow("dummy") << QByteArray("DUMMY_FOR_TESTS:0x1") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("unknown type") << QByteArray("FOO:ab") << false;
        QTest::newRow("no header at all") << QByteArray("not a checksum") << false;
        QTest::newRow("checksum without name") << QByteArray(":ab") << false;
        // Here "SHA1:ab" begins at the second character. A plain substring search would accept it,
        // so the name has to be matched from the first byte.
        QTest::newRow("a trusted name not at the start") << QByteArray("XSHA1:ab") << false;
        QTest::newRow("hyphenated SHA-1") << QByteArray("SHA-1:ab") << false;
        // Leading blanks are not skipped, so a caller has to pass the header without padding.
        QTest::newRow("blank before the name") << QByteArray(" SHA1:ab") << false;
    }
    void trusted()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, trusted);
        QCOMPARE(ChecksumHeader::isTrusted(header), trusted);
    }

    void findBest_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("best");

        // The strength of the algorithm decides, not the position: SHA3-256 is last in the list
        // and still beats SHA256 and MD5.
        QTest::newRow("strongest wins over order")
            << QByteArray("MD5:1 SHA256:2 SHA3-256:3") << QByteArray("SHA3-256:3");
        QTest::newRow("middle entry") << QByteArray("MD5:111 SHA1:abc ADLER32:9") << QByteArray("SHA1:abc");
        // The list may be cut out of surrounding markup, so an entry stops at the first "<" as
        // well as at a blank: "ADLER32:x<y" gives "ADLER32:x".
        QTest::newRow("markup ends the entry") << QByteArray("ADLER32:x<y") << QByteArray("ADLER32:x");
        // SHA1 outranks MD5 and ends at the blank, so the closing tag behind the second entry must
        // not leak into the answer.
        QTest::newRow("blank before markup") << QByteArray("SHA1:a MD5:b</oc:checksum>") << QByteArray("SHA1:a");
        // The name is recognised in lower case, but the answer is the piece of input as it stood,
        // not a normalised header.
        QTest::newRow("case of the input kept") << QByteArray("md5:AbC sha1:DeF") << QByteArray("sha1:DeF");
        QTest::newRow("single entry") << QByteArray("ADLER32:0badf00d") << QByteArray("ADLER32:0badf00d");
        QTest::newRow("dummy") << QByteArray("DUMMY_FOR_TESTS:0x1") << QByteArray("DUMMY_FOR_TESTS:0x1");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("only unknown names") << QByteArray("FOO:1 BAR:2") << QByteArray();
    }
    void findBest()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, best);
        // A list with text but no known name logs a warning, while an empty list is silent.
        // Expecting the message for the empty row too would fail it, since an expected message
        // that never comes is an error.
        if (!list.isEmpty() && best.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to parse")));
        }
        QCOMPARE(findBestChecksum(list), best);
    }
};

QTEST_GUILESS_MAIN(TestChecksumHeader)
#include "tst_checksumheader.moc"
