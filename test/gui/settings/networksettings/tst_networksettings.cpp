/*
 * Runs a bandwidth and metered-connection settings page against a configuration file, in both
 * directions. Some tests store values and then open the page to see what it shows; others work the
 * controls and read the stored keys back. A recorder made anew for each test counts what the page
 * tells the syncing folders, so one notification can be told from several or none. Settings and
 * recorder have to exist before a page is opened.
 */
#include "settings/networksettings/networksettings.h"

#include "support/gui/guitestutils.h"
#include "support/gui/settingsbridgerecorder.h"
#include "support/testutils.h"

#include "configfile/configfile.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <memory>

using namespace HVX;

namespace {

// Raw values as stored. In the two mode fields the tests expect 0 for no limit, 1 for a manual
// limit and -1 for an automatic one. A missing key leaves an invalid QVariant, whose toInt() is 0
// as well.
struct Stored
{
    QVariant useDownload;
    QVariant download;
    QVariant useUpload;
    QVariant upload;
};

// Reads the keys afresh on every call, so each comparison sees the writes made up to then. A
// result kept in a variable would go stale with the next click.
Stored stored()
{
    auto settings = ConfigFile::makeQSettings();
    return {settings.value(u"BWLimit/useDownloadLimit"_qs), settings.value(u"BWLimit/downloadLimit"_qs),
        settings.value(u"BWLimit/useUploadLimit"_qs), settings.value(u"BWLimit/uploadLimit"_qs)};
}

}

class TestNetworkSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::ScratchSettings> _settings;
    std::unique_ptr<Test::SettingsBridgeRecorder> _folders;
    std::unique_ptr<NetworkSettings> _page;

    // Searches the page that is open now, so openPage() must have run. Pointers from here die with
    // that page and have to be fetched again after a reset.
    template <typename T>
    T *control(const char *name)
    {
        return Test::child<T>(_page.get(), name);
    }

    // A failing QVERIFY returns from this helper only: the test is marked as failed, but the
    // calling test function goes on.
    void openPage()
    {
        _page = std::make_unique<NetworkSettings>();
        _page->show();
        QVERIFY(QTest::qWaitForWindowExposed(_page.get()));
    }

