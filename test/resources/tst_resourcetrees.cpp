/*
 * Checks the resource trees built into the client: that the paths exist, that embedded bytes equal
 * the files they came from, and that icons, logo, exclude list, catalogues and QML module
 * description hold the expected content. Qt Test calls the slots in declaration order, so
 * testLoaderScope comes first: it takes the registration away and puts it back through _loader, on
 * which the later slots then depend. Comparisons with files on disk find them through two
 * environment variables. The lists of tray states and languages drive the loops and data rows of
 * several slots.
 */
#include "resources/resourcesloader.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QResource>
#include <QtCore/QTranslator>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtTest/QTest>

#include <optional>

using namespace HVX;

namespace {

// Base names of the tray SVGs, expected in each of the three systray folders. A state added here
// needs a picture in all three, and a badge colour in testBadgeColours unless it goes without a
// badge.
const QStringList trayStates = {u"sync"_qs, u"offline"_qs, u"information"_qs, u"ok"_qs, u"error"_qs, u"pause"_qs};
// Must stay in alphabetical order: testTranslations compares the file names made from it with a
// directory listing sorted by name.
const QStringList languages = {u"ar"_qs, u"ca"_qs, u"de"_qs, u"el"_qs, u"en"_qs, u"fr"_qs, u"he"_qs, u"hu"_qs, u"it"_qs,
    u"ja"_qs, u"ko"_qs, u"lo"_qs, u"nl"_qs, u"pl"_qs, u"pt"_qs, u"ru"_qs, u"sv"_qs};

// Works for resource paths and disk paths alike. A file that cannot be opened gives the same empty
// array as an empty file, so a caller that cares has to check for content first.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
}

QString binaryDir()
{
    // When the variable is not set this is a null string, and a path built on it starts at
    // "/src/...", so the comparison with the built file fails instead of being skipped.
    return qEnvironmentVariable("HVX_BINARY_DIR");
}

QString sourceDir()
{
    return qEnvironmentVariable("HVX_SOURCE_DIR");
}

}

