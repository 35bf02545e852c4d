// The Add Space wizard against an account of the test server with many spaces: its pages with and without a
// default sync root, the local root's checks, the result's fields and, without virtual files, the way from the
// first page to a folder that syncs without the folders left out. Built twice: beside the tests' Cloud Files
// back end (virtual files) and without it.
#include "support/gui/dialoganswerer.h"
#include "support/gui/folderwizardutils.h"
#include "support/gui/guitestutils.h"
#include "support/gui/spacesfixture.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testutils.h"

#include "common/journal/syncjournaldb.h"
#include "folder/folder.h"
#include "folderwizard/folderwizard.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "platform/volumes.h"
#include "quickwidget/hvquickwidget.h"
#include "spaces/spacesbrowser.h"
#include "spaces/spacesmodel.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

using namespace HVX;

namespace {

#ifdef HVX_TEST_WITH_VFS
// A constant next to the macro lets a plain if choose by build while both branches are compiled in
// both builds. The macro itself is needed only for the test at the end, which walks through a page
// that the build with virtual files does not have.
constexpr bool withVfs = true;
#else
constexpr bool withVfs = false;
#endif

// The form of the label's text for a single warning, with the reason put in for %1. It repeats
// what formatWarnings gives for a list of one text, so a change there has to be made here too.
const QString warning = u"<b>Warning:</b> %1"_qs;

// Searches the wizard's whole widget tree by type. The callers use the result without a null
// check, so the browser must exist as soon as the wizard is constructed, before its page is shown:
// result() relies on that.
Spaces::SpacesBrowser *browser(const FolderWizard &wizard)
{
    return wizard.findChild<Spaces::SpacesBrowser *>();
}

// Found by the widget's object name, so renaming the widget means changing this string. The same
// goes for the label below and the chooser button in chooseRoot().
QLineEdit *rootEdit(const FolderWizard &wizard)
{
    return Test::child<QLineEdit>(&wizard, "localFolderLineEdit");
}

QLabel *warnLabel(const FolderWizard &wizard)
{
    return Test::child<QLabel>(&wizard, "warnLabel");
}

}

// The tests share one server, one account and one folder manager, set up once. The shared account
// gets a default sync root in pages() and result(), which cannot be taken back, so a test that
// needs the local root page works on a freshAccount(), whatever ran before it.
class TestFolderWizard : public QObject
{
    Q_OBJECT

    Test::SpacesFixture _fixture;
    // The default sync root of the fixture's account, for the whole run: the folder manager keeps looking at it.
    QTemporaryDir _root;

    // Canonical because the temporary folder may be reached through a symbolic link, while the
    // tests compare the wizard's paths with this one as strings. The folder must exist, since
    // canonicalPath() is empty for a missing one; initTestCase() checks that first.
    QString root() const { return QDir(_root.path()).canonicalPath(); }

    // An account of its own for a test that needs one without a default sync root: the root cannot be unset.
    AccountStatePtr freshAccount()
    {
        auto state = Test::connectedAccountState(*_fixture.server);
        // The spaces arrive some time after the connection. The wait ends at 10 of them, the
        // number the test server has for this account, or gives up after 10 seconds with a null
        // pointer. If the account did not connect, the wait is skipped and the null state is
        // returned as it is, so callers check one thing for both failures.
        if (state && !QTest::qWaitFor([&] { return state->account()->spacesManager()->spaces().size() == 10; }, 10000)) {
            qWarning("the new account has no spaces");
            return {};
        }
        return state;
    }

    // The wizard of an account without a default sync root, shown with the local root entered. The root lies below
    // the run's own folder and exists: the account keeps it as its default sync root after the test.
    std::unique_ptr<FolderWizard> atLocalRoot(const AccountStatePtr &state, const QString &chosenRoot)
    {
        // Succeeds as well when the folder is already there, so a root may be used again.
        if (!QDir().mkpath(chosenRoot)) {
            qWarning() << "cannot make" << chosenRoot;
            return {};
        }
        auto wizard = std::make_unique<FolderWizard>(state);
        wizard->show();
        QApplication::setActiveWindow(wizard.get());
        // An account that already has a default sync root starts at the space page instead.
        // Stopping here with a warning and a null wizard is clearer than a failure later, when a
        // step expects the next page.
        if (!QTest::qWaitForWindowExposed(wizard.get()) || wizard->currentId() != FolderWizard::Page_Source) {
            qWarning("the wizard does not show its local root page");
            return {};
        }
        // Setting the text emits textChanged at once, so the page has checked the root by the time
        // this returns and the caller can go on to the next page without waiting.
        rootEdit(*wizard)->setText(QDir::toNativeSeparators(chosenRoot));
        return wizard;
    }

