#include "oaitestutils.h"

#include "oaigroup.h"
#include "oaiuser.h"

#include <QtCore/QJsonArray>

using namespace OpenAPI;
using namespace OaiTest;

namespace {
// The bind set is written in its own order: sorted here to compare.
Reading readGroup(const QJsonObject &json)
{
    Reading reading = read<OAIGroup>(json);
    const QString key = QStringLiteral("members@odata.bind");
    QStringList bind = reading.written.value(key).toVariant().toStringList();
    if (!bind.isEmpty()) {
        bind.sort();
        reading.written.insert(key, QJsonArray::fromStringList(bind));
    }
    return reading;
}

const QMap<QString, Reader> readers = {
    {QStringLiteral("user"), &read<OAIUser>},
    {QStringLiteral("assignment"), &read<OAIAppRoleAssignment>},
    {QStringLiteral("group"), &readGroup},
    {QStringLiteral("password"), &read<OAIPasswordProfile>},
    {QStringLiteral("identity"), &read<OAIObjectIdentity>},
    {QStringLiteral("signin"), &read<OAISignInActivity>},
};
}

class TestOaiUserModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultUser()
    {
        const OAIUser user;
        QCOMPARE(user.getDisplayName(), QString());
        QVERIFY(!user.isDisplayNameSet());
        QVERIFY(!user.isSet() && !user.isValid());
        QCOMPARE(user.asJsonObject(), QJsonObject());
        QCOMPARE(user.asJson(), QStringLiteral("{\n}\n"));
    }

    void displayName_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("flags");
        QTest::newRow("string") << object(R"({"displayName": "Anna Rossi"})") << "Anna Rossi" << true;
        QTest::newRow("number") << object(R"({"displayName": 7})") << "7" << true;
        QTest::newRow("fraction") << object(R"({"displayName": 2.5})") << "2.5" << true;
        QTest::newRow("bool") << object(R"({"displayName": true})") << "true" << true;
        QTest::newRow("null") << object(R"({"displayName": null})") << "" << false;
        QTest::newRow("array") << object(R"({"displayName": ["a"]})") << "" << false;
        QTest::newRow("missing") << object("{}") << "" << false;
        QTest::newRow("other case") << object(R"({"DisplayName": "Anna"})") << "" << false;
    }
    void displayName()
    {
        QFETCH(QJsonObject, input);
        QFETCH(bool, flags);
        OAIUser user;
        user.fromJsonObject(input);
        QTEST(user.getDisplayName(), "name");
        QCOMPARE(user.isDisplayNameSet(), flags);
        QCOMPARE(user.isDisplayNameValid(), flags);
        QCOMPARE(user.isSet(), flags);
        QVERIFY(!user.isValid()); // onPremisesSamAccountName is missing
        QCOMPARE(user.asJsonObject().keys(), flags ? QStringList{QStringLiteral("displayName")} : QStringList());
    }

    void readAndWrite_data()
    {
        addReadingColumns();
        QTest::newRow("user both required") << "user"
                                            << object(R"({"displayName": "A", "onPremisesSamAccountName": "a"})")
                                            << object(R"({"displayName": "A", "onPremisesSamAccountName": "a"})")
                                            << true << true;
        QTest::newRow("user from empty") << "user" << object("{}") << object("{}") << false << false;
        QTest::newRow("account enabled from text")
            << "user" << object(R"({"accountEnabled": "true"})") << object("{}") << false << false;
        QTest::newRow("empty member list") << "user" << object(R"({"memberOf": []})") << object("{}") << false << false;
        QTest::newRow("member list with a bad item")
            << "user" << object(R"({"memberOf": [{"id": "g"}, 1]})") << object(R"({"memberOf": [{"id": "g"}, {}]})")
            << true << false;
        QTest::newRow("drive without name") << "user" << object(R"({"drive": {"id": "d"}})")
                                            << object(R"({"drive": {"id": "d"}})") << true << false;
        QTest::newRow("invalid date-time")
            << "assignment" << object(R"({"appRoleId": "r", "principalId": "p", "resourceId": "s", "createdDateTime": "x"})")
            << object(R"({"appRoleId": "r", "principalId": "p", "resourceId": "s"})") << true << true;
        QTest::newRow("assignment missing required")
            << "assignment" << object(R"({"appRoleId": "r", "createdDateTime": "2024-01-02T03:04:05+01:00"})")
            << object(R"({"appRoleId": "r", "createdDateTime": "2024-01-02T03:04:05+01:00"})") << true << false;
        QTest::newRow("group from empty") << "group" << object("{}") << object("{}") << false << true;
        QTest::newRow("group bind set")
            << "group" << object(R"({"members@odata.bind": ["u1", "u2", "u1"]})")
            << object(R"({"members@odata.bind": ["u1", "u2"]})") << true << true;
        QTest::newRow("group bind not a list") << "group" << object(R"({"members@odata.bind": "u1"})") << object("{}")
                                               << false << true;
        QTest::newRow("password profile") << "password" << object(R"({"forceChangePasswordNextSignIn": true})")
                                          << object(R"({"forceChangePasswordNextSignIn": true})") << true << true;
        QTest::newRow("identity") << "identity" << object(R"({"issuer": 5})") << object(R"({"issuer": "5"})") << true
                                  << true;
        QTest::newRow("sign-in") << "signin" << object(R"({"lastSuccessfulSignInDateTime": []})") << object("{}")
                                 << false << true;
    }
    void readAndWrite() { checkReading(readers); }

    void userFixture()
    {
        const QJsonObject json = fixture("user.json");
        OAIUser user;
        user.fromJsonObject(json);
        QVERIFY(user.isValid());
        QVERIFY(user.isAccountEnabled());
        QCOMPARE(user.getDrive().getName(), QStringLiteral("Anna Rossi"));
        QCOMPARE(user.getAppRoleAssignments().at(0).getResourceId(), QStringLiteral("resource-1"));
        const OAIGroup group = user.getMemberOf().at(0);
        QCOMPARE(group.getMembers().at(0).getOnPremisesSamAccountName(), QStringLiteral("mbianchi"));
        QCOMPARE(group.getMembersOdataBind(), QSet<QString>{QStringLiteral("https://files.example.org/graph/v1.0/users/8e1f2a3b")});
        QVERIFY(group.isMembersOdataBindSet() && group.isMembersOdataBindValid());
        QCOMPARE(user.getSignInActivity().getLastSuccessfulSignInDateTime(),
            QDateTime(QDate(2024, 6, 3), QTime(7, 45, 12), Qt::UTC));
        QVERIFY(!user.getPasswordProfile().isForceChangePasswordNextSignIn());
        QCOMPARE(user.asJsonObject(), json);
    }

    void readingTwice()
    {
        const QJsonObject json = object(R"({"memberOf": [{"id": "g", "members@odata.bind": ["a", "b"]}],
                                           "identities": [{"issuer": "i"}]})");
        OAIUser user;
        user.fromJsonObject(json);
        user.fromJsonObject(json);
        QCOMPARE(user.getMemberOf().size(), 2);
        QCOMPARE(user.getIdentities().size(), 2);

        OAIGroup group;
        const QJsonObject groupJson = object(R"({"members@odata.bind": ["a", "b"]})");
        group.fromJsonObject(groupJson);
        group.fromJsonObject(groupJson);
        QCOMPARE(group.getMembersOdataBind().size(), 2);
    }

    void sharing()
    {
        OAIUser source;
        source.fromJsonObject(object(R"({"displayName": "A", "passwordProfile": {"password": "x"}})"));
        OAIUser copy(source);
        copy.setMail(QStringLiteral("a@example.org"));
        QCOMPARE(source.getMail(), QStringLiteral("a@example.org"));
        source.fromJsonObject(object(R"({"displayName": "B"})"));
        QCOMPARE(copy.getDisplayName(), QStringLiteral("B"));

        // The profile returned by the getter shares the member's data.
        OAIUser withProfile;
        withProfile.fromJsonObject(object(R"({"passwordProfile": {"password": "x"}})"));
        withProfile.getPasswordProfile().setForceChangePasswordNextSignIn(true);
        QVERIFY(withProfile.getPasswordProfile().isForceChangePasswordNextSignIn());

        OAIUser empty;
        OAIUser emptyCopy(empty);
        emptyCopy.setDisplayName(QStringLiteral("C"));
        QCOMPARE(empty.getDisplayName(), QString());
    }

    void settersNeverMakeValid()
    {
        OAIUser user;
        user.setDisplayName(QStringLiteral("A"));
        user.setOnPremisesSamAccountName(QStringLiteral("a"));
        QVERIFY(user.isSet());
        QVERIFY(user.isDisplayNameSet() && !user.isDisplayNameValid());
        QVERIFY(!user.isValid());
        OAIGroup group;
        group.setMembersOdataBind({QStringLiteral("x")});
        QCOMPARE(group.asJsonObject(), object(R"({"members@odata.bind": ["x"]})"));
    }
};

QTEST_GUILESS_MAIN(TestOaiUserModels)
#include "tst_oaiusermodels.moc"