class TestResourceTrees : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testLoaderScope()
    {
        // One file from each content tree (theme, templates, translations) stands for the whole
        // tree in the checks below.
        const QStringList contentFiles = {u":/client/Veltaro/theme/universal/sync-exclude.lst"_qs,
            u":/client/resources/oauth/oauth.html.in"_qs, u":/client/translations/desktop_it.qm"_qs};
        const QString qmldir = u":/qt/qml/eu/Veltaro/resources/qmldir"_qs;

        // Loading the library registered everything.
        for (const auto &path : contentFiles) {
            QVERIFY2(QFile::exists(path), qPrintable(path));
        }
        {
            // Two live loaders and a copy assignment between them must not disturb the
            // registration: the files stay visible until the inner block ends and both objects are
            // destroyed.
            ResourcesLoader loader;
            ResourcesLoader other;
            other = loader;
            for (const auto &path : contentFiles) {
                QVERIFY2(QFile::exists(path), qPrintable(path));
            }
        }
        // Registering twice kept one registration, which the loader's end removed.
        for (const auto &path : contentFiles) {
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        }
        // The QML module is registered apart from the content trees, so it is still there after
        // the loaders are gone.
        QVERIFY(QFile::exists(qmldir));

        // Brings the content trees back for the slots that follow. Without this they would look
        // into trees that were unregistered just above.
        _loader.emplace();
        for (const auto &path : contentFiles) {
            QVERIFY2(QFile::exists(path), qPrintable(path));
        }
    }

    void testFontsAndTemplates_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QByteArray>("magic");
        const QString npm = sourceDir() + u"/src/resources/npm/node_modules"_qs;
        // The length is passed because the bytes contain zeros: built from the bare literal, the
        // array would end at the first zero, be empty, and match any file.
        QTest::newRow("remixicon") << u":/client/remixicon/remixicon.ttf"_qs << npm + u"/remixicon/fonts/remixicon.ttf"_qs
                                   << QByteArray("\x00\x01\x00\x00", 4);
        // The resource has another name and suffix than the file it is built from, so the first
        // bytes, not the suffix, show which kind of font it is.
        QTest::newRow("font awesome") << u":/client/font-awesome/Font Awesome 7 Free-Solid-900.otf"_qs
                                      << binaryDir() + u"/src/resources/fonts/fa-solid-900.ttf"_qs << QByteArray("OTTO");
        QTest::newRow("login page") << u":/client/resources/oauth/oauth.html.in"_qs
                                    << sourceDir() + u"/src/resources/templates/oauth.html.in"_qs << QByteArray("<!DOCTYPE html>");
        QTest::newRow("wizard style") << u":/client/resources/wizard/style.qss"_qs
                                      << sourceDir() + u"/src/resources/templates/style.qss"_qs << QByteArray("/*");
    }

    void testFontsAndTemplates()
    {
        QFETCH(QString, path);
        QFETCH(QString, original);
        QFETCH(QByteArray, magic);
        const QResource resource(path);
        QVERIFY(resource.isValid());
        // These files must be stored as they are, so that their raw resource data is the plain
        // file content.
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
        const QByteArray bytes = readAll(path);
        // Checked before the comparison below: a non-empty magic proves that something was read,
        // so two failed reads cannot pass as equal.
        QVERIFY(bytes.startsWith(magic));
        QCOMPARE(bytes, readAll(original));
    }

    void testThemeTree()
    {
        const QString root = u":/client/Veltaro/theme/"_qs;
        // The complete listing is compared, so an extra folder fails the test just as a missing
        // one does.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries, QDir::Name),
            QStringList({u"dark-systray"_qs, u"light-systray"_qs, u"mask-systray"_qs, u"universal"_qs}));
        QCOMPARE(QDir(root + u"universal"_qs).entryList(QDir::Files, QDir::Name),
            QStringList({u"sync-exclude.lst"_qs, u"veltaro-icon.svg"_qs, u"wizard_logo.svg"_qs}));
        // The theme folder of another name must not be packed along.
        QVERIFY(!QDir(u":/client/PelmorDocs/theme"_qs).exists());

        for (const auto &state : trayStates) {
            const QByteArray dark = readAll(root + u"dark-systray/%1.svg"_qs.arg(state));
            QVERIFY(!dark.isEmpty());
            // The same picture on dark and light task bars.
            QCOMPARE(readAll(root + u"light-systray/%1.svg"_qs.arg(state)), dark);
            // The mask variant has to be a drawing of its own, unlike the light one, which repeats
            // the dark bytes.
            QVERIFY(readAll(root + u"mask-systray/%1.svg"_qs.arg(state)) != dark);
        }
    }

    void testArtwork_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("application icon") << u"universal/veltaro-icon.svg"_qs << QSize(512, 512);
        QTest::newRow("wizard logo") << u"universal/wizard_logo.svg"_qs << QSize(420, 178);
        // Three flavours times six states give 18 rows, 20 together with the two above. The
        // relative path doubles as the row name, so a failure names the file.
        for (const auto &flavor : {u"dark"_qs, u"light"_qs, u"mask"_qs}) {
            for (const auto &state : trayStates) {
                const QString path = u"%1-systray/%2.svg"_qs.arg(flavor, state);
                QTest::newRow(qPrintable(path)) << path << QSize(16, 16);
            }
        }
    }

    void testArtwork()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QSvgRenderer renderer(u":/client/Veltaro/theme/"_qs + path);
        QVERIFY(renderer.isValid());
        // The default size comes from the SVG's own header, so this fails when artwork is exported
        // with other dimensions, even if it would scale to look the same.
        QCOMPARE(renderer.defaultSize(), size);
    }

    // Drawn in the middle of a canvas three times as large, nothing of the logo may land outside its own area:
    // what does is cut off wherever the logo is shown (a name set in a wider font than it was drawn for).
    void testLogoNotCutOff()
    {
        const QSize size(420, 178);
        QSvgRenderer renderer(u":/client/Veltaro/theme/universal/wizard_logo.svg"_qs);
        QVERIFY(renderer.isValid());
        // Drawn at double size, so that a small overhang covers more pixels and is easier to
        // catch.
        const int scale = 2;
        // 420x178 times 3 times 2 gives a canvas of 2520x1068 pixels.
        QImage canvas(size * 3 * scale, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory. Without the fill, the count of non-transparent
        // pixels would be meaningless.
        canvas.fill(Qt::transparent);
        // The middle cell of the 3x3 grid: top left at (840, 356), 840x356 pixels in size.
        const QRect area(QPoint(size.width(), size.height()) * scale, size * scale);
        {
            // The block ends the painter before the pixels are read.
            QPainter painter(&canvas);
            renderer.render(&painter, area);
        }
        // One pixel of tolerance on each side, for the soft edge that antialiasing may leave on
        // the border.
        const QRect inside = area.adjusted(-1, -1, 1, 1);
        int outside = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                // The condition adds 1 for a pixel that lies outside and is not fully transparent.
                // Counting them all, instead of stopping at the first, lets the failure message
                // tell how much sticks out.
                outside += !inside.contains(x, y) && qAlpha(canvas.pixel(x, y)) > 0;
            }
        }
        QCOMPARE(outside, 0);
    }

    void testBadgeColours()
    {
        // The state "ok" has no entry because its icon carries no badge.
        const QMap<QString, QString> colours = {{u"sync"_qs, u"#1a73e8"_qs}, {u"pause"_qs, u"#5f6368"_qs},
            {u"offline"_qs, u"#80868b"_qs}, {u"information"_qs, u"#e8a317"_qs}, {u"error"_qs, u"#d93025"_qs}};
        for (const auto &state : trayStates) {
            const QByteArray svg = readAll(u":/client/Veltaro/theme/dark-systray/%1.svg"_qs.arg(state));
            // The badge is recognised by the exact text of its circle element, so redrawing it
            // with another centre or radius, or reordering the attributes, means changing this
            // string too.
            const bool badged = svg.contains("<circle cx=\"12\" cy=\"12\" r=\"3.9\"");
            QCOMPARE(badged, state != u"ok");
            if (badged) {
                // For "sync" this looks for fill="#1a73e8" stroke="#FFFFFF" stroke-width="0.8".
                // The match is on text, so attribute order and letter case count.
                const QByteArray badge = "fill=\"" + colours.value(state).toLatin1() + "\" stroke=\"#FFFFFF\" stroke-width=\"0.8\"";
                QVERIFY2(svg.contains(badge),
                    qPrintable(state));
            }
        }
    }

    void testExcludeList()
    {
        const QByteArray bytes = readAll(u":/client/Veltaro/theme/universal/sync-exclude.lst"_qs);
        QVERIFY(bytes.endsWith("\r\n"));
        // Every line ends in CRLF.
        QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));

        QStringList patterns;
        int comments = 0;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. The final line break yields one empty last element, which is skipped.
        for (const auto &rawLine : bytes.split('\n')) {
            const QString line = QString::fromUtf8(rawLine).trimmed();
            if (line.isEmpty()) {
                continue;
            }
            if (line.startsWith(u'#')) {
                ++comments;
                continue;
            }
            patterns.append(line);
        }
        QCOMPARE(comments, 4);
        // Order matters in this comparison as well as content. The "\\r" in the Icon pattern is a
        // backslash and the letter r in the file, not a carriage return, so trimming leaves it
        // alone.
        const QStringList expected = {u"].VeltaroSync.log"_qs, u"].VeltaroSync.log.1"_qs, u"].sync_journal.db*"_qs, u"*~"_qs, u"~$*"_qs,
            u".~lock.*"_qs, u"~*.tmp"_qs, u"]*.~*"_qs, u"]Icon\\r*"_qs, u"].DS_Store"_qs, u"].ds_store"_qs, u"._*"_qs,
            u"]Thumbs.db"_qs, u"]Desktop.ini"_qs, u".*.sw?"_qs, u".*.*sw?"_qs, u"].TemporaryItems"_qs, u"].Trashes"_qs,
            u"].DocumentRevisions-V100"_qs, u"].Trash-*[0-9]"_qs, u"].Trash"_qs, u".fseventd"_qs, u".apdisk"_qs,
            u".directory"_qs, u"*.part"_qs, u"*.filepart"_qs, u"*.crdownload"_qs, u"*.kate-swp"_qs,
            u"*.gnucash.tmp-*"_qs, u".synkron.*"_qs, u".sync.ffs_db"_qs, u".symform"_qs, u".symform-store"_qs,
            u".fuse_hidden*"_qs, u"*.unison"_qs, u".nfs*"_qs, u"My Saved Places."_qs};
        QCOMPARE(patterns, expected);
        // The sync-run log and its older generation sit in the internal-files section.
        const QString text = QString::fromUtf8(bytes);
        QVERIFY(text.indexOf(u"# Internal files") < text.indexOf(u"].VeltaroSync.log"));
    }

    void testTranslations()
    {
        QStringList expected;
        for (const auto &language : languages) {
            expected.append(u"desktop_%1.qm"_qs.arg(language));
        }
        // The name filter leaves other files in the folder out of the comparison, while a desktop
        // catalogue for a language not in the list fails it.
        QCOMPARE(QDir(u":/client/translations/"_qs).entryList({u"desktop_*"_qs}, QDir::Files, QDir::Name), expected);

        // Source texts of the "AccountBar" context, spelled as in the code that asks for them: a
        // catalogue finds a text by context and exact source.
        const QStringList accountBar = {u"Navigation bar"_qs, u"Add Account"_qs, u"Activity"_qs, u"Settings"_qs, u"Quit"_qs};
        for (const auto &language : languages) {
            const QString path = u":/client/translations/desktop_%1.qm"_qs.arg(language);
            const bool plain = language == u"en" || language == u"ja" || language == u"ko";
            // The storage form is part of the expectation: three catalogues are stored plain and
            // the others compressed with Zstandard. A catalogue that changes a lot in size may
            // need to move between the two groups.
            QCOMPARE(QResource(path).compressionAlgorithm(), plain ? QResource::NoCompression : QResource::ZstdCompression);
            // Read through the resource system, a stored catalogue gives the bytes lrelease wrote.
            QCOMPARE(readAll(path), readAll(binaryDir() + u"/src/resources/translations/desktop_%1.qm"_qs.arg(language)));

            QTranslator translator;
            QVERIFY2(translator.load(path), qPrintable(path));
            // The language is read from inside the catalogue, not from its file name, so a file
            // stored under the wrong name is found here.
            QCOMPARE(translator.language(), language);
            for (const auto &text : accountBar) {
                const QString translated = translator.translate("AccountBar", text.toUtf8().constData());
                // translate() returns an empty string when the catalogue has no translation. That
                // is expected for English, where the source text is shown as it is, and an error
                // for the other languages.
                QCOMPARE(translated.isEmpty(), language == u"en");
                // Also rejects a translation that merely repeats the English source.
                QVERIFY(translated != text);
            }
        }

        // Two fixed words show that the texts are the right ones, which the loop above cannot
        // tell.
        QTranslator italian;
        QVERIFY(italian.load(u":/client/translations/desktop_it.qm"_qs));
        QCOMPARE(italian.translate("AccountBar", "Settings"), u"Impostazioni"_qs);
        QCOMPARE(italian.translate("AccountBar", "Quit"), u"Esci"_qs);
    }

    void testQmlModuleDescription()
    {
        const QString path = u":/qt/qml/eu/Veltaro/resources/qmldir"_qs;
        QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
        // Blank lines are dropped, so they do not count, but the order of the remaining lines
        // does.
        const QStringList lines = QString::fromUtf8(readAll(path)).split(u'\n', Qt::SkipEmptyParts);
        // Qt 6.4 writes the dependency before the "prefer" line.
        QCOMPARE(lines,
            QStringList({u"module eu.Veltaro.resources"_qs, u"linktarget VeltaroResourcesplugin"_qs,
                u"optional plugin VeltaroResourcesplugin"_qs, u"classname eu_Veltaro_resourcesPlugin"_qs,
                u"typeinfo VeltaroResources.qmltypes"_qs, u"depends QtQuick"_qs,
                u"prefer :/qt/qml/eu/Veltaro/resources/"_qs}));
    }

private:
    // Optional so that no loader exists until testLoaderScope has seen the trees disappear. Once
    // filled, it keeps them registered for as long as the test object lives.
    std::optional<ResourcesLoader> _loader;
};

// A GUI application: the logo is drawn with the fonts of the platform.
QTEST_MAIN(TestResourceTrees)
#include "tst_resourcetrees.moc"
