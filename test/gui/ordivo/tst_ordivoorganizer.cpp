#include "organizerfixture.h"

#include "support/caserule.h"
#include "support/gui/logrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testutils.h"

#include "accountmanager/accountmanager.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "graphapi/spacesmanager.h"
#include "ordivo/ordivoorganizer.h"
#include "ordivo/shellregistration.h"
#include "platform/registry.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Ordivo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using PlatformLayer::Registry;

const QString spacesRequest = u"^/api/docs/spaces$"_s;

QStringList protectedEntries(const QUuid &account)
{
    QStringList out;
    const QString key = ShellRegistration::protectedFoldersKey(account);
    for (int i = 0; Registry::hasValue(Registry::Hive::CurrentUser, key, u"item%1"_s.arg(i)); ++i) {
        out.append(Registry::value(Registry::Hive::CurrentUser, key, u"item%1"_s.arg(i)).toString());
    }
    return out;
}

QString appliesTo()
{
    return Registry::value(Registry::Hive::CurrentUser, u"Software\\Classes\\Directory\\shell\\PelmorDocs.OpenInOrdivo"_s, u"AppliesTo"_s).toString();
}
}

// The organizer itself: when it asks Ordivo for the spaces and what the answers make of it, the lookup by path,
// and what it hands to Explorer for its account.
class TestOrdivoOrganizer : public QObject
{
    Q_OBJECT

    Test::OrganizerFixture _f;

    // Waits for the next listing of the account's spaces.
    bool listed()
    {
        QSignalSpy updated(_f.accountState->account()->spacesManager(), &GraphApi::SpacesManager::updated);
        _f.refresh();
        return updated.wait(30000);
    }

    // A started organizer whose account's personal folder is synced and registered as protected.
    bool startWithPersonalRegistered()
    {
        if (!_f.start() || !listed() || !_f.waitForFolder(Test::TestServer::personalSpaceId, _f.root + u"/Personal"_s)) {
            return false;
        }
        return QTest::qWaitFor([this] { return protectedEntries(_f.accountState->account()->uuid()).contains(personalEntry()); }, 5000);
    }

    QString personalEntry() const { return u"space:other|"_s + QDir::toNativeSeparators(_f.root + u"/Personal"_s); }