private Q_SLOTS:
    void init()
    {
        Test::failOnUnexpectedWarnings();
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
        _folders = std::make_unique<Test::SettingsBridgeRecorder>();
    }

    // Qt Test calls this after failed tests too, so a page left open by an early return is still
    // destroyed ahead of the recorder.
    void cleanup()
    {
        _page.reset();
        _folders.reset();
    }

    void showsTheStoredValues_data()
    {
        QTest::addColumn<QVariantMap>("config");
        QTest::addColumn<QString>("downloadButton");
        QTest::addColumn<int>("downloadValue");
        QTest::addColumn<QString>("uploadButton");
        QTest::addColumn<int>("uploadValue");
        QTest::addColumn<bool>("metered");

        QTest::newRow("nothing stored") << QVariantMap{} << u"noDownloadLimitRadioButton"_qs << 80 << u"noUploadLimitRadioButton"_qs << 10 << false;
        QTest::newRow("manual and automatic")
            << QVariantMap{{u"BWLimit/useDownloadLimit"_qs, 1}, {u"BWLimit/downloadLimit"_qs, 250}, {u"BWLimit/useUploadLimit"_qs, -1},
                   {u"BWLimit/uploadLimit"_qs, 30}, {u"pauseWhenMetered"_qs, true}}
            << u"downloadLimitRadioButton"_qs << 250 << u"autoUploadLimitRadioButton"_qs << 30 << true;
        QTest::newRow("any positive mode is manual, any negative automatic")
            << QVariantMap{{u"BWLimit/useDownloadLimit"_qs, 5}, {u"BWLimit/useUploadLimit"_qs, -3}} << u"downloadLimitRadioButton"_qs << 80
            << u"autoUploadLimitRadioButton"_qs << 10 << false;
        // 20000 comes out as the maximum 9999. The stored upload limit 0 comes out as 1, because
        // the upload box starts at 1 while the download box starts at 0.
        QTest::newRow("limits beyond the range are shown at its ends")
            << QVariantMap{{u"BWLimit/useDownloadLimit"_qs, 1}, {u"BWLimit/downloadLimit"_qs, 20000}, {u"BWLimit/useUploadLimit"_qs, 1},
                   {u"BWLimit/uploadLimit"_qs, 0}}
            << u"downloadLimitRadioButton"_qs << 9999 << u"uploadLimitRadioButton"_qs << 1 << false;
    }

    // Opening the page shows the configuration and writes nothing back.
    void showsTheStoredValues()
    {
        QFETCH(QVariantMap, config);
        QFETCH(QString, downloadButton);
        QFETCH(int, downloadValue);
        QFETCH(QString, uploadButton);
        QFETCH(int, uploadValue);
        QFETCH(bool, metered);
        {
            // The extra block destroys the settings object, which writes its pending changes to
            // disk. Without it the snapshot below could miss the values just stored.
            auto settings = ConfigFile::makeQSettings();
            for (auto it = config.cbegin(); it != config.cend(); ++it) {
                settings.setValue(it.key(), it.value());
            }
        }
        // Compared byte for byte after the page has opened: had the page written its clamped 9999
        // over the stored 20000, the two would differ.
        const QByteArray before = Test::readFile(ConfigFile::configFile());

        openPage();
        QVERIFY(control<QRadioButton>(qPrintable(downloadButton))->isChecked());
        QVERIFY(control<QRadioButton>(qPrintable(uploadButton))->isChecked());
        QCOMPARE(control<QSpinBox>("downloadSpinBox")->value(), downloadValue);
        QCOMPARE(control<QSpinBox>("uploadSpinBox")->value(), uploadValue);
        QCOMPARE(control<QSpinBox>("downloadSpinBox")->isEnabled(), downloadButton == u"downloadLimitRadioButton"_qs);
        QCOMPARE(control<QSpinBox>("uploadSpinBox")->isEnabled(), uploadButton == u"uploadLimitRadioButton"_qs);
        QCOMPARE(control<QCheckBox>("pauseSyncWhenMeteredCheckbox")->isChecked(), metered);

        QCOMPARE(Test::readFile(ConfigFile::configFile()), before);
        QCOMPARE(_folders->networkLimitsCalls, 0);
        QVERIFY(_folders->pauseWhenMeteredCalls.isEmpty());
    }

    // The form as the general page embeds it.
    void form()
    {
        openPage();
        QCOMPARE(_page->objectName(), u"HVX__NetworkSettings"_qs);
        QCOMPARE(_page->focusProxy(), control<QCheckBox>("pauseSyncWhenMeteredCheckbox"));
        QCOMPARE(control<QSpinBox>("downloadSpinBox")->minimum(), 0);
        QCOMPARE(control<QSpinBox>("uploadSpinBox")->minimum(), 1);
        QCOMPARE(control<QSpinBox>("uploadSpinBox")->maximum(), 9999);
        QCOMPARE(control<QSpinBox>("downloadSpinBox")->accessibleName(), u"Download bandwidth in kilobytes per second"_qs);
        QCOMPARE(control<QRadioButton>("autoUploadLimitRadioButton")->toolTip(), u"Limit to 3/4 of estimated bandwidth"_qs);
    }

    // Every user change writes both modes and both limits at once and tells the syncing folders once.
    void choicesAreWrittenAtOnce()
    {
        openPage();
        Test::click(control<QRadioButton>("downloadLimitRadioButton"));
        QCOMPARE(stored().useDownload.toInt(), 1);
        // Neither 80 nor 10 was stored before: they are the defaults the page shows, written out
        // with the first click.
        QCOMPARE(stored().download.toInt(), 80);
        QCOMPARE(stored().useUpload.toInt(), 0);
        QCOMPARE(stored().upload.toInt(), 10);
        QCOMPARE(_folders->networkLimitsCalls, 1);
        QVERIFY(control<QSpinBox>("downloadSpinBox")->isEnabled());
        QVERIFY(!control<QSpinBox>("uploadSpinBox")->isEnabled());

        auto *spin = control<QSpinBox>("downloadSpinBox");
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(stored().download.toInt(), 81);
        QCOMPARE(_folders->networkLimitsCalls, 2);
        // Selecting first makes the typed 5 replace 81 instead of joining it. It is a single key,
        // hence a single further call, and it is stored without Enter or a change of focus.
        spin->selectAll();
        QTest::keyClicks(spin, u"5"_qs);
        QCOMPARE(stored().download.toInt(), 5);
        QCOMPARE(_folders->networkLimitsCalls, 3);

        Test::click(control<QRadioButton>("autoUploadLimitRadioButton"));
        QCOMPARE(stored().useUpload.toInt(), -1);
        QCOMPARE(stored().useDownload.toInt(), 1);
        QCOMPARE(_folders->networkLimitsCalls, 4);

        // Back to no limit: the box is disabled again and keeps its value.
        Test::click(control<QRadioButton>("noDownloadLimitRadioButton"));
        QCOMPARE(stored().useDownload.toInt(), 0);
        QCOMPARE(stored().download.toInt(), 5);
        QVERIFY(!spin->isEnabled());
        QCOMPARE(spin->value(), 5);
        QCOMPARE(_folders->networkLimitsCalls, 5);

        // What was written is what a new page shows.
        _page.reset();
        openPage();
        QVERIFY(control<QRadioButton>("noDownloadLimitRadioButton")->isChecked());
        QVERIFY(control<QRadioButton>("autoUploadLimitRadioButton")->isChecked());
        QCOMPARE(control<QSpinBox>("downloadSpinBox")->value(), 5);
        QCOMPARE(ConfigFile().useUploadLimit(), -1);
    }

    void meteredPause()
    {
        openPage();
        auto *box = control<QCheckBox>("pauseSyncWhenMeteredCheckbox");
        Test::click(box);
        QVERIFY(ConfigFile().pauseSyncWhenMetered());
        Test::click(box);
        QVERIFY(!ConfigFile().pauseSyncWhenMetered());
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        // The list also fixes the order: the first click turns pausing on, the second off.
        QCOMPARE(_folders->pauseWhenMeteredCalls, (QList<bool>{true, false}));
        QCOMPARE(_folders->networkLimitsCalls, 0);
    }
};

QTEST_MAIN(TestNetworkSettings)
#include "tst_networksettings.moc"
