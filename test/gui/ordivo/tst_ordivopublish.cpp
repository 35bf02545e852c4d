/*
 * Takes a future project through publishing, by the shell's call and by a rename on disk, and
 * checks the outcome in three places: the notification shown, the kind the test server now holds,
 * and the folders on disk. The tests of publishing begin with startWithFutureProject(), which
 * starts the fixture and sets _future and _published; cleanup() stops it again, so no test builds
 * on another. A fault is added after the start and before the action that runs into it. The last
 * tests check the web pages opened for local paths and the menus built from the same state.
 */
#include "organizerfixture.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"
#include "support/gui/logrecorder.h"
#include "support/gui/urlrecorder.h"
#include "support/testutils.h"

#include "folder/folder.h"
#include "folderman/folderman.h"
#include "ordivo/ordivoorganizer.h"
#include "systray/systray.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

using namespace HVX;
using namespace HVX::Ordivo;
using namespace Qt::StringLiterals;

namespace {
// Flattens a menu into strings so that one comparison covers order, separators and enabled state:
// a separator becomes "--" and a disabled action gets " (off)" after its text.
QStringList texts(const QMenu *menu)
{
    QStringList out;
    for (const auto *action : menu->actions()) {
        out.append(action->isSeparator() ? u"--"_s : action->text() + (action->isEnabled() ? QString() : u" (off)"_s));
    }
    return out;
}

// Matches the exact title and skips plain actions with the same text, since they carry no menu;
// nullptr when nothing matches.
QMenu *submenu(const QMenu *menu, const QString &title)
{
    for (auto *action : menu->actions()) {
        if (action->menu() && action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

}

// Publishing future projects from the shell and after a drag into the projects folder, the Ordivo pages of
// local paths and the tray entries, against the test server on a real sync root.
class TestOrdivoPublish : public QObject
{
    Q_OBJECT

    Test::OrganizerFixture _f;
    QString _future; // the future project's folder
    QString _published; // where it goes once published

    // The project space is the future project PEL-7-Demo with a file.
    bool startWithFutureProject()
    {
        // The file is uploaded after a successful start because || stops at the first failure; an
        // answer without an etag counts as a failed upload. The plant number 7 is the one in the
        // path that publishFault() matches.
        if (!_f.start({{"can_plan", true}}, {QJsonObject{{"space", Test::TestServer::projectSpaceId}, {"kind", "future"}, {"name", "PEL-7-Demo"}, {"plant_id", 7}}})
            || !_f.server->putRemoteFile(Test::TestServer::projectSpaceId, u"piano.txt"_s, "il piano").contains(u"etag"_s)) {
            return false;
        }
        _future = _f.group(Group::FutureProjects) + u"/PEL-7-Demo"_s;
        _published = _f.group(Group::Projects) + u"/PEL-7-Demo"_s;
        _f.refresh();
        // Waits for both folders: the project is what gets published, and the personal one serves
        // as the counterexample in the tests of refused paths.
        return _f.waitForFolder(Test::TestServer::projectSpaceId, _future) && _f.waitForFolder(Test::TestServer::personalSpaceId, _f.root + u"/Personal"_s);
    }

    // Reads the server's own record, not the client's view of it. Without an entry for the space
    // it returns an empty string, which equals neither "project" nor "future", so a lost entry
    // fails the comparison.
    QString serverKind()
    {
        for (const auto &e : _f.server->ordivo().value(u"entries"_s).toArray()) {
            if (e[u"space"_s] == Test::TestServer::projectSpaceId) {
                return e[u"kind"_s].toString();
            }
        }
        return {};
    }

    // QVERIFY returns from this helper alone: if the fault can't be added the test is marked as
    // failed, but the caller still runs on.
    void publishFault(const QJsonObject &rule)
    {
        QJsonObject fault = rule;
        fault.insert(u"method"_s, u"POST"_s);
        // Anchored at both ends, so the fault hits the publish request of plant 7 and leaves
        // requests to other paths alone.
        fault.insert(u"path"_s, u"^/api/plants/7/publish$"_s);
        QVERIFY(_f.server->addFault(fault) >= 0);
    }

private Q_SLOTS:
    // Runs once before the tests, while cleanup() runs after each test function and each data row,
    // also after a failed one.
    void initTestCase() { QVERIFY(_f.setUp()); }
    void cleanup() { _f.stop(); }

    // The copy hook's hand-over: published on Ordivo, the folder goes to the projects with its files.
    void publishFromShell()
    {
        QVERIFY(startWithFutureProject());
        _f.markRequests();
        OrdivoOrganizer::forPath(_future)->publishFromShell(_future);
        QCOMPARE(_f.waitForNotification(u"«PEL-7-Demo» pubblicato"_s), u"Ora lo vedono tutti in Panoramica e la cartella è in «Progetti»."_s);
        QCOMPARE(serverKind(), u"project"_s);
        QVERIFY(_f.waitForFolder(Test::TestServer::projectSpaceId, _published));
        QCOMPARE(Test::readFile(_published + u"/piano.txt"_s), "il piano");
        QVERIFY(!QFileInfo::exists(_future));
        // No download since markRequests(): piano.txt was already local and moved along with its
        // folder. A folder removed and synchronized anew would pass the checks above but not this
        // one.
        QCOMPARE(_f.requests(u"GET"_s, u"^/dav/"_s), 0);
    }

    // A refused publish leaves the folder where it is and says why.
    void publishFromShellRefused_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("text");
        // The message in the server's JSON body is shown to the user after the fixed prefix, here
        // for 403 and below for 409.
        QTest::newRow("403") << QJsonObject{{"status", 403}, {"body", R"({"message":"Solo la Direzione pubblica i progetti futuri."})"}}
                             << u"Pubblicazione non riuscita: Solo la Direzione pubblica i progetti futuri."_s;
        QTest::newRow("409") << QJsonObject{{"status", 409}, {"body", R"({"message":"Il progetto 7 è già pubblicato."})"}}
                             << u"Pubblicazione non riuscita: Il progetto 7 è già pubblicato."_s;
        // A success status other than the expected one must not pass for a publish; as "{}" has no
        // message, the general text about the connection is shown.
        QTest::newRow("201 is no publish") << QJsonObject{{"status", 201}, {"body", "{}"}}
                                           << u"Pubblicazione non riuscita: Ordivo non ha risposto. Controlla la connessione e riprova."_s;
    }
    void publishFromShellRefused()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, text);
        QVERIFY(startWithFutureProject());
        publishFault(fault);
        _f.organizer->publishFromShell(_future);
        QCOMPARE(_f.waitForNotification(u"PEL-7-Demo"_s), text);
        QCOMPARE(_f.folderOf(Test::TestServer::projectSpaceId)->cleanPath(), _future);
        QVERIFY(!QFileInfo::exists(_published));
        // Looked at after the refusal has been shown, when the outcome is settled: no success
        // notification may stand beside it.
        QVERIFY(_f.desktop->texts(u"«PEL-7-Demo» pubblicato"_s).isEmpty());
    }

