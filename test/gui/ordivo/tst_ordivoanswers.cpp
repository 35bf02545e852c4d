/*
 * Checks how the client reads and words Ordivo's answers, by sending real HTTP jobs to a local
 * test server. A test first sets rights, entries or a fault on the server, then sends a request
 * through send(), which hands the finished job to a lambda that copies out the status, the data or
 * the message. Listings go through readSpaces() and are compared as the sorted lines of
 * describe(). One server and one account serve the whole run, and the server is reset before each
 * test and each data row. Only createdNames works without a request.
 */
#include "ordivo/ordivo.h"

#include "account/account.h"
#include "networkjobs/jsonjob/jsonjob.h"
#include "networktestsupport/serverhelpers.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Ordivo;

Q_DECLARE_METATYPE(HVX::Ordivo::SpaceKind)

namespace {

// Has to match the program's own text character for character: serverMessages compares it exactly,
// and creations requires that a refusal does not end in it.
const QString fallbackText = QStringLiteral("Ordivo non ha risposto. Controlla la connessione e riprova.");

// The entries of an answer in a stable form: "space kind plant folder name writable", sorted.
QStringList describe(const SpacesInfo &info)
{
    QStringList out;
    for (const auto &e : info.entries) {
        // The kind is written as its number: 0 for a project, 1 for a future project, 2 for a
        // shared folder. An empty name leaves two blanks in a row, so a project with nothing but
        // the space s2 reads "s2 0 0 0  r".
        out.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(e.spaceId)
                       .arg(int(e.kind))
                       .arg(e.plantId)
                       .arg(e.folderId)
                       .arg(e.name)
                       .arg(e.writable ? QStringLiteral("w") : QStringLiteral("r")));
    }
    // The order of the entries is no part of what is tested, so expected lists have to be sorted
    // as well before they are compared.
    out.sort();
    return out;
}

}

class TestOrdivoAnswers : public QObject
{
    Q_OBJECT

    Test::TestServer _server;
    // Declared after _server, so it is released before the server it talks to.
    AccountPtr _account;

    // One Ordivo request as the organizer sends it; the finished job is handed to check before it goes away.
    template <typename Check>
    bool send(const QByteArray &verb, const QString &path, const Optional<QJsonObject> &body, Check &&check)
    {
        // An empty object still counts as a body: publish passes QJsonObject() and sends one,
        // while the {} of readSpaces means no body at all.
        auto *job = body ? new JsonJob(_account, _account->url(), path, verb, *body, {}, this) : new JsonJob(_account, _account->url(), path, verb, this);
        bool checked = false;
        connect(job, &AbstractNetworkJob::finishedSignal, this, [&] {
            check(*job);
            checked = true;
        });
        // runJob has to come first: checked only becomes true while the job runs. The result is
        // about the job having finished and been looked at, not about its HTTP status, which
        // callers compare themselves.
        return Test::runJob(job) && checked;
    }

    // QVERIFY returns without a value and can't be used in here, so a failed request is only
    // logged. The caller then gets whatever was read, or an empty SpacesInfo when the job never
    // reached the lambda.
    SpacesInfo readSpaces()
    {
        SpacesInfo info;
        int status = 0;
        const bool sent = send("GET", spacesPath(), {}, [&](const JsonJob &job) {
            status = job.httpStatusCode();
            info = SpacesInfo::fromJson(job.data());
        });
        if (!sent || status != 200) {
            qWarning() << "spaces request failed" << sent << status;
        }
        return info;
    }

