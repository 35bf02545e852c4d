/*
 * Plays the user's part: a test makes files and folders on disk, answers the question that comes
 * up, then compares the notifications, the organizer's blocked items, the disk and the server's
 * data with what it expects. The fixture _f is set up once and shared; a test function, or one row
 * of its data, starts it through startLoaded() and cleanup() stops it again. Scans run on their
 * own time, so a test first waits for a visible sign such as a linked folder or a notification. To
 * show that something did not happen, it calls scanned(), which gives the scan time to pass over
 * the items before the check.
 */
#include "organizerfixture.h"

#include "support/gui/dialoganswerer.h"
#include "support/testutils.h"

#include "application/application.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "notifications/systemnotification.h"
#include "notifications/systemnotificationmanager.h"
#include "ordivo/ordivoorganizer.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

using namespace HVX;
using namespace HVX::Ordivo;
using namespace Qt::StringLiterals;

namespace {
const QString fileText = u"Qui vanno solo cartelle, quindi il file non si sincronizza. Spostalo dentro una cartella."_s;

// Takes the bare name of the item, not its path. The tests find a block by this exact title, so it
// must match the organizer's text to the letter.
QString blockedTitle(const QString &name)
{
    return u"«%1» non si sincronizza"_s.arg(name);
}
}

// Folders that a user makes directly in a group folder: created on Ordivo and renamed to the server's name, or
// kept from syncing with their reason, against the test server on a real sync root.
class TestOrdivoNewFolders : public QObject
{
    Q_OBJECT

    Test::OrganizerFixture _f;

    // The layout with Ordivo's answer in hand.
    bool startLoaded(const QJsonObject &rights)
    {
        // The rights have to be on the server before the refresh, because the layout is built from
        // the answer that carries them.
        if (!_f.start(rights)) {
            return false;
        }
        _f.refresh();
        // The linked personal folder is the sign that the layout stands. A test that made its
        // folders earlier could meet an organizer that does not know the user's rights yet.
        return _f.waitForFolder(Test::TestServer::personalSpaceId, _f.root + u"/Personal"_s);
    }

    // Gives the space id of the first Ordivo entry with exactly this name, or an empty string when
    // there is none. Callers that need the entry to exist check for the empty string.
    QString entrySpace(const QString &name)
    {
        for (const auto &e : _f.server->ordivo().value(u"entries"_s).toArray()) {
            if (e[u"name"_s].toString() == name) {
                return e[u"space"_s].toString();
            }
        }
        return {};
    }

