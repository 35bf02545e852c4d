/*
 * Follows icons from theme files in the resources to their users: loadIcon() and its cache, the
 * theme-change event that makes it load again, pixmap(), files written by iconToFileSystemUrl(),
 * and the query-style ids read by parseIcon() and CoreImageProvider, last of all from a real QML
 * engine. Equal cacheKey() values serve throughout as proof that two icons are the same one. The
 * base colour and the loaded icons outlive a single test; cleanup() resets the colour only, so a
 * test that needs a first load must use names no earlier test has loaded.
 */
#include "painting.h"
#include "resources/icons/coreimageprovider.h"
#include "resources/icons/themewatcher.h"
#include "resources/resources.h"

#include <QtCore/QFile>
#include <QtCore/QMetaEnum>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace HVX::Resources;
using namespace PaintingTest;

namespace {

// sendEvent() delivers synchronously, so the event can live on the stack and all its effects are
// in place when this returns.
void sendThemeChange(QObject *receiver)
{
    QEvent event(QEvent::ThemeChange);
    QCoreApplication::sendEvent(receiver, &event);
}

// Counts the theme-change events that reach it, to show that the watcher lets them through.
class EventCounter : public QObject
{
public:
    int themeChanges = 0;

    // Reached only if no event filter swallowed the event beforehand, which is what makes the
    // count meaningful.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ThemeChange) {
            ++themeChanges;
        }
        return QObject::event(event);
    }
};

}

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // The provider test expects the green of the light scheme for an icon without a colour, so
        // a dark base left behind by a failed test would break it.
        setBaseColor(Qt::white);
    }

    void testIconTypeEnum()
    {
        // Looks the enumerators up by name, so both renaming and reordering them fail here; an
        // unknown name yields -1.
        const QMetaEnum type = QMetaEnum::fromType<IconType>();
        QCOMPARE(type.keyToValue("BrandedIcon"), 0);
        QCOMPARE(type.keyToValue("BrandedIconWithFallbackToVanillaIcon"), 1);
        QCOMPARE(type.keyToValue("VanillaIcon"), 2);
        QVERIFY(isVanillaTheme());
    }

    void testDarkScheme_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<bool>("dark");
        QTest::newRow("black") << QColor(Qt::black) << true;
        QTest::newRow("exactly one half") << QColor::fromHslF(0.3, 0.4, 0.5) << true;
        // The two greys are neighbours on either side of the border: 127 / 255 is about 0.498, 128
        // / 255 about 0.502.
        QTest::newRow("grey 127") << QColor(127, 127, 127) << true;
        QTest::newRow("grey 128") << QColor(128, 128, 128) << false;
        // HSL lightness is the mean of the largest and smallest channel: (0x80 + 0x20) / 2 = 80 of
        // 255, about 0.31.
        QTest::newRow("dark blue") << QColor(0x20, 0x30, 0x80) << true;
        QTest::newRow("light yellow") << QColor(0xff, 0xff, 0xe0) << false;
        QTest::newRow("white") << QColor(Qt::white) << false;
    }

    void testDarkScheme()
    {
        QFETCH(QColor, base);
        QFETCH(bool, dark);
        setBaseColor(base);
        QCOMPARE(isUsingDarkTheme(), dark);
        // tint() must follow the same decision: the lighter green goes with a dark base, the
        // darker one with a light base.
        QCOMPARE(tint(), dark ? QColor(u"#6AB773"_qs) : QColor(u"#1C6434"_qs));
    }

    void testLoadSvgIcon()
    {
        const QIcon icon = loadIcon(u"dark-systray"_qs, u"ok"_qs, IconType::BrandedIcon);
        QVERIFY(!icon.isNull());
        QVERIFY(paintedPixels(argb(icon.pixmap(QSize(16, 16)))) > 0);
        // The second call returns the cached icon.
        QCOMPARE(loadIcon(u"dark-systray"_qs, u"ok"_qs, IconType::BrandedIcon).cacheKey(), icon.cacheKey());
        // Every type reads the one root this edition has.
        QCOMPARE(loadIcon(u"dark-systray"_qs, u"ok"_qs, IconType::VanillaIcon).cacheKey(), icon.cacheKey());
    }

    void testThemeIcons_data()
    {
        QTest::addColumn<QString>("flavor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        // Three flavours times six names give 18 rows, named like "dark-systray/sync"; a new state
        // icon has to exist in all three flavours.
        for (const auto &flavor : {u"dark-systray"_qs, u"light-systray"_qs, u"mask-systray"_qs}) {
            for (const auto &name : {u"sync"_qs, u"offline"_qs, u"information"_qs, u"ok"_qs, u"error"_qs, u"pause"_qs}) {
                QTest::addRow("%s/%s", qPrintable(flavor), qPrintable(name))
                    << flavor << name << int(IconType::BrandedIconWithFallbackToVanillaIcon);
            }
        }
        QTest::newRow("application icon") << u"universal"_qs << u"veltaro-icon"_qs << int(IconType::BrandedIcon);
        QTest::newRow("wizard logo") << u"universal"_qs << u"wizard_logo"_qs << int(IconType::VanillaIcon);
        QTest::newRow("png") << u"test"_qs << u"plain"_qs << int(IconType::BrandedIcon);
    }

    void testThemeIcons()
    {
        QFETCH(QString, flavor);
        QFETCH(QString, name);
        QFETCH(int, type);
        const QIcon icon = loadIcon(flavor, name, IconType(type));
        QVERIFY(!icon.isNull());
        // A QIcon can be non-null and still draw nothing, so the pixels are checked as well.
        QVERIFY(paintedPixels(argb(icon.pixmap(QSize(32, 32)))) > 0);
    }

    void testUniversalIcon()
    {
        const QIcon icon = themeUniversalIcon(u"veltaro-icon"_qs, IconType::BrandedIcon);
        // The same key shows that the shortcut ends at the same cached icon as the explicit
        // "universal" flavour.
        QCOMPARE(icon.cacheKey(), loadIcon(u"universal"_qs, u"veltaro-icon"_qs, IconType::BrandedIcon).cacheKey());
        // The mark's dark-green leaf sits in the middle.
        const QImage image = argb(icon.pixmap(QSize(64, 64)));
        // An exact match needs a point inside a flat area, away from antialiased edges; new
        // artwork may move it. name() returns lower-case digits without alpha, hence the spelling
        // of the expected value.
        QCOMPARE(image.pixelColor(28, 40).name(), u"#1c6434"_qs);
    }

    void testMissingIcon()
    {
        const auto warning = QRegularExpression(u"Failed to locate the icon \":/client/Veltaro/theme/universal/no-such\""_qs);
        // One call swallows one message, so the second lookup below needs its own announcement.
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(themeUniversalIcon(u"no-such"_qs, IconType::BrandedIconWithFallbackToVanillaIcon).isNull());
        // Not remembered as found: the next call searches (and warns) again.
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(themeUniversalIcon(u"no-such"_qs, IconType::BrandedIcon).isNull());
    }

    void testSizedPngs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QList<int>>("upscaled");
        // Sizes above the largest file are filled in by upscaling, while gaps below it stay open:
        // files of 16 and 64 gain 128 to 1024 but no 32, and a lone 256 gains only 512 and 1024.
        QTest::newRow("16 and 64") << u"sized"_qs << QList<int>{16, 64, 128, 256, 512, 1024} << QList<int>{128, 256, 512, 1024};
        QTest::newRow("256 only") << u"big"_qs << QList<int>{256, 512, 1024} << QList<int>{512, 1024};
    }

    void testSizedPngs()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, sizes);
        QFETCH(QList<int>, upscaled);
        // The warning names the file that is scaled, which is the largest one of the set.
        const QString source = name == u"sized" ? u"sized-64.png"_qs : u"big-256.png"_qs;
        for (const int size : upscaled) {
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(u"Upscaling: \":/client/Veltaro/theme/test/%1\" to %2$"_qs.arg(source).arg(size)));
        }
        // Must be the first load of this name in the process. A cached icon would log no
        // upscaling, and the announced warnings would then be reported as missing.
        const QIcon icon = loadIcon(u"test"_qs, name, IconType::BrandedIcon);
        QList<int> found;
        for (const QSize &size : icon.availableSizes()) {
            QCOMPARE(size.width(), size.height());
            found.append(size.width());
        }
        // The order of availableSizes() is not part of what is tested, so the widths are sorted
        // before the comparison.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, sizes);
        // An upscaled copy is the largest file's picture.
        const QImage large = argb(icon.pixmap(QSize(1024, 1024)));
        QCOMPARE(large.size(), QSize(1024, 1024));
        // Compares the centre of the copy with a corner of the source, which works only while the
        // test picture is a single flat colour.
        QCOMPARE(large.pixelColor(512, 512), QImage(u":/client/Veltaro/theme/test/"_qs + source).pixelColor(0, 0));
    }

    void testThemeChangeReloads()
    {
        const qint64 before = loadIcon(u"dark-systray"_qs, u"error"_qs, IconType::BrandedIcon).cacheKey();
        // Shows that the key is stable without an event, so the change found below can be put down
        // to the theme change.
        QCOMPARE(loadIcon(u"dark-systray"_qs, u"error"_qs, IconType::BrandedIcon).cacheKey(), before);
        // The event goes to an unrelated object on purpose: the reload must not depend on which
        // object receives it.
        QObject anyObject;
        sendThemeChange(&anyObject);
        const QIcon after = loadIcon(u"dark-systray"_qs, u"error"_qs, IconType::BrandedIcon);
        QVERIFY(!after.isNull());
        QVERIFY(after.cacheKey() != before);
    }

    void testThemeWatcher()
    {
        QObject parent;
        auto *watcher = new ThemeWatcher(&parent);
        // The spy counts only what is emitted after its construction, so it has to exist before
        // the first event is sent.
        QSignalSpy spy(watcher, &ThemeWatcher::themeChanged);
        EventCounter first, second, third;
        for (QObject *receiver : {static_cast<QObject *>(&first), static_cast<QObject *>(&second), static_cast<QObject *>(&third)}) {
            sendThemeChange(receiver);
        }
        // One signal per event, with no merging: three receivers give three signals.
        QCOMPARE(spy.count(), 3);
        // No event is consumed.
        QCOMPARE(first.themeChanges + second.themeChanges + third.themeChanges, 3);

        // A palette change is a different event type and must leave the count at three.
        QEvent other(QEvent::PaletteChange);
        QCoreApplication::sendEvent(&first, &other);
        QCOMPARE(spy.count(), 3);
    }

    void testPixmap_data()
    {
        QTest::addColumn<QIcon>("icon");
        QTest::addColumn<QSize>("requested");
        // The size reported through the pointer and the size of the returned pixmap are separate
        // expectations, because the minimum of 16 affects only the pixmap.
        QTest::addColumn<QSize>("reported");
        QTest::addColumn<QSize>("pixmapSize");
        const FontIcon glyph(FontIcon::DefaultGlyphes::Info, FontIcon::Size::Normal, Qt::black);
        QTest::newRow("small request is widened") << QIcon(glyph) << QSize(8, 8) << QSize(8, 8) << QSize(16, 16);
        // The minimum applies to each side separately: 40 x 10 becomes 40 x 16, not a 40 x 40
        // square.
        QTest::newRow("one small side") << QIcon(glyph) << QSize(40, 10) << QSize(40, 10) << QSize(40, 16);
        QTest::newRow("valid request") << QIcon(glyph) << QSize(32, 32) << QSize(32, 32) << QSize(32, 32);
        QTest::newRow("first available size")
            << QIcon(u":/client/Veltaro/theme/test/sized-64.png"_qs) << QSize() << QSize(64, 64) << QSize(64, 64);
        // A font icon has no sizes of its own: the minimum is used.
        QTest::newRow("no size at all") << QIcon(glyph) << QSize() << QSize() << QSize(16, 16);
    }

    void testPixmap()
    {
        QFETCH(QIcon, icon);
        QFETCH(QSize, requested);
        QFETCH(QSize, reported);
        QFETCH(QSize, pixmapSize);
        // A value that no row expects, so an output left unwritten is noticed. QSize() would not
        // do, as the last row expects exactly that.
        QSize used(-5, -5);
        const QPixmap result = pixmap(requested, icon, QIcon::Normal, &used);
        QCOMPARE(used, reported);
        QCOMPARE(result.size(), pixmapSize);
        // The output pointer is optional and leaving it out must not change the picture.
        QCOMPARE(pixmap(requested, icon, QIcon::Normal).size(), pixmapSize);
    }

    void testPixmapOfNullIcon()
    {
        QVERIFY(pixmap(QSize(24, 24), QIcon(), QIcon::Normal).isNull());
    }

    void testIconToFileSystemUrl()
    {
        const FontIcon icon(QChar(0xF059), FontIcon::Size::Normal, Qt::red);
        const QUrl url = iconToFileSystemUrl(icon, "png");
        QVERIFY(url.isLocalFile());
        // The file name is the icon's cache key and the given type serves as extension, so copies
        // of an icon map to the same file.
        QVERIFY(url.toLocalFile().endsWith(u"/%1.png"_qs.arg(icon.cacheKey())));
        const QImage written(url.toLocalFile());
        QCOMPARE(written.size(), QSize(512, 512));
        QVERIFY(paintedPixels(written) > 0);

        // A copy of the icon has the same key and is not written again.
        {
            // Replaces the picture with a marker: a second write would destroy the text. The
            // enclosing block closes the file, so the marker is on disk before the next call.
            QFile file(url.toLocalFile());
            QVERIFY(file.open(QFile::WriteOnly | QFile::Truncate));
            file.write("kept");
        }
        const QIcon copy = icon;
        QCOMPARE(iconToFileSystemUrl(copy, u"png"), url);
        QFile file(url.toLocalFile());
        QVERIFY(file.open(QFile::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));

        // The icon files live in one folder of their own.
        const QUrl svgIcon = iconToFileSystemUrl(loadIcon(u"dark-systray"_qs, u"ok"_qs, IconType::BrandedIcon), "png");
        QCOMPARE(QFileInfo(svgIcon.toLocalFile()).absolutePath(), QFileInfo(url.toLocalFile()).absolutePath());
        QCOMPARE(QImage(svgIcon.toLocalFile()).size(), QSize(512, 512));
    }

    void testIconToFileSystemUrlFailure()
    {
        // A glyph and colour not yet written by this test class. The unknown format makes saving
        // fail, yet a local URL still comes back, so a returned URL does not prove that the file
        // exists.
        const FontIcon icon(QChar(0xF06A), FontIcon::Size::Normal, Qt::red);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Failed to save icon to  \".*\\.nosuchformat\" 0"_qs));
        const QUrl url = iconToFileSystemUrl(icon, "nosuchformat");
        QVERIFY(url.isLocalFile());
        QVERIFY(!QFileInfo::exists(url.toLocalFile()));
    }

    void testParseIcon_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("color");
        // The icon is percent-encoded UTF-8: the bytes EF 81 99 decode to the single character
        // U+F059.
        QTest::newRow("glyph") << u"theme=fontawesome&icon=%EF%81%99&size=1&enabled=false&color=red"_qs
                               << u"fontawesome"_qs << QString(QChar(0xF059)) << 1 << false << QColor(Qt::red);
        // "%23" stands for "#", which would start the fragment if written plainly in a URL.
        QTest::newRow("enabled") << u"theme=universal&icon=wizard_logo&size=0&enabled=true&color=%23123456"_qs
                                 << u"universal"_qs << u"wizard_logo"_qs << 0 << true << QColor(u"#123456"_qs);
        // Only the lower-case word "true" enables; a missing size reads as 0 and a missing colour
        // as an invalid one.
        QTest::newRow("upper-case TRUE") << u"theme=remixicons&icon=x&enabled=TRUE"_qs << u"remixicons"_qs << u"x"_qs << 0
                                         << false << QColor();
        // Values that cannot be read fall back to the same defaults as missing ones instead of
        // rejecting the whole id.
        QTest::newRow("bad size and colour") << u"icon=y&size=big&color=notacolour"_qs << QString() << u"y"_qs << 0
                                             << false << QColor();
        // The query keeps "%25" encoded; the icon's own decoding turns it into the character.
        QTest::newRow("percent sign") << u"icon=%25"_qs << QString() << u"%"_qs << 0 << false << QColor();
        // Decoding happens exactly once: "%2541" becomes "%41", and a second pass would wrongly
        // turn it into "A".
        QTest::newRow("encoded escape") << u"icon=%2541"_qs << QString() << u"%41"_qs << 0 << false << QColor();
        QTest::newRow("empty") << QString() << QString() << QString() << 0 << false << QColor();
    }

    void testParseIcon()
    {
        QFETCH(QString, id);
        const Icon icon = parseIcon(id);
        QTEST(icon.theme, "theme");
        QTEST(icon.icon, "icon");
        // QTEST needs the type of the column, which is int, so the enum is cast.
        QTEST(int(icon.size), "size");
        QTEST(icon.enabled, "enabled");
        QTEST(icon.color, "color");
    }

    void testImageProvider_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<bool>("served");
        QTest::addColumn<QColor>("color");
        QTest::newRow("font awesome") << u"theme=fontawesome&icon=%EF%81%99&size=0&enabled=true&color=red"_qs
                                      << QSize(24, 24) << true << QColor(Qt::red);
        // The id names no colour, so the tint of the current scheme is expected, here that of the
        // white base.
        QTest::newRow("remix icon in tint") << u"theme=remixicons&icon=%EE%B8%AB&size=1&enabled=true"_qs << QSize(32, 32)
                                            << true << QColor(u"#1C6434"_qs);
        // A disabled glyph keeps the requested colour and is not greyed out.
        QTest::newRow("disabled glyph") << u"theme=fontawesome&icon=%EF%81%B1&enabled=false&color=blue"_qs
                                        << QSize(20, 20) << true << QColor(Qt::blue);
        // An invalid colour column tells the test to skip the colour check, as this picture is not
        // drawn in one requested colour.
        QTest::newRow("universal") << u"theme=universal&icon=veltaro-icon&enabled=true"_qs << QSize(48, 48) << true
                                   << QColor();
        QTest::newRow("empty icon") << u"theme=fontawesome&icon=&color=red"_qs << QSize(24, 24) << false << QColor();
        QTest::newRow("unknown set") << u"theme=nope&icon=x"_qs << QSize(24, 24) << false << QColor();
    }

    void testImageProvider()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(bool, served);
        QFETCH(QColor, color);
        CoreImageProvider provider;
        // This type makes QML call requestPixmap() and not requestImage().
        QCOMPARE(provider.imageType(), QQmlImageProviderBase::Pixmap);
        QSize size(-7, -7);
        const QPixmap result = provider.requestPixmap(id, &size, requested);
        QCOMPARE(!result.isNull(), served);
        if (!served) {
            return;
        }
        QCOMPARE(size, requested);
        QCOMPARE(result.size(), requested);
        const QImage image = argb(result);
        QVERIFY(paintedPixels(image) > 0);
        if (color.isValid()) {
            QCOMPARE(opaqueColor(image), color);
        }
    }

    void testImageProviderEmptyIconKeepsSize()
    {
        CoreImageProvider provider;
        QSize size(-7, -7);
        QVERIFY(provider.requestPixmap(u"theme=universal"_qs, &size, QSize(10, 10)).isNull());
        // When nothing is served the size output stays untouched, so callers have to look at the
        // pixmap first.
        QCOMPARE(size, QSize(-7, -7));
    }

    void testQmlEngine()
    {
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_qs);
        // The engine takes ownership of the provider. Provider ids ignore case, which is why the
        // lower-case "veltaro" in the source URL finds it.
        engine.addImageProvider(u"Veltaro"_qs, new CoreImageProvider);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "import eu.Veltaro.resources\n"
                          "Image {\n"
                          "    source: \"image://veltaro/theme=fontawesome&icon=%EF%81%99&size=0&enabled=true&color=red\"\n"
                          "    sourceSize: Qt.size(24, 24)\n"
                          "    property int half: FontIcon.Half\n"
                          "    property int warning: FontIcon.Warning\n"
                          "    property int remix: FontIcon.RemixIcon\n"
                          "}\n",
            QUrl(u"qrc:/test.qml"_qs));
        // create() hands ownership to the caller; declared after the engine, the object is
        // destroyed before it.
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        QCOMPARE(image->property("half").toInt(), 1);
        QCOMPARE(image->property("warning").toInt(), 0xF071);
        QCOMPARE(image->property("remix").toInt(), 1);
        // Image.Ready
        QTRY_COMPARE(image->property("status").toInt(), 1);
        // The implicit size is known only once the image has loaded, hence the wait for the status
        // first; 24 comes from the sourceSize.
        QCOMPARE(image->property("implicitWidth").toInt(), 24);
        QCOMPARE(image->property("implicitHeight").toInt(), 24);
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