    // A folder on a volume that takes virtual files where the build has them.
    static void allowVirtualFiles(const QString &path)
    {
        // The name set for a folder counts for paths below it as well: tests name their scratch
        // folder and then enter a new folder inside it. Without this, the virtual files build
        // refuses the path, as the row "no volume for virtual files" shows.
        if (withVfs) {
            PlatformLayer::Volumes::setFileSystemNameForTesting(path, QStringLiteral("NTFS"));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_fixture.setUp());
        QVERIFY(_root.isValid());
        // Covers the roots that later tests make below this folder, such as stored/Spaces and
        // accepted/Spaces.
        allowVirtualFiles(root());
    }

    // QtTest calls this before each data row, not just once for a test function. Dialogs noted
    // during one row are therefore not taken for those of the next.
    void init()
    {
        Test::failOnUnexpectedWarnings();
        Test::DialogAnswerer::instance()->clear();
    }

    // Two independent choices make up the page list: a default sync root removes the local root
    // page, and virtual files remove the selective sync page. Each build can test just its own two
    // of the four combinations.
    void pages_data()
    {
        QTest::addColumn<bool>("defaultRoot");
        QTest::addColumn<QList<int>>("pages");
        if (withVfs) {
            QTest::newRow("default root, virtual files") << true << QList<int>{FolderWizard::Page_Space};
            QTest::newRow("no default root, virtual files") << false << QList<int>{FolderWizard::Page_Source, FolderWizard::Page_Space};
        } else {
            QTest::newRow("default root, no virtual files") << true << QList<int>{FolderWizard::Page_Space, FolderWizard::Page_SelectiveSync};
            QTest::newRow("no default root, no virtual files")
                << false << QList<int>{FolderWizard::Page_Source, FolderWizard::Page_Space, FolderWizard::Page_SelectiveSync};
        }
    }

