/*
 * Checks icons drawn from icon fonts at two levels: through FontIcon as an ordinary icon, and
 * through FontIconEngine directly where a test needs the paint call, the cache key or the font
 * loader. Drawing tests render to an ARGB image and judge it by painted area, bounding rectangle,
 * first opaque colour or equality with another rendering, so no reference pictures are stored. The
 * base colour set by setBaseColor() is state shared between tests, and icons made without a colour
 * take theirs from it.
 */
#include "painting.h"
#include "resources/fonticons/fonticon.h"
#include "resources/fonticons/fonticonengine.h"
#include "resources/resources.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtTest/QTest>

#include <memory>

using namespace HVX::Resources;
using namespace PaintingTest;

namespace {

// Both code points lie in Unicode's private use area, so what they show depends on the font that
// draws them. Keep each with its own family wherever the picture matters; the cache key test may
// mix them because it draws nothing.
const QChar questionGlyph(0xF059);
const QChar remixHomeGlyph(0xEE2B);

// The canvas may be larger than rect, so paint that strays outside the target stays visible to the
// caller.
QImage paintInto(QIconEngine &engine, const QSize &canvas, const QRect &rect)
{
    QImage image(canvas, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory; without the fill, leftovers would count as painted
    // pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    engine.paint(&painter, rect, QIcon::Normal, QIcon::Off);
    painter.end();
    return image;
}

}

class TestFontIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and data row, even a failed one. A failing check returns
    // early, so a reset at the end of a test body would be skipped.
    void cleanup()
    {
        setBaseColor(Qt::white);
    }

    void testFamilies()
    {
        QCOMPARE(FontIconEngine::familyName(FontIcon::FontFamily::RemixIcon), u"remixicon"_qs);
        QVERIFY(FontIconEngine::familyName(FontIcon::FontFamily::FontAwesome).startsWith(u"Font Awesome 7 Free"));
        // Looked up once: the second call does not register the font again.
        QCOMPARE(FontIconEngine::familyName(FontIcon::FontFamily::RemixIcon), u"remixicon"_qs);
    }

