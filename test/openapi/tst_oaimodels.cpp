/*
 * Checks the model classes: what they take from a JSON object, which flags they then report and
 * what they write back. A table sends small inputs through read<Model>, chosen by name from
 * readers; the other tests follow single objects through repeated reading, copying and setters,
 * and two fixtures must survive a full round trip. Throughout, the set and valid flags of a member
 * are kept apart from isSet() and isValid() of the whole object, since the two levels can
 * disagree.
 */
#include "oaitestutils.h"

#include "oaicollection_of_drives.h"
#include "oaidrive.h"
#include "oaidriveitem.h"
#include "oaiidentityset.h"
#include "oailivephoto.h"
#include "oailockinfo.h"
#include "oaiquota.h"

using namespace OpenAPI;
using namespace OaiTest;

namespace {
// Maps the "model" column of the table to the function that reads that type. A model needs an
// entry here before rows can use it; checkReading fails a row whose name is not found.
const QMap<QString, Reader> readers = {
    {QStringLiteral("drive"), &read<OAIDrive>},
    {QStringLiteral("item"), &read<OAIDriveItem>},
    {QStringLiteral("quota"), &read<OAIQuota>},
    {QStringLiteral("identityset"), &read<OAIIdentitySet>},
    {QStringLiteral("lock"), &read<OAILockInfo>},
    {QStringLiteral("livephoto"), &read<OAILivePhoto>},
};
}

class TestOaiModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultObject()
    {
        // No data exists until something is read or set, so the getters must answer with defaults,
        // even through nested models.
        const OAIDrive drive;
        QVERIFY(!drive.isSet());
        QVERIFY(!drive.isValid());
        QCOMPARE(drive.getName(), QString());
        QCOMPARE(drive.getCreatedDateTime(), QDateTime());
        QVERIFY(!drive.isTarnelGraphHasTrashedItems());
        QVERIFY(drive.getSpecial().isEmpty());
        QVERIFY(!drive.getRoot().isValid());
        QVERIFY(!drive.is_name_Set());
        QVERIFY(!drive.is_name_Valid());
        QCOMPARE(drive.asJsonObject(), QJsonObject());
        QCOMPARE(drive.asJson(), QStringLiteral("{\n}\n"));
        QCOMPARE(OAIQuota().getTotal(), 0);
        QCOMPARE(OAIDriveItem().getSize(), 0);
    }

    // Text that is no JSON object creates the data with every flag false.
    void badText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << QStringLiteral("{\"name\": ");
        QTest::newRow("array") << QStringLiteral("[{\"name\": \"x\"}]");
        QTest::newRow("empty") << QString();
    }
    void badText()
    {
        QFETCH(QString, text);
        // Reading bad text does not fail loudly: the constructor returns an object whose members
        // are unset.
        const OAIDrive drive(text);
        QVERIFY(!drive.isSet());
        QVERIFY(!drive.isValid()); // "name" is required
        QVERIFY(!drive.is_name_Valid());
        const OAIQuota quota(text);
        QVERIFY(!quota.isSet());
        // Differs from a default OAIQuota, which has no data and is invalid. Here the data exists
        // and nothing required is missing.
        QVERIFY(quota.isValid()); // no required member
    }

    // What each model writes back after reading, and how it reports itself.
    void readAndWrite_data()
    {
        // The rows below stream their values in the order of these columns: model, input, written,
        // isSet, isValid.
        addReadingColumns();


        // Invalid because the required name is missing, and not set because no member holds
        // anything.
        QTest::newRow("empty drive") << "drive" << object("{}") << object("{}") << false << false;
        QTest::newRow("drive name only") << "drive" << object(R"({"name": "N"})") << object(R"({"name": "N"})") << true
                                         << true;
        // A number is accepted for a string member and written back as text, so the JSON type
        // changes on the way.
        QTest::newRow("drive name from number") << "drive" << object(R"({"name": 17})") << object(R"({"name": "17"})")
                                                << true << true;
        // Each known key holds a type its member refuses, and the unknown key is dropped, so
        // nothing is left to write. The missing name makes the drive invalid.
        QTest::newRow("drive null and wrong types")
            << "drive"
            << object(R"({"name": null, "id": ["x"], "quota": "lots", "special": {}, "createdDateTime": 5,
                          "@tarnel.graph.hasTrashedItems": "true", "unknown": 1})")
            << object("{}") << false << false;
        // Empty nested models and lists are left out when writing; the name alone makes the drive
        // set.
        QTest::newRow("drive with empty nested objects")
            << "drive"
            << object(R"({"name": "N", "quota": {}, "root": {}, "owner": {"user": {}}, "items": [], "special": []})")
            << object(R"({"name": "N"})") << true << true;
        // The unparsable date is dropped without making the drive invalid, since only a required
        // member can do that.
        QTest::newRow("drive date-time invalid") << "drive" << object(R"({"name": "N", "createdDateTime": "soon"})")
                                                 << object(R"({"name": "N"})") << true << true;
        QTest::newRow("item size from string") << "item" << object(R"({"size": "42"})") << object(R"({"size": 42})")
                                               << true << true;
        QTest::newRow("item size object") << "item" << object(R"({"size": {}})") << object("{}") << false << true;
        // The root of an item is a free-form object that is written even when empty, in contrast
        // to the root of a drive above, which is a model.
        QTest::newRow("item empty root written") << "item" << object(R"({"root": {}})") << object(R"({"root": {}})")
                                                 << true << true;
        QTest::newRow("item root kept whole")
            << "item" << object(R"({"root": {"a": [1, null, {"b": "c"}]}})")
            << object(R"({"root": {"a": [1, null, {"b": "c"}]}})") << true << true;
        QTest::newRow("item root not an object") << "item" << object(R"({"root": [1]})") << object("{}") << false << true;
        // The nested folder has no set member, so it is neither written nor makes the item set.
        QTest::newRow("item special folder without name")
            << "item" << object(R"({"specialFolder": {}})") << object("{}") << false << true;
        QTest::newRow("item share types from numbers")
            << "item" << object(R"({"@tarnel.graph.shareTypes": [0, 3]})")
            << object(R"({"@tarnel.graph.shareTypes": ["0", "3"]})") << true << true;
        // Bool members take JSON true and false only: the 1 is dropped, not turned into true.
        QTest::newRow("item bool annotations")
            << "item" << object(R"({"@UI.Hidden": true, "@client.synchronize": 1})")
            << object(R"({"@UI.Hidden": true})") << true << true;
        QTest::newRow("quota") << "quota" << object(R"({"total": 1000, "used": 250})")
                               << object(R"({"total": 1000, "used": 250})") << true << true;
        QTest::newRow("quota from text") << "quota" << object(R"({"total": "1000", "state": 5})")
                                         << object(R"({"total": 1000, "state": "5"})") << true << true;
        QTest::newRow("quota empty") << "quota" << object("{}") << object("{}") << false << true;
        // The user is invalid without a displayName, but it holds an id, and that is enough for it
        // to be written.
        QTest::newRow("identity set user without name")
            << "identityset" << object(R"({"user": {"id": "u1"}})") << object(R"({"user": {"id": "u1"}})") << true
            << true;
        QTest::newRow("lock empty owners")
            << "lock" << object(R"({"owners": []})") << object("{}") << false << true;
        // The "x" becomes a default owner, written as {}, so the list keeps its length.
        QTest::newRow("lock owners with a bad item")
            << "lock" << object(R"({"owners": [{"user": {"displayName": "A"}}, "x"]})")
            << object(R"({"owners": [{"user": {"displayName": "A"}}, {}]})") << true << true;
        // Validity does not hold back writing: the required contentId is missing, yet auto is
        // written.
        QTest::newRow("live photo without content id")
            << "livephoto" << object(R"({"auto": true})") << object(R"({"auto": true})") << true << false;
        QTest::newRow("live photo") << "livephoto" << object(R"({"contentId": "c", "vitalityScore": 1})")
                                    << object(R"({"contentId": "c", "vitalityScore": 1})") << true << true;
    }
    void readAndWrite() { checkReading(readers); }

    void flagsAfterReading()
    {
        OAIDrive drive;
        // The text "true" is no JSON bool, so that member ends with both flags false.
        drive.fromJsonObject(object(R"({"name": "First", "id": "d1", "quota": {}, "@tarnel.graph.hasTrashedItems": "true"})"));
        QVERIFY(drive.is_name_Set() && drive.is_name_Valid());
        // An empty quota object is valid and flagged set, yet it is not written (checked above).
        QVERIFY(drive.is_quota_Set() && drive.is_quota_Valid());
        QVERIFY(drive.getQuota().isValid());
        QVERIFY(!drive.getQuota().isSet());
        QVERIFY(!drive.is_tarnel_graph_has_trashed_items_Set());
        QVERIFY(!drive.is_tarnel_graph_has_trashed_items_Valid());

        // Reading again keeps the values of keys that are missing or rejected, with both flags false.
        drive.fromJsonObject(object(R"({"name": [1]})"));
        // Values and flags part ways here: "First" and "d1" can still be read through the getters,
        // but isSet() and asJsonObject() no longer count them.
        QCOMPARE(drive.getName(), QStringLiteral("First"));
        QCOMPARE(drive.getId(), QStringLiteral("d1"));
        QVERIFY(!drive.is_name_Set() && !drive.is_name_Valid());
        QVERIFY(!drive.is_id_Set() && !drive.is_id_Valid());
        QVERIFY(!drive.isValid());
        QVERIFY(!drive.isSet());
        QCOMPARE(drive.asJsonObject(), QJsonObject());

        OAIDriveItem item;
        item.fromJsonObject(object(R"({"@tarnel.graph.livePhoto": {"auto": true}, "specialFolder": {}})"));
        // The live photo lacks its contentId, so the item flags the member as neither valid nor
        // set.
        QVERIFY(!item.is_tarnel_graph_live_photo_Valid() && !item.is_tarnel_graph_live_photo_Set());
        QVERIFY(item.getTarnelGraphLivePhoto().isAuto()); // the facet keeps what it read
        // An empty object is valid for the folder, which has no required member, so the member is
        // flagged set although the table shows the item itself as not set.
        QVERIFY(item.is_special_folder_Valid() && item.is_special_folder_Set());
        QCOMPARE(item.getSpecialFolder().getName(), QString());
        QCOMPARE(item.getDeleted().getState(), QString());

        OAIIdentitySet set;
        set.fromJsonObject(object(R"({"user": {"id": "u1"}})"));
        QVERIFY(!set.is_user_Set() && !set.is_user_Valid());
        // isSet() looks at the content of the user, not at the flag of the member, so the id is
        // enough.
        QVERIFY(set.isSet());
        QCOMPARE(set.getUser().getId(), QStringLiteral("u1"));

        OAILockInfo lock;
        lock.fromJsonObject(object(R"({"owners": []})"));
        // An empty list counts as read, though the table shows that it is not written.
        QVERIFY(lock.is_owners_Set() && lock.is_owners_Valid());
        lock.fromJsonObject(object(R"({"owners": [{"user": {"displayName": "A"}}, "x"]})"));
        // A single bad item clears both flags of the list, but its items stay. The first reading
        // added none, so the size is 2.
        QVERIFY(!lock.is_owners_Set() && !lock.is_owners_Valid());
        QCOMPARE(lock.getOwners().size(), 2);
    }

    void readingTwiceAppendsToLists()
    {
        const QJsonObject json = object(R"({"name": "N", "special": [{"id": "a"}], "items": [{"id": "b"}, {"id": "c"}]})");
        OAIDrive drive;
        drive.fromJsonObject(json);
        drive.fromJsonObject(json);
        QCOMPARE(drive.getSpecial().size(), 2);
        // Two readings of two items make four; index 2 is the first item of the second reading,
        // "b".
        QCOMPARE(drive.getItems().size(), 4);
        QCOMPARE(drive.getItems().at(2).getId(), QStringLiteral("b"));

        OAIDriveItem item;
        item.fromJson(QStringLiteral(R"({"children": [{"id": "x", "folder": {"childCount": 2}}]})"));
        // Children are appended without a look at their id, so the same "x" appears twice.
        item.fromJson(QStringLiteral(R"({"children": [{"id": "x", "folder": {"childCount": 2}}]})"));
        QCOMPARE(item.getChildren().size(), 2);
        QCOMPARE(item.getChildren().at(1).getFolder().getChildCount(), 2);
    }

    void copiesShareData()
    {
        OAIDrive a;
        a.fromJsonObject(object(R"({"name": "A", "quota": {"total": 10}})"));
        OAIDrive b(a);
        b.setName(QStringLiteral("B"));
        // Setting through the copy changes the original: both point to the same data. A caller
        // that wants an independent object must not rely on copying.
        QCOMPARE(a.getName(), QStringLiteral("B"));
        OAIDrive c;
        c = b;
        // Assignment shares as well, so reading into c changes what a and b report.
        c.fromJsonObject(object(R"({"name": "C"})"));
        QCOMPARE(a.getName(), QStringLiteral("C"));

        // A nested getter hands out a copy that shares the member's data.
        a.getQuota().setUsed(4);
        QCOMPARE(c.getQuota().getUsed(), 4);
        // The last reading had no quota key, so the total of 10 stayed. The quota is written
        // because it has set members itself, whatever that reading did to its flag in the drive.
        QCOMPARE(c.asJsonObject().value(QStringLiteral("quota")).toObject(), object(R"({"total": 10, "used": 4})"));

        // A copy of an object without data shares nothing.
        OAIDrive empty;
        OAIDrive copy(empty);
        // Both objects were without data when copied, so the setter creates data for the copy
        // alone.
        copy.setId(QStringLiteral("x"));
        QCOMPARE(empty.getId(), QString());
        QVERIFY(!empty.isSet());
    }

    void setters()
    {
        OAIDrive drive;
        drive.setName(QStringLiteral("N"));
        QVERIFY(drive.is_name_Set());
        QVERIFY(!drive.is_name_Valid()); // only reading sets the valid flag
        // A drive built by setters is not valid, even with its required name: isValid() asks for
        // the valid flag of that name. Code that fills a model by hand cannot use isValid() as its
        // check.
        QVERIFY(!drive.isValid());
        QVERIFY(drive.isSet());

        OAIQuota quota;
        quota.setTotal(5);
        // Having no required member, a quota is valid as soon as it has data.
        QVERIFY(quota.isValid());
        QVERIFY(quota.is_total_Set() && !quota.is_total_Valid());

        OAILivePhoto photo;
        photo.setContentId(QStringLiteral("c"));
        // The same rule for contentId: it is set, but was not read from JSON.
        QVERIFY(!photo.isValid());
        photo.setAuto(true);
        QVERIFY(photo.isAuto() && photo.is_auto_Set());

        // An assigned empty model is not written; an assigned list only when it holds something.
        drive.setQuota(OAIQuota());
        drive.setSpecial({});
        // The flag records the assignment, while writing also asks whether the quota holds
        // anything.
        QVERIFY(drive.is_quota_Set());
        QCOMPARE(drive.asJsonObject(), object(R"({"name": "N"})"));

        OAIDriveItem item;
        OAIObject root;
        root.fromJsonObject(object(R"({"k": 1})"));
        item.setRoot(root);
        QCOMPARE(item.getRoot().asJsonObject(), object(R"({"k": 1})"));
        // The free-form object prints compact JSON, whereas the models print it indented.
        QCOMPARE(item.getRoot().asJson(), QStringLiteral(R"({"k":1})"));
        QCOMPARE(item.asJsonObject(), object(R"({"root": {"k": 1}})"));
    }

    void driveListFixture()
    {
        // The fixture must hold only what survives a round trip, as it is compared with the output
        // at the end. An empty list or a number in a string member would break that comparison.
        const QJsonObject json = fixture("drives.json");
        OAICollection_of_drives collection;
        collection.fromJsonObject(json);
        QVERIFY(collection.isValid());
        QVERIFY(collection.is_value_Valid());
        QCOMPARE(collection.getOdataNextLink(),
            QStringLiteral("https://files.example.org/graph/v1.0/me/drives?$skiptoken=2"));

        const QList<OAIDrive> drives = collection.getValue();
        QCOMPARE(drives.size(), 3);
        const OAIDrive &personal = drives.at(0);
        QCOMPARE(personal.getDriveType(), QStringLiteral("personal"));
        QCOMPARE(personal.getName(), QStringLiteral("Anna Rossi"));
        QVERIFY(personal.getQuota().isValid());
        // 10737418240 is 10 * 2^30 and the used value 2^30. The total does not fit into 32 bits,
        // so a narrower member would fail here.
        QCOMPARE(personal.getQuota().getTotal(), 10737418240LL);
        QCOMPARE(personal.getQuota().getUsed(), 1073741824LL);
        QCOMPARE(personal.getLastModifiedDateTime(), QDateTime(QDate(2024, 5, 14), QTime(9, 12, 44), Qt::UTC));
        // This root has no deleted facet; the chain of getters still works and ends in an empty
        // string.
        QCOMPARE(personal.getRoot().getDeleted().getState(), QString());

        const OAIDrive &project = drives.at(1);
        QCOMPARE(project.getDescription(), QStringLiteral("Progetto Ponte Nord"));
        QCOMPARE(project.getRoot().getDeleted().getState(), QStringLiteral("trashed"));
        QVERIFY(project.getRoot().getWebDavUrl().startsWith(QLatin1String("https://files.example.org/dav/spaces/")));
        QCOMPARE(project.getRoot().getPermissions().at(0).getRoles(), QList<QString>{QStringLiteral("manager")});
        QVERIFY(project.isTarnelGraphHasTrashedItems());
        const OAIDriveItem image = project.getSpecial().at(0);
        QCOMPARE(image.getSpecialFolder().getName(), QStringLiteral("image"));
        // The quotes belong to the ETag value and must be kept.
        QCOMPARE(image.getETag(), QStringLiteral("\"5d41402abc4b2a76\""));
        QCOMPARE(drives.at(2).getRoot().getRemoteItem().getSize(), 5368709120LL);

        // Comparing JSON objects ignores the order of keys but finds any value that was lost,
        // added or changed.
        QCOMPARE(collection.asJsonObject(), json);
    }

    void driveListWithBadDrive()
    {
        OAICollection_of_drives collection;
        // Two of the four entries are bad: one has no name and one is a number. They stay in the
        // list as invalid drives, so the caller has to check each drive by itself.
        collection.fromJsonObject(object(R"({"value": [{"name": "A"}, {"id": "no-name"}, 3, {"name": "C"}]})"));
        const QList<OAIDrive> drives = collection.getValue();
        QCOMPARE(drives.size(), 4);
        // The flags cover the list as a whole and are false as soon as one entry is bad.
        QVERIFY(!collection.is_value_Set() && !collection.is_value_Valid());
        QVERIFY(drives.at(0).isValid());
        QVERIFY(!drives.at(1).isValid());
        QCOMPARE(drives.at(1).getId(), QStringLiteral("no-name"));
        QVERIFY(!drives.at(2).isValid());
        QVERIFY(drives.at(3).isValid());

        OAICollection_of_drives notAList;
        // An object in place of the list is refused and adds nothing. The collection remains valid
        // because "value" is not required.
        notAList.fromJsonObject(object(R"({"value": {"name": "A"}})"));
        QVERIFY(notAList.getValue().isEmpty());
        QVERIFY(!notAList.isSet());
        QVERIFY(notAList.isValid());
    }

    void driveItemFixture()
    {
        const QJsonObject json = fixture("driveitem.json");
        // Goes through the text constructor, so parsing is covered along with the members.
        const OAIDriveItem item(QString::fromUtf8(QJsonDocument(json).toJson()));
        QVERIFY(item.isValid());
        QCOMPARE(item.getSize(), 6442450944LL);
        QCOMPARE(item.getAudio().getDisc(), 1);
        QVERIFY(item.getAudio().isIsVariableBitrate());
        QCOMPARE(item.getLocation().getLatitude(), 45.4642);
        QCOMPARE(item.getFile().getHashes().getSha1Hash(), QStringLiteral("A94A8FE5CCB19BA61C4C0873D391E987982FBBD3"));
        QCOMPARE(item.getPendingOperations().getPendingContentUpdate().getQueuedDateTime(),
            QDateTime(QDate(2024, 4, 30), QTime(7, 15, 5), Qt::UTC));
        QCOMPARE(item.getLockInfo().getTarnelGraphAppName(), QStringLiteral("Collabora"));
        QCOMPARE(item.getLockInfo().getOwners().at(0).getUser().getDisplayName(), QStringLiteral("Anna Rossi"));
        QCOMPARE(item.getCreatedBy().getUser().getTarnelGraphUserType(), QStringLiteral("Member"));
        QCOMPARE(item.getChildren().size(), 2);
        QVERIFY(item.getTarnelGraphLivePhoto().isValid());
        QVERIFY(item.isClientSynchronize());
        // A member that was read as false is set, which keeps it apart from a missing one and lets
        // it be written back.
        QVERIFY(item.is_ui_hidden_Set() && !item.isUiHidden());
        QCOMPARE(item.getMicrosoftGraphDownloadUrl(), QStringLiteral("https://files.example.org/download/b2c3d4e5?signature=abc"));
        QCOMPARE(item.getTarnelGraphShareTypes(), (QList<QString>{QStringLiteral("0"), QStringLiteral("3")}));
        // The content of root is free-form, so it is compared as a whole with the JSON it came
        // from.
        QCOMPARE(item.getRoot().asJsonObject(), json.value(QStringLiteral("root")).toObject());

        QCOMPARE(item.asJsonObject(), json);
        // The text form is parsed again before comparing, so indentation and key order do not
        // matter.
        QCOMPARE(QJsonDocument::fromJson(item.asJson().toUtf8()).object(), json);
    }
};

QTEST_GUILESS_MAIN(TestOaiModels)
#include "tst_oaimodels.moc"