    void pages()
    {
        QFETCH(bool, defaultRoot);
        QFETCH(QList<int>, pages);
        QTemporaryDir scratch;
        allowVirtualFiles(scratch.path());
        // The shared account cannot serve the rows without a default root, as an earlier row may
        // have given it one.
        const auto state = defaultRoot ? _fixture.accountState : freshAccount();
        QVERIFY(state);
        if (defaultRoot) {
            state->account()->setDefaultSyncRoot(root());
        }
        // Checks the premise of the row before the wizard is built, because the page list is
        // compared right after construction.
        QVERIFY(state->account()->hasDefaultSyncRoot() == defaultRoot);
        FolderWizard wizard(state);
        QCOMPARE(wizard.pageIds(), pages);
        QCOMPARE(wizard.windowTitle(), u"Add Space"_qs);
        QCOMPARE(wizard.buttonText(QWizard::FinishButton), u"Add Space"_qs);
        // Compares the whole set of options, so a further option fails the test just like a
        // missing one.
        QCOMPARE(wizard.options(), QWizard::WizardOptions(QWizard::CancelButtonOnLeft));
        QCOMPARE(wizard.wizardStyle(), QWizard::ModernStyle);
        // valueToKey() knows the name only if the enum is registered with the meta-object system;
        // otherwise it returns null and the comparison fails.
        QCOMPARE(QMetaEnum::fromType<FolderWizard::PageType>().valueToKey(FolderWizard::Page_SelectiveSync), "Page_SelectiveSync");

        // The space page: complete once a space is chosen; the last page finishes.
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        if (!defaultRoot) {
            // This folder does not exist yet. A missing folder is a usable root, so Next has to be
            // enabled as soon as the text is set.
            rootEdit(wizard)->setText(scratch.filePath(u"Spaces"_qs));
            QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
            wizard.next();
        }
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Space));
        auto *page = wizard.currentPage();
        QVERIFY(!page->isComplete());
        // Decides which button the space page must control. With virtual files the space page
        // comes last and has Finish; without them selective sync follows, so it is Next that waits
        // for a space.
        const bool last = pages.last() == FolderWizard::Page_Space;
        QVERIFY(!wizard.button(last ? QWizard::FinishButton : QWizard::NextButton)->isEnabled());
        QSignalSpy completeChanged(page, &QWizardPage::completeChanged);
        QVERIFY(Test::clickSpace(wizard, u"Alpha"_qs));
        // At least one signal is asked for, not an exact number, as one click may change the
        // selection in more than one step.
        QVERIFY(completeChanged.count() >= 1);
        QVERIFY(page->isComplete());
        QVERIFY(wizard.button(last ? QWizard::FinishButton : QWizard::NextButton)->isEnabled());
        // Taking the choice away must make the page incomplete again, which shows that
        // completeness follows the current space and is not just set once.
        browser(wizard)->setCurrentSpace(nullptr);
        QVERIFY(!page->isComplete());
    }

    // The number of texts decides the form: none gives an empty string even for an error, one
    // follows the prefix on the same line, and two or more become a list in the order given. The
    // error flag changes nothing but the prefix.
    void formatWarnings_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << false << QString();
        QTest::newRow("no error") << QStringList() << true << QString();
        QTest::newRow("one warning") << QStringList{u"disk full"_qs} << false << u"<b>Warning:</b> disk full"_qs;
        QTest::newRow("one error") << QStringList{u"disk full"_qs} << true << u"<b>Error:</b> disk full"_qs;
        QTest::newRow("three warnings, in order")
            << QStringList{u"a"_qs, u"b"_qs, u"c"_qs} << false << u"<b>Warning:</b><ul><li>a</li><li>b</li><li>c</li></ul>"_qs;
        QTest::newRow("two errors") << QStringList{u"x"_qs, u"y"_qs} << true << u"<b>Error:</b><ul><li>x</li><li>y</li></ul>"_qs;
        // A folder named after a space carries the server's text.
        QTest::newRow("markup in a name") << QStringList{u"»<img src=\"http://127.0.0.1:9/x.png\"> & co« exists"_qs, u"y"_qs} << true
                                          << u"<b>Error:</b><ul><li>»&lt;img src=&quot;http://127.0.0.1:9/x.png&quot;&gt; &amp; co« exists</li><li>y</li></ul>"_qs;
    }

    void formatWarnings()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, isError);
        QFETCH(QString, expected);
        // The qualification is needed: inside the class the unqualified name finds this test slot,
        // which hides the function under test.
        QCOMPARE(HVX::formatWarnings(texts, isError), expected);
    }

    // The local root is checked at every change: an unusable one keeps Next disabled and says why.
    void localRoot_data()
    {
        // A row holds a keyword instead of a path, because the scratch folder and the synced
        // folder are known only when localRoot() runs.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << u"empty"_qs << warning.arg(u"Passingg an empty path is not supported"_qs);
        QTest::newRow("a sync folder") << u"synced"_qs
                                       << warning.arg(u"There is already a sync from the server to this local folder. Please pick another local folder!"_qs);
        QTest::newRow("a file") << u"file"_qs << warning.arg(u"Please pick another local folder for »The selected path is not a folder!«."_qs);
        QTest::newRow("a new folder") << u"new"_qs << QString();
        if (withVfs) {
            QTest::newRow("no volume for virtual files") << u"not ntfs"_qs << warning.arg(u"Cloud Files need an NTFS volume"_qs);
        }
    }

    void localRoot()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const auto state = freshAccount();
        QVERIFY(state);
        QTemporaryDir scratch;
        // Stays empty for the kind "empty", which is the input that row wants to test.
        QString path;
        if (kind == u"synced"_qs) {
            // Borrows the folder that the fixture already syncs, so the refusal comes from a sync
            // that exists and not from a made-up path.
            path = _fixture.folderMan->folders().first()->path();
        } else if (kind == u"file"_qs) {
            path = scratch.filePath(u"plain.txt"_qs);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == u"new"_qs || kind == u"not ntfs"_qs) {
            // The folder is not created here: "new" means that the page accepts a root that is
            // still missing.
            path = scratch.filePath(u"Spaces"_qs);
        }
        // For "not ntfs" the scratch volume keeps its real file system at first, so the page
        // refuses the root. It gets the accepted name only further down, before the second text is
        // entered.
        if (kind != u"not ntfs"_qs) {
            allowVirtualFiles(scratch.path());
        }

        FolderWizard wizard(state);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Source));
        // The suggestion: a new folder in the home folder, as the user writes paths.
        QCOMPARE(rootEdit(wizard)->text(),
            QDir::toNativeSeparators(FolderMan::suggestSyncFolder(FolderMan::NewFolderType::SpacesSyncRoot, state->account()->uuid())));

        rootEdit(wizard)->setText(QDir::toNativeSeparators(path));
        // An empty expected text stands for a usable root, so this one value settles all three:
        // Next is enabled, the label is hidden and the label has no text. With a reason given, all
        // three turn round.
        QCOMPARE(wizard.button(QWizard::NextButton)->isEnabled(), expected.isEmpty());
        QCOMPARE(warnLabel(wizard)->isVisible(), !expected.isEmpty());
        QCOMPARE(warnLabel(wizard)->text(), expected);
        QVERIFY(warnLabel(wizard)->wordWrap());
        // Mended, the warning goes.
        allowVirtualFiles(scratch.path());
        // A name different from the earlier "Spaces" is needed: QLineEdit emits textChanged only
        // when the text really changes, and the new volume name set just before does not make the
        // page check again by itself.
        rootEdit(wizard)->setText(scratch.filePath(u"Other"_qs));
        QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
        QVERIFY(!warnLabel(wizard)->isVisible());
        QCOMPARE(warnLabel(wizard)->text(), QString());
    }

    void chooseRoot_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    // The chooser starts in the first folder of the home folder; only a chosen folder replaces the text.
    void chooseRoot()
    {
        QFETCH(bool, accept);
        QTemporaryDir home;
        // beta is made before alpha, so the dialog starting in alpha shows that the order of names
        // decides, not the order of creation.
        QVERIFY(QDir(home.path()).mkpath(u"beta"_qs) && QDir(home.path()).mkpath(u"alpha"_qs));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        // A failed check returns from the test early, and the guard still puts the variable back.
        // It is declared after the temporary folder, so it runs first and HOME does not point at a
        // deleted folder.
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });

        const auto state = freshAccount();
        QVERIFY(state);
        FolderWizard wizard(state);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        const QString before = rootEdit(wizard)->text();
        auto *page = wizard.currentPage();
        QSignalSpy completeChanged(page, &QWizardPage::completeChanged);
        Test::click(Test::child<QAbstractButton>(&wizard, "localFolderChooseBtn"));
        auto *dialog = qobject_cast<QFileDialog *>(Test::DialogAnswerer::instance()->waitForDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Select the Spaces root folder"_qs);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        // Both sides are made canonical, since the temporary folder may lie behind a symbolic link
        // that the dialog has or has not resolved.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(home.filePath(u"alpha"_qs)).canonicalPath());
        // Drops what was reported up to now, so the count below covers the answer to the dialog
        // alone.
        completeChanged.clear();
        if (accept) {
            dialog->selectFile(home.filePath(u"beta"_qs));
            // QFileDialog declares accept() as protected, while it is public in QDialog. The call
            // through the base class is virtual and still runs the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        } else {
            dialog->reject();
        }
        // The new text reports itself, and the page reports once more in any case.
        QCOMPARE(completeChanged.count(), accept ? 2 : 1);
        QCOMPARE(QDir::fromNativeSeparators(rootEdit(wizard)->text()), accept ? home.filePath(u"beta"_qs) : QDir::fromNativeSeparators(before));
    }

    void result_data()
    {
        // The column "below" is the expected path under the sync root. Left empty, it means that
        // the name cannot be used as a folder name as it stands, and result() then checks the
        // shape of the path instead of its text.
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("below");
        QTest::addColumn<uint>("priority");
        QTest::newRow("personal") << u"Personal"_qs << u"Personal"_qs << 100u;
        QTest::newRow("shares") << u"Shares"_qs << u"Shares"_qs << 50u;
        QTest::newRow("project") << u"Demo Project"_qs << u"Demo Project"_qs << 0u;
        QTest::newRow("project space below its group folder") << u"PEL-7-Bridge"_qs << u"Progetti/PEL-7-Bridge"_qs << 0u;
        // Names from the server that are no plain folder names stay one folder below the root.
        QTest::newRow("a name with a separator") << u"../Escape"_qs << QString() << 0u;
        QTest::newRow("a name of dots") << u".."_qs << QString() << 0u;
    }

    void result()
    {
        QFETCH(QString, space);
        QFETCH(QString, below);
        QFETCH(uint, priority);
        const QString canonicalRoot = root();
        _fixture.accountState->account()->setDefaultSyncRoot(canonicalRoot);
        FolderWizard wizard(_fixture.accountState);
        auto *chosen = _fixture.space(space);
        QVERIFY(chosen);
        // Sets the space directly and neither shows the wizard nor moves through its pages:
        // result() must work from the chosen space and the account's stored root alone.
        browser(wizard)->setCurrentSpace(chosen);

        const auto description = wizard.result();
        QCOMPARE(description.spaceId, chosen->id());
        QCOMPARE(description.displayName, space);
        QCOMPARE(description.priority, priority);
        QCOMPARE(description.useVirtualFiles, withVfs);
        QVERIFY(description.selectiveSyncBlackList.isEmpty());
        // The server names the space's root without the closing slash; the result has it.
        QVERIFY(!chosen->webdavUrl().path().endsWith(QLatin1Char('/')));
        // The URL is compared in two parts: everything but the path must be unchanged, and the
        // decoded path must have gained just the slash. Decoding keeps a different but equal
        // percent encoding from failing the test.
        QCOMPARE(description.davUrl.adjusted(QUrl::RemovePath), chosen->webdavUrl().adjusted(QUrl::RemovePath));
        QCOMPARE(description.davUrl.path(QUrl::FullyDecoded), chosen->webdavUrl().path(QUrl::FullyDecoded) + QLatin1Char('/'));
        if (below.isEmpty()) {
            // Seen from the root, the path must be a single name. The root itself would give one
            // dot, its parent two dots, a folder outside something starting with ../ and a deeper
            // folder something with a slash; each of these is refused.
            const QString relative = QDir(canonicalRoot).relativeFilePath(description.localPath);
            QVERIFY2(relative != u".."_qs && !relative.startsWith(u"../"_qs) && !relative.contains(QLatin1Char('/')) && relative != u"."_qs,
                qPrintable(description.localPath));
            // cleanPath() resolves dots first, so root/../Escape turns into a sibling of the root
            // and fails. The slash after the root keeps a neighbour whose name merely begins like
            // the root's from passing.
            QVERIFY(QDir::cleanPath(description.localPath).startsWith(canonicalRoot + QLatin1Char('/')));
        } else {
            QCOMPARE(description.localPath, canonicalRoot + QLatin1Char('/') + below);
        }
    }

    // With the local root page, the root chosen there becomes the account's default sync root first.
    void resultStoresTheRoot()
    {
        const auto state = freshAccount();
        QVERIFY(state);
        // A subfolder of its own for this test, so its root does not overlap the default root that
        // result() uses or the one of the test below.
        const QString chosenRoot = root() + u"/stored/Spaces"_qs;
        const auto shown = atLocalRoot(state, chosenRoot);
        QVERIFY(shown);
        auto &wizard = *shown;
        wizard.next();
        // A space below a group folder is chosen on purpose: the path then shows that the new root
        // and the group folder Progetti are both part of the result.
        QVERIFY(Test::clickSpace(wizard, u"PEL-7-Bridge"_qs));
        const auto description = wizard.result();
        QCOMPARE(state->account()->defaultSyncRoot(), chosenRoot);
        QCOMPARE(description.localPath, chosenRoot + u"/Progetti/PEL-7-Bridge"_qs);
    }

