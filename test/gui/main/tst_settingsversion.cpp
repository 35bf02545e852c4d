/*
 * Runs checkSettingsVersion() once for each table row, against scratch settings that hold a chosen
 * stored version. The row says whether the program may go on and whether the configuration gets
 * rewritten. A rewrite shows as the running version in the file plus one backup; otherwise the
 * file must keep its exact bytes and have no backup.
 */
#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"

#include "configfile/configfile.h"
#include "main/settingsversion.h"
#include "version/version.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>

using namespace HVX;

class TestSettingsVersion : public QObject
{
    Q_OBJECT

    static QByteArray configBytes()
    {
        QFile file(ConfigFile::configFile());
        // A file that can't be opened gives an empty array, just as an empty file does.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QStringList backups()
    {
        const QFileInfo config(ConfigFile::configFile());
        return config.dir().entryList({config.fileName() + QStringLiteral(".backup_*")}, QDir::Files);
    }

private Q_SLOTS:
    // The running version 4.0.0.5 against what the configuration holds.
    void check_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("same") << u"4.0.0.5"_qs << true << false;
        // Only a higher major version stops the run: 5.0 against 4 does, 4.1 in the next row does
        // not.
        QTest::newRow("newer major") << u"5.0"_qs << false << false;
        QTest::newRow("newer minor") << u"4.1"_qs << true << true;
        QTest::newRow("older") << u"3.2.1"_qs << true << true;
        QTest::newRow("same without build number") << u"4.0.0"_qs << true << true;
        QTest::newRow("none") << QString() << true << true;
        QTest::newRow("unreadable") << u"next"_qs << true << true;
    }

    void check()
    {
        QFETCH(QString, stored);
        QFETCH(bool, runs);
        QFETCH(bool, rewritten);
        Test::ScratchSettings settings;
        QVERIFY(settings.isValid());
        {
            // The settings object must be gone before the bytes are read below: QSettings may hold
            // changes back until it is destroyed.
            auto file = ConfigFile::makeQSettings();
            file.setValue(QStringLiteral("someKey"), 1);
            // A null string leaves the key out altogether, which is the row "none".
            if (!stored.isNull()) {
                file.setValue(QStringLiteral("clientVersion"), stored);
            }
        }
        const QByteArray before = configBytes();
        if (!runs) {
            // Has to be queued before the call that opens the dialog.
            Test::DialogAnswerer::instance()->answerNextWithButton(QStringLiteral("Quit"));
        }
        QCOMPARE(checkSettingsVersion(), runs);
        QVERIFY(Test::DialogAnswerer::instance()->unanswered().isEmpty());
        if (rewritten) {
            QCOMPARE(ConfigFile().clientVersionWithBuildNumberString(), Version::versionWithBuildNumber().toString());
            QCOMPARE(backups().size(), 1);
        } else {
            QCOMPARE(configBytes(), before);
            QVERIFY(backups().isEmpty());
        }
    }
};

QTEST_MAIN(TestSettingsVersion)
#include "tst_settingsversion.moc"
