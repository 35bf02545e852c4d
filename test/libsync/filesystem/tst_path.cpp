/*
 * Checks how Path converts to and from QString, joins with / and /=, reports existence and prints
 * to QDebug. The slots are independent of each other, and textForms runs once for each row of its
 * data function.
 */
#include "filesystem/path.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace HVX;
using FileSystem::Path;

class TestPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyPaths()
    {
        QVERIFY(Path().toString().isEmpty());
        QVERIFY(!Path().exists());
        QVERIFY(Path(QStringView(u"")).get().empty());
    }

    void textForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("append");
        QTest::addColumn<QString>("joined");
        QTest::newRow("plain") << "/data" << "sub/x.txt" << "/data/sub/x.txt";
        // A separator is added only where one is missing: "/data/" and "x" give "/data/x", not
        // "/data//x".
        QTest::newRow("trailing slash") << "/data/" << "x" << "/data/x";
        QTest::newRow("backslash kept") << "/data" << "a\\b" << "/data/a\\b";
        QTest::newRow("unicode") << "/dàta" << "日本/x" << "/dàta/日本/x";
    }
    void textForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, append);
        QFETCH(QString, joined);
        const Path base(text);
        QCOMPARE(base.toString(), text);
        QCOMPARE(QString(base), text);
        QCOMPARE((base / QStringView(append)).toString(), joined);
        QCOMPARE((base / Path::relative(append)).toString(), joined);
        Path inPlace = base;
        inPlace /= QStringView(append);
        QCOMPARE(inPlace.toString(), joined);
        QCOMPARE(Path::relative(append).toString(), append);
    }

    void absoluteRightHandSide()
    {
        const Path base(QStringView(u"/data"));
        const std::filesystem::path other("/elsewhere/x");
        // An absolute right side replaces the left one, as in std::filesystem, so the result does
        // not stay below base.
        QCOMPARE((base / other).get(), other);
        Path p = base;
        p /= Path(other);
        QCOMPARE(p.toString(), QStringLiteral("/elsewhere/x"));
        QCOMPARE(p->filename().string(), std::string("x"));
        QCOMPARE(p.get(), other);
        const std::filesystem::path &ref = p;
        QCOMPARE(ref, other);
    }

    void exists()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Path root(dir.path());
        QVERIFY(root.exists());
        QVERIFY(!(root / QStringView(u"missing")).exists());
        // Here the parent is missing too, and the answer must still be a plain false.
        QVERIFY(!(root / QStringView(u"missing/deeper")).exists());
    }

    void debugOutput()
    {
        QString out;
        // The temporary QDebug ends with this statement, so out is complete on the next line. The
        // expected trailing space is QDebug's automatic spacing.
        QDebug(&out) << Path(QStringView(u"/a/b"));
        QCOMPARE(out, QStringLiteral("Path(\"/a/b\") "));
    }
};

QTEST_GUILESS_MAIN(TestPath)
#include "tst_path.moc"
