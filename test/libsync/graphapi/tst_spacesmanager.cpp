/*
 * Runs a SpacesManager against a local HTTP test server and checks which spaces, signals, timer
 * states and picture downloads follow from a drive listing. A listing starts from the credentials'
 * fetched signal, credentialsAsked, refresh() or checkReady(), and its end is seen through the
 * updated signal. Picture downloads run on after that and report through SpaceImage. The tests
 * share one server, which is reset before each run, and one cache directory. A prepared answer is
 * used up by the next listing, so it has to be set after listedAccount(), which makes a listing of
 * its own.
 */
#include "account/account.h"
#include "common/utility/utility.h"
#include "graphapi/space.h"
#include "graphapi/spaceimage.h"
#include "graphapi/spacesmanager.h"
#include "networktestsupport/requestlog.h"
#include "networktestsupport/serverhelpers.h"
#include "networktestsupport/testaccount.h"
#include "networktestsupport/testcredentials.h"
#include "support/testserver.h"

#include <QtCore/QDirIterator>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::GraphApi;

namespace {

const QString drivesPath = QStringLiteral("/graph/v1.0/me/drives");

// Credentials whose readiness the test switches.
class SwitchableCredentials : public Test::TestCredentials
{
public:
    bool ready() const override { return _ready; }
    // Read afresh on every ready() call, so a test can switch it after the object has been handed
    // to setCredentials().
    bool _ready = true;
};

// The signals of one manager in the order they came.
class SignalLog : public QObject
{
public:
    explicit SignalLog(SpacesManager *manager)
    {
        // The lambdas run directly inside each emit, so the list holds the true order across the
        // different signals. Passing this as context ends the connections together with the log.
        connect(manager, &SpacesManager::spaceChanged, this, [this](Space *space) { events.append(QStringLiteral("changed ") + space->id()); });
        connect(manager, &SpacesManager::ready, this, [this] { events.append(QStringLiteral("ready")); });
        connect(manager, &SpacesManager::updated, this, [this] { events.append(QStringLiteral("updated")); });
        connect(manager, &SpacesManager::listingFailed, this, [this](const QString &message) { events.append(QStringLiteral("failed: ") + message); });
    }
    QStringList events;
};

// Builds one entry of a listing answer. The same id goes into the drive and its root, and
// rootExtra adds fields to the root, such as a deleted state.
QJsonObject driveJson(const QString &id, const QString &type, const QString &name, const QJsonObject &rootExtra = {})
{
    QJsonObject root{{QStringLiteral("id"), id}, {QStringLiteral("eTag"), QStringLiteral("\"e-%1\"").arg(id)},
        {QStringLiteral("webDavUrl"), QStringLiteral("https://cloud.example/dav/spaces/%1").arg(id)}};
    // Inserted after the defaults, so an extra field with the same key replaces the default value.
    for (auto it = rootExtra.begin(); it != rootExtra.end(); ++it) {
        root.insert(it.key(), it.value());
    }
    return {{QStringLiteral("id"), id}, {QStringLiteral("driveType"), type}, {QStringLiteral("name"), name}, {QStringLiteral("root"), root}};
}

// The root's WebDAV URL of a space as the server names it, decoded.
QString davUrl(const Test::TestServer &server, const QString &id)
{
    // No slash is added here, so this relies on the server's URL ending in one.
    return server.url().toString() + QStringLiteral("dav/spaces/") + id;
}

// Keeps the order of the given list, so comparing the result checks the sorting as well as the
// content.
QStringList idsOf(const QList<Space *> &spaces)
{
    QStringList ids;
    for (const auto *space : spaces) {
        ids.append(space->id());
    }
    return ids;
}

// Describes a space in the form that TestServer::configure() takes, while driveJson() builds what
// a listing answers. The only member is alice.
QJsonObject spaceConfig(const QString &id, const QString &type, const QString &name, const QString &folder, bool image = false)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("type"), type}, {QStringLiteral("name"), name}, {QStringLiteral("folder"), folder},
        {QStringLiteral("members"), QJsonArray{QStringLiteral("alice")}}, {QStringLiteral("image"), image}};
}

}

