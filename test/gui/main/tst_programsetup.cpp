#include "support/gui/guitestutils.h"

#include "configfile/configfile.h"
#include "main/programsetup.h"

#include <QtCore/QLocale>
#include <QtCore/QTranslator>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace HVX;

class TestProgramSetup : public QObject
{
    Q_OBJECT

    static void removeTranslators()
    {
        const auto translators = qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly);
        for (auto *translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

private Q_SLOTS:
    void cleanup()
    {
        removeTranslators();
        QLocale::setDefault(QLocale::c());
    }

    // A configured language with a catalogue, also one found under a shorter name, is taken and becomes the
    // default locale; a configured Chinese script name is looked up as its country's catalogue and, as that name is
    // not the configured one, leaves the default locale alone.
    void configuredLanguage_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("displayLanguage");
        QTest::addColumn<QString>("defaultLocale");
        QTest::newRow("German") << u"de"_qs << u"de"_qs << u"de_DE"_qs;
        QTest::newRow("Austrian by the German catalogue") << u"de_AT"_qs << u"de_AT"_qs << u"de_AT"_qs;
        QTest::newRow("Italian") << u"it"_qs << u"it"_qs << u"it_IT"_qs;
        QTest::newRow("Simplified Chinese") << u"zh_Hans"_qs << QString() << u"C"_qs;
    }

    void configuredLanguage()
    {
        QFETCH(QString, configured);
        QFETCH(QString, displayLanguage);
        QFETCH(QString, defaultLocale);
        Test::ScratchSettings settings;
        ConfigFile().setUiLanguage(configured);
        const QString chosen = setupTranslations(qApp);
        if (displayLanguage.isEmpty()) {
            QVERIFY2(!chosen.startsWith(u"zh"_qs), qPrintable(chosen));
        } else {
            QCOMPARE(chosen, displayLanguage);
            // The program's own catalogue is installed, not an empty one.
            const auto translators = qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly);
            QVERIFY(std::any_of(translators.cbegin(), translators.cend(), [](const QTranslator *t) {
                return !t->isEmpty() && t->filePath().contains(u"desktop_"_qs);
            }));
        }
        QCOMPARE(QLocale().name(), defaultLocale);
    }
};

QTEST_MAIN(TestProgramSetup)
#include "tst_programsetup.moc"
