/*
 * Checks OAIFileElement, whose value is the content of a local file: the as... calls read that
 * file and the from... calls replace it. element() ties an element to a name in one temporary
 * directory, which the tests share and which is deleted with the test object, so tests use file
 * names of their own. writeFile and readFile bypass the class to prepare a file or look at the
 * result.
 */
#include "oaifileelement.h"
#include "oaihelpers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace OpenAPI;

namespace {
// QVERIFY returns from this helper only: the failure is recorded, but the calling test runs on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened and an empty one both give an empty array.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

class TestOaiFileElement : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Only stores the path; the file need not exist, which missingFile relies on.
    OAIFileElement element(const QString &name)
    {
        OAIFileElement e;
        e.setLocalFileName(_dir.filePath(name));
        return e;
    }

private Q_SLOTS:
    void isSet()
    {
        OAIFileElement e;
        QVERIFY(!e.isSet());
        e.setLabel(QStringLiteral("label"));
        e.setAnnotation(QStringLiteral("text/plain"));
        QVERIFY(!e.isSet());
        // Either file name is enough to make the element set; label and annotation do not count.
        e.setFileName(QStringLiteral("remote.txt"));
        QVERIFY(e.isSet());
        QVERIFY(element(QStringLiteral("x")).isSet());
    }

    void missingFile()
    {
        const OAIFileElement e = element(QStringLiteral("missing.json"));
        const QByteArray message = "Error opening file " + _dir.filePath(QStringLiteral("missing.json")).toUtf8();
        QTest::ignoreMessage(QtDebugMsg, message.constData());
        QCOMPARE(e.asByteArray(), QByteArray());
        // An announced message is used up by one occurrence, so the second read needs its own.
        QTest::ignoreMessage(QtDebugMsg, message.constData());
        QCOMPARE(e.asJsonValue(), QJsonValue(QJsonObject()));
    }

    void replacesContent()
    {
        OAIFileElement e = element(QStringLiteral("replace.txt"));
        // The old content is longer than the new one, so a write that did not truncate would leave
        // a visible tail.
        writeFile(_dir.filePath(QStringLiteral("replace.txt")), "a much longer old content");
        QVERIFY(e.fromStringValue(QStringLiteral("grüß")));
        QCOMPARE(e.asJson(), QStringLiteral("grüß"));
        QCOMPARE(toStringValue(e), QStringLiteral("grüß"));
        QVERIFY(fromStringValue(QStringLiteral("next"), e));
        QCOMPARE(e.asByteArray(), QByteArray("next"));
    }

    void jsonContent()
    {
        OAIFileElement e = element(QStringLiteral("value.json"));
        QVERIFY(e.fromJsonValue(QJsonArray{1, 2}));
        // The array was written, but only an object is handed back as JSON; other content reads as
        // {}.
        QCOMPARE(e.asJsonValue(), QJsonValue(QJsonObject()));
        QVERIFY(fromJsonValue(e, QJsonObject{{QStringLiteral("k"), 1}}));
        QCOMPARE(toJsonValue(e), QJsonValue(QJsonObject{{QStringLiteral("k"), 1}}));
        QVERIFY(readFile(_dir.filePath(QStringLiteral("value.json"))).contains("\n    \"k\": 1\n"));

        writeFile(_dir.filePath(QStringLiteral("value.json")), "[1, 2]");
        QCOMPARE(e.asJsonValue(), QJsonValue(QJsonObject()));
        // The content counts up to the first zero byte.
        writeFile(_dir.filePath(QStringLiteral("value.json")), QByteArray("{\"a\": 1}\0garbage", 16));
        // The 16 bytes are 8 of JSON, the zero and 7 of garbage. Without the explicit size
        // QByteArray itself would stop at the zero.
        QCOMPARE(e.asJsonValue(), QJsonValue(QJsonObject{{QStringLiteral("a"), 1}}));
    }

    void saveAndLoad()
    {
        OAIFileElement e;
        const QString path = _dir.filePath(QStringLiteral("saved.bin"));
        // The zero among the four bytes shows that raw content is not cut off, unlike content read
        // as JSON.
        QVERIFY(e.saveToFile(QStringLiteral("l"), path, QStringLiteral("f"), QStringLiteral("a"), QByteArray("\x01\x02\x00\x03", 4)));
        OAIFileElement other;
        QCOMPARE(other.loadFromFile(QStringLiteral("l"), path, QStringLiteral("f"), QStringLiteral("a")), QByteArray("\x01\x02\x00\x03", 4));
        QVERIFY(other.isSet());
    }

    // When the new file cannot be created the old one stays as it was.
    void failedWriteKeepsOldFile()
    {
        // The longest name a directory entry can have: the file exists, but no temporary file beside it can
        // be made from its name.
        const QString name(255, QLatin1Char('n'));
        const QString path = _dir.filePath(name);
        writeFile(path, "precious");
        // Proves that the file system accepted the long name; otherwise the check after the failed
        // write would mean nothing.
        QCOMPARE(readFile(path), QByteArray("precious"));

        OAIFileElement e;
        e.setLocalFileName(path);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error creating file ")));
        QVERIFY(!e.fromStringValue(QStringLiteral("new")));
        QCOMPARE(readFile(path), QByteArray("precious"));

        // Missing parent directories are not created; the write fails.
        OAIFileElement noDir = element(QStringLiteral("no/such/dir/file"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error creating file ")));
        QVERIFY(!noDir.fromByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(TestOaiFileElement)
#include "tst_oaifileelement.moc"
