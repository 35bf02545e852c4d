/*
 * Checks a QML module from its description in the resources up to the icon URLs that its helper
 * object builds. The first case reads the qmldir files as text; later ones load short QML
 * documents through newEngine() and create(), so that imports, singletons and creation errors
 * appear as a view would meet them. The icon round trip sends URLs through real Image items to an
 * IdRecorder and reads the ids back with Resources::parseIcon. An engine has to outlive the
 * objects made in it, so each case that uses both declares the engine first.
 */
#include "qml/hvutils.h"

#include "account/account.h"
#include "resources/resources.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickImageProvider>
#include <QtTest/QTest>

#include <memory>

using namespace HVX;

namespace {

// Keeps the ids that images ask for.
class IdRecorder : public QQuickImageProvider
{
public:
    // The list stays the caller's and is written on each request, so it has to live for as long as
    // an image may still load.
    IdRecorder(QStringList *ids)
        : QQuickImageProvider(QQuickImageProvider::Pixmap)
        , _ids(ids)
    {
    }

    // The images of this test do not load asynchronously, so requests arrive on the thread that
    // sets the source and the list needs no lock.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &) override
    {
        _ids->append(id);
        // A null pixmap would count as a failed load and make Image print a warning, so one real
        // pixel is returned.
        QPixmap pixmap(1, 1);
        pixmap.fill(Qt::red);
        *size = pixmap.size();
        return pixmap;
    }

private:
    QStringList *_ids;
};

// Each call gives a separate engine, so singletons and image providers of one case cannot reach
// another. The import path is added by hand so that modules under this resource folder are found
// even where the engine does not search it by default.
std::unique_ptr<QQmlEngine> newEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

// Compiles the text and returns the root object, owned by the caller, or null when the text has
// errors. The component may die on return because the created object does not depend on it.
std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &qml, QString *error = nullptr)
{
    QQmlComponent component(&engine);
    // The URL names no existing document; it is the base for relative URLs and the file name in
    // error messages.
    component.setData(qml, QUrl(QStringLiteral("qrc:/tst_qmlmodule/View.qml")));
    // Read before create() runs, so it holds compile and import errors only and is empty when the
    // component is ready.
    if (error) {
        *error = component.errorString();
    }
    return std::unique_ptr<QObject>(component.isReady() ? component.create() : nullptr);
}

// Splits at each line feed, so a final one leaves an empty last entry: "a\n" gives "a" and "". A
// file that cannot be opened gives an empty list, while an empty file gives one empty string.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

}

class TestQmlModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moduleDefinition()
    {
        const QStringList lines = readLines(QStringLiteral(":/qt/qml/eu/Veltaro/gui/qmldir"));
        // Six head lines and three closing entries make nine, the least that the slices below
        // need.
        QVERIFY(lines.size() > 8);
        const QStringList head = {
            u"module eu.Veltaro.gui"_qs,
            u"linktarget VeltaroGuiplugin"_qs,
            u"optional plugin VeltaroGuiplugin"_qs,
            u"classname eu_Veltaro_guiPlugin"_qs,
            u"typeinfo VeltaroGui.qmltypes"_qs,
            u"prefer :/qt/qml/eu/Veltaro/gui/"_qs,
        };
        QCOMPARE(lines.mid(0, head.size()), head);
        // The views follow; the dependency and one empty line close the file.
        QVERIFY(lines.mid(head.size()).contains(u"UpdateUrlDialog 1.0 qml/UpdateUrlDialog.qml"_qs));
        QVERIFY(lines.mid(head.size()).contains(u"SpaceDelegate 1.0 spaces/qml/SpaceDelegate.qml"_qs));
        QVERIFY(lines.mid(head.size()).contains(u"SpacesView 1.0 spaces/qml/SpacesView.qml"_qs));
        // The text ends in "depends QtQuick", a line feed and one more: the empty line is the
        // first empty string, the rest after the last line feed is the second.
        QCOMPARE(lines.mid(lines.size() - 3), QStringList({u"depends QtQuick"_qs, QString(), QString()}));

        QCOMPARE(readLines(QStringLiteral(":/qt/qml/eu/Veltaro/gui/qml/qmldir")), QStringList({u"prefer :/qt/qml/eu/Veltaro/gui/"_qs, QString()}));
        QVERIFY(QFile::exists(QStringLiteral(":/qt/qml/eu/Veltaro/gui/qml/UpdateUrlDialog.qml")));
        QCOMPARE(readLines(QStringLiteral(":/qt/qml/eu/Veltaro/gui/spaces/qml/qmldir")), QStringList({u"prefer :/qt/qml/eu/Veltaro/gui/"_qs, QString()}));
    }

    void importsWithoutThePlugin()
    {
        auto engine = newEngine();
        // No folder the engine searches holds the module on disk: the import is served by the library itself.
        for (const auto &path : engine->importPathList()) {
            QVERIFY2(!QFile::exists(path + QStringLiteral("/eu/Veltaro/gui/qmldir")) || path.startsWith(QLatin1String("qrc:")) || path.startsWith(QLatin1Char(':')),
                qPrintable(path));
        }
        QString error;
        // One document uses all three modules, so a single failed import leaves the object null
        // and its message in error.
        auto object = create(*engine,
            "import QtQml\n"
            "import eu.Veltaro.gui 1.0\n"
            "import eu.Veltaro.libsync 1.0\n"
            "import eu.Veltaro.resources 1.0\n"
            "QtObject {\n"
            "    property QtObject utils: HVUtils\n"
            "    property QtObject theme: Theme\n"
            "    property int half: FontIcon.Half\n"
            "}\n",
            &error);
        QVERIFY2(object, qPrintable(error));
        // The cast proves that the singleton is the C++ type; a check for null would accept any
        // object.
        QVERIFY(qobject_cast<QmlUtils::HVUtils *>(object->property("utils").value<QObject *>()));
        QCOMPARE(object->property("theme").value<QObject *>(), Theme::instance());
        // This is the number that iconUrls() passes as size when it expects Size::Half.
        QCOMPARE(object->property("half").toInt(), 1);
    }

    void uncreatableTypes_data()
    {
        // The reason column is the text the engine must give when QML tries to create the type.
        QTest::addColumn<QByteArray>("import");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("reason");
        QTest::newRow("HVQuickWidget") << QByteArray("eu.Veltaro.gui") << QByteArray("HVQuickWidget") << u"HVQuickWidget is created only by the program"_qs;
        QTest::newRow("UpdateUrlDialog") << QByteArray("eu.Veltaro.gui") << QByteArray("UpdateUrlDialog") << u"UpdateUrlDialog is created only by the program"_qs;
        QTest::newRow("SpacesBrowser") << QByteArray("eu.Veltaro.gui") << QByteArray("SpacesBrowser") << u"SpacesBrowser is created only by the program"_qs;
        QTest::newRow("Account") << QByteArray("eu.Veltaro.libsync") << QByteArray("Account") << u"Accounts are created only by the program"_qs;
        QTest::newRow("Space") << QByteArray("eu.Veltaro.libsync") << QByteArray("Space") << u"Spaces can only be created by the SpacesManager"_qs;
    }

    void uncreatableTypes()
    {
        QFETCH(QByteArray, import);
        QFETCH(QByteArray, type);
        QFETCH(QString, reason);
        auto engine = newEngine();
        QString error;
        // For the Account row this reads "import QtQml", "import eu.Veltaro.libsync 1.0", "Account
        // {}". The type is refused while compiling, so create() returns null and the reason is
        // already in the error string.
        auto object = create(*engine, "import QtQml\nimport " + import + " 1.0\n" + type + " {}\n", &error);
        QVERIFY(!object);
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void utilitiesPerEngine()
    {
        auto first = newEngine();
        auto second = newEngine();
        const QByteArray qml = "import QtQml\nimport eu.Veltaro.gui 1.0\nQtObject { property QtObject utils: HVUtils; property url icon: HVUtils.resourcePath(\"universal\", \"wizard_logo\") }\n";
        auto a = create(*first, qml);
        auto b = create(*second, qml);
        auto again = create(*first, qml);
        QVERIFY(a && b && again);
        auto *utilsA = a->property("utils").value<QObject *>();
        QVERIFY(utilsA);
        // The singleton belongs to its engine: two engines hold two objects, while a second
        // document in the first engine gets the same one again.
        QVERIFY(utilsA != b->property("utils").value<QObject *>());
        QCOMPARE(again->property("utils").value<QObject *>(), utilsA);
        QCOMPARE(a->property("icon").toUrl(), b->property("icon").toUrl());
        QCOMPARE(utilsA->property("qVersion").toString(), QString::fromLatin1(qVersion()));
    }

    // The account badge draws every value the account gives it: QML finds a gradient preset for each.
    void badgeGradients()
    {
        auto engine = newEngine();
        QString error;
        auto badge = create(*engine, "import QtQuick\nRectangle { property int value: 1; gradient: value }", &error);
        QVERIFY2(badge, qPrintable(error));
        // An unknown preset only prints a warning, so it is turned into a failure before the loop
        // starts.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No such gradient preset")));
        for (int value = 1; value <= 181; ++value) {
            // The gradient is bound to value, so one badge serves the whole range: setting the
            // property evaluates the binding again.
            badge->setProperty("value", int(Account::existingGradient(value)));
            QVERIFY(!badge->property("gradient").isNull());
        }
    }

    void compareQVersion_data()
    {
        // The expected number is the running version minus the given one in the first part that
        // differs, not just a sign.
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::addColumn<int>("expected");
        QTest::newRow("the built version") << QT_VERSION_MAJOR << QT_VERSION_MINOR << QT_VERSION_PATCH << 0;
        QTest::newRow("higher patch") << QT_VERSION_MAJOR << QT_VERSION_MINOR << QT_VERSION_PATCH + 1 << -1;
        // The given patch may be negative here, which does no harm: with patch 0 the sum is 0 -
        // (-2) = 2.
        QTest::newRow("lower patch") << QT_VERSION_MAJOR << QT_VERSION_MINOR << QT_VERSION_PATCH - 2 << 2;
        QTest::newRow("higher minor wins over lower patch") << QT_VERSION_MAJOR << QT_VERSION_MINOR + 3 << 0 << -3;
        // The major part decides with a difference of 1, and the two 99s are not looked at.
        QTest::newRow("older major") << QT_VERSION_MAJOR - 1 << 99 << 99 << 1;
    }

    void compareQVersion()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, patch);
        QFETCH(int, expected);
        QCOMPARE(QmlUtils::HVUtils().compareQVersion(major, minor, patch), expected);
    }

    void nativeToolTipsOnlyFromQt683()
    {
        // The account bar's switch: a build against Qt 6.4 is older than 6.8.3.
        const int result = QmlUtils::HVUtils().compareQVersion(6, 8, 3);
        // With Qt 6.4 the minor parts differ first, 4 - 8 = -4, and both sides are false; at
        // exactly 6.8.3 the result is 0 and both are true.
        QCOMPARE(result >= 0, QT_VERSION >= QT_VERSION_CHECK(6, 8, 3));
    }

    void iconUrls_data()
    {
        // Most rows hold characters with a meaning of their own in a URL query, where a missing
        // escape would cut or change the name.
        QTest::addColumn<QString>("icon");
        QTest::newRow("plus") << u"+"_qs;
        QTest::newRow("ampersand") << u"a&b"_qs;
        QTest::newRow("equals") << u"a=b"_qs;
        QTest::newRow("hash") << u"#"_qs;
        QTest::newRow("percent") << u"%"_qs;
        // Decoding once too often would turn this into "A+".
        QTest::newRow("percent and hex digits") << u"%41%2B"_qs;
        QTest::newRow("question mark and blank") << u"a b?c"_qs;
        QTest::newRow("umlaut") << u"Ärger"_qs;
        QTest::newRow("font awesome glyph") << u"\uF071"_qs;
        // This character takes two UTF-16 units, which must be encoded together.
        QTest::newRow("outside the basic plane") << u"\U0001F600"_qs;
        QTest::newRow("theme icon name") << u"wizard_logo"_qs;
    }

    // The id that the image provider gets is read back by the resources library exactly as given.
    void iconUrls()
    {
        QFETCH(QString, icon);
        auto engine = newEngine();
        QStringList ids;
        // The engine takes ownership of the providers. It looks them up by lower-case name, as the
        // host of a URL is lower case.
        engine->addImageProvider(QStringLiteral("Veltaro"), new IdRecorder(&ids));
        engine->addImageProvider(QStringLiteral("avatar"), new IdRecorder(&ids));
        // While icon is empty the sources are empty too and nothing is requested; setting the
        // property below starts all three images.
        auto object = create(*engine,
            "import QtQuick\n"
            "import eu.Veltaro.gui 1.0\n"
            "Item {\n"
            "    property string icon\n"
            "    Image { source: icon ? HVUtils.resourcePath(\"fontawesome\", icon, false, 1, \"#A0B1C2\") : \"\" }\n"
            "    Image { source: icon ? HVUtils.resourcePath(\"remixicons\", icon) : \"\" }\n"
            "    Image { source: icon ? HVUtils.avatarPath(icon) : \"\" }\n"
            "}\n");
        QVERIFY(object);
        object->setProperty("icon", icon);
        QTRY_COMPARE(ids.size(), 3);
        ids.sort();

        QMap<QString, Resources::Icon> byTheme;
        for (const auto &id : std::as_const(ids)) {
            const auto parsed = Resources::parseIcon(id);
            byTheme.insert(parsed.theme, parsed);
            QCOMPARE(parsed.icon, icon);
        }
        // A QMap sorts its keys, so the empty theme of the avatar URL comes first. Three keys also
        // show that no request overwrote another.
        QCOMPARE(byTheme.keys(), QStringList({QString(), u"fontawesome"_qs, u"remixicons"_qs}));
        const auto &given = byTheme[u"fontawesome"_qs];
        QCOMPARE(given.enabled, false);
        QCOMPARE(given.size, Resources::FontIcon::Size::Half);
        QCOMPARE(given.color, QColor(u"#a0b1c2"_qs));
        // URLs built without the optional arguments must read back as enabled, normal size and no
        // colour.
        for (const auto &defaults : {byTheme[u"remixicons"_qs], byTheme[QString()]}) {
            QCOMPARE(defaults.enabled, true);
            QCOMPARE(defaults.size, Resources::FontIcon::Size::Normal);
            QVERIFY(!defaults.color.isValid());
        }
    }

    void urlForm()
    {
        const QmlUtils::HVUtils utils;
        const QUrl icon = utils.resourcePath(u"fontawesome"_qs, u"+"_qs);
        QCOMPARE(icon.scheme(), u"image"_qs);
        QCOMPARE(icon.host(), u"veltaro"_qs);
        QVERIFY(icon.path().isEmpty());
        // The plus sign has to be escaped, since many readers of a query take a bare one for a
        // blank.
        QCOMPARE(icon.query(QUrl::FullyEncoded), u"theme=fontawesome&icon=%2B&enabled=true&size=0&color="_qs);

        // The colour is written as hex, 255, 0, 16 becoming ff0010, and its hash sign as %23; left
        // bare it would start the fragment.
        const QUrl coloured = utils.resourcePath2(u"space"_qs, u"universal"_qs, u"x"_qs, false, 1, QColor(255, 0, 16));
        QCOMPARE(coloured.toString(QUrl::FullyEncoded), u"image://space?theme=universal&icon=x&enabled=false&size=1&color=%23ff0010"_qs);

        const QUuid uid = QUuid::createUuid();
        const QUrl avatar = utils.avatarPath(uid.toString(QUuid::WithoutBraces));
        QCOMPARE(avatar.host(), u"avatar"_qs);
        const QUrlQuery query(avatar);
        // The theme key stays in the query with an empty value, which is how iconUrls() finds
        // avatars under the empty theme.
        QVERIFY(avatar.query().startsWith(u"theme=&icon="_qs));
        QCOMPARE(query.queryItemValue(u"icon"_qs), uid.toString(QUuid::WithoutBraces));
        QCOMPARE(query.queryItemValue(u"enabled"_qs), u"true"_qs);
        QCOMPARE(query.queryItemValue(u"size"_qs), u"0"_qs);
    }
};

QTEST_MAIN(TestQmlModule)
#include "tst_qmlmodule.moc"