    // Makes a file in the group folder and waits until a scan has blocked it: every item before it has been
    // looked at by then.
    bool scanned(const QString &marker)
    {
        // Counted before the file is written, so that only a new notification ends the wait. An
        // item is announced once per reason, so a second call in the same test needs another
        // marker name: the same one would run into the timeout.
        const int before = _f.desktop->texts(blockedTitle(marker)).size();
        if (Test::writeFile(_f.root, marker, "x").isEmpty()) {
            return false;
        }
        return QTest::qWaitFor([&] { return _f.desktop->texts(blockedTitle(marker)).size() > before; }, 30000);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_f.setUp()); }
    // Qt Test calls this after each data row too, and also when a check has failed and left the
    // test early, so no organizer runs on into the next row.
    void cleanup() { _f.stop(); }

    void newFolderBecomesFutureProject_data()
    {
        QTest::addColumn<Group>("group");
        QTest::addColumn<QString>("question");
        const QString hint =
            u"Ordivo gli dà il prossimo numero di progetto e la cartella prende il nome completo («PEL-…-Scuola»). Finché non viene pubblicato lo vedono solo la Direzione e l'amministratore della piattaforma."_s;
        QTest::newRow("in the future projects") << Group::FutureProjects << u"Creare il progetto futuro «Scuola»?\n\n"_s + hint;
        // The same folder made in «Progetti» also ends up as a future project, so the question has
        // to tell the user that it will move to another group.
        QTest::newRow("in the projects") << Group::Projects
                                         << u"Creare il progetto futuro «Scuola»?\n\nLa cartella va in «Progetti futuri»: diventerà un progetto in «Progetti» quando lo pubblicherai. "_s
                + hint;
    }
    void newFolderBecomesFutureProject()
    {
        QFETCH(Group, group);
        QFETCH(QString, question);
        QVERIFY(startLoaded({{"can_plan", true}}));
        const QString local = _f.group(group) + u"/Scuola"_s;
        // mkpath also makes missing parents, so the row works whether or not the group folder is
        // there already.
        QVERIFY(QDir().mkpath(local));
        // Written before the question is answered: the file has to come along when the folder
        // takes the server's name.
        QVERIFY(!Test::writeFile(local, u"piano.txt"_s, "il piano della scuola").isEmpty());

        QString asked;
        QVERIFY(_f.answer(u"Crea progetto futuro"_s, &asked));
        // The text handed back is the dialog's heading, a line break and the question, compared as
        // a whole.
        QCOMPARE(asked, u"Nuovo progetto futuro\n"_s + question);
        QCOMPARE(_f.waitForNotification(u"«PEL-101-Scuola» creata in Ordivo"_s), u"La cartella si sincronizza tra pochi secondi, con i file che ci hai messo."_s);

        // The server's name, in the future projects, linked to the new space with the user's files.
        const QString spaceId = entrySpace(u"PEL-101-Scuola"_s);
        QVERIFY(!spaceId.isEmpty());
        // The target is in the future projects for both rows. A «Scuola» made there is only
        // renamed to «PEL-101-Scuola»; one made in the projects changes its parent folder as well.
        const QString linked = _f.group(Group::FutureProjects) + u"/PEL-101-Scuola"_s;
        QVERIFY(_f.waitForFolder(spaceId, linked));
        // The old path must be gone: the folder is moved, not copied.
        QVERIFY(!QFileInfo::exists(local));
        QCOMPARE(Test::readFile(linked + u"/piano.txt"_s), "il piano della scuola");
        // The local file proves only the rename. That it reaches the server proves that the linked
        // folder really syncs, which takes longer and is therefore polled.
        QTRY_VERIFY_WITH_TIMEOUT(!_f.server->metadata(spaceId, u"piano.txt"_s).isEmpty(), 30000);
        QVERIFY(_f.organizer->blockedItems().isEmpty());
        // No second folder with a number appended.
        QVERIFY(!QFileInfo::exists(linked + u" (2)"_s));
    }

    void newFolderBecomesSharedFolder()
    {
        QVERIFY(startLoaded({{"can_manage_folders", true}}));
        const QString local = _f.root + u"/Clienti"_s;
        // The file sits one level down, to show that the whole tree is uploaded with its relative
        // path and not just the top folder.
        QVERIFY(QDir().mkpath(local + u"/Rossi"_s));
        QVERIFY(!Test::writeFile(local + u"/Rossi"_s, u"offerta.txt"_s, "offerta").isEmpty());
        QString asked;
        QVERIFY(_f.answer(u"Crea cartella"_s, &asked));
        QVERIFY2(asked.startsWith(u"Nuova cartella condivisa\nCreare la cartella condivisa «Clienti»?"_s), qPrintable(asked));
        QVERIFY(!_f.waitForNotification(u"«Clienti» creata in Ordivo"_s).isEmpty());
        const QString spaceId = entrySpace(u"Clienti"_s);
        // A shared folder keeps the name the user gave it, so the space is linked at the very path
        // where the folder was made.
        QVERIFY(_f.waitForFolder(spaceId, local));
        QTRY_VERIFY_WITH_TIMEOUT(!_f.server->metadata(spaceId, u"Rossi/offerta.txt"_s).isEmpty(), 30000);
    }

    // A creation that Ordivo refuses or that gets no answer keeps the folder where it is, blocked with the
    // server's reason; a refused question sends nothing.
    void refusedCreation_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<bool>("revokeRight");
        QTest::addColumn<QString>("reason");
        // The right is there when the layout loads and is taken away before the folder is made.
        // The organizer therefore still asks, and the refusal comes from the server.
        QTest::newRow("403") << u"Crea progetto futuro"_s << QJsonObject() << QJsonObject() << true
                             << u"Progetto non creato: I progetti futuri li crea solo la Direzione."_s;
        // The full names differ, but «PEL-5-Scuola» is the project «Scuola» with its number, so a
        // new «Scuola» clashes with it.
        QTest::newRow("409") << u"Crea progetto futuro"_s << QJsonObject() << QJsonObject{{"kind", "future"}, {"name", "PEL-5-Scuola"}, {"plant_id", 5}}
                             << false << u"Progetto non creato: C'è già un progetto «Scuola»."_s;
        QTest::newRow("422") << u"Crea progetto futuro"_s << QJsonObject{{"status", 422}, {"body", R"({"message":"Il nome non va bene."})"}}
                             << QJsonObject() << false << u"Progetto non creato: Il nome non va bene."_s;
        QTest::newRow("no answer") << u"Crea progetto futuro"_s << QJsonObject{{"drop", true}, {"times", 2}} << QJsonObject() << false
                                   << u"Progetto non creato: Ordivo non ha risposto. Controlla la connessione e riprova."_s;
        // The body holds a usable name, yet only the status counts: a 200 ends with the same
        // reason as no answer at all.
        QTest::newRow("200 is no creation") << u"Crea progetto futuro"_s << QJsonObject{{"status", 200}, {"body", R"({"name":"PEL-1-Scuola"})"}}
                                            << QJsonObject() << false << u"Progetto non creato: Ordivo non ha risposto. Controlla la connessione e riprova."_s;
        // The 201 makes this a real creation, so the reason does not say that the project was not
        // created. Used as it is, the name would lead out of the group folder: «Progetti
        // futuri/../Fuori» is a sibling of the group.
        QTest::newRow("a name no folder can have") << u"Crea progetto futuro"_s << QJsonObject{{"status", 201}, {"body", R"({"name":"../Fuori"})"}}
                                                   << QJsonObject() << false
                                                   << u"Ordivo l'ha creata con un nome che sul PC non si può usare («../Fuori»): la cartella resta solo sul PC."_s;
        QTest::newRow("question refused") << u"Annulla"_s << QJsonObject() << QJsonObject() << false
                                          << u"Il progetto non è stato creato: la cartella resta solo sul PC. Rinominala per riprovare."_s;
    }
    void refusedCreation()
    {
        QFETCH(QString, button);
        QFETCH(QJsonObject, fault);
        QFETCH(QJsonObject, entry);
        QFETCH(bool, revokeRight);
        QFETCH(QString, reason);
        QVERIFY(startLoaded({{"can_plan", true}}));
        if (!entry.isEmpty()) {
            QVERIFY(!_f.server->setOrdivoEntry(entry).isEmpty());
        }
        // The rows give only the answer; the request it applies to is added here. The anchored
        // path limits the fault to the creation, so the listing of the spaces goes on working.
        if (!fault.isEmpty()) {
            fault.insert(u"method"_s, u"POST"_s);
            fault.insert(u"path"_s, u"^/api/plants/future$"_s);
            QVERIFY(_f.server->addFault(fault) >= 0);
        }
        if (revokeRight) {
            QVERIFY(_f.server->setOrdivo({{"can_plan", false}}));
        }
        const QString local = _f.group(Group::FutureProjects) + u"/Scuola"_s;
        QVERIFY(QDir().mkpath(local));
        QVERIFY(!Test::writeFile(local, u"piano.txt"_s, "piano").isEmpty());
        // Requests are counted from here, so those sent while the layout loaded do not matter.
        _f.markRequests();

        QVERIFY(_f.answer(button));
        QCOMPARE(_f.waitForNotification(blockedTitle(u"Scuola"_s)), reason);
        QCOMPARE(_f.organizer->blockedItems().value(local), reason);
        QCOMPARE(Test::readFile(local + u"/piano.txt"_s), "piano");
        // Compared with zero only, so a creation that is sent more than once passes too. After
        // «Annulla» there must be none.
        QCOMPARE(_f.requests(u"POST"_s, u"^/api/plants/future$"_s) > 0, button != u"Annulla"_s);
        // Nothing is asked again while the name stays the same.
        QVERIFY(scanned(u"segno.txt"_s));
        // No waiting is needed: the scan that blocked the marker has passed the folder by now, so
        // a second question would already be open.
        QVERIFY(!Test::DialogAnswerer::instance()->waitForDialog(std::chrono::milliseconds(0)));
        QCOMPARE(_f.desktop->texts(blockedTitle(u"Scuola"_s)).size(), 1);
    }

    // What may not become anything is blocked with its reason, once per reason; what the organizer never
    // handles is never looked at.
    void rejectedItems_data()
    {
        QTest::addColumn<QJsonObject>("rights");
        QTest::addColumn<Group>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<QString>("reason");
        // With both rights given, a block in these rows can only come from the item itself, not
        // from something the user may not do.
        const QJsonObject all{{"can_plan", true}, {"can_manage_folders", true}};
        QTest::newRow("file in the sync root") << all << Group::SharedFolders << u"nota.txt"_s << true << fileText;
        QTest::newRow("file in the projects") << all << Group::Projects << u"nota.txt"_s << true << fileText;
        // This row and the next give the user only the other right: planning does not allow shared
        // folders, and managing folders does not allow projects.
        QTest::newRow("folder in the sync root without the right")
            << QJsonObject{{"can_plan", true}} << Group::SharedFolders << u"Clienti"_s << false
            << u"Le cartelle di primo livello le crea solo l'amministratore della piattaforma. Mettila dentro una cartella che c'è già."_s;
        QTest::newRow("folder in the projects without the right")
            << QJsonObject{{"can_manage_folders", true}} << Group::Projects << u"Scuola"_s << false
            << u"In «Progetti» non si creano cartelle: un impianto nasce da un progetto futuro o dai portali. Sposta la cartella altrove."_s;
        // A space follows the number instead of a hyphen, and the name is still reserved: «PEL-»
        // and digits at the start are enough.
        QTest::newRow("project code") << all << Group::FutureProjects << u"PEL-123 Test"_s << false
                                      << u"I nomi che iniziano con «PEL-» e un numero sono riservati ai progetti: il numero lo assegna Ordivo. Scegli un altro nome."_s;
    }
    void rejectedItems()
    {
        QFETCH(QJsonObject, rights);
        QFETCH(Group, group);
        QFETCH(QString, name);
        QFETCH(bool, isFile);
        QFETCH(QString, reason);
        QVERIFY(startLoaded(rights));
        const QString dir = _f.group(group);
        QVERIFY(QDir().mkpath(dir));
        // Written before the item under test, so they are on disk when it is scanned. The names
        // cover a leading dot, the «~$» prefix, and endings and system names in mixed case, such
        // as «Bozza.TMP» and «Desktop.INI».
        for (const auto &ignored : {u".nascosto"_s, u"~$offerta.docx"_s, u"Bozza.TMP"_s, u"Desktop.INI"_s, u"Thumbs.db"_s}) {
            QVERIFY(!Test::writeFile(dir, ignored, "x").isEmpty());
        }
        if (isFile) {
            QVERIFY(!Test::writeFile(dir, name, "x").isEmpty());
        } else {
            QVERIFY(QDir().mkpath(dir + u'/' + name));
        }
        QCOMPARE(_f.waitForNotification(blockedTitle(name)), reason);
        QVERIFY(scanned(u"segno.txt"_s));
        QCOMPARE(_f.desktop->texts(blockedTitle(name)).size(), 1);
        const auto blocked = _f.organizer->blockedItems();
        QCOMPARE(blocked.value(dir + u'/' + name), reason);
        // Exactly the item under test and the marker «segno.txt». One ignored file taken for an
        // item would make it three.
        QCOMPARE(blocked.size(), 2);
        QVERIFY(!Test::DialogAnswerer::instance()->waitForDialog(std::chrono::milliseconds(0)));
        // A name-less group folder name in the sync root is never an item either.
        QVERIFY(!blocked.contains(_f.group(Group::Projects)));
    }

    // A folder with a default name is left alone once, then blocked until it has a name of its own.
    void defaultNameWaitsForAName()
    {
        // Without this right the folder would be blocked for the missing right, and its default
        // name would never come into play.
        QVERIFY(startLoaded({{"can_manage_folders", true}}));
        const QString unnamed = _f.root + u"/Nuova cartella"_s;
        QVERIFY(QDir().mkpath(unnamed));
        // The first scan that meets the folder leaves it alone, which gives the user time to type
        // a name; the second one, forced by another marker, blocks it.
        QVERIFY(scanned(u"primo.txt"_s));
        QVERIFY(!_f.organizer->blockedItems().contains(unnamed));
        QVERIFY(scanned(u"secondo.txt"_s));
        QCOMPARE(_f.organizer->blockedItems().value(unnamed), u"Dai un nome alla cartella: diventerà il nome della cartella condivisa."_s);

        // The rename makes it a new item with a name of its own, so now the question comes.
        // Refusing it is enough, since only the name in the question matters here.
        QVERIFY(QDir().rename(unnamed, _f.root + u"/Clienti"_s));
        QString asked;
        QVERIFY(_f.answer(u"Annulla"_s, &asked));
        QVERIFY(asked.contains(u"«Clienti»"_s));
        // The entry of the old path may outlive the question for a moment, so it is polled.
        QTRY_VERIFY(!_f.organizer->blockedItems().contains(unnamed));
    }

    // The server's name is taken by another folder: the user's files stay where they are.
    void serverNameTaken()
    {
        QVERIFY(startLoaded({{"can_plan", true}}));
        // Has to be the very name the server will give: its first project number here is 101, so
        // «Scuola» comes back as «PEL-101-Scuola».
        const QString occupant = _f.group(Group::FutureProjects) + u"/PEL-101-Scuola"_s;
        QVERIFY(QDir().mkpath(occupant));
        // Stands for the state of another sync folder. Its content is compared at the end, so a
        // merge or an overwrite would show.
        QVERIFY(!Test::writeFile(occupant, u".sync_journal.db"_s, "another folder's").isEmpty());
        const QString local = _f.group(Group::FutureProjects) + u"/Scuola"_s;
        QVERIFY(QDir().mkpath(local));
        QVERIFY(_f.answer(u"Crea progetto futuro"_s));
        QCOMPARE(_f.waitForNotification(blockedTitle(u"Scuola"_s)),
            u"Ordivo l'ha creata con il nome «PEL-101-Scuola», ma in «%1» c'è già una cartella con questo nome. I tuoi file sono ancora qui: spostali a mano dentro «PEL-101-Scuola»."_s
                .arg(QDir::toNativeSeparators(_f.group(Group::FutureProjects))));
        QVERIFY(QFileInfo(local).isDir());
        QCOMPARE(Test::readFile(occupant + u"/.sync_journal.db"_s), "another folder's");
    }

    // "Sposta…" on the notification of a blocked item moves it to a folder the user picks, under a free name.
    void moveBlockedItemElsewhere_data()
    {
        QTest::addColumn<bool>("intoItself");
        QTest::newRow("moved") << false;
        QTest::newRow("into itself") << true;
    }
    void moveBlockedItemElsewhere()
    {
        QFETCH(bool, intoItself);
        // With no rights at all, a folder in the sync root is blocked at once, which gives the
        // notification this test needs.
        QVERIFY(startLoaded({}));
        const QString item = _f.root + u"/Cartella"_s;
        // The subfolder serves twice: as the impossible destination in one row, and in the other
        // as content that must arrive with the folder.
        QVERIFY(QDir().mkpath(item + u"/dentro"_s));
        const QString reason = _f.waitForNotification(blockedTitle(u"Cartella"_s));
        QCOMPARE(_f.organizer->blockedItems().value(item), reason);
        const auto &request = _f.desktop->requests.last();
        QCOMPARE(request.buttons(), (QStringList{u"Sposta…"_s, u"Mostra"_s}));
        // The request holds only what was shown. The live object behind its id is needed to emit
        // the click that no real desktop delivers here.
        auto *notification = Application::instance()->systemNotificationManager()->notification(request.id());
        QVERIFY(notification);

        const QString destination = intoItself ? item + u"/dentro"_s : _f.local->path() + u"/Altrove"_s;
        // Both names are taken at the destination, so the next free one is «Cartella (3)».
        for (const auto &taken : {u"Cartella"_s, u"Cartella (2)"_s}) {
            QVERIFY(QDir().mkpath(_f.local->path() + u"/Altrove/"_s + taken));
        }
        Test::DialogAnswerer::instance()->clear();
        // The emit has to return while the picker is still open, because the code below finds it
        // and accepts it.
        Q_EMIT notification->buttonClicked(u"Sposta…"_s);
        auto *picker = qobject_cast<QFileDialog *>(Test::DialogAnswerer::instance()->waitForDialog());
        QVERIFY(picker);
        QCOMPARE(picker->windowTitle(), u"Dove spostare «Cartella»?"_s);
        // Forgets the picker, so that the next wait reports the message box and not this dialog
        // again.
        Test::DialogAnswerer::instance()->clear();
        picker->selectFile(destination);
        // QFileDialog's own accept() is protected. Called through the public slot of QDialog, the
        // virtual call still reaches it.
        QMetaObject::invokeMethod(picker, &QDialog::accept);
        if (intoItself) {
            // A folder cannot be moved into its own subfolder, so the move fails and the user is
            // told. Item and block stay as they were.
            auto *box = qobject_cast<QMessageBox *>(Test::DialogAnswerer::instance()->waitForDialog());
            QVERIFY(box);
            QCOMPARE(box->text(),
                u"Non sono riuscito a spostare «Cartella» (forse un file è aperto, o la destinazione è su un altro disco). Spostala a mano con Esplora file."_s);
            QVERIFY(QFileInfo(item + u"/dentro"_s).isDir());
            QVERIFY(_f.organizer->blockedItems().contains(item));
            // Closed by hand so that it does not stay open after the test; the checks below are
            // for a move that worked.
            box->close();
            return;
        }
        // Checked without waiting: the folder must be moved and its block lifted by the time
        // accept() returns.
        QVERIFY(QFileInfo(destination + u"/Cartella (3)/dentro"_s).isDir());
        QVERIFY(!QFileInfo::exists(item));
        QVERIFY(!_f.organizer->blockedItems().contains(item));
    }
};

// Builds a QApplication, which the dialogs of these tests need, and runs the slots. The moc file
// is included because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestOrdivoNewFolders)
#include "tst_ordivonewfolders.moc"
