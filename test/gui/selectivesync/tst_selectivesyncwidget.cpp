/*
 * Checks the folder tree in which a user picks what to sync, with SelectiveSyncWidget listing a
 * project space on a test server. open() shows a new widget with an old exclusion set and, unless
 * told otherwise, waits for the root listing; expand() fetches one further level. Between them the
 * tests change check boxes and compare excludedFolders() and estimatedSize() with the contents of
 * spaceTree. Server and account live for the whole run, while the space's contents, the recorder
 * and the widget are renewed for each test. The server's request log shows which folders were
 * listed.
 */
#include "selectivesync/selectivesyncwidget.h"

#include "support/gui/guitestutils.h"
#include "support/gui/settingsbridgerecorder.h"
#include "support/testserver.h"

#include "networktestsupport/testcredentials.h"

#include "account/account.h"
#include "common/utility/utility.h"
#include "configfile/configfile.h"
#include "platform/registry.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>

#include <memory>

using namespace HVX;
using Spaces = QMap<QString, QMap<QString, QByteArray>>;

namespace {

// The sizes below follow from this: A has 300 + 100 = 400 bytes, AB 50, and C, with its trailing
// slash, is an empty folder. The hidden file and top.txt add one byte each, which makes 452 for
// the space.
const Spaces spaceTree = {{u"project"_qs,
    {
        {u"A/B/f.txt"_qs, QByteArray(300, 'b')},
        {u"A/a.txt"_qs, QByteArray(100, 'a')},
        {u"AB/x/g.txt"_qs, QByteArray(50, 'x')},
        {u"C/"_qs, {}},
        {u".hidden/h.txt"_qs, "h"},
        {u"top.txt"_qs, "t"},
    }}};

// Gives the names in the order the tree shows them, so comparisons also check the sorting.
QStringList childNames(QTreeWidgetItem *item)
{
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i) {
        names.append(item->child(i)->text(0));
    }
    return names;
}

// Callers use the result without checking for null, so the name has to be in the tree by then. The
// warning tells which one was not.
QTreeWidgetItem *childNamed(QTreeWidgetItem *item, const QString &name)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == name) {
            return item->child(i);
        }
    }
    qWarning("no child %s", qPrintable(name));
    return nullptr;
}

// The data rows hold lists, the widget works with sets; the conversion makes comparisons
// independent of order.
QSet<QString> set(const QStringList &paths)
{
    return {paths.cbegin(), paths.cend()};
}

}

class TestSelectiveSyncWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir _config;
    std::unique_ptr<Test::TestServer> _server;
    // Carries the ignoreHidden switch that decides whether hidden folders are offered. A new
    // recorder for each test brings back its default.
    std::unique_ptr<Test::SettingsBridgeRecorder> _folders;
    AccountPtr _account;
    std::unique_ptr<SelectiveSyncWidget> _widget;

    QTreeWidget *tree() { return _widget->findChild<QTreeWidget *>(); }
    // Null until a listing has filled the tree, which is what open() waits for and the failure
    // tests check.
    QTreeWidgetItem *root() { return tree()->topLevelItem(0); }
    QLabel *loadingLabel() { return tree()->findChild<QLabel *>(); }

    // The widget for the project space with the old exclusion set, once its root listing arrived.
    void open(const QSet<QString> &oldBlackList, bool expectTree = true)
    {
        _widget = std::make_unique<SelectiveSyncWidget>(_account);
        _widget->setDavUrl(_server->davUrl(Test::TestServer::projectSpaceId));
        _widget->setFolderInfo(u"Demo Project"_qs, oldBlackList);
        _widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(_widget.get()));
        QVERIFY(loadingLabel()->isVisible());
        QCOMPARE(loadingLabel()->text(), u"Loading..."_qs);
        if (expectTree) {
            QTRY_VERIFY(root());
            QVERIFY(!loadingLabel()->isVisible());
        }
    }

    // The PROPFIND requests of the space seen by the server since the log was cleared, by relative path.
    QStringList listings()
    {
        QStringList paths;
        // Cutting off the space's own path leaves an empty string for the root and "A" for folder
        // A.
        const QString base = _server->davUrl(Test::TestServer::projectSpaceId).path();
        const QJsonArray log = _server->requestLog();
        for (const auto &entry : log) {
            const QJsonObject request = entry.toObject();
            if (request.value(u"method"_qs).toString() != u"PROPFIND"_qs) {
                continue;
            }
            const QString path = QUrl(request.value(u"url"_qs).toString()).path(QUrl::FullyDecoded);
            // Depth 1 asks for a folder and its direct children. A request with another depth is
            // reported but still counted.
            if (request.value(u"headers"_qs).toObject().value(u"depth"_qs).toString() != u"1"_qs) {
                qWarning("a listing of another depth: %s", qPrintable(path));
            }
            paths.append(path.mid(base.size()));
        }
        return paths;
    }

    void expand(const QString &name)
    {
        // Cleared first, so that exactly one logged request afterwards means this expansion caused
        // one listing.
        _server->clearRequestLog();
        auto *item = childNamed(root(), name);
        const int before = item->childCount();
        tree()->expandItem(item);
        QTRY_COMPARE(listings().size(), 1);
        // Wait for the answer to be merged.
        QTRY_VERIFY(item->childCount() != before || item->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicator
            || item->childCount() > 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Configuration, registry and cache are moved into the temporary directory before the
        // account is created, so the test doesn't work on the settings of whoever runs it.
        QVERIFY(ConfigFile::setConfDir(_config.filePath(u"config"_qs)));
        PlatformLayer::Registry::setDirectory(_config.filePath(u"registry"_qs));
        Account::setCommonCacheDirectory(_config.filePath(u"cache"_qs));
        _server = std::make_unique<Test::TestServer>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        _account = Account::create(QUuid::createUuid());
        _account->setUrl(_server->url());
        _account->setCredentials(new Test::TestCredentials);
    }

    void init()
    {
        Test::failOnUnexpectedWarnings();
        // Also undoes the other trees that sortsBySize() and noSubfolders() put on the server.
        QVERIFY(_server->reset(spaceTree));
        _folders = std::make_unique<Test::SettingsBridgeRecorder>();
    }

    void cleanup()
    {
        // The widget is destroyed while the recorder still exists.
        _widget.reset();
        _folders.reset();
    }

    // The space's folders, one level, with their sizes; files and hidden folders are not offered.
    void listsTheSpacesFolders()
    {
        open({});
        // A single request, for the root: subfolders are not listed ahead of being expanded.
        QCOMPARE(listings(), QStringList{QString()});
        QCOMPARE(root()->text(0), u"Demo Project"_qs);
        QCOMPARE(root()->checkState(0), Qt::Checked);
        QVERIFY(root()->isExpanded());
        QCOMPARE(childNames(root()), (QStringList{u"A"_qs, u"AB"_qs, u"C"_qs}));
        QCOMPARE(tree()->headerItem()->text(0), u"Name"_qs);
        QCOMPARE(tree()->headerItem()->text(1), u"Size"_qs);

        // Sizes as the server counts them (the whole tree of a folder).
        auto *a = childNamed(root(), u"A"_qs);
        // Column 1 keeps the plain byte count in UserRole next to the formatted text. Column 0
        // keeps the path there, without the trailing slash that entries of the exclusion set have.
        QCOMPARE(a->data(1, Qt::UserRole).toLongLong(), 400);
        QCOMPARE(a->text(1), Utility::octetsToString(400));
        QCOMPARE(a->data(0, Qt::UserRole).toString(), u"A"_qs);
        QCOMPARE(a->toolTip(0), u"A"_qs);
        // The arrow is shown before anything is known about subfolders, since a listing covers one
        // level. expandingALeaf() shows how it goes away.
        QCOMPARE(a->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(childNamed(root(), u"C"_qs)->data(1, Qt::UserRole).toLongLong(), 0);
        // 400 + 50 + 0 for the three folders plus one byte each for top.txt and the hidden file:
        // what isn't offered still counts in the root's size.
        QCOMPARE(root()->data(1, Qt::UserRole).toLongLong(), 452);
        QCOMPARE(_widget->estimatedSize(), 452);
        QCOMPARE(_widget->excludedFolders(), QSet<QString>());
        QVERIFY(_widget->sizeHint().width() >= 600 && _widget->sizeHint().height() >= 600);
    }

    // With hidden files synchronised by the folders, hidden folders are offered too.
    void hiddenFoldersWhenTheyAreSynced()
    {
        // Set before open(), so that it already holds when the root listing is turned into items.
        _folders->ignoreHidden = false;
        open({});
        QCOMPARE(childNames(root()), (QStringList{u".hidden"_qs, u"A"_qs, u"AB"_qs, u"C"_qs}));
    }

    void oldExclusionSet_data()
    {
        QTest::addColumn<QStringList>("old");
        QTest::addColumn<QStringList>("unchecked");
        QTest::addColumn<QStringList>("partial");
        QTest::addColumn<QStringList>("excluded");

        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
        // "/" stands for the whole space. Once the root is listed it is replaced by the folders on
        // offer; .hidden is not among them and so isn't in the result.
        QTest::newRow("everything: each top-level folder instead")
            << QStringList{u"/"_qs} << QStringList{u"A"_qs, u"AB"_qs, u"C"_qs} << QStringList{} << QStringList{u"A/"_qs, u"AB/"_qs, u"C/"_qs};
        QTest::newRow("a folder below one not listed yet")
            << QStringList{u"A/B/"_qs} << QStringList{} << QStringList{u"A"_qs} << QStringList{u"A/B/"_qs};
        // "A" is not a prefix of "AB/...": compared as folders.
        QTest::newRow("a folder whose name starts like another")
            << QStringList{u"A/"_qs} << QStringList{u"A"_qs} << QStringList{} << QStringList{u"A/"_qs};
        QTest::newRow("below the longer name only")
            << QStringList{u"AB/x/"_qs} << QStringList{} << QStringList{u"AB"_qs} << QStringList{u"AB/x/"_qs};
        // The root listing proves that Gone doesn't exist, so its entry goes. "A/B/" in the row
        // above survives because A itself has not been listed and nothing is known about B.
        QTest::newRow("a folder gone from the server is dropped")
            << QStringList{u"Gone/"_qs, u"C/"_qs} << QStringList{u"C"_qs} << QStringList{} << QStringList{u"C/"_qs};
    }

    // The old set shows as check states and comes back unchanged while the user changes nothing.
    void oldExclusionSet()
    {
        QFETCH(QStringList, old);
        QFETCH(QStringList, unchecked);
        QFETCH(QStringList, partial);
        QFETCH(QStringList, excluded);
        open(set(old));
        for (const QString &name : childNames(root())) {
            const Qt::CheckState expected = unchecked.contains(name) ? Qt::Unchecked : partial.contains(name) ? Qt::PartiallyChecked : Qt::Checked;
            QCOMPARE(childNamed(root(), name)->checkState(0), expected);
        }
        // The root is partially checked as soon as anything is excluded, even when all its
        // children are unchecked, as in the "everything" row.
        QCOMPARE(root()->checkState(0), unchecked.isEmpty() && partial.isEmpty() ? Qt::Checked : Qt::PartiallyChecked);
        QCOMPARE(_widget->excludedFolders(), set(excluded));
    }

    // A folder below an unexpanded one stays excluded when it is listed, and the set stays the same.
    void expandingKeepsTheSet()
    {
        open({u"A/B/"_qs});
        // -1 means unknown: A is partially checked but not listed, so the size of the excluded B
        // can't be taken into account yet.
        QCOMPARE(_widget->estimatedSize(), -1);
        expand(u"A"_qs);
        QCOMPARE(listings(), QStringList{u"A"_qs});
        auto *a = childNamed(root(), u"A"_qs);
        QTRY_COMPARE(childNames(a), QStringList{u"B"_qs});
        auto *b = childNamed(a, u"B"_qs);
        // B's item is created unchecked because the old set names it; a new item doesn't simply
        // take over its parent's state.
        QCOMPARE(b->checkState(0), Qt::Unchecked);
        QCOMPARE(b->data(0, Qt::UserRole).toString(), u"A/B"_qs);
        QCOMPARE(b->data(1, Qt::UserRole).toLongLong(), 300);
        QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(_widget->excludedFolders(), QSet<QString>{u"A/B/"_qs});
        // Everything listed now: the checked part is A without B, AB and C.
        QCOMPARE(_widget->estimatedSize(), 0 + 50 + 0);
    }

    // The entries of an unlisted folder do not take those of a folder whose name begins like it.
    void unlistedFolderKeepsOnlyItsOwnEntries()
    {
        open({u"A/B/"_qs, u"AB/x/"_qs});
        // Unchecking AB replaces "AB/x/" with the shorter "AB/". A, still unlisted, has to
        // contribute "A/B/" alone; comparing by the bare prefix "A" would add "AB/x/" too.
        childNamed(root(), u"AB"_qs)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(_widget->excludedFolders(), (QSet<QString>{u"A/B/"_qs, u"AB/"_qs}));
    }

    // The rules of the check boxes, up and down the tree.
    void checkingAndUnchecking()
    {
        open({});
        expand(u"A"_qs);
        auto *a = childNamed(root(), u"A"_qs);
        QTRY_COMPARE(a->childCount(), 1);
        auto *b = a->child(0);

        // B is the only child of A, yet A turns partially checked and not unchecked: the files
        // directly in A are still synced.
        b->setCheckState(0, Qt::Unchecked);
        QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(root()->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(_widget->excludedFolders(), QSet<QString>{u"A/B/"_qs});

        // The last unchecked child checked again: its parents follow.
        b->setCheckState(0, Qt::Checked);
        QCOMPARE(a->checkState(0), Qt::Checked);
        QCOMPARE(root()->checkState(0), Qt::Checked);
        QCOMPARE(_widget->excludedFolders(), QSet<QString>());

        // A whole folder: its children go with it.
        a->setCheckState(0, Qt::Unchecked);
        QCOMPARE(b->checkState(0), Qt::Unchecked);
        // One entry for A covers B as well, so "A/B/" is not listed beside it.
        QCOMPARE(_widget->excludedFolders(), QSet<QString>{u"A/"_qs});
        // AB's 50 and C's 0. With the root partially checked, the two single bytes outside these
        // folders are no longer counted, unlike in the 452 for a fully checked tree.
        QCOMPARE(_widget->estimatedSize(), 50);

        // The root never goes unchecked: everything below it does.
        root()->setCheckState(0, Qt::Unchecked);
        QCOMPARE(root()->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(childNamed(root(), u"C"_qs)->checkState(0), Qt::Unchecked);
        QCOMPARE(_widget->excludedFolders(), (QSet<QString>{u"A/"_qs, u"AB/"_qs, u"C/"_qs}));
        QCOMPARE(_widget->estimatedSize(), 0);

        root()->setCheckState(0, Qt::Checked);
        // The root's check state reaches the second level too, not just its direct children.
        QCOMPARE(b->checkState(0), Qt::Checked);
        QCOMPARE(_widget->excludedFolders(), QSet<QString>());
    }

    // A folder without subfolders loses its arrow; each expansion asks again and changes nothing else.
    void expandingALeaf()
    {
        open({});
        auto *c = childNamed(root(), u"C"_qs);
        expand(u"C"_qs);
        QTRY_COMPARE(c->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
        QCOMPARE(c->childCount(), 0);
        // An item that is already expanded would not expand again, so it is collapsed first. The
        // cleared log then shows the new request alone.
        tree()->collapseItem(c);
        _server->clearRequestLog();
        tree()->expandItem(c);
        QTRY_COMPARE(listings(), QStringList{u"C"_qs});
        QCOMPARE(c->childCount(), 0);
        QCOMPARE(childNames(root()), (QStringList{u"A"_qs, u"AB"_qs, u"C"_qs}));
    }

    // The size column sorts by bytes, not by the text.
    void sortsBySize()
    {
        QVERIFY(_server->reset({{u"project"_qs, {{u"Small/s"_qs, QByteArray(900, 's')}, {u"Big/b"_qs, QByteArray(1100, 'b')}}}}));
        open({});
        QCOMPARE(childNames(root()), (QStringList{u"Big"_qs, u"Small"_qs}));
        tree()->sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(childNames(root()), (QStringList{u"Small"_qs, u"Big"_qs}));
        // Makes sure the sizes are a real test: as text, the one for 900 bytes comes after the one
        // for 1100, so sorting by text would give the opposite order.
        QVERIFY(childNamed(root(), u"Small"_qs)->text(1) > childNamed(root(), u"Big"_qs)->text(1));
    }

    void failedListing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // 404 is shown as a space without subfolders, with the same text as in noSubfolders(). The
        // other two codes share the general error text.
        QTest::newRow("no such folder") << 404 << u"Currently there are no subfolders on the server."_qs;
        QTest::newRow("server error") << 500 << u"An error occurred while loading the list of subfolders."_qs;
        QTest::newRow("not allowed") << 403 << u"An error occurred while loading the list of subfolders."_qs;
    }

    // A listing that failed shows why and keeps the old set: confirming after an error drops no choice.
    void failedListing()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // The fault applies to each matching request, so asking again would not bring up a tree
        // either.
        QVERIFY(_server->addFault({{u"method"_qs, u"PROPFIND"_qs}, {u"path"_qs, u"^/dav/spaces/"_qs}, {u"status"_qs, status}, {u"times"_qs, u"always"_qs}})
            >= 0);
        const QSet<QString> old{u"A/"_qs, u"C/"_qs};
        open(old, false);
        QTRY_COMPARE(loadingLabel()->text(), text);
        QVERIFY(loadingLabel()->isVisible());
        QVERIFY(!root());
        QCOMPARE(_widget->excludedFolders(), old);
        // Nothing was listed, so there are no sizes to add up.
        QCOMPARE(_widget->estimatedSize(), -1);
        QVERIFY(_server->clearFaults());
    }

    // Before the first answer the old set holds as well.
    void beforeTheFirstAnswer()
    {
        // The request is held back without an answer, which keeps the widget in its loading state.
        QVERIFY(_server->addFault({{u"method"_qs, u"PROPFIND"_qs}, {u"path"_qs, u"^/dav/spaces/"_qs}, {u"stall"_qs, true}}) >= 0);
        open({u"/"_qs}, false);
        // "/" comes back as it was given. Only a listing turns it into single folders, as the
        // "everything" row of oldExclusionSet_data() shows.
        QCOMPARE(_widget->excludedFolders(), QSet<QString>{u"/"_qs});
        QVERIFY(_server->clearFaults());
    }

    // A space without folders offers none.
    void noSubfolders()
    {
        QVERIFY(_server->reset({{u"project"_qs, {{u"only-a-file.txt"_qs, "f"}, {u".hidden/"_qs, {}}}}}));
        open({u"A/"_qs}, false);
        QTRY_COMPARE(loadingLabel()->text(), u"Currently there are no subfolders on the server."_qs);
        QVERIFY(!root());
        // There is no A on the server, but without a tree the old set is returned untouched.
        // Entries for vanished folders are dropped only when a listing has produced items, as with
        // "Gone/" in oldExclusionSet_data().
        QCOMPARE(_widget->excludedFolders(), QSet<QString>{u"A/"_qs});
    }
};

QTEST_MAIN(TestSelectiveSyncWidget)
#include "tst_selectivesyncwidget.moc"
