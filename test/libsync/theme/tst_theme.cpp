/*
 * Checks the branded theme singleton against literal values and compares it in places with an
 * unbranded base theme: names, OAuth settings, colours, icons, version texts and the theme change
 * signal. The program has two modes, chosen in main(). Normally it runs the tests under a
 * QGuiApplication; with the console argument it creates only a QCoreApplication, prints the
 * version text and exits. consoleProgramHasNoQpaLine starts this same binary in the second mode to
 * see what a program without a GUI reports. The version slots build their expected text from the
 * commit hash and from Qt's run-time values, so they follow the build and the machine.
 */
#include "theme/betaicon.h"
#include "theme/theme.h"
#include "theme/veltarotheme.h"
#include "version/version.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSysInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtNetwork/QSslSocket>
#include <QtQml/QJSEngine>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using Format = Theme::VersionFormat;

namespace {
// Run as a child with this argument, the test prints the one-line version block of a console program.
constexpr auto consoleArg = "--console-about";

// Stands in for the sync engine's run result.
struct FakeResult
{
    // Filled in this order by aggregate initialisation: FakeResult{1, 1} is status 1 with one
    // conflict. The theme's functions get by with the two accessors below.
    int statusValue;
    int conflicts;
    int status() const { return statusValue; }
    bool hasUnresolvedConflicts() const { return conflicts > 0; }
};

// The unbranded base theme.
class BaseTheme : public Theme
{
};

QString shortSha()
{
    // Takes the first 6 characters of the hash, which gitSHA1() checks to be 40 long.
    return Version::gitSha().left(6);
}

QString commitLink()
{
    // The link carries the full hash. Only the visible text is shortened.
    return QStringLiteral("https://code.veltaro.eu/desktop/commit/") + Version::gitSha();
}
}

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singleton()
    {
        Theme *theme = Theme::instance();
        // instance() hands out the branded subclass, which the value checks in the other slots
        // depend on.
        QVERIFY(qobject_cast<VeltaroTheme *>(theme));
        QCOMPARE(Theme::instance(), theme);

        QQmlEngine engine;
        QCOMPARE(Theme::create(&engine, &engine), theme);
        // An object owned by JavaScript may be deleted by the QML engine. The engine here dies at
        // the end of the slot, so without C++ ownership later slots could be left with a dangling
        // singleton.
        QCOMPARE(QJSEngine::objectOwnership(theme), QJSEngine::CppOwnership);
    }

    void brandingValues()
    {
        const Theme *t = Theme::instance();
        QCOMPARE(t->appName(), QStringLiteral("PelmorDocs"));
        QCOMPARE(t->appNameGUI(), QStringLiteral("Pelmor Docs"));
        QCOMPARE(t->configFileName(), QStringLiteral("pelmordocs.cfg"));
        QCOMPARE(t->vendor(), QStringLiteral("Veltaro"));
        QCOMPARE(t->orgDomainName(), QStringLiteral("eu.veltaro"));
        QCOMPARE(t->helpUrl(), QUrl(QStringLiteral("https://docs.veltaro.eu/desktop/")));
        QCOMPARE(t->projectSpacePrefix(), QStringLiteral("PEL-"));
        QCOMPARE(t->projectSpacesFolderName(), QStringLiteral("Progetti"));
        QCOMPARE(t->futureProjectSpacesFolderName(), QStringLiteral("Progetti futuri"));
        QVERIFY(t->multiAccount());
        QVERIFY(t->aboutShowCopyright());
        QVERIFY(!t->wizardSkipAdvancedPage());
        QVERIFY(!t->connectionValidatorClearCookies());
        QVERIFY(t->enableSocketApiIconSupport());
        QVERIFY(t->warnOnMultipleDb());
        QVERIFY(t->allowDuplicatedFolderSyncPair());
        QVERIFY(t->urlButtons().isEmpty());
        QVERIFY(t->enableMoveToTrash());
        QVERIFY(!t->enableVeskBranding());
        QVERIFY(!t->withCrashReporter());
        QVERIFY(t->updateCheckUrl().isEmpty());
        // The text for the version switch is the Url format, where the commit link stands as plain
        // text without markup.
        QCOMPARE(t->versionSwitchOutput(), t->aboutVersions(Format::Url));
    }

    void oauthValues()
    {
        const Theme *t = Theme::instance();
        QCOMPARE(t->oauthClientId(), QStringLiteral("pelmordocs-agent"));
        QVERIFY(QRegularExpression(QStringLiteral("^[a-z]+-[a-z]+$")).match(t->oauthClientId()).hasMatch());
        // Ten letters, a hyphen and five letters make 16.
        QCOMPARE(t->oauthClientId().size(), 16);
        QVERIFY(t->oauthClientSecret().isEmpty());
        QVERIFY(t->oauthOverrideAuthUrl().first.isNull());
        QVERIFY(t->oauthOverrideAuthUrl().second.isNull());
        // Binding to port 0 lets the operating system pick a free port.
        QCOMPARE(t->oauthPorts(), QList<quint16>{0});
        QCOMPARE(t->openIdConnectScopes(), QStringLiteral("openid offline_access email profile"));
        QCOMPARE(t->openIdConnectPrompt(), QStringLiteral("select_account consent"));
        QVERIFY(t->oidcEnableDynamicRegistration());
    }

    void colours()
    {
        const Theme *t = Theme::instance();
        QCOMPARE(t->wizardHeaderBackgroundColor(), QColor(QStringLiteral("#123D22")));
        QCOMPARE(t->wizardHeaderTitleColor(), QColor(Qt::white));
        const QmlButtonColor primary = t->primaryButtonColor();
        QCOMPARE(primary.color, QColor(QStringLiteral("#6AB773")));
        QCOMPARE(primary.textColor, QColor(QStringLiteral("#0F2E1A")));
        QCOMPARE(primary.textColorDisabled, QColor(QStringLiteral("#DADADA")));
        QVERIFY(primary.isValid());
        const QmlButtonColor secondary = t->secondaryButtonColor();
        QCOMPARE(secondary.color, QColor(QStringLiteral("#3F9D5C")));
        QCOMPARE(secondary.textColor, QColor(QStringLiteral("#FFFFFF")));
        QCOMPARE(secondary.textColorDisabled, QColor(QStringLiteral("#B0B0B0")));

        // The base theme sets no brand colours and returns invalid ones. Its title colour comes
        // from the application palette, so this slot needs the QGuiApplication created in main().
        const BaseTheme base;
        QVERIFY(!base.wizardHeaderBackgroundColor().isValid());
        QCOMPARE(base.wizardHeaderTitleColor(), QGuiApplication::palette().color(QPalette::Text));
        QVERIFY(!base.primaryButtonColor().isValid());
        QVERIFY(!base.secondaryButtonColor().isValid());

        // One colour missing is not a valid button colour.
        QVERIFY(!(QmlButtonColor{Qt::red, Qt::blue, QColor()}.isValid()));
    }

    void qmlProperties()
    {
        Theme *t = Theme::instance();
        QCOMPARE(t->property("multiAccount").toBool(), true);
        // Properties are looked up by string at run time, so the spelling has to match the
        // declaration letter for letter. An unknown name gives an invalid QVariant, not a compile
        // error.
        QCOMPARE(t->property("brandedBackgoundColor").value<QColor>(), QColor(QStringLiteral("#123D22")));
        QCOMPARE(t->property("brandedForegroundColor").value<QColor>(), QColor(Qt::white));
        const auto primary = t->property("primaryButtonColor").value<QmlButtonColor>();
        QCOMPARE(primary.color, QColor(QStringLiteral("#6AB773")));
        const QVariant buttons = t->property("urlButtons");
        // Checked first because an invalid QVariant would also convert to an empty list and let
        // the next line pass.
        QVERIFY(buttons.isValid());
        QVERIFY(buttons.value<QList<QmlUrlButton>>().isEmpty());

        const QMetaObject &meta = QmlButtonColor::staticMetaObject;
        // A gadget is no QObject and has no property() call, so the value is read through its
        // static meta-object.
        const QMetaProperty valid = meta.property(meta.indexOfProperty("valid"));
        QCOMPARE(valid.readOnGadget(&primary).toBool(), true);
        const QmlButtonColor none;
        QCOMPARE(valid.readOnGadget(&none).toBool(), false);
        QVERIFY(QMetaEnum::fromType<Theme::VersionFormat>().isValid());
    }

    void icons()
    {
        const Theme *t = Theme::instance();
        QVERIFY(!t->applicationIcon().isNull());
        QVERIFY(!t->aboutIcon().isNull());
        QVERIFY(!t->wizardHeaderLogo().isNull());
        const BaseTheme base;
        QVERIFY(!base.wizardHeaderLogo().isNull());
    }

    void betaIcon()
    {
        // A plain blue source makes the added yellow easy to tell from the original picture.
        QPixmap square(512, 512);
        square.fill(Qt::blue);
        const QIcon beta = makeBetaIcon(QIcon(square));
        QCOMPARE(beta.availableSizes(), QList<QSize>{QSize(512, 512)});
        const QImage image = beta.pixmap(512, 512).toImage();
        QCOMPARE(image.size(), QSize(512, 512));
        // A pixel near the corner must keep the source colour, so the beta mark may not cover the
        // whole icon.
        QCOMPARE(QColor(image.pixel(5, 5)), QColor(Qt::blue));
        bool yellow = false;
        // Scans the middle row from the left and stops at the first pure yellow pixel. Blended
        // edge pixels do not match, so the row needs at least one fully yellow pixel.
        for (int x = 0; x < image.width() && !yellow; ++x) {
            yellow = QColor(image.pixel(x, 256)) == QColor(Qt::yellow);
        }
        QVERIFY(yellow);
    }

    void gitSHA1_data()
    {
        // Kept as int so that the rows can also hold values outside the enum, such as 4 and -1,
        // which must give an empty string.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Plain") << int(Format::Plain) << shortSha();
        QTest::newRow("OneLiner") << int(Format::OneLiner) << shortSha();
        QTest::newRow("Url") << int(Format::Url) << commitLink();
        QTest::newRow("RichText") << int(Format::RichText) << QStringLiteral("<a href=\"%1\">%2</a>").arg(commitLink(), shortSha());
        QTest::newRow("out of range") << 4 << QString();
        QTest::newRow("negative") << -1 << QString();
    }
    void gitSHA1()
    {
        QFETCH(int, format);
        QFETCH(QString, expected);
        QCOMPARE(Version::gitSha().size(), 40);
        QCOMPARE(Theme::instance()->gitSHA1(static_cast<Format>(format)), expected);
    }

    void aboutVersions_data()
    {
        const QString head = QStringLiteral("Pelmor Docs 4.0.0.5");
        // The Qt library loaded at run time can differ from the one compiled against. The text
        // names both when they differ and only one when they are equal.
        const QString qt = QString::fromLatin1(qVersion()) == QStringLiteral(QT_VERSION_STR)
            ? QString::fromLatin1(qVersion())
            : QStringLiteral("%1 (Built against Qt %2)").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
        const QString libraries = QStringLiteral("Libraries Qt %1, %2").arg(qt, QSslSocket::sslLibraryVersionString());

        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("separator");
        // The Url format puts the link on a line of its own, while Plain appends the short hash to
        // the first line.
        QTest::newRow("Url") << int(Format::Url) << head + QLatin1Char('\n') + commitLink() + QLatin1Char('\n') + libraries << QStringLiteral("\n");
        QTest::newRow("Plain") << int(Format::Plain) << head + QLatin1Char(' ') + shortSha() + QLatin1Char('\n') + libraries << QStringLiteral("\n");
        QTest::newRow("RichText") << int(Format::RichText)
                                  << QStringLiteral("%1 <a href=\"%2\">%3</a><br>%4").arg(head, commitLink(), shortSha(), libraries)
                                  << QStringLiteral("<br>");
        QTest::newRow("OneLiner") << int(Format::OneLiner) << head + QLatin1Char(' ') + shortSha() + QLatin1Char(' ') + libraries
                                  << QStringLiteral(" ");
    }
    void aboutVersions()
    {
        QFETCH(int, format);
        QFETCH(QString, start);
        QFETCH(QString, separator);
        const QString text = Theme::instance()->aboutVersions(static_cast<Format>(format));
        // Only the start is compared in full; the parts that depend on the machine are checked
        // separately below.
        QVERIFY2(text.startsWith(start), qPrintable(text));
        // Stops just before the CPU architecture value, which is therefore not compared. The check
        // on the end of the text picks up again at the closing bracket.
        const QString tail = separator + QStringLiteral("Using virtual files plugin: off") + separator
            + QStringLiteral("OS: %1-%2 (build arch: %3, CPU arch: ")
                  .arg(QSysInfo::productType(), QSysInfo::kernelVersion(), QSysInfo::buildCpuArchitecture());
        QVERIFY2(text.contains(tail), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(")") + separator + QStringLiteral("QPA: ") + QGuiApplication::platformName()), qPrintable(text));
        // Also rules out line breaks brought in by the inserted library and system strings.
        if (format == int(Format::OneLiner)) {
            QVERIFY(!text.contains(QLatin1Char('\n')));
        }
        if (format == int(Format::RichText)) {
            QVERIFY(!text.contains(QLatin1Char('\n')));
        }
    }

    void consoleProgramHasNoQpaLine()
    {
        QProcess child;
        // Starts this same executable, so that main() takes its console branch.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(consoleArg)});
        // Returns false on a timeout after 30 seconds and also if the child could not be started.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QString text = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(text.startsWith(QStringLiteral("Pelmor Docs 4.0.0.5 ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("OS: ")));
        // The child has no QGuiApplication and thus no platform plugin to name, whereas
        // aboutVersions() expects its text to end with the QPA entry.
        QVERIFY(!text.contains(QStringLiteral("QPA:")));
    }

    void about()
    {
        const Theme *t = Theme::instance();
        const QString text = t->about();
        QVERIFY(text.startsWith(QStringLiteral("<p>Version 4.0.0.5.</p>")));
        QVERIFY(text.contains(QStringLiteral("<a href=\"https://veltaro.eu/privacy\">Privacy policy</a>")));
        // The rich text version block closes the page, wrapped in a small paragraph.
        QVERIFY(text.endsWith(QStringLiteral("<p><small>%1</small></p>").arg(t->aboutVersions(Format::RichText))));
    }

    void syncStateIconName_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<QString>("name");
        // The numbers must stay in step with the status values the theme switches on; the row
        // names tell which is which.
        QTest::newRow("Undefined") << 0 << 0 << QStringLiteral("information");
        QTest::newRow("Success") << 1 << 0 << QStringLiteral("ok");
        // A conflict turns "ok" into "information" for the same status 1.
        QTest::newRow("Success with a conflict") << 1 << 1 << QStringLiteral("information");
        QTest::newRow("Queued") << 2 << 0 << QStringLiteral("sync");
        QTest::newRow("SyncRunning") << 3 << 0 << QStringLiteral("sync");
        QTest::newRow("Paused") << 4 << 0 << QStringLiteral("pause");
        QTest::newRow("Offline") << 5 << 0 << QStringLiteral("offline");
        QTest::newRow("Problem") << 6 << 0 << QStringLiteral("information");
        // Three conflicts do not soften an error: the icon remains "error".
        QTest::newRow("Error") << 7 << 3 << QStringLiteral("error");
        QTest::newRow("SetupError") << 8 << 0 << QStringLiteral("error");
    }
    void syncStateIconName()
    {
        QFETCH(int, status);
        QFETCH(int, conflicts);
        QFETCH(QString, name);
        QCOMPARE(Theme::instance()->syncStateIconName(FakeResult{status, conflicts}), name);
    }

    void trayIcons()
    {
        // Covers the same statuses, 0 to 8, as the icon name table. It asks only that an icon
        // exists, and the message gives the status number because a loop has no row name.
        for (int status = 0; status <= 8; ++status) {
            QVERIFY2(!Theme::instance()->themeTrayIcon(FakeResult{status, 0}, Resources::IconType::BrandedIcon).isNull(),
                qPrintable(QString::number(status)));
        }
    }

    void themeChangeIsForwarded()
    {
        // The spy has to be connected before the event is sent, or it would miss the signal.
        QSignalSpy spy(Theme::instance(), &Theme::themeChanged);
        QEvent change(QEvent::ThemeChange);
        // Not qApp: with the widgets' test header in, it names a QApplication, which this application is not.
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        // sendEvent() delivers synchronously, so the count is final here without running an event
        // loop.
        QCOMPARE(spy.count(), 1);
    }
};

int main(int argc, char **argv)
{
    // Decided before an application object exists, because a process can hold only one at a time
    // and its type determines whether a GUI platform is loaded.
    if (argc > 1 && qstrcmp(argv[1], consoleArg) == 0) {
        QCoreApplication app(argc, argv);
        fputs(qPrintable(Theme::instance()->aboutVersions(Theme::VersionFormat::OneLiner)), stdout);
        return 0;
    }
    // Takes Qt's own options, such as -platform, out of argc and argv, so qExec() below sees only
    // the remaining ones.
    QGuiApplication app(argc, argv);
    TestTheme t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_theme.moc"