    void testDrawsEachFamily_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QChar>("glyph");
        QTest::newRow("font awesome") << int(FontIcon::FontFamily::FontAwesome) << questionGlyph;
        QTest::newRow("remix icon") << int(FontIcon::FontFamily::RemixIcon) << remixHomeGlyph;
    }

    void testDrawsEachFamily()
    {
        QFETCH(int, family);
        QFETCH(QChar, glyph);
        const FontIcon icon(FontIcon::FontFamily(family), glyph, FontIcon::Size::Normal, QColor(Qt::red));
        QVERIFY(!icon.isNull());
        // For this size the threshold below is 32 * 32 / 8 = 128 of 1024 pixels.
        const QImage image = argb(icon.pixmap(QSize(32, 32)));
        QCOMPARE(image.size(), QSize(32, 32));
        // A real glyph of the icon font, not a fallback box: a sizeable share of the square is painted.
        QVERIFY2(paintedPixels(image) > 32 * 32 / 8, qPrintable(QString::number(paintedPixels(image))));
        QCOMPARE(opaqueColor(image), QColor(Qt::red));
    }

    void testNullIcon()
    {
        QVERIFY(FontIcon().isNull());
        QVERIFY(FontIcon().pixmap(QSize(16, 16)).isNull());
    }

    void testDefaultColourFollowsSchemeAtCreation()
    {
        // An invalid QColor asks for the default colour, which is fixed during construction. Both
        // icons are therefore drawn after the second change of base colour and must still show
        // different greens.
        setBaseColor(Qt::black);
        const FontIcon onDark(questionGlyph, FontIcon::Size::Normal, QColor());
        setBaseColor(Qt::white);
        const FontIcon onLight(questionGlyph, FontIcon::Size::Normal, QColor());

        QCOMPARE(opaqueColor(argb(onDark.pixmap(QSize(24, 24)))), QColor(u"#6AB773"_qs));
        QCOMPARE(opaqueColor(argb(onLight.pixmap(QSize(24, 24)))), QColor(u"#1C6434"_qs));
        // A later change of scheme does not recolour them.
        setBaseColor(Qt::black);
        // The new size of 25 matters: a pixmap kept from the 24-pixel request cannot answer it, so
        // the glyph is drawn afresh under the black base.
        QCOMPARE(opaqueColor(argb(onLight.pixmap(QSize(25, 25)))), QColor(u"#1C6434"_qs));
    }

    void testHalfSize()
    {
        FontIconEngine normal(FontIcon::FontFamily::FontAwesome, questionGlyph, FontIcon::Size::Normal, Qt::black);
        FontIconEngine half(FontIcon::FontFamily::FontAwesome, questionGlyph, FontIcon::Size::Half, Qt::black);
        const QRect full = paintedRect(argb(normal.pixmap(QSize(64, 64), QIcon::Normal, QIcon::Off)));
        const QRect halved = paintedRect(argb(half.pixmap(QSize(64, 64), QIcon::Normal, QIcon::Off)));
        QVERIFY(!halved.isEmpty());
        // Compares painted heights, not font sizes, so rounding and antialiasing need some slack:
        // a full glyph 50 pixels high allows 21 to 29 for the half one. If the full glyph painted
        // nothing, the division gives infinity and the range check fails.
        const qreal ratio = qreal(halved.height()) / full.height();
        QVERIFY2(ratio > 0.4 && ratio < 0.6, qPrintable(QString::number(ratio)));
        // Still centred.
        QVERIFY(qAbs(halved.center().y() - 32) <= 2);
        // QRect centres are whole numbers, 31 for the 64-pixel square itself; the tolerance admits
        // 30 to 34 on both axes.
        QVERIFY(qAbs(halved.center().x() - 32) <= 2);
    }

    void testWideGlyphShrinks()
    {
        FontIconEngine engine(FontIcon::FontFamily::FontAwesome, questionGlyph, FontIcon::Size::Normal, Qt::black);
        // Leaves 20 empty columns on each side (20 + 12 + 20 = 52), so a glyph that is too wide
        // shows up instead of being clipped by the canvas.
        const QRect target(20, 0, 12, 48);
        const QRect painted = paintedRect(paintInto(engine, QSize(52, 48), target));
        QVERIFY(!painted.isEmpty());
        // Shrunk to 95 % of the width (one pixel for antialiasing), and kept inside the rectangle.
        QVERIFY2(painted.width() <= qCeil(12 * 0.95) + 1, qPrintable(QString::number(painted.width())));
        // Columns 19 to 32 are accepted for a target of 20 to 31; the height gets no slack.
        QVERIFY(target.adjusted(-1, 0, 1, 0).contains(painted));
    }

    void testTinyRectangle()
    {
        FontIconEngine engine(FontIcon::FontFamily::FontAwesome, questionGlyph, FontIcon::Size::Half, Qt::black);
        // Half of one pixel is no font size: drawn at the smallest one, without a warning.
        QTest::failOnWarning(QRegularExpression(u".*"_qs));
        engine.pixmap(QSize(1, 1), QIcon::Normal, QIcon::Off);
        // The ban on warnings lasts until the test function ends, so it covers the empty size as
        // well.
        QVERIFY(engine.pixmap(QSize(0, 0), QIcon::Normal, QIcon::Off).isNull());
    }

    void testPixmapCache()
    {
        FontIconEngine engine(FontIcon::FontFamily::FontAwesome, questionGlyph, FontIcon::Size::Normal, Qt::blue);
        const QPixmap first = engine.pixmap(QSize(20, 20), QIcon::Normal, QIcon::Off);
        const QPixmap second = engine.pixmap(QSize(20, 20), QIcon::Normal, QIcon::Off);
        // Pixmaps drawn separately have different keys, so equal keys show that the second call
        // reused the first result.
        QCOMPARE(first.cacheKey(), second.cacheKey());
        QVERIFY(engine.cacheKey(QSize(20, 20), QIcon::Normal, QIcon::Off).startsWith(u"FontIcon:"));
    }

    void testCacheKeyDiffers_data()
    {
        // Each row changes exactly one of the seven inputs of the reference request in
        // testCacheKeyDiffers() and is named after it. An input added to the key needs a row of
        // its own.
        QTest::addColumn<int>("family");
        QTest::addColumn<QChar>("glyph");
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QSize>("pixmapSize");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        const int fa = int(FontIcon::FontFamily::FontAwesome);
        const int normal = int(FontIcon::Size::Normal);
        QTest::newRow("family") << int(FontIcon::FontFamily::RemixIcon) << questionGlyph << normal << QColor(Qt::blue)
                                << QSize(20, 20) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("glyph") << fa << QChar(0xF071) << normal << QColor(Qt::blue) << QSize(20, 20) << int(QIcon::Normal)
                               << int(QIcon::Off);
        QTest::newRow("size mode") << fa << questionGlyph << int(FontIcon::Size::Half) << QColor(Qt::blue)
                                   << QSize(20, 20) << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("colour") << fa << questionGlyph << normal << QColor(Qt::red) << QSize(20, 20) << int(QIcon::Normal)
                                << int(QIcon::Off);
        // Only the height differs, which catches a key built from the width alone.
        QTest::newRow("pixmap size") << fa << questionGlyph << normal << QColor(Qt::blue) << QSize(20, 21)
                                     << int(QIcon::Normal) << int(QIcon::Off);
        QTest::newRow("mode") << fa << questionGlyph << normal << QColor(Qt::blue) << QSize(20, 20) << int(QIcon::Disabled)
                              << int(QIcon::Off);
        QTest::newRow("state") << fa << questionGlyph << normal << QColor(Qt::blue) << QSize(20, 20) << int(QIcon::Normal)
                               << int(QIcon::On);
    }

    void testCacheKeyDiffers()
    {
        QFETCH(int, family);
        QFETCH(QChar, glyph);
        QFETCH(int, size);
        QFETCH(QColor, color);
        QFETCH(QSize, pixmapSize);
        QFETCH(int, mode);
        QFETCH(int, state);
        const FontIconEngine reference(FontIcon::FontFamily::FontAwesome, questionGlyph, FontIcon::Size::Normal, Qt::blue);
        const FontIconEngine other(FontIcon::FontFamily(family), glyph, FontIcon::Size(size), color);
        // Were two different requests to share a key, a cached pixmap of one could be served for
        // the other.
        QVERIFY(reference.cacheKey(QSize(20, 20), QIcon::Normal, QIcon::Off)
            != other.cacheKey(pixmapSize, QIcon::Mode(mode), QIcon::State(state)));
    }

    void testModeAndStateDoNotChangeTheDrawing()
    {
        const FontIcon icon(questionGlyph, FontIcon::Size::Normal, Qt::darkGreen);
        const QImage normal = argb(icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off));
        QCOMPARE(argb(icon.pixmap(QSize(24, 24), QIcon::Disabled, QIcon::Off)), normal);
        QCOMPARE(argb(icon.pixmap(QSize(24, 24), QIcon::Selected, QIcon::On)), normal);
    }

    void testDefaultGlyph()
    {
        const FontIcon warning(FontIcon::DefaultGlyphes::Warning, FontIcon::Size::Normal, Qt::black);
        const FontIcon byCodePoint(QChar(0xF071), FontIcon::Size::Normal, Qt::black);
        const FontIcon question(FontIcon::DefaultGlyphes::Question, FontIcon::Size::Normal, Qt::black);
        const QImage image = argb(warning.pixmap(QSize(30, 30)));
        QCOMPARE(image, argb(byCodePoint.pixmap(QSize(30, 30))));
        // Rules out that the match above came from two equal blanks or fallback boxes.
        QVERIFY(image != argb(question.pixmap(QSize(30, 30))));
        QCOMPARE(int(FontIcon::DefaultGlyphes::Info), 0xF06A);
    }

    void testClone()
    {
        FontIconEngine engine(FontIcon::FontFamily::RemixIcon, remixHomeGlyph, FontIcon::Size::Half, Qt::magenta);
        std::unique_ptr<QIconEngine> clone(engine.clone());
        const QImage original = paintInto(engine, QSize(40, 40), QRect(0, 0, 40, 40));
        QCOMPARE(paintInto(*clone, QSize(40, 40), QRect(0, 0, 40, 40)), original);
        // Two blank images would also compare equal, so the colour proves that something was
        // drawn.
        QCOMPARE(opaqueColor(original), QColor(Qt::magenta));
    }

    void testVariant()
    {
        const FontIcon icon(questionGlyph, FontIcon::Size::Normal, Qt::black);
        const QVariant variant = QVariant::fromValue(icon);
        // Without a conversion, value() would quietly return a default-constructed icon.
        QVERIFY(variant.canConvert<QIcon>());
        const QIcon converted = variant.value<QIcon>();
        QCOMPARE(converted.cacheKey(), icon.cacheKey());
    }

    void testBadFontFiles()
    {
        // The expected message must be announced before the call that logs it, and the test fails
        // if it never arrives.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"Font file does not exist: \"nothing/here.ttf\""_qs));
        QCOMPARE(FontIconEngine::loadFont(u"nothing/here.ttf"_qs), QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Failed to load font: \"test/notafont.ttf\""_qs));
        QCOMPARE(FontIconEngine::loadFont(u"test/notafont.ttf"_qs), QString());
    }
};

QTEST_MAIN(TestFontIcon)
#include "tst_fonticon.moc"
