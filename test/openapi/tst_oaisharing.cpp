#include "oaitestutils.h"

#include "oaihashes.h"
#include "oaipermission.h"
#include "oaiphoto.h"
#include "oairemoteitem.h"
#include "oaisharinglinktype.h"
#include "oaithumbnailset.h"
#include "oaitrash.h"
#include "oaivideo.h"

using namespace OpenAPI;
using namespace OaiTest;

namespace {
const QMap<QString, Reader> readers = {
    {QStringLiteral("permission"), &read<OAIPermission>},
    {QStringLiteral("link"), &read<OAISharingLink>},
    {QStringLiteral("identity"), &read<OAIIdentity>},
    {QStringLiteral("remote"), &read<OAIRemoteItem>},
    {QStringLiteral("photo"), &read<OAIPhoto>},
    {QStringLiteral("video"), &read<OAIVideo>},
    {QStringLiteral("thumbnails"), &read<OAIThumbnailSet>},
    {QStringLiteral("trash"), &read<OAITrash>},
    {QStringLiteral("hashes"), &read<OAIHashes>},
};
}

class TestOaiSharing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readAndWrite_data()
    {
        addReadingColumns();


        QTest::newRow("identity needs a display name")
            << "identity" << object(R"({"id": "u"})") << object(R"({"id": "u"})") << true << false;
        QTest::newRow("identity display name from bool")
            << "identity" << object(R"({"displayName": true})") << object(R"({"displayName": "true"})") << true << true;
        QTest::newRow("granted identities with a bad item")
            << "permission" << object(R"({"grantedToIdentities": [{"user": {"displayName": "A"}}, "x"]})")
            << object(R"({"grantedToIdentities": [{"user": {"displayName": "A"}}, {}]})") << true << true;
        QTest::newRow("granted to a user without name")
            << "permission" << object(R"({"grantedToV2": {"user": {"id": "u"}}})")
            << object(R"({"grantedToV2": {"user": {"id": "u"}}})") << true << true;
        QTest::newRow("permission wrong types")
            << "permission" << object(R"({"hasPassword": "yes", "roles": "editor", "link": [], "expirationDateTime": 3})")
            << object("{}") << false << true;
        QTest::newRow("link type in capitals")
            << "link" << object(R"({"type": "EDIT"})") << object(R"({"type": "edit"})") << true << true;
        QTest::newRow("link type unknown") << "link" << object(R"({"type": "public", "webUrl": "u"})")
                                           << object(R"({"webUrl": "u"})") << true << true;
        QTest::newRow("link type not a string") << "link" << object(R"({"type": 2})") << object("{}") << false << true;
        QTest::newRow("photo iso from text") << "photo" << object(R"({"iso": "100"})") << object(R"({"iso": 0})")
                                             << true << true;
        QTest::newRow("photo f-number from text") << "photo" << object(R"({"fNumber": "2.8"})") << object("{}")
                                                  << false << true;
        QTest::newRow("photo exposure integer") << "photo" << object(R"({"exposureNumerator": 1})")
                                                << object(R"({"exposureNumerator": 1.0})") << true << true;
        QTest::newRow("video duration from text") << "video" << object(R"({"duration": "120"})")
                                                  << object(R"({"duration": 120})") << true << true;
        QTest::newRow("thumbnail set with empty size") << "thumbnails" << object(R"({"large": {}})") << object("{}")
                                                       << false << true;
        QTest::newRow("remote item empty permissions")
            << "remote" << object(R"({"permissions": []})") << object("{}") << false << true;
        QTest::newRow("remote item two permissions")
            << "remote" << object(R"({"permissions": [{"id": "p1"}, {"roles": ["viewer"]}]})")
            << object(R"({"permissions": [{"id": "p1"}, {"roles": ["viewer"]}]})") << true << true;
        QTest::newRow("remote item 64-bit size") << "remote" << object(R"({"size": 8589934592})")
                                                 << object(R"({"size": 8589934592})") << true << true;
        QTest::newRow("trash by a string")
            << "trash" << object(R"({"trashedBy": "Anna", "trashedDateTime": "2024-05-01T10:00:00Z"})")
            << object(R"({"trashedDateTime": "2024-05-01T10:00:00Z"})") << true << true;
        QTest::newRow("hashes empty") << "hashes" << object("{}") << object("{}") << false << true;
    }
    void readAndWrite() { checkReading(readers); }

    void permissionFixture()
    {
        const QJsonObject json = fixture("permission.json");
        OAIPermission permission;
        permission.fromJsonObject(json);
        QVERIFY(permission.isValid());
        QVERIFY(permission.getHasPassword());
        QVERIFY(permission.isHasPasswordSet() && permission.isHasPasswordValid());
        QCOMPARE(permission.getLink().getType().getValue(), OAISharingLinkType::Edit);
        QVERIFY(permission.getLink().getTarnelGraphQuickLink());
        QCOMPARE(permission.getGrantedToV2().getUser().getTarnelGraphUserType(), QStringLiteral("Guest"));
        QCOMPARE(permission.getInvitation().getInvitedBy().getUser().getDisplayName(), QStringLiteral("Anna Rossi"));
        QCOMPARE(permission.getTarnelGraphPermissionsActions().size(), 2);
        QCOMPARE(permission.getExpirationDateTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC));
        QCOMPARE(permission.asJsonObject(), json);
    }

    void permissionFlags()
    {
        OAIPermission permission;
        permission.fromJsonObject(object(R"({"grantedToIdentities": [{}, "x"], "link": {"type": "nope"}})"));
        QVERIFY(!permission.isGrantedToIdentitiesSet() && !permission.isGrantedToIdentitiesValid());
        QCOMPARE(permission.getGrantedToIdentities().size(), 2);
        // The link read and is valid; its type member is set and valid though no known type was named.
        QVERIFY(permission.isLinkSet() && permission.isLinkValid());
        QVERIFY(permission.getLink().isTypeSet() && permission.getLink().isTypeValid());
        QCOMPARE(permission.getLink().getType().getValue(), OAISharingLinkType::NoValue);

        // A missing key keeps the value and clears the flags; the nested model is still written.
        OAIPermission again;
        again.fromJsonObject(object(R"({"link": {"type": "view"}, "roles": ["a"]})"));
        again.fromJsonObject(object(R"({"roles": ["b"]})"));
        QVERIFY(!again.isLinkSet() && !again.isLinkValid());
        QCOMPARE(again.getRoles(), (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(again.asJsonObject(), object(R"({"link": {"type": "view"}, "roles": ["a", "b"]})"));
    }

    void permissionCopiesAndSetters()
    {
        OAIPermission permission;
        permission.setId(QStringLiteral("p"));
        QVERIFY(permission.isSet() && permission.isValid());
        QVERIFY(permission.isIdSet() && !permission.isIdValid());

        OAIPermission copy(permission);
        copy.setId(QStringLiteral("q"));
        QCOMPARE(permission.getId(), QStringLiteral("q"));

        OAIIdentity identity;
        identity.setDisplayName(QStringLiteral("Anna"));
        QVERIFY(!identity.isValid()); // only reading makes the display name valid
    }

    void linkType_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("written");
        QTest::newRow("internal") << "internal" << int(OAISharingLinkType::Internal) << "internal";
        QTest::newRow("view") << "View" << int(OAISharingLinkType::View) << "view";
        QTest::newRow("upload") << "UPLOAD" << int(OAISharingLinkType::Upload) << "upload";
        QTest::newRow("edit") << "edit" << int(OAISharingLinkType::Edit) << "edit";
        QTest::newRow("createOnly") << "createonly" << int(OAISharingLinkType::CreateOnly) << "createOnly";
        QTest::newRow("blocksDownload") << "blocksDownload" << int(OAISharingLinkType::BlocksDownload) << "blocksDownload";
        QTest::newRow("unknown") << "public" << int(OAISharingLinkType::NoValue) << "";
    }
    void linkType()
    {
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(QString, written);
        const OAISharingLinkType type(text);
        QCOMPARE(int(type.getValue()), code);
        QCOMPARE(type.asJson(), written);
        QCOMPARE(type.asJsonValue(), QJsonValue(written));
        QCOMPARE(type.isSet(), code != 0);
        QCOMPARE(type.isValid(), code != 0);
    }

    void linkTypeRecord()
    {
        const OAISharingLinkType none;
        QCOMPARE(none.asJsonValue(), QJsonValue());
        QCOMPARE(none.asJson(), QString());
        QVERIFY(!none.isSet() && !none.isValid());

        // An unknown name keeps the earlier code; copies share the record.
        OAISharingLinkType type(QStringLiteral("view"));
        OAISharingLinkType copy(type);
        copy.fromJson(QStringLiteral("unknown"));
        QCOMPARE(type.getValue(), OAISharingLinkType::View);
        copy.fromJsonValue(QJsonValue(QStringLiteral("edit")));
        QCOMPARE(type.getValue(), OAISharingLinkType::Edit);

        OAISharingLinkType assigned;
        assigned.setValue(OAISharingLinkType::Upload);
        QVERIFY(assigned.isSet() && !assigned.isValid());
        QCOMPARE(assigned.asJson(), QStringLiteral("upload"));
    }
};

QTEST_GUILESS_MAIN(TestOaiSharing)
#include "tst_oaisharing.moc"