    // Gives back the entry as the server holds it, including what the server filled in. Tests take
    // the space, plant_id and id from there when they did not set them.
    QJsonObject serverEntry(const QJsonObject &settings) { return _server.setOrdivoEntry(settings); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_server.isRunning(), qPrintable(_server.errorString()));
        _account = Test::makeTestAccount(_server.url());
    }

    // QtTest calls this before every data row too, so each row of malformedAnswers and
    // serverMessages adds its fault to a freshly reset server.
    void init() { QVERIFY(_server.reset()); }

    // The three lists of a real answer, with what the Graph drives say of the same spaces.
    void spacesAnswer()
    {
        QVERIFY(_server.setOrdivo({{"can_plan", true}}));
        const auto project = serverEntry({{"space", "project"}, {"kind", "project"}, {"name", "PEL-7-Ponte"}, {"plant_id", 7}});
        const auto future = serverEntry({{"kind", "future"}, {"name", "PEL-8-Scuola"}, {"access", "read"}});
        const auto folder = serverEntry({{"kind", "folder"}, {"name", "Gare 2025"}});
        // No space was given for this entry, so the server must have chosen one; the expected line
        // below is built from it.
        QVERIFY(!future.value("space").toString().isEmpty());

        // Makes sure that the server itself holds three entries, so that a difference further down
        // comes from the reading.
        QCOMPARE(_server.ordivo().value("entries").toArray().size(), 3);
        const SpacesInfo info = readSpaces();
        QVERIFY(info.canPlan);
        QVERIFY(!info.canManageFolders);
        // Only the future project was set to read access, so it alone ends in "r". The plant
        // number belongs to the first two kinds and the folder number to the last; the other
        // number stays 0.
        QStringList expected{
            QStringLiteral("%1 0 7 0 PEL-7-Ponte w").arg(project.value("space").toString()),
            QStringLiteral("%1 1 %2 0 PEL-8-Scuola r").arg(future.value("space").toString()).arg(future.value("plant_id").toInt()),
            QStringLiteral("%1 2 0 %2 Gare 2025 w").arg(folder.value("space").toString()).arg(folder.value("id").toInt()),
        };
        expected.sort();
        QCOMPARE(describe(info), expected);
    }

    // A bad part costs only itself: a wrong value falls back to false, 0 or an empty text, and a
    // wrong element is left out while its neighbours are kept.
    void malformedAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("canPlan");
        QTest::addColumn<bool>("canManageFolders");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("not JSON") << "<html>Ordivo</html>" << false << false << QStringList();
        QTest::newRow("an array") << "[{\"space\": \"s1\"}]" << false << false << QStringList();
        QTest::newRow("an empty object") << "{}" << false << false << QStringList();
        // Rights count only as JSON booleans; the text "true" and the number 1 grant nothing.
        QTest::newRow("rights as texts") << R"({"can_plan": "true", "can_manage_folders": 1})" << false << false << QStringList();
        QTest::newRow("rights") << R"({"can_plan": true, "can_manage_folders": true})" << true << true << QStringList();
        QTest::newRow("lists of the wrong type") << R"({"projects": {"space": "s1"}, "folders": "s2", "future_projects": null})" << false << false
                                                 << QStringList();
        QTest::newRow("elements that are no objects") << R"({"projects": [1, "s1", null, [], {"space": "s2"}]})" << false << false
                                                      << QStringList{"s2 0 0 0  r"};
        // The space is what identifies an entry, so without a non-empty text there the whole entry
        // is dropped, even with a good name and write access.
        QTest::newRow("no or empty space") << R"({"folders": [{"id": 3, "name": "A", "access": "write"}, {"space": "", "name": "B"}, {"space": 5}]})"
                                           << false << false << QStringList();
        QTest::newRow("only a space") << R"({"future_projects": [{"space": "s1"}]})" << false << false << QStringList{"s1 1 0 0  r"};
        QTest::newRow("access is exact") << R"({"folders": [{"space": "a", "access": "Write"}, {"space": "b", "access": "write"}]})" << false << false
                                         << QStringList{"a 2 0 0  r", "b 2 0 0  w"};
        // 4294967296 is 2^32 and does not fit, so c gets 0 like the text and the fraction, whereas
        // -3 and 12.0 are whole numbers in range and are kept. The id of f is ignored because a
        // project has no folder number.
        QTest::newRow("numbers that are no 32-bit whole numbers")
            << R"({"projects": [{"space": "a", "plant_id": "12"}, {"space": "b", "plant_id": 12.5}, {"space": "c", "plant_id": 4294967296},
                  {"space": "d", "plant_id": -3}, {"space": "e", "plant_id": 12.0}, {"space": "f", "id": 9}]})"
            << false << false << QStringList{"a 0 0 0  r", "b 0 0 0  r", "c 0 0 0  r", "d 0 -3 0  r", "e 0 12 0  r", "f 0 0 0  r"};
        // Space x stands in two lists and gives one entry, the folder with id 9. Nothing of the
        // project remains, and the folder's own plant_id is ignored, hence the 0.
        QTest::newRow("the later list wins")
            << R"({"projects": [{"space": "x", "plant_id": 4, "name": "P"}], "folders": [{"space": "x", "id": 9, "name": "F", "plant_id": 4}]})" << false
            << false << QStringList{"x 2 0 9 F r"};
        QTest::newRow("a name that is no text") << R"({"folders": [{"space": "a", "name": 42}]})" << false << false << QStringList{"a 2 0 0  r"};
    }

    void malformedAnswers()
    {
        QFETCH(QString, body);
        QFETCH(bool, canPlan);
        QFETCH(bool, canManageFolders);
        QFETCH(QStringList, entries);
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "^/api/docs/spaces$"}, {"status", 200}, {"body", body}}) > 0);
        const SpacesInfo info = readSpaces();
        QCOMPARE(info.canPlan, canPlan);
        QCOMPARE(info.canManageFolders, canManageFolders);
        entries.sort();
        QCOMPARE(describe(info), entries);
    }

    // Creations and publishing as the server answers them: the name for a 201, the server's reason for a refusal.
    void creations_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("canPlan");
        QTest::addColumn<bool>("canManageFolders");
        QTest::addColumn<int>("status");
        // The created name, or a part of the server's message for a refusal.
        QTest::addColumn<QString>("expected");

        const QString future = futureProjectPath();
        const QString folder = sharedFolderPath();
        // The created name is not the one sent: the outer blanks are gone and a code stands in
        // front, which is why the client has to take the name from the answer.
        QTest::newRow("future project") << future << "  Scuola  " << true << false << 201 << "PEL-101-Scuola";
        QTest::newRow("shared folder") << folder << "Gare 2025" << false << true << 201 << "Gare 2025";
        // This row and the next grant only the other right, which shows that neither right stands
        // in for the one needed.
        QTest::newRow("future project without the right") << future << "Scuola" << false << true << 403 << "Direzione";
        QTest::newRow("shared folder without the right") << folder << "Gare" << true << false << 403 << "amministratore";
        QTest::newRow("a project code") << future << "PEL-12 Scuola" << true << false << 422 << "PEL-";
        QTest::newRow("a separator") << folder << "Gare/2025" << false << true << 422 << "Gare/2025";
        // Collides with the PEL-7-Ponte that creations() sets up before each request, so the code
        // in front does not make a name different.
        QTest::newRow("a name already taken") << future << "Ponte" << true << false << 409 << "Ponte";
    }

    void creations()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, canPlan);
        QFETCH(bool, canManageFolders);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QVERIFY(_server.setOrdivo({{"can_plan", canPlan}, {"can_manage_folders", canManageFolders}}));
        serverEntry({{"space", "project"}, {"kind", "project"}, {"name", "PEL-7-Ponte"}, {"plant_id", 7}});

        Optional<QString> created;
        QString message;
        int answered = 0;
        QVERIFY(send("POST", path, futureProjectRequest(name), [&](const JsonJob &job) {
            answered = job.httpStatusCode();
            created = createdFolderName(answered, job.data());
            message = Ordivo::serverMessage(job);
        }));
        QCOMPARE(answered, status);
        // Read before readSpaces() below, whose own request would then be the last one in the log.
        const auto request = _server.requestLog().last().toObject();
        QCOMPARE(request.value("url").toString(), path);
        QVERIFY(request.value("headers").toObject().value("content-type").toString().startsWith(QLatin1String("application/json")));
        if (status == 201) {
            QVERIFY(created);
            QCOMPARE(*created, expected);
            // The new entry is a space of the account under the same name.
            const auto answer = readSpaces();
            const auto *entry = answer.entryByName(path == futureProjectPath() ? Group::FutureProjects : Group::SharedFolders, expected);
            QVERIFY(entry);
            const auto drives = _server.request("GET", _server.url().resolved(QUrl(QStringLiteral("graph/v1.0/me/drives"))), {},
                {{"Authorization", Test::TestServer::basicAuthorization()}});
            const auto list = drives.json().value("value").toArray();
            // Id and name must match in the same drive, since the Graph listing and Ordivo's
            // answer describe the same space.
            QVERIFY(std::any_of(list.begin(), list.end(), [&](const QJsonValue &d) {
                return d.toObject().value("id").toString() == entry->spaceId && d.toObject().value("name").toString() == expected;
            }));
        } else {
            QCOMPARE(created, std::nullopt);
            QVERIFY2(message.contains(expected), qPrintable(message));
            QVERIFY(message != fallbackText);
        }
    }

    void createdNames_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        // "-": no value.
        QTest::addColumn<QString>("name");
        QTest::newRow("the server's name") << 201 << R"({"name": "PEL-101-Scuola"})" << "PEL-101-Scuola";
        // Empty is not the same as no value: the 201 says that the creation succeeded, only
        // without a usable name.
        QTest::newRow("no name keeps the local one") << 201 << "{}" << "";
        QTest::newRow("a name that is no text") << 201 << R"({"name": 5})" << "";
        QTest::newRow("200 is no creation") << 200 << R"({"name": "Scuola"})" << "-";
        QTest::newRow("202 is no creation") << 202 << R"({"name": "Scuola"})" << "-";
        QTest::newRow("a refusal") << 409 << R"({"name": "Scuola"})" << "-";
        // From here on the status is right but the name can't be a folder of its own inside a
        // group, so the result is no value rather than a cleaned-up name.
        QTest::newRow("dot dot") << 201 << R"({"name": ".."})" << "-";
        QTest::newRow("dot") << 201 << R"({"name": "."})" << "-";
        QTest::newRow("a path") << 201 << R"({"name": "../../Desktop"})" << "-";
        QTest::newRow("a Windows path") << 201 << R"({"name": "C:\\Users"})" << "-";
        // The names of the group folders themselves are refused too, as a space of that name would
        // fall together with the group.
        QTest::newRow("the projects folder") << 201 << R"({"name": "Progetti"})" << "-";
        QTest::newRow("the future projects folder") << 201 << R"({"name": "Progetti futuri"})" << "-";
        // The raw string leaves the escape to the JSON parser, which turns it into a real null
        // character inside the name.
        QTest::newRow("a control character") << 201 << R"({"name": "a\u0000b"})" << "-";
    }

    void createdNames()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, name);
        const auto result = createdFolderName(status, QJsonDocument::fromJson(answer.toUtf8()).object());
        QCOMPARE(result ? *result : QStringLiteral("-"), name);
    }

    void publish()
    {
        QVERIFY(_server.setOrdivo({{"can_plan", true}}));
        const auto future = serverEntry({{"kind", "future"}, {"name", "PEL-9-Scuola"}});
        const SpacesInfo before = readSpaces();
        const auto *entry = before.entry(future.value("space").toString());
        QVERIFY(entry);
        QCOMPARE(entry->kind, SpaceKind::FutureProject);
        const qint32 plant = entry->plantId;

        int status = 0;
        QVERIFY(send("POST", publishPath(plant), QJsonObject(), [&](const JsonJob &job) { status = job.httpStatusCode(); }));
        QCOMPARE(status, 200);
        // The space id is unchanged by publishing; only the kind becomes Project.
        QCOMPARE(readSpaces().entry(future.value("space").toString())->kind, SpaceKind::Project);

        QString message;
        // The plant is no longer a future project, so the same request is now refused, with the
        // plant's number in the reason.
        QVERIFY(send("POST", publishPath(plant), QJsonObject(), [&](const JsonJob &job) {
            status = job.httpStatusCode();
            message = Ordivo::serverMessage(job);
        }));
        QCOMPARE(status, 409);
        QVERIFY2(message.contains(QString::number(plant)), qPrintable(message));
    }

    void serverMessages_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("message");
        // The content type says JSON for each body built here, even for the HTML page, so that row
        // tests a body that breaks its own header.
        const auto answer = [](int status, const QByteArray &body) {
            return QJsonObject{{"status", status}, {"body", QString::fromUtf8(body)}, {"headers", QJsonObject{{"Content-Type", "application/json"}}}};
        };
        // The server's text is used without its outer blanks. The rows after it show the order of
        // choice: a text message at any of these statuses, then a sentence with the error number
        // for a refusal, then the fallback.
        QTest::newRow("a refusal with its reason") << answer(422, R"({"message": "  Nome non valido. "})") << "Nome non valido.";
        QTest::newRow("a refusal without a reason") << answer(403, R"({"error": "forbidden"})") << "Ordivo ha rifiutato la richiesta (errore 403).";
        QTest::newRow("a server error page") << answer(500, "<html>oops</html>") << "Ordivo ha rifiutato la richiesta (errore 500).";
        QTest::newRow("a message that is no text") << answer(409, R"({"message": 7})") << "Ordivo ha rifiutato la richiesta (errore 409).";
        QTest::newRow("a success with a message") << answer(200, R"({"message": "Già fatto"})") << "Già fatto";
        QTest::newRow("a success without one") << answer(200, "{}") << fallbackText;
        QTest::newRow("no answer at all") << QJsonObject{{"drop", true}, {"times", 2}} << fallbackText;
    }

    void serverMessages()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, message);
        // Added here for all rows, so a row describes only the answer; the pattern is the path
        // that the request below goes to.
        fault.insert("path", "^/api/plants/future$");
        QVERIFY(_server.addFault(fault) > 0);
        QString text;
        // Must hold for the dropped connection as well: the job still finishes and serverMessage
        // has to find words without any answer.
        QVERIFY(send("POST", futureProjectPath(), futureProjectRequest(QStringLiteral("Scuola")),
            [&](const JsonJob &job) { text = Ordivo::serverMessage(job); }));
        QCOMPARE(text, message);
    }
};

QTEST_MAIN(TestOrdivoAnswers)
#include "tst_ordivoanswers.moc"