class TestSpacesManager : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    // Lives as long as the test object, so files from earlier tests are still in it. Tests that
    // count files therefore look below their own account's cacheDirectory().
    QTemporaryDir _cache;

    // Starts one listing and waits for its end.
    bool list(SpacesManager *manager)
    {
        // The spy has to exist before refresh() so that it is connected when the listing ends. A
        // failed listing also ends with updated, so true means finished and not successful. If
        // refresh() starts nothing, for example because the credentials are not ready, the wait
        // times out and gives false.
        QSignalSpy updated(manager, &SpacesManager::updated);
        manager->refresh();
        return updated.wait(20000);
    }

    // An account whose first listing has been made from the credentials' fetched signal.
    AccountPtr listedAccount(const QUrl &url)
    {
        Test::TestCredentials *credentials = nullptr;
        auto account = Test::makeTestAccount(url, &credentials);
        QSignalSpy updated(account->spacesManager(), &SpacesManager::updated);
        // This signal alone starts the listing; refresh() is not called. The spy above is already
        // connected by then.
        credentials->fetchFromKeychain();
        if (!updated.wait(20000)) {
            // A timeout gives a null pointer, so callers check the account before they use it.
            return {};
        }
        return account;
    }

    // Answers the next drive listing with this body and status.
    void answerNextListing(const QByteArray &body, int status = 200)
    {
        // The anchored pattern matches the drive listing and leaves picture requests alone. No
        // "times" is given, so the fault serves one request and later listings get the server's
        // real answer again; failedListings() depends on that. The body travels as a JSON string
        // and so has to be valid UTF-8.
        QVERIFY(_server.addFault({{QStringLiteral("method"), QStringLiteral("GET")}, {QStringLiteral("path"), QStringLiteral("^/graph/v1.0/me/drives$")},
                                     {QStringLiteral("status"), status}, {QStringLiteral("body"), QString::fromUtf8(body)}})
            > 0);
    }

    static QByteArray listingBody(const QJsonArray &drives, const QJsonObject &extra = {})
    {
        QJsonObject body = extra;
        // Inserted last, so nothing in extra can displace the drive list.
        body.insert(QStringLiteral("value"), drives);
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When a check fails in initTestCase(), Qt Test does not run the test functions, so they
        // can take a running server for granted.
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        Account::setCommonCacheDirectory(_cache.path());
    }

    // Qt Test calls this before every test function and every data row. It clears faults, such as
    // the lasting one from pictureDownloadFails(), and the request log, so request counts start at
    // zero.
    void init() { QVERIFY(_server.reset()); }

    // The default user's spaces as the server lists them, in id order, with the signals of the first listing.
    void defaultSpaces()
    {
        Test::TestCredentials *credentials = nullptr;
        auto account = Test::makeTestAccount(_server.url(), &credentials);
        auto *manager = account->spacesManager();
        QCOMPARE(manager->account(), account.data());
        QVERIFY(manager->spaces().isEmpty());
        // An unknown id gives a null pointer, and before the first listing every id is unknown.
        QVERIFY(!manager->space(Test::TestServer::personalSpaceId));

        SignalLog log(manager);
        QSignalSpy ready(manager, &SpacesManager::ready);
        credentials->fetchFromKeychain();
        QVERIFY(ready.wait(20000));

        const QStringList expectedIds{Test::TestServer::personalSpaceId, Test::TestServer::projectSpaceId, Test::TestServer::sharesSpaceId};
        QCOMPARE(idsOf(manager->spaces()), expectedIds);
        // The wait above was for ready, yet updated is expected in the log too. This holds because
        // updated follows in the same run of the handler, before the wait gets control back.
        QCOMPARE(log.events,
            QStringList({QStringLiteral("changed ") + expectedIds[0], QStringLiteral("changed ") + expectedIds[1], QStringLiteral("changed ") + expectedIds[2],
                QStringLiteral("ready"), QStringLiteral("updated")}));

        const auto *personal = manager->space(Test::TestServer::personalSpaceId);
        const auto *project = manager->space(Test::TestServer::projectSpaceId);
        const auto *shares = manager->space(Test::TestServer::sharesSpaceId);
        QVERIFY(personal && project && shares);
        QCOMPARE(personal->displayName(), QStringLiteral("Personal"));
        QCOMPARE(personal->priority(), 100u);
        QCOMPARE(project->displayName(), QStringLiteral("Demo Project"));
        QCOMPARE(project->priority(), 0u);
        QCOMPARE(shares->displayName(), QStringLiteral("Shares"));
        QCOMPARE(shares->priority(), 50u);

        for (const auto *space : {personal, project, shares}) {
            QVERIFY(!space->disabled());
            QCOMPARE(space->drive().getId(), space->id());
            // Decoded before comparing, so it does not matter whether characters of the id such as
            // $ arrive percent-encoded.
            QCOMPARE(QUrl::fromPercentEncoding(space->webdavUrl().toEncoded()), davUrl(_server, space->id()));
        }
        // The root ETag is the one the server keeps for the space's folder.
        QCOMPARE(Utility::normalizeEtag(personal->drive().getRoot().getETag()),
            _server.metadata(Test::TestServer::personalSpaceId, QString()).value(QStringLiteral("etag")).toString());

        // The next listing reports every space again, and ready only once.
        log.events.clear();
        QVERIFY(list(manager));
        QCOMPARE(log.events,
            QStringList({QStringLiteral("changed ") + expectedIds[0], QStringLiteral("changed ") + expectedIds[1], QStringLiteral("changed ") + expectedIds[2],
                QStringLiteral("updated")}));
        QCOMPARE(ready.count(), 1);
        // One request came from the fetched signal and one from list().
        QCOMPARE(Test::requestsTo(_server, drivesPath).size(), 2);
    }

    // The project space's picture lands in the account's cache; spaces without one show the placeholder.
    void pictures()
    {
        auto account = listedAccount(_server.url());
        QVERIFY(account);
        auto *project = account->spacesManager()->space(Test::TestServer::projectSpaceId);
        auto *personal = account->spacesManager()->space(Test::TestServer::personalSpaceId);
        QVERIFY(project && personal);

        // Without an image item the space is settled at once, with an empty ETag.
        QCOMPARE(personal->image()->qmlImageUrl(), QUrl(QStringLiteral("image://space//") + personal->id()));
        // The placeholder is a real icon, so image() is not null even where there is no picture
        // and url() is empty.
        QVERIFY(!personal->image()->image().isNull());
        QVERIFY(personal->image()->url().isEmpty());

        auto *image = project->image();
        QCOMPARE(project->property("image").value<SpaceImage *>(), image);
        // The space has an imageChanged signal of its own beside the one of SpaceImage, and one
        // finished download must raise it exactly once.
        QSignalSpy spaceImageChanged(project, &Space::imageChanged);
        // While the download runs, the word "invalid" stands where the ETag goes later. The URL
        // thus has three forms: "invalid" while pending, an empty segment without a picture, and
        // the ETag once settled.
        if (image->qmlImageUrl().toString().startsWith(QLatin1String("image://space/invalid/"))) {
            QCOMPARE(image->qmlImageUrl(), QUrl(QStringLiteral("image://space/invalid/") + project->id()));
            QSignalSpy imageChanged(image, &SpaceImage::imageChanged);
            QVERIFY(imageChanged.wait(20000));
        }
        QCOMPARE(spaceImageChanged.count(), 1);
        QVERIFY(!image->etag().isEmpty());
        // The ETag becomes a path segment of the QML URL, so the quotes it has in HTTP must be
        // gone.
        QVERIFY(!image->etag().contains(QLatin1Char('"')));
        QCOMPARE(image->qmlImageUrl(), QUrl(QStringLiteral("image://space/%1/%2").arg(image->etag(), project->id())));
        QVERIFY(image->url().path().endsWith(QLatin1String("/image.png")));
        // value(0) gives an invalid QSize for an empty list, so a missing picture fails the
        // comparison instead of reading out of range.
        QCOMPARE(image->image().availableSizes().value(0), QSize(64, 64));

        // One PNG file below the account's resources folder.
        QStringList files;
        // Searches all subfolders, so the test does not depend on how the files are arranged below
        // resources.
        QDirIterator it(account->cacheDirectory() + QStringLiteral("/resources"), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(it.next());
        }
        QCOMPARE(files.size(), 1);

        // A new picture on the server gives a new ETag, a new URL for QML and a second file.
        const QString oldEtag = image->etag();
        // The size of 1 by 1 tells the new picture from the old one of 64 by 64 in the last check.
        QVERIFY(Test::setSpaceImage(_server, QStringLiteral("project"), QSize(1, 1), Qt::red));
        QSignalSpy imageChanged(image, &SpaceImage::imageChanged);
        QVERIFY(list(account->spacesManager()));
        // A listing that brings a changed ETag puts the URL back to the pending form at once. It
        // gets the new ETag only after the new picture has arrived.
        QCOMPARE(image->qmlImageUrl(), QUrl(QStringLiteral("image://space/invalid/") + project->id()));
        QVERIFY(imageChanged.wait(20000));
        QVERIFY(image->etag() != oldEtag);
        QCOMPARE(image->qmlImageUrl(), QUrl(QStringLiteral("image://space/%1/%2").arg(image->etag(), project->id())));
        QCOMPARE(image->image().availableSizes().value(0), QSize(1, 1));
    }

    // A failed picture download settles the image and keeps the placeholder.
    void pictureDownloadFails()
    {
        // With "always" the fault is not used up by the first request, so a repeated download
        // would fail as well.
        QVERIFY(_server.addFault({{QStringLiteral("path"), QStringLiteral("^/space-images/")}, {QStringLiteral("status"), 404}, {QStringLiteral("times"), QStringLiteral("always")}}) > 0);
        // Has to be set before the message appears. Qt Test also fails the test if the message
        // never comes, so this line proves that the failure is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Network error")));
        auto account = listedAccount(_server.url());
        QVERIFY(account);
        auto *image = account->spacesManager()->space(Test::TestServer::projectSpaceId)->image();
        QSignalSpy imageChanged(image, &SpaceImage::imageChanged);
        // Polls the URL instead of waiting for a signal, because a failed download settles the
        // image without emitting imageChanged, as the next check shows.
        QTRY_VERIFY_WITH_TIMEOUT(!image->qmlImageUrl().toString().startsWith(QLatin1String("image://space/invalid/")), 20000);
        QCOMPARE(imageChanged.count(), 0);
        QVERIFY(!image->image().isNull());
        // The ETag comes from the listed image item and not from the download, so it is known
        // although the download failed.
        QVERIFY(!image->etag().isEmpty());
    }

    // A program that shows no pictures downloads none; the images settle with the item's ETag.
    void picturesSwitchedOff()
    {
        // listedAccount() cannot be used here: it would make the first listing with pictures still
        // enabled and so start the download. The switch has to be set before any listing.
        auto account = Test::makeTestAccount(_server.url());
        auto *manager = account->spacesManager();
        QVERIFY(manager->imagesEnabled());
        manager->setImagesEnabled(false);
        QVERIFY(list(manager));
        auto *image = manager->space(Test::TestServer::projectSpaceId)->image();
        QVERIFY(!image->etag().isEmpty());
        QCOMPARE(image->qmlImageUrl(), QUrl(QStringLiteral("image://space/%1/%2").arg(image->etag(), Test::TestServer::projectSpaceId)));
        QVERIFY(!image->image().isNull());
        // A download started by the first listing would have reached the server before the second one ends.
        QVERIFY(list(manager));
        QCOMPARE(Test::requestsTo(_server, QStringLiteral("/space-images/%1/image.png").arg(Test::TestServer::projectSpaceId)).size(), 0);
    }

    // A picture download may outlive every other holder of the account; the account then ends with it.
    void accountEndsAfterDownload()
    {
        // The delay of 200 ms keeps the download running after the listing has ended, so the
        // account can be released in the middle of it.
        QVERIFY(_server.addFault({{QStringLiteral("path"), QStringLiteral("^/space-images/")}, {QStringLiteral("stallMs"), 200}}) > 0);
        auto account = listedAccount(_server.url());
        QVERIFY(account);
        // QPointer does not keep its object alive; it turns null on deletion and so shows when the
        // account and the image end.
        QPointer<Account> alive = account.data();
        QPointer<SpaceImage> image = account->spacesManager()->space(Test::TestServer::projectSpaceId)->image();
        QVERIFY(image->qmlImageUrl().toString().startsWith(QLatin1String("image://space/invalid/")));
        // Drops the test's only strong reference. From here the running download alone keeps the
        // account, and the polling below lets the event loop finish it.
        account.reset();
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 20000);
        QVERIFY(image.isNull());
    }

    // Spaces added, renamed and removed on the server show after the next listing.
    void serverChanges()
    {
        // A server of its own keeps the changed space configuration away from the one the other
        // tests share.
        Test::TestServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        auto account = listedAccount(server.url());
        QVERIFY(account);
        auto *manager = account->spacesManager();
        QPointer<Space> project = manager->space(Test::TestServer::projectSpaceId);
        QVERIFY(project);

        const QString newId = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$0aa0aa00-0000-4000-8000-000000000001");
        const QString mountId = QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$0aa0aa00-0000-4000-8000-000000000002");
        // The given list replaces the whole set of spaces. Shares is not in it and so counts as
        // removed, while the project keeps its id and only gets a new name.
        QVERIFY(server.configure({{QStringLiteral("spaces"),
            QJsonArray{spaceConfig(Test::TestServer::personalSpaceId, QStringLiteral("personal"), QStringLiteral("Alice Hansen"), QStringLiteral("alice")),
                spaceConfig(Test::TestServer::projectSpaceId, QStringLiteral("project"), QStringLiteral("Renamed Project"), QStringLiteral("project"), true),
                spaceConfig(newId, QStringLiteral("project"), QStringLiteral("Second Project"), QStringLiteral("second")),
                spaceConfig(mountId, QStringLiteral("mountpoint"), QStringLiteral("Mounted"), QStringLiteral("mounted"))}}}));
        QVERIFY(list(manager));

        // The new space is third in the configuration but first here, because the manager orders
        // by id. The mountpoint is left out.
        QCOMPARE(idsOf(manager->spaces()), QStringList({newId, Test::TestServer::personalSpaceId, Test::TestServer::projectSpaceId}));
        // A space that is listed again keeps its object and is updated in place, so pointers to it
        // stay valid across listings.
        QCOMPARE(manager->space(Test::TestServer::projectSpaceId), project.data());
        QCOMPARE(project->displayName(), QStringLiteral("Renamed Project"));
        QCOMPARE(manager->space(newId)->displayName(), QStringLiteral("Second Project"));
        QCOMPARE(QUrl::fromPercentEncoding(manager->space(newId)->webdavUrl().toEncoded()), davUrl(server, newId));
        QVERIFY(!manager->space(mountId));

        QVERIFY(!manager->space(Test::TestServer::sharesSpaceId));
    }

    // A space that the server removes is dropped at once and deleted when control returns to the event loop.
    void removedSpaceIsDeletedLater()
    {
        auto account = listedAccount(_server.url());
        QVERIFY(account);
        auto *manager = account->spacesManager();
        QPointer<Space> shares = manager->space(Test::TestServer::sharesSpaceId);
        QVERIFY(shares);
        // Only the personal drive is listed, so the project space goes as well as Shares.
        const auto body = listingBody(QJsonArray{driveJson(Test::TestServer::personalSpaceId, QStringLiteral("personal"), QStringLiteral("Alice"))});
        answerNextListing(body);

        QSignalSpy updated(manager, &SpacesManager::updated);
        bool goneInHandler = false;
        bool aliveInHandler = false;
        // Runs inside the emit of updated, before the event loop gets control back. That is the
        // moment when the manager no longer knows the space but its object still exists, so
        // receivers can let go of their pointers.
        connect(manager, &SpacesManager::updated, this, [&] {
            goneInHandler = !manager->space(Test::TestServer::sharesSpaceId);
            aliveInHandler = !shares.isNull();
        });
        manager->refresh();
        QVERIFY(updated.wait(20000));
        QVERIFY(goneInHandler);
        QVERIFY(aliveInHandler);
        // Keeps the event loop turning until the deferred deletion has happened.
        QTRY_VERIFY(shares.isNull());
        QCOMPARE(idsOf(manager->spaces()), QStringList{Test::TestServer::personalSpaceId});
    }

    // Values of listed drives that the server's own data cannot show.
    void driveRules_data()
    {
        QTest::addColumn<QJsonObject>("drive");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("folderName");
        // Qt Test compares column types at run time, so the rows have to supply an unsigned value
        // such as 0u, and the type must match what priority() returns.
        QTest::addColumn<unsigned int>("priority");
        QTest::addColumn<bool>("disabled");

        const QString id = QStringLiteral("storage$drive");
        const auto project = [&id](const QString &name) { return driveJson(id, QStringLiteral("project"), name); };
        // For rows where the folder name equals the display name, which is why displayName is
        // streamed twice.
        const auto row = [](const char *name, const QJsonObject &drive, const QString &displayName, unsigned int priority, bool disabled = false) {
            QTest::newRow(name) << drive << true << displayName << displayName << priority << disabled;
        };
        // The type is compared with case: "mountpoint" is dropped, while "Mountpoint" in the next
        // row is an ordinary space.
        QTest::newRow("mountpoint") << driveJson(id, QStringLiteral("mountpoint"), QStringLiteral("M")) << false << QString() << QString() << 0u << false;
        row("Mountpoint is a space", driveJson(id, QStringLiteral("Mountpoint"), QStringLiteral("M")), QStringLiteral("M"), 0);
        row("personal", driveJson(id, QStringLiteral("personal"), QStringLiteral("Alice")), QStringLiteral("Personal"), 100);
        // Case counts here too: with the type "Personal" the drive keeps its name Alice and gets
        // priority 0 instead of 100.
        row("Personal is a project", driveJson(id, QStringLiteral("Personal"), QStringLiteral("Alice")), QStringLiteral("Alice"), 0);
        // Shares is recognised by its id and not by its type: the name S is replaced by "Shares"
        // and the priority is 50. The id in upper case in the next row does not match.
        row("shares", driveJson(Space::SharesId, QStringLiteral("virtual"), QStringLiteral("S")), QStringLiteral("Shares"), 50);
        row("shares id in upper case", driveJson(Space::SharesId.toUpper(), QStringLiteral("virtual"), QStringLiteral("S")), QStringLiteral("S"), 0);
        // Both rules fit this drive, and the personal type wins over the Shares id, giving 100 and
        // not 50.
        row("personal before shares", driveJson(Space::SharesId, QStringLiteral("personal"), QStringLiteral("S")), QStringLiteral("Personal"), 100);
        // Only the exact state "trashed" disables a space. With "Trashed" in the next row it stays
        // enabled.
        row("trashed", driveJson(id, QStringLiteral("project"), QStringLiteral("Old"), {{QStringLiteral("deleted"), QJsonObject{{QStringLiteral("state"), QStringLiteral("trashed")}}}}),
            QStringLiteral("Old"), 0, true);
        row("other deleted state", driveJson(id, QStringLiteral("project"), QStringLiteral("Old"), {{QStringLiteral("deleted"), QJsonObject{{QStringLiteral("state"), QStringLiteral("Trashed")}}}}),
            QStringLiteral("Old"), 0);
        // The display name is the server's; only as a local folder name is it never a path that leaves the
        // folder meant for it.
        const auto named = [&project](const char *row, const QString &name, const QString &folderName) {
            QTest::newRow(row) << project(name) << true << name << folderName << 0u << false;
        };
        // Two rules give the folder name. Slash, backslash and colon each become an underscore, so
        // "../../etc" turns into ".._.._etc". A name that is empty or has only dots and blanks
        // gets an underscore in front, so ".." turns into "_..". A name with other characters,
        // such as "v1.2 ..", stays as it is.
        named("empty name", QString(), QStringLiteral("_"));
        named("dot", QStringLiteral("."), QStringLiteral("_."));
        named("dot dot", QStringLiteral(".."), QStringLiteral("_.."));
        named("dots and blanks", QStringLiteral(". . "), QStringLiteral("_. . "));
        named("slash", QStringLiteral("../../etc"), QStringLiteral(".._.._etc"));
        named("backslash", QStringLiteral("..\\Windows"), QStringLiteral(".._Windows"));
        named("drive letter", QStringLiteral("C:"), QStringLiteral("C_"));
        named("colon inside", QStringLiteral("A:B"), QStringLiteral("A_B"));
        named("only separators", QStringLiteral("/"), QStringLiteral("_"));
        named("dots inside", QStringLiteral("v1.2 .."), QStringLiteral("v1.2 .."));
    }

    void driveRules()
    {
        QFETCH(QJsonObject, drive);
        QFETCH(bool, listed);
        auto account = listedAccount(_server.url());
        QVERIFY(account);
        auto *manager = account->spacesManager();
        // Set only now because listedAccount() has already made a listing, which would have used
        // up this answer. The three default spaces disappear with it, so one space or none is
        // left.
        answerNextListing(listingBody(QJsonArray{drive}));
        QVERIFY(list(manager));

        // The id is read from the root object because the manager finds spaces by the root's id.
        const QString id = drive.value(QStringLiteral("root")).toObject().value(QStringLiteral("id")).toString();
        auto *space = manager->space(id);
        QCOMPARE(manager->spaces().size(), listed ? 1 : 0);
        if (!listed) {
            QVERIFY(!space);
            return;
        }
        QVERIFY(space);
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(space->displayName(), "displayName");
        QTEST(space->localFolderName(), "folderName");
        QTEST(space->priority(), "priority");
        QTEST(space->disabled(), "disabled");
        QCOMPARE(space->webdavUrl(), QUrl(QStringLiteral("https://cloud.example/dav/spaces/") + id));
    }

    // Only the first page counts, and a drive without a root id is no space.
    void listingShapes()
    {
        auto account = listedAccount(_server.url());
        QVERIFY(account);
        auto *manager = account->spacesManager();
        QJsonObject noRoot = driveJson(QStringLiteral("x$noroot"), QStringLiteral("project"), QStringLiteral("No root"));
        // The drive still has its own id at the top level, which is not enough to make it a space.
        noRoot.remove(QStringLiteral("root"));
        // The drives come as b$2, the one without a root, then a$1, so the expected result also
        // proves the sorting. The next link points to the same server, where a request for a
        // second page would be seen.
        answerNextListing(listingBody(QJsonArray{driveJson(QStringLiteral("b$2"), QStringLiteral("project"), QStringLiteral("B")), noRoot,
                                          driveJson(QStringLiteral("a$1"), QStringLiteral("project"), QStringLiteral("A"))},
            {{QStringLiteral("@odata.nextLink"), QString(_server.url().toString() + QStringLiteral("graph/v1.0/me/drives?page=2"))}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("without a root id")));
        QVERIFY(list(manager));
        QCOMPARE(idsOf(manager->spaces()), QStringList({QStringLiteral("a$1"), QStringLiteral("b$2")}));
        QCOMPARE(Test::requestsTo(_server, drivesPath).size(), 2);
        // The drive without a root must not end up stored under an empty id.
        QVERIFY(!manager->space(QString()));
    }

    // A failed or unreadable listing leaves the spaces and the ready state alone and says why; a readable empty
    // one clears them.
    void failedListings_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // True where the spaces from before survive the listing. It also decides whether
        // listingFailed is expected.
        QTest::addColumn<bool>("kept");
        // A regular expression, used both for the logged warning and for the text of
        // listingFailed. It is empty where no warning may be expected.
        QTest::addColumn<QString>("warning");

        const QString unreadable = QStringLiteral("The list of spaces cannot be read: ");
        QTest::newRow("500") << 500 << QByteArray("oops") << true << QStringLiteral("The spaces cannot be listed: .*500 Internal Server Error");
        QTest::newRow("403") << 403 << QByteArray() << true << QStringLiteral("The spaces cannot be listed: .*403 Forbidden");
        // The rows for invalid JSON check only the start of the message, because the rest is the
        // parser's own wording.
        QTest::newRow("200, no JSON") << 200 << QByteArray("<html>maintenance</html>") << true << unreadable;
        QTest::newRow("200, truncated JSON") << 200 << QByteArray("{\"value\": [") << true << unreadable;
        QTest::newRow("200, JSON array") << 200 << QByteArray("[]") << true << unreadable + QStringLiteral("the answer holds no list of drives");
        QTest::newRow("200, object without value") << 200 << QByteArray("{}") << true << unreadable + QStringLiteral("the answer holds no list of drives");
        QTest::newRow("200, value not a list") << 200 << QByteArray("{\"value\": {}}") << true << unreadable + QStringLiteral("the answer holds no list of drives");
        // The only row with a valid drive list: it holds no drives, so the spaces are cleared
        // without a warning.
        QTest::newRow("200, empty list") << 200 << QByteArray("{\"value\": []}") << false << QString();
    }

    void failedListings()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        QFETCH(QString, warning);

        // Before the first listing: nothing becomes ready unless the answer was a drive list.
        {
            Test::TestCredentials *credentials = nullptr;
            auto account = Test::makeTestAccount(_server.url(), &credentials);
            SignalLog log(account->spacesManager());
            answerNextListing(body, status);
            if (!warning.isEmpty()) {
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
            }
            QVERIFY(list(account->spacesManager()));
            // One event for the outcome and then updated. No space is reported as changed, since
            // no row's answer contains a drive.
            QCOMPARE(log.events.size(), 2);
            if (kept) {
                QVERIFY2(log.events.first().contains(QRegularExpression(QStringLiteral("^failed: ") + warning)), qPrintable(log.events.first()));
            } else {
                QCOMPARE(log.events.first(), QStringLiteral("ready"));
            }
            QCOMPARE(log.events.last(), QStringLiteral("updated"));
        }

        // The prepared answer was used up by the listing above, so this account gets the server's
        // three real spaces.
        auto account = listedAccount(_server.url());
        QVERIFY(account);
        auto *manager = account->spacesManager();
        // Holds the pointers themselves, so the comparison at the end demands the very same
        // objects and not just equal ids.
        const auto before = manager->spaces();
        QCOMPARE(before.size(), 3);
        auto *timer = manager->findChild<QTimer *>();
        QVERIFY(timer);

        SignalLog log(manager);
        answerNextListing(body, status);
        if (!warning.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        }
        // Stopped by hand so that the later isActive() check can only pass if the end of this
        // listing started the timer again. The cycle has to go on after a failure too.
        timer->stop();
        QVERIFY(list(manager));
        // A failure gives failed and updated. The empty list gives only updated, because ready was
        // already emitted by this manager's first listing.
        QCOMPARE(log.events.size(), kept ? 2 : 1);
        QCOMPARE(log.events.last(), QStringLiteral("updated"));
        QVERIFY(timer->isActive());
        QCOMPARE(manager->spaces(), kept ? before : QList<Space *>());
    }

    // Listings need an access manager and ready credentials; the 30-second cycle stops without them.
    void whenListingsRun()
    {
        // No credentials, no access manager: an assertion message and no request.
        {
            auto account = Account::create(QUuid::createUuid());
            account->setUrl(_server.url());
            const QRegularExpression ensure(QStringLiteral("ENSURE: \"_account->accessManager\\(\\)\""));
            // Each ignoreMessage() takes one message, and refresh() and checkReady() log one each,
            // hence the two calls.
            QTest::ignoreMessage(QtCriticalMsg, ensure);
            QTest::ignoreMessage(QtCriticalMsg, ensure);
            account->spacesManager()->refresh();
            account->spacesManager()->checkReady();
            QCOMPARE(Test::requestsTo(_server, drivesPath).size(), 0);
        }

        auto account = Account::create(QUuid::createUuid());
        account->setUrl(_server.url());
        auto *credentials = new SwitchableCredentials;
        // Set before the credentials reach the account, so the manager never sees them ready at
        // this stage.
        credentials->_ready = false;
        account->setCredentials(credentials);
        auto *manager = account->spacesManager();
        auto *timer = manager->findChild<QTimer *>();
        QVERIFY(timer);
        // A single shot that is started again at the end of each listing leaves 30 seconds between
        // listings, however long one takes.
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 30000);
        QVERIFY(!timer->isActive());

        // Not ready: neither the fetched signal nor a refresh sends anything, and the timer stays stopped.
        SignalLog log(manager);
        credentials->fetchFromKeychain();
        manager->refresh();
        manager->checkReady();
        QCOMPARE(Test::requestsTo(_server, drivesPath).size(), 0);
        QVERIFY(!timer->isActive());
        QVERIFY(log.events.isEmpty());

        // Ready: the fetched signal lists, and the timer runs from the end of the listing.
        credentials->_ready = true;
        QSignalSpy ready(manager, &SpacesManager::ready);
        credentials->fetchFromKeychain();
        QVERIFY(ready.wait(20000));
        QVERIFY(timer->isActive());
        // Exactly one request, so the attempts made while the credentials were not ready were
        // dropped and not queued.
        QCOMPARE(Test::requestsTo(_server, drivesPath).size(), 1);

        // The timer's refresh while the credentials are not ready leaves the cycle stopped.
        credentials->_ready = false;
        // Stopped first, so the timer could only be active afterwards if refresh() had started it.
        // The direct call takes the place of the timer's timeout.
        timer->stop();
        manager->refresh();
        QVERIFY(!timer->isActive());

        // After a successful listing checkReady answers at once without a request; credentialsAsked lists.
        credentials->_ready = true;
        ready.clear();
        manager->checkReady();
        // Checked without running the event loop, so ready has to be emitted inside the
        // checkReady() call itself.
        QCOMPARE(ready.count(), 1);
        QCOMPARE(Test::requestsTo(_server, drivesPath).size(), 1);
        QSignalSpy updated(manager, &SpacesManager::updated);
        Q_EMIT account->credentialsAsked();
        QVERIFY(updated.wait(20000));
        QCOMPARE(Test::requestsTo(_server, drivesPath).size(), 2);
        // Still the one signal from checkReady(): a further successful listing does not emit ready
        // again.
        QCOMPARE(ready.count(), 1);
    }

    // checkReady before any listing starts one.
    void checkReadyLists()
    {
        // No keychain fetch happens here, so checkReady() alone accounts for the listing.
        auto account = Test::makeTestAccount(_server.url());
        QSignalSpy ready(account->spacesManager(), &SpacesManager::ready);
        account->spacesManager()->checkReady();
        // Nothing has been listed yet, so ready cannot come within the call; it follows when the
        // answer arrives.
        QCOMPARE(ready.count(), 0);
        QVERIFY(ready.wait(20000));
        QCOMPARE(account->spacesManager()->spaces().size(), 3);
    }
};

// The picture tests work with icons, which need a GUI application object, so the guiless variant
// would not do here.
QTEST_MAIN(TestSpacesManager)
#include "tst_spacesmanager.moc"
