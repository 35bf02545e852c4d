/*
 * Runs the status filter proxy over a small table and compares three results: the rows that pass,
 * the names kept in the settings and the count of changed filters. The init slot runs before each
 * test function and each data row, so every case starts with new scratch settings and a new table.
 * A stored value has to be written before makeProxy is called, because the proxy is expected to
 * have loaded its filter by the time it is handed back.
 */
#include "support/gui/guitestutils.h"

#include "configfile/configfile.h"
#include "issues/syncfileitemstatussetsortfilterproxymodel.h"
#include "tableutils/models.h"

#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace HVX;

namespace {
// The lists are compared element by element, so this order is also the order in which the proxy
// has to store its default set.
const QStringList defaultNames = {u"FatalError"_qs, u"NormalError"_qs, u"SoftError"_qs, u"Conflict"_qs, u"FileIgnored"_qs, u"Restoration"_qs,
    u"DetailError"_qs, u"BlacklistedError"_qs, u"Excluded"_qs, u"Message"_qs, u"FilenameReserved"_qs};

// One row per status value 0 to 12, and one whose status cell holds a text.
std::unique_ptr<QStandardItemModel> statusRows()
{
    auto model = std::make_unique<QStandardItemModel>(0, 7);
    // The text row comes last, at 13. If it passed the filter, toInt would turn its text into 0,
    // and the extra 0 in the result would fail the comparison.
    for (int status = 0; status <= 13; ++status) {
        QList<QStandardItem *> row;
        for (int column = 0; column < 7; ++column) {
            row.append(new QStandardItem);
        }
        row.at(6)->setData(status == 13 ? QVariant(u"not a status"_qs) : QVariant(status), Models::UnderlyingDataRole);
        model->appendRow(row);
    }
    return model;
}

// The proxy is never sorted, so rows come in source order and the result can be compared with an
// ascending list.
QList<int> shownStatuses(const QSortFilterProxyModel &proxy)
{
    QList<int> statuses;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        statuses.append(proxy.index(row, 6).data(Models::UnderlyingDataRole).toInt());
    }
    return statuses;
}

// Reads through a new ConfigFile on each call, so it reports what was stored and not what a proxy
// holds. An empty Optional means that no value exists, which differs from a stored empty list.
Optional<QStringList> stored()
{
    return ConfigFile().issuesWidgetFilter();
}
}

// The issues list's status filter: what it shows, how it is stored, and what it does with a stored set it
// cannot read.
class TestStatusFilter : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::ScratchSettings> _settings;
    // A proxy does not own its source model. The proxies are locals of the test functions, so they
    // are gone before the next init replaces these rows.
    std::unique_ptr<QStandardItemModel> _rows;

    std::unique_ptr<SyncFileItemStatusSetSortFilterProxyModel> makeProxy()
    {
        auto proxy = std::make_unique<SyncFileItemStatusSetSortFilterProxyModel>();
        proxy->setFilterRole(Models::UnderlyingDataRole);
        proxy->setFilterKeyColumn(6);
        proxy->setSourceModel(_rows.get());
        return proxy;
    }

private Q_SLOTS:
    void init()
    {
        Test::failOnUnexpectedWarnings();
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
        _rows = statusRows();
    }

    void loading_data()
    {
        QTest::addColumn<QVariant>("storedValue");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QStringList>("afterwards");
        QTest::addColumn<int>("changedCount");

        // Left out are 0, 4 (Success) and the text row.
        const QList<int> defaults = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12};
        QTest::newRow("no value") << QVariant() << defaults << defaultNames << 0;
        // One unknown name discards the whole list: the valid Conflict beside it is not kept, and
        // the defaults replace what was stored.
        QTest::newRow("a misspelt name") << QVariant(QStringList{u"Conflict"_qs, u"conflict"_qs}) << defaults << defaultNames << 0;
        QTest::newRow("the end marker") << QVariant(QStringList{u"StatusCount"_qs}) << defaults << defaultNames << 0;
        // An empty list is a valid choice that hides every row, and it is not replaced by the
        // defaults.
        QTest::newRow("an empty list") << QVariant(QStringList{}) << QList<int>{} << QStringList{} << 8;
        // A readable list stays stored as it was, duplicate included. Compared with the empty
        // list, Conflict is one difference fewer and Success one more, so the count is 8 again.
        QTest::newRow("with Success") << QVariant(QStringList{u"Success"_qs, u"Conflict"_qs, u"Success"_qs}) << QList<int>{4, 5}
                                      << QStringList{u"Success"_qs, u"Conflict"_qs, u"Success"_qs} << 8;
    }

    void loading()
    {
        QFETCH(QVariant, storedValue);
        QFETCH(QList<int>, shown);
        QFETCH(QStringList, afterwards);
        QFETCH(int, changedCount);

        if (storedValue.isValid()) {
            ConfigFile().setIssuesWidgetFilter(storedValue.toStringList());
        }
        const auto proxy = makeProxy();
        QCOMPARE(shownStatuses(*proxy), shown);
        // The fallback text makes a missing value show up as a plain mismatch.
        QCOMPARE(stored().value_or(QStringList{u"(none)"_qs}), afterwards);
        QCOMPARE(proxy->changedFilterCount(), changedCount);
    }

    // One proxy goes through all the steps, and the spy is never cleared, so its count adds up: 1
    // for off, 2 for on, 3 for the error group, 4 for the reset.
    void changes()
    {
        const auto proxy = makeProxy();
        QSignalSpy changed(proxy.get(), &Models::SignalledQSortFilterProxyModel::filterChanged);

        // The same set: nothing happens.
        proxy->setStatusFilter(proxy->statusFilter(), true);
        QVERIFY(changed.isEmpty());

        // Off and on again: written twice, the same as before.
        auto set = proxy->statusFilter();
        set.set(SyncFileItem::Conflict, false);
        proxy->setStatusFilter(set, true);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!shownStatuses(*proxy).contains(SyncFileItem::Conflict));
        QCOMPARE(stored()->size(), defaultNames.size() - 1);
        QCOMPARE(proxy->changedFilterCount(), 1);
        set.set(SyncFileItem::Conflict, true);
        proxy->setStatusFilter(set, true);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(*stored(), defaultNames);

        // The error group counts once, however many of its members are off.
        for (const auto status : SyncFileItem::ErrorStatusItems) {
            set.set(status, false);
        }
        // With false the filter changes and the signal is sent, but the settings keep the full
        // default list.
        proxy->setStatusFilter(set, false);
        QCOMPARE(proxy->changedFilterCount(), 1);
        QCOMPARE(*stored(), defaultNames);

        proxy->resetStatusFilter();
        QCOMPARE(proxy->statusFilter(), SyncFileItemStatusSetSortFilterProxyModel::defaultStatusFilter());
        QCOMPARE(*stored(), defaultNames);
        QCOMPARE(changed.size(), 4);
    }
};

QTEST_MAIN(TestStatusFilter)
#include "tst_statusfilter.moc"