    // Only a known future project is published; anything else sends nothing.
    void publishFromShellOfNoFutureProject_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("leaf");
        // The leaf is the last part of the path, the name the notification quotes. The row with
        // "sotto" uses a folder that is never created here.
        QTest::newRow("shared folder") << u"Personal"_s << u"Personal"_s;
        QTest::newRow("no sync folder") << u"Progetti"_s << u"Progetti"_s;
        QTest::newRow("inside the future project") << u"Progetti futuri/PEL-7-Demo/sotto"_s << u"sotto"_s;
    }
    void publishFromShellOfNoFutureProject()
    {
        QFETCH(QString, path);
        QFETCH(QString, leaf);
        QVERIFY(startWithFutureProject());
        _f.markRequests();
        _f.organizer->publishFromShell(_f.root + u'/' + path);
        QCOMPARE(_f.waitForNotification(u"Pubblicazione non riuscita: riprova."_s), u"Pelmor Docs non riconosce «%1» come progetto futuro."_s.arg(leaf));
        QCOMPARE(_f.requests(u"POST"_s, u"^/api/"_s), 0);
    }

    // Published on Ordivo, but the folder could not go to the projects: not reported as done; it follows
    // at a later reconciliation, once the place is free.
    void publishedButNotMoved()
    {
        QVERIFY(startWithFutureProject());
        QVERIFY(QDir().mkpath(_published));
        // Another folder with a journal of its own takes the place the project should move to. Its
        // content is compared below to show that the failed move did not overwrite it.
        QVERIFY(!Test::writeFile(_published, u".sync_journal.db"_s, "another folder's").isEmpty());
        _f.organizer->publishFromShell(_future);
        QCOMPARE(_f.waitForNotification(u"«PEL-7-Demo» pubblicato in Ordivo"_s),
            u"La cartella non si è potuta spostare in «Progetti» (forse c'è un file aperto, o c'è già una cartella con questo nome): Pelmor Docs riprova più tardi."_s);
        QVERIFY(_f.desktop->texts(u"«PEL-7-Demo» pubblicato"_s).isEmpty());
        // The two sides differ on purpose at this point: the server already has a project while
        // the folder is still among the future ones.
        QCOMPARE(serverKind(), u"project"_s);
        QVERIFY(_f.waitForFolder(Test::TestServer::projectSpaceId, _future));
        QCOMPARE(Test::readFile(_published + u"/.sync_journal.db"_s), "another folder's");

        // The place has to be free before the refresh, because the refresh starts the
        // reconciliation that tries the move again.
        QVERIFY(QDir(_published).removeRecursively());
        _f.refresh();
        QVERIFY(!_f.waitForNotification(u"«PEL-7-Demo» è in «Progetti»"_s).isEmpty());
        QVERIFY(_f.waitForFolder(Test::TestServer::projectSpaceId, _published));
        QCOMPARE(Test::readFile(_published + u"/piano.txt"_s), "il piano");
    }

    // A future project dragged into the projects under its own name is offered for publishing; under another
    // name, or refused, it goes back.
    void draggedIntoTheProjects_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("text"); // of the notification titled with the folder's name
        // The text stays empty here because the test returns before using it. In the last row the
        // user agrees but the server answers 403, so the folder goes back just as after "Annulla",
        // with another text.
        QTest::newRow("published") << u"Pubblica"_s << QJsonObject() << true << QString();
        QTest::newRow("not published") << u"Annulla"_s << QJsonObject() << false
                                       << u"Il progetto non è stato pubblicato: la cartella è tornata in «Progetti futuri»."_s;
        QTest::newRow("refused") << u"Pubblica"_s << QJsonObject{{"status", 403}, {"body", R"({"message":"No."})"}} << false
                                 << u"Pubblicazione non riuscita: No."_s;
    }
    void draggedIntoTheProjects()
    {
        QFETCH(QString, button);
        QFETCH(QJsonObject, fault);
        QFETCH(bool, published);
        QFETCH(QString, text);
        QVERIFY(startWithFutureProject());
        if (!fault.isEmpty()) {
            publishFault(fault);
        }
        _f.markRequests();
        // A plain rename on disk stands for the drag; nothing tells the organizer about it, so it
        // has to notice the change itself.
        QVERIFY(QDir().rename(_future, _published));
        QString asked;
        QVERIFY(_f.answer(button, &asked));
        QCOMPARE(asked,
            u"Pubblicare «PEL-7-Demo»?\nPubblicare il progetto? Diventerà visibile a tutti in Panoramica e la cartella passerà in Progetti con lo stesso numero."_s);
        if (published) {
            QVERIFY(!_f.waitForNotification(u"«PEL-7-Demo» pubblicato"_s).isEmpty());
            QCOMPARE(serverKind(), u"project"_s);
            QVERIFY(_f.waitForFolder(Test::TestServer::projectSpaceId, _published));
            QCOMPARE(Test::readFile(_published + u"/piano.txt"_s), "il piano");
            QCOMPARE(_f.requests(u"GET"_s, u"^/dav/"_s), 0);
            // What follows checks the way back and holds for the two rows that were not published.
            return;
        }
        QCOMPARE(_f.waitForNotification(u"PEL-7-Demo"_s), text);
        QVERIFY(QFileInfo(_future + u"/piano.txt"_s).isFile());
        QVERIFY(!QFileInfo::exists(_published));
        QCOMPARE(_f.folderOf(Test::TestServer::projectSpaceId)->cleanPath(), _future);
        QCOMPARE(serverKind(), u"future"_s);
    }

    // The way back is taken meanwhile: the user is asked to move the folder by hand, with the buttons.
    void moveBackFails()
    {
        QVERIFY(startWithFutureProject());
        QVERIFY(QDir().rename(_future, _published));
        // The question is awaited but left open, so that _future can be created again before the
        // answer sends the folder back there.
        auto *box = Test::DialogAnswerer::instance()->waitForDialog(std::chrono::seconds(30));
        QVERIFY(box);
        QVERIFY(QDir().mkpath(_future));
        QVERIFY(_f.answer(u"Annulla"_s));
        // The first sentence is the same as after a way back that worked; the paragraph after it
        // tells the user what is left to do. The path named is the group folder, the parent of
        // _future.
        QCOMPARE(_f.waitForNotification(u"Rimetti «PEL-7-Demo» al suo posto"_s),
            u"Il progetto non è stato pubblicato: la cartella è tornata in «Progetti futuri».\n\nPelmor Docs non è riuscito a spostarla (forse c'è un file aperto): riportala a mano in «%1»."_s
                .arg(_f.group(Group::FutureProjects)));
        QCOMPARE(_f.desktop->requests.last().buttons(), (QStringList{u"Sposta…"_s, u"Mostra"_s}));
        // The failed move back leaves the user's file where the drag had put it.
        QVERIFY(QFileInfo(_published + u"/piano.txt"_s).isFile());
    }

    // In the expected address %1 stands for the encoded space id; addresses without it pass
    // through arg() unchanged. A file leads to the page of its folder: "A b/c/nota.txt" gives the
    // path /A%20b/c, and piano.txt in the project's root gives the plant page impianti/7.
    void openInOrdivo_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url"); // after the server's base
        QTest::newRow("project root") << u"Progetti futuri/PEL-7-Demo"_s << u"impianti/7"_s;
        QTest::newRow("file in the root") << u"Progetti futuri/PEL-7-Demo/piano.txt"_s << u"impianti/7"_s;
        QTest::newRow("folder below") << u"Progetti futuri/PEL-7-Demo/A b/c/"_s << u"documenti?spazio=%1&percorso=/A%20b/c"_s;
        QTest::newRow("file below") << u"Progetti futuri/PEL-7-Demo/A b/c/nota.txt"_s << u"documenti?spazio=%1&percorso=/A%20b/c"_s;
        QTest::newRow("space not in Ordivo") << u"Personal"_s << u"documenti"_s;
        QTest::newRow("group folder") << u"Progetti"_s << u"documenti"_s;
    }
    void openInOrdivo()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        QVERIFY(startWithFutureProject());
        QVERIFY(QDir().mkpath(_future + u"/A b/c"_s));
        QVERIFY(!Test::writeFile(_future + u"/A b/c"_s, u"nota.txt"_s, "x").isEmpty());
        // Both recorders must exist before the call, or the opened address and the log line would
        // be missed.
        Test::UrlRecorder browser;
        Test::LogRecorder log(u"gui.ordivo"_s);
        _f.organizer->openInOrdivo(_f.root + u'/' + path);
        QCOMPARE(browser.urls().size(), 1);
        // The page is appended without a separator, so the server's address has to end in a slash.
        const QString expected = _f.server->url().toString() + url.arg(QString::fromLatin1(QUrl::toPercentEncoding(Test::TestServer::projectSpaceId)));
        QCOMPARE(browser.urls().first().toString(QUrl::FullyEncoded), expected);
        // The log names the address as it was opened.
        QCOMPARE(log.matching(QRegularExpression(u"^Apri in Ordivo:"_s)),
            QStringList{u"Apri in Ordivo: \"%1\" \"%2\""_s.arg(_f.root + u'/' + path, expected)});
    }

    // The tray's Ordivo entries: the pages of the account's spaces, sorted, and the blocked items with their
    // reasons and actions.
    void trayEntries()
    {
        QVERIFY(startWithFutureProject());
        // Gives the personal space an entry of its own, so that it is listed among the pages next
        // to the project.
        QVERIFY(!_f.server->setOrdivoEntry({{"space", Test::TestServer::personalSpaceId}, {"kind", "folder"}, {"name", "Personal"}}).isEmpty());
        _f.refresh();
        // A file directly in the sync root can't be synchronized, which yields the one blocked
        // item counted in the menu title below.
        QVERIFY(!Test::writeFile(_f.root, u"nota.txt"_s, "x").isEmpty());
        QVERIFY(!_f.waitForNotification(u"«nota.txt» non si sincronizza"_s).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(_f.organizer->spacesState() == OrdivoOrganizer::SpacesState::Loaded, 30000);

        QMenu menu;
        // The tray's entry point has to be set before it can be called. This test goes through the
        // tray; the next one calls the organizer directly.
        QVERIFY(Systray::addOrdivoMenuEntries);
        Systray::addOrdivoMenuEntries(&menu);
        QCOMPARE(texts(&menu), (QStringList{u"Apri in Ordivo"_s, u"Non sincronizzate (1)"_s}));
        auto *pages = submenu(&menu, u"Apri in Ordivo"_s);
        // Polled, unlike the comparison above, because the pages may be filled in after the menu
        // exists. The documents page stands first, apart from the sorted spaces.
        QTRY_COMPARE(texts(pages), (QStringList{u"Documenti"_s, u"--"_s, u"Personal"_s, u"Progetto futuro · PEL-7-Demo"_s}));
        auto *item = submenu(submenu(&menu, u"Non sincronizzate (1)"_s), u"nota.txt"_s);
        QVERIFY(item);
        // QMenu hides the tooltips of its actions unless this is switched on.
        QVERIFY(item->toolTipsVisible());
        QCOMPARE(texts(item),
            (QStringList{u"Qui vanno solo cartelle, quindi il file non si sincronizza. Spostalo dentro una cartella. (off)"_s, u"--"_s,
                u"Mostra in Esplora file"_s, u"Sposta…"_s}));

        Test::UrlRecorder browser;
        Test::menuAction(pages, u"Progetto futuro · PEL-7-Demo"_s)->trigger();
        Test::menuAction(pages, u"Documenti"_s)->trigger();
        QCOMPARE(browser.urls(), (QList<QUrl>{_f.server->url().resolved(QUrl(u"impianti/7"_s)), _f.server->url().resolved(QUrl(u"documenti"_s))}));
        // Forgets dialogs seen earlier, so that the wait below can be met just by the one that
        // "Sposta…" opens.
        Test::DialogAnswerer::instance()->clear();
        Test::menuAction(item, u"Sposta…"_s)->trigger();
        QVERIFY(qobject_cast<QDialog *>(Test::DialogAnswerer::instance()->waitForDialog()));
    }

    // Without Ordivo's answer the pages hold only the documents page.
    void trayEntriesWithoutAnswer()
    {
        QVERIFY(_f.start());
        QMenu menu;
        _f.organizer->addMenuEntries(&menu);
        // With nothing blocked, the entry for items that don't synchronize is left out instead of
        // showing a zero.
        QCOMPARE(texts(&menu), (QStringList{u"Apri in Ordivo"_s}));
        QCOMPARE(texts(submenu(&menu, u"Apri in Ordivo"_s)), (QStringList{u"Documenti"_s}));
    }
};

// Menus and dialogs need a QApplication, which this macro creates when QtWidgets is in use. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOrdivoPublish)
#include "tst_ordivopublish.moc"
