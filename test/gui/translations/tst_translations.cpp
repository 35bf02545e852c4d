/*
 * Checks which language codes are read from catalogue file names, first for the built-in
 * catalogues and then for folders filled by the test. The first part also loads each catalogue
 * found, and the second creates files in a temporary folder and compares the codes as a set, so
 * their order does not matter.
 */
#include "translations/translations.h"

#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTranslator>
#include <QtTest/QTest>

using namespace HVX;

class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogueNames()
    {
        QCOMPARE(Translations::translationsDirectoryPath(), u":/client/translations/"_qs);
        QCOMPARE(Translations::translationsFilePrefix(), u"desktop_"_qs);
        QCOMPARE(Translations::translationsFileSuffix(), u".qm"_qs);
    }

    // The catalogues of the resources library, each of which loads as a translation.
    void shippedCatalogues()
    {
        const auto codes = Translations::listAvailableTranslations();
        // The comparison is exact: adding or dropping a catalogue means changing this list too.
        const QSet<QString> expected = {u"ar"_qs, u"ca"_qs, u"de"_qs, u"el"_qs, u"en"_qs, u"fr"_qs, u"he"_qs, u"hu"_qs, u"it"_qs, u"ja"_qs, u"ko"_qs,
            u"lo"_qs, u"nl"_qs, u"pl"_qs, u"pt"_qs, u"ru"_qs, u"sv"_qs};
        QCOMPARE(codes, expected);
        for (const auto &code : codes) {
            QTranslator translator;
            QVERIFY2(translator.load(Translations::translationsFilePrefix() + code, Translations::translationsDirectoryPath()), qPrintable(code));
        }
    }

    void namesInAFolder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("empty folder") << QStringList() << QStringList();
        // The code is everything between prefix and suffix, so the underscore in "pt_BR" does not
        // end it.
        QTest::newRow("region part") << QStringList({u"desktop_pt_BR.qm"_qs, u"desktop_de.qm"_qs}) << QStringList({u"de"_qs, u"pt_BR"_qs});
        // Four near misses: another prefix, another suffix, more text after the suffix and more
        // text before the prefix. Only "sv" fits at both ends.
        QTest::newRow("other catalogues and files") << QStringList({u"qt_de.qm"_qs, u"desktop_fr.ts"_qs, u"desktop_it.qm.bak"_qs, u"xdesktop_nl.qm"_qs, u"desktop_sv.qm"_qs})
                                                    << QStringList({u"sv"_qs});
        QTest::newRow("a sub-folder is not entered") << QStringList({u"sub/desktop_ja.qm"_qs}) << QStringList();
    }

    void namesInAFolder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, codes);
        QTemporaryDir dir;
        for (const auto &file : files) {
            // Creates "sub" for the nested file. For the others the folder already exists and
            // mkpath simply succeeds.
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path()));
            QVERIFY(Test::writeFile(dir.filePath(file), "catalogue"));
        }
        const auto found = Translations::listAvailableTranslations(dir.path());
        QCOMPARE(found, QSet<QString>(codes.cbegin(), codes.cend()));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