#ifndef HVX_TEST_WITH_VFS
    // From the first page to a folder that syncs everything but the folder left out, at the space's priority.
    void acceptedWizardMakesASyncingFolder()
    {
        // Gives the personal space a file at the top and two folders with one file each, so the
        // run at the end can tell what was synced from what was left out. It comes before the
        // account connects.
        QVERIFY(_fixture.server->reset({{u"alice"_qs, {{u"top.txt"_qs, "top"}, {u"A/a.txt"_qs, "a"}, {u"B/b.txt"_qs, "b"}}}}));
        const auto state = freshAccount();
        QVERIFY(state);
        const QString chosenRoot = root() + u"/accepted/Spaces"_qs;
        const auto shown = atLocalRoot(state, chosenRoot);
        QVERIFY(shown);
        auto &wizard = *shown;
        // Clicks the real button instead of calling next(), so a disabled button would stop the
        // test here.
        Test::click(wizard.button(QWizard::NextButton));
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_Space));
        QVERIFY(Test::clickSpace(wizard, u"Personal"_qs));
        Test::click(wizard.button(QWizard::NextButton));
        QCOMPARE(wizard.currentId(), int(FolderWizard::Page_SelectiveSync));

        // The tree of the chosen space, named after it.
        auto *tree = wizard.currentPage()->findChild<QTreeWidget *>();
        QVERIFY(tree);
        // The tree is filled after the server has answered, hence the wait. It expects two
        // children because A and B are listed and the file top.txt is not.
        QTRY_VERIFY(tree->topLevelItem(0) && tree->topLevelItem(0)->childCount() == 2);
        auto *top = tree->topLevelItem(0);
        QCOMPARE(top->text(0), u"Personal"_qs);
        // The test does not rely on the order of the two folders; the next line confirms that B
        // was found.
        QTreeWidgetItem *folderB = top->child(0)->text(0) == u"B"_qs ? top->child(0) : top->child(1);
        QCOMPARE(folderB->text(0), u"B"_qs);
        folderB->setCheckState(0, Qt::Unchecked);
        QVERIFY(wizard.button(QWizard::FinishButton)->isVisible() && wizard.button(QWizard::FinishButton)->isEnabled());
        QCOMPARE(wizard.button(QWizard::FinishButton)->text(), u"Add Space"_qs);
        QSignalSpy accepted(&wizard, &QWizard::accepted);
        Test::click(wizard.button(QWizard::FinishButton));
        QCOMPARE(accepted.count(), 1);

        const auto description = wizard.result();
        // The left-out folder is named relative to the space and with a closing slash. The journal
        // must hold it in this very form, as checked below.
        QCOMPARE(description.selectiveSyncBlackList, QSet<QString>{u"B/"_qs});
        QCOMPARE(description.localPath, chosenRoot + u"/Personal"_qs);
        auto *folder = _fixture.folderMan->addFolderFromFolderWizardResult(state, description);
        QVERIFY(folder);
        // The folder manager outlives the test, so the folder has to go even when a check fails.
        // Guards run in reverse order: syncing is switched off first, then the folder is removed,
        // while the account state is still held here.
        const auto removeFolder = qScopeGuard([&] { _fixture.folderMan->removeFolder(folder); });
        bool ok = false;
        // The list must be in the journal before the first run, or that run would download B.
        QCOMPARE(folder->journalDb()->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok), QSet<QString>{u"B/"_qs});
        QVERIFY(ok);
        QCOMPARE(folder->priority(), 100u);
        QCOMPARE(folder->space(), state->account()->spacesManager()->space(description.spaceId));
        QVERIFY(Test::waitUntilReady(folder));

        _fixture.folderMan->setSyncEnabled(true);
        const auto stop = qScopeGuard([&] { _fixture.folderMan->setSyncEnabled(false); });
        QCOMPARE(Test::runNow(folder), SyncResult::Success);
        const QString local = chosenRoot + u"/Personal/"_qs;
        QVERIFY(QFile::exists(local + u"top.txt"_qs));
        QVERIFY(QFile::exists(local + u"A/a.txt"_qs));
        // B must be missing altogether; an empty folder would fail as well.
        QVERIFY(!QFileInfo::exists(local + u"B"_qs));
    }
#endif
};

QTEST_MAIN(TestFolderWizard)
#include "tst_folderwizard.moc"
