/*
 * Checks that the activity page puts its two widgets in the right tabs and keeps the second tab's
 * title in step with the issue count. The tests emit the issues widget's signal themselves, so no
 * real issues are needed.
 */
#include "support/gui/guitestutils.h"

#include "activity/activitysettings.h"
#include "activity/protocolwidget.h"
#include "issues/issueswidget.h"

#include <QtTest/QTest>
#include <QtWidgets/QTabWidget>

#include <memory>

using namespace HVX;

// The activity page: its two tabs and the issue count in the second one's title.
class TestActivitySettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::ScratchSettings> _settings;

private Q_SLOTS:
    // Runs before each test function, so each page is built on new scratch settings.
    void init()
    {
        Test::failOnUnexpectedWarnings();
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
    }

    void tabs()
    {
        ActivitySettings page;
        QVERIFY(!page.parent());
        auto *tabs = page.tabWidget();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), u"Local Activity"_qs);
        QCOMPARE(tabs->widget(0), page.protocolWidget());
        QCOMPARE(tabs->tabText(1), u"Not Synced"_qs);
        QCOMPARE(tabs->widget(1), page.issuesWidget());
        QVERIFY(!tabs->tabIcon(0).isNull());
        QVERIFY(!tabs->tabIcon(1).isNull());

        QCOMPARE(tabs->currentIndex(), 0);
        page.slotShowIssuesTab();
        QCOMPARE(tabs->currentIndex(), 1);
        // A repeated call must leave the issues tab selected rather than toggle back.
        page.slotShowIssuesTab();
        QCOMPARE(tabs->currentIndex(), 1);
    }

    void issueCountInTitle()
    {
        ActivitySettings page;
        auto *tabs = page.tabWidget();
        Q_EMIT page.issuesWidget()->issueCountUpdated(3);
        // Compared without waiting: the first count has to reach the title within the emit itself.
        QCOMPARE(tabs->tabText(1), u"Not Synced (3)"_qs);
        // A burst of counts ends with the last one shown.
        for (int count = 4; count <= 500; ++count) {
            Q_EMIT page.issuesWidget()->issueCountUpdated(count);
        }
        // Polled, since titles within a burst may lag behind the signal; only the final 500 has to
        // appear.
        QTRY_COMPARE(tabs->tabText(1), u"Not Synced (500)"_qs);
        // Zero removes the parentheses altogether instead of showing "(0)".
        Q_EMIT page.issuesWidget()->issueCountUpdated(0);
        QTRY_COMPARE(tabs->tabText(1), u"Not Synced"_qs);
    }
};

QTEST_MAIN(TestActivitySettings)
#include "tst_activitysettings.moc"