    // Another account of the user, connected, with or without a sync root of its own.
    AccountStatePtr otherAccount(const QString &syncRoot)
    {
        auto account = Test::accountWithTokens(*_f.server);
        if (!syncRoot.isEmpty()) {
            QDir().mkpath(syncRoot);
            account->setDefaultSyncRoot(syncRoot);
        }
        return Test::connectAccountState(account);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_f.setUp()); }
    void cleanup() { _f.stop(); }

    // A new organizer asks at the first listing; an unchanged list with a recent answer asks nothing; a list
    // with one more space asks at once.
    void spacesRequestRule()
    {
        const auto maxAge = std::exchange(OrdivoOrganizer::SpacesAnswerMaxAge, 1h);
        const auto restore = qScopeGuard([maxAge] { OrdivoOrganizer::SpacesAnswerMaxAge = maxAge; });
        QVERIFY(_f.start());
        QCOMPARE(_f.requests(u"GET"_s, spacesRequest), 0);
        QCOMPARE(_f.organizer->spacesState(), OrdivoOrganizer::SpacesState::NoAnswer);

        QVERIFY(listed());
        QTRY_COMPARE_WITH_TIMEOUT(_f.organizer->spacesState(), OrdivoOrganizer::SpacesState::Loaded, 30000);
        QCOMPARE(_f.requests(u"GET"_s, spacesRequest), 1);

        QVERIFY(listed());
        // The listing was reconciled with the answer held: the folders are there without a second request.
        QVERIFY(_f.waitForFolder(Test::TestServer::personalSpaceId, _f.root + u"/Personal"_s));
        QCOMPARE(_f.requests(u"GET"_s, spacesRequest), 1);

        QVERIFY(!_f.server->setOrdivoEntry({{"kind", "folder"}, {"name", "Nuova"}}).isEmpty());
        QVERIFY(listed());
        QTRY_COMPARE_WITH_TIMEOUT(_f.requests(u"GET"_s, spacesRequest), 2, 30000);
    }

    // One request at a time: a listing and a connectivity change while one is in flight send no second one.
    void requestInFlight()
    {
        QVERIFY(_f.start());
        QVERIFY(_f.server->addFault({{"method", "GET"}, {"path", spacesRequest}, {"stallMs", 1500}}) >= 0);
        QVERIFY(listed());
        QTRY_COMPARE_WITH_TIMEOUT(_f.requests(u"GET"_s, spacesRequest), 1, 30000);
        QVERIFY(listed());
        Q_EMIT _f.accountState->isConnectedChanged();
        QTRY_COMPARE_WITH_TIMEOUT(_f.organizer->spacesState(), OrdivoOrganizer::SpacesState::Loaded, 30000);
        QCOMPARE(_f.requests(u"GET"_s, spacesRequest), 1);
    }

    // A failed request keeps the answer held; a 404 drops it, and the layout goes by the names alone.
    void answersAndStates()
    {
        QVERIFY(_f.start({{"can_plan", true}}));
        Test::LogRecorder log(u"gui.ordivo"_s);
        QVERIFY(listed());
        QTRY_COMPARE_WITH_TIMEOUT(_f.organizer->spacesState(), OrdivoOrganizer::SpacesState::Loaded, 30000);

        QVERIFY(_f.server->addFault({{"method", "GET"}, {"path", spacesRequest}, {"status", 500}}) >= 0);
        QVERIFY(listed());
        QVERIFY(log.waitFor(QRegularExpression(u"Lettura degli spazi di Ordivo non riuscita: 500"_s), 30s));
        QCOMPARE(_f.organizer->spacesState(), OrdivoOrganizer::SpacesState::Loaded);
        // Still the answer with the planning right.
        QVERIFY(QFileInfo(_f.group(Group::FutureProjects)).isDir());

        // Without Ordivo a space goes by its name: with the project prefix into the projects.
        QVERIFY(!_f.server->setOrdivoEntry({{"kind", "project"}, {"name", "PEL-Scuola"}}).isEmpty());
        QVERIFY(_f.server->setOrdivo({{"enabled", false}}));
        QVERIFY(listed());
        QTRY_COMPARE_WITH_TIMEOUT(_f.organizer->spacesState(), OrdivoOrganizer::SpacesState::NotFound, 30000);
        QString scuola;
        for (const auto &e : _f.server->ordivo().value(u"entries"_s).toArray()) {
            scuola = e[u"space"_s].toString();
        }
        QVERIFY(_f.waitForFolder(scuola, _f.group(Group::Projects) + u"/PEL-Scuola"_s));
        QVERIFY(_f.waitForFolder(Test::TestServer::projectSpaceId, _f.root + u"/Demo Project"_s));
    }

    // A change directly in a group folder starts a scan by itself, without a listing of the spaces; a group
    // folder that comes later is watched from the reconciliation that made it.
    void groupFoldersAreWatched()
    {
        QVERIFY(_f.start());
        QVERIFY(listed());
        QVERIFY(_f.waitForFolder(Test::TestServer::personalSpaceId, _f.root + u"/Personal"_s));
        QVERIFY(!QFileInfo::exists(_f.group(Group::FutureProjects)));
        QVERIFY(_f.server->setOrdivo({{"can_plan", true}}));
        QVERIFY(listed());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(_f.group(Group::FutureProjects)).isDir(), 30000);

        // From here on no listing comes: only the watcher can start a scan.
        auto *spaces = _f.accountState->account()->spacesManager();
        for (auto *timer : spaces->findChildren<QTimer *>()) {
            timer->stop();
        }
        QSignalSpy listings(spaces, &GraphApi::SpacesManager::updated);
        const QList<Group> groups{Group::SharedFolders, Group::Projects, Group::FutureProjects};
        // The first round may meet the scan that the last reconciliation scheduled; the second one cannot.
        for (const auto &name : {u"prima.txt"_s, u"seconda.txt"_s}) {
            for (const auto group : groups) {
                QVERIFY(!Test::writeFile(_f.group(group), name, "x").isEmpty());
            }
            for (const auto group : groups) {
                const QString path = _f.group(group) + u'/' + name;
                QTRY_VERIFY2_WITH_TIMEOUT(_f.organizer->blockedItems().contains(path), qPrintable(path), 30000);
            }
        }
        QCOMPARE(listings.count(), 0);
    }

    void forPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<int>("organizer"); // 0: the account's, 1: the nested one, -1: none
        QTest::newRow("the root") << u""_s << false << 0;
        QTest::newRow("below") << u"/Progetti/PEL-1/a.txt"_s << false << 0;
        QTest::newRow("not clean") << u"/Progetti/../Progetti/./x/"_s << false << 0;
        QTest::newRow("sibling with a longer name") << u" 2/x"_s << false << -1;
        QTest::newRow("other case, case-sensitive") << u"/../PELMOR DOCS/progetti"_s << false << -1;
        QTest::newRow("other case, case-insensitive") << u"/../PELMOR DOCS/progetti"_s << true << 0;
        QTest::newRow("nested root: the first created") << u"/Annidata/x"_s << false << 0;
    }
    void forPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, caseInsensitive);
        QFETCH(int, organizer);
        QVERIFY(_f.start());
        // A second account with a root inside the first, and one without a root.
        auto nestedAccount = Test::accountWithTokens(*_f.server);
        QVERIFY(QDir().mkpath(_f.root + u"/Annidata"_s));
        nestedAccount->setDefaultSyncRoot(_f.root + u"/Annidata"_s);
        const auto nested = AccountManager::instance()->addAccount(nestedAccount);
        const auto rootless = AccountManager::instance()->addAccount(Test::accountWithTokens(*_f.server));
        const auto remove = qScopeGuard([&] {
            AccountManager::instance()->deleteAccount(nested);
            AccountManager::instance()->deleteAccount(rootless);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        auto *rootlessOrganizer = new OrdivoOrganizer(rootless.data());
        auto *nestedOrganizer = new OrdivoOrganizer(nested.data());
        QCOMPARE(OrdivoOrganizer::all().mid(OrdivoOrganizer::all().size() - 3),
            (QList<OrdivoOrganizer *>{_f.organizer.data(), rootlessOrganizer, nestedOrganizer}));

        const Test::CaseRule rule(caseInsensitive);
        const OrdivoOrganizer *expected = organizer == 0 ? _f.organizer.data() : organizer == 1 ? nestedOrganizer : nullptr;
        QCOMPARE(OrdivoOrganizer::forPath(_f.root + path), expected);
        QCOMPARE(OrdivoOrganizer::forPath(_f.root + u"/Annidata"_s), _f.organizer.data());
    }

    // Every answer of the spaces request writes the shell registration again, mostly as it stands: that
    // touches no file of the registry.
    void unchangedAnswersWriteNothing()
    {
        QVERIFY(startWithPersonalRegistered());
        const QUuid uuid = _f.accountState->account()->uuid();

        const qint64 writes = Registry::fileWrites();
        _f.markRequests();
        // One request at a time: a listing sends the next one only once the answer before it was reconciled.
        for (int sent = 1; sent <= 4; ++sent) {
            bool asked = false;
            for (int listing = 0; listing < 10 && !asked; ++listing) {
                QVERIFY(listed());
                asked = QTest::qWaitFor([&] { return _f.requests(u"GET"_s, spacesRequest) >= sent; }, 3000);
            }
            QCOMPARE(_f.requests(u"GET"_s, spacesRequest), sent);
        }
        QCOMPARE(Registry::fileWrites(), writes);
        QVERIFY(protectedEntries(uuid).contains(personalEntry()));
    }

    // Every reconciliation writes the account's protected folders and the verb for all roots; an account
    // without a root, or one that is deleted, protects nothing any more; the end of the program keeps it all.
    void shellRegistration()
    {
        QVERIFY(startWithPersonalRegistered());
        const QUuid uuid = _f.accountState->account()->uuid();
        QCOMPARE(protectedEntries(uuid).first(), u"root|"_s + QDir::toNativeSeparators(_f.root));

        const QString otherRoot = _f.local->path() + u"/Altro"_s;
        const auto other = otherAccount(otherRoot);
        QVERIFY(other);
        const auto rootless = otherAccount({});
        QVERIFY(rootless);
        const QUuid otherUuid = other->account()->uuid();
        const QUuid rootlessUuid = rootless->account()->uuid();
        const auto remove = qScopeGuard([&] {
            for (const auto &state : {other, rootless}) {
                if (state) {
                    AccountManager::instance()->deleteAccount(state);
                }
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        // What an earlier run left for the account that has no root now.
        QVERIFY(Registry::setValue(Registry::Hive::CurrentUser, ShellRegistration::protectedFoldersKey(rootlessUuid), u"item0"_s, u"root|C:\\old"_s));
        new OrdivoOrganizer(other.data());
        new OrdivoOrganizer(rootless.data());
        other->account()->spacesManager()->refresh();
        rootless->account()->spacesManager()->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!protectedEntries(otherUuid).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(protectedEntries(rootlessUuid).isEmpty(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(appliesTo(),
            u"System.ItemPathDisplay:~<\"%1\" OR System.ItemPathDisplay:~<\"%2\""_s.arg(QDir::toNativeSeparators(_f.root), QDir::toNativeSeparators(otherRoot)),
            30000);

        // The program's end removes the accounts from the manager, but Explorer goes on protecting them.
        Q_EMIT AccountManager::instance()->accountRemoved(other);
        QVERIFY(!protectedEntries(otherUuid).isEmpty());
        AccountManager::instance()->deleteAccount(other);
        QVERIFY(protectedEntries(otherUuid).isEmpty());
        QVERIFY(!protectedEntries(uuid).isEmpty());
    }
};

QTEST_MAIN(TestOrdivoOrganizer)
#include "tst_ordivoorganizer.moc"
