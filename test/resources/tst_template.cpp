/*
 * Checks the template renderer and the HTML escaping, first with small data rows and then with the
 * two real templates, the login result page and the wizard style sheet. The rows fix the rules: a
 * placeholder is @{NAME}, an unknown name disappears, inserted values are rendered again, and a
 * name met inside its own value stays as text. The escaping works together with this, since it
 * also encodes the characters that make a placeholder, so foreign text cannot start a second pass.
 * No loader is created here, so the templates must already be registered when the slots run.
 */
#include "resources/template.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

using namespace HVX::Resources;

using Values = QMap<QAnyStringView, QAnyStringView>;
// The test data table stores its columns as meta types. The alias is needed because the comma in
// the map type would split the macro's argument. The map holds string views, not copies, so the
// strings behind them must outlive it; the rows use literals for that reason.
Q_DECLARE_METATYPE(Values)

class TestTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testRender_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("expected");

        QTest::newRow("missing value disappears") << u"@{A}-@{B}"_qs << Values{{u"A", u"x"}} << u"x-"_qs;
        QTest::newRow("all occurrences") << u"@{A} and @{A}"_qs << Values{{u"A", u"y"}} << u"y and y"_qs;
        // "a" is not found among the values, so the placeholder counts as missing and nothing is
        // left.
        QTest::newRow("keys are case-sensitive") << u"@{a}"_qs << Values{{u"A", u"y"}} << QString();
        // An empty name makes no placeholder, even when the map has a value for it.
        QTest::newRow("empty key") << u"@{}"_qs << Values{{u"", u"y"}} << u"@{}"_qs;
        // A name cannot contain braces: neither "A" nor "{A}" is replaced here.
        QTest::newRow("nested braces") << u"@{{A}}"_qs << Values{{u"A", u"y"}, {u"{A}", u"n"}} << u"@{{A}}"_qs;
        QTest::newRow("escaped braces") << u"@\\{A\\}"_qs << Values{{u"A", u"y"}} << u"@\\{A\\}"_qs;
        QTest::newRow("blank in key") << u"<@{MY KEY}>"_qs << Values{{u"MY KEY", u"v"}} << u"<v>"_qs;
        QTest::newRow("second pass") << u"@{A}"_qs << Values{{u"A", u"@{B}"}, {u"B", u"z"}} << u"z"_qs;
        // Goes from [@{A}] to [@{B}@{B}], then [@{C}@{C}], then [cc]. B appears twice side by
        // side, which is a repetition and not a cycle, so both are expanded.
        QTest::newRow("three levels") << u"[@{A}]"_qs << Values{{u"A", u"@{B}@{B}"}, {u"B", u"@{C}"}, {u"C", u"c"}}
                                      << u"[cc]"_qs;
        QTest::newRow("no placeholders") << u"plain text @ { }"_qs << Values{{u"A", u"y"}} << u"plain text @ { }"_qs;
        QTest::newRow("empty template") << QString() << Values{{u"A", u"y"}} << QString();
        // Key and value come in Latin-1 and UTF-8, while the template is UTF-16: lookup has to
        // compare characters, not bytes.
        QTest::newRow("value of other encodings") << u"@{K}"_qs << Values{{QLatin1String("K"), QUtf8StringView("è")}}
                                                  << u"è"_qs;
        // Values that refer to themselves stay as they are, so rendering ends.
        QTest::newRow("self cycle") << u"<@{A}>"_qs << Values{{u"A", u"a@{A}"}} << u"<a@{A}>"_qs;
        // A becomes 1@{B}, B adds 2@{A}, and there A is already being expanded, so it stays:
        // 12@{A}.
        QTest::newRow("two-key cycle") << u"@{A}"_qs << Values{{u"A", u"1@{B}"}, {u"B", u"2@{A}"}} << u"12@{A}"_qs;
        QTest::newRow("body quoting its own placeholder")
            << u"<p>@{CONTENT}</p>"_qs << Values{{u"CONTENT", u"server said @{CONTENT}"}} << u"<p>server said @{CONTENT}</p>"_qs;
    }

    void testRender()
    {
        QFETCH(QString, templ);
        QFETCH(Values, values);
        QFETCH(QString, expected);
        QCOMPARE(Template::renderTemplate(templ, values), expected);
    }

    void testMissingFile()
    {
        // Opening a missing template logs a critical message and rendering goes on. The message is
        // announced beforehand, and the test also fails if it does not come.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"ASSERT: \"f.open\\(QFile::ReadOnly\\)\""_qs));
        QCOMPARE(Template::renderTemplateFromFile(u":/client/resources/no/such.html.in"_qs, {{u"A", u"y"}}), QString());
    }

    void testHtmlEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Login failed"_qs << u"Login failed"_qs;
        QTest::newRow("markup") << u"<b>\"x\" & y</b>"_qs << u"&lt;b&gt;&quot;x&quot; &amp; y&lt;/b&gt;"_qs;
        // Encoded as character references, the text reads the same in a browser but no longer
        // looks like a placeholder to the renderer.
        QTest::newRow("placeholder") << u"@{TITLE}"_qs << u"&#64;&#123;TITLE&#125;"_qs;
        QTest::newRow("non-ascii") << u"è ü 日本"_qs << u"è ü 日本"_qs;
    }

    void testHtmlEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Template::htmlEscaped(text), expected);
    }

    void testLoginResultPage()
    {
        QFile logo(u":/client/Veltaro/theme/universal/wizard_logo.svg"_qs);
        QVERIFY(logo.open(QFile::ReadOnly));
        // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
        const QString icon = QString::fromLatin1(logo.readAll().toBase64());
        // Texts from the server or the identity provider are escaped by the caller before they enter the page.
        const QString serverText = Template::htmlEscaped(u"<script>alert(1)</script> @{TITLE} è"_qs);
        // Just the server's text is escaped. Escaping the finished content would turn the
        // heading's own tags into visible text.
        const QString content = u"<h1>Accesso non riuscito</h1><p>"_qs + serverText + u"</p>"_qs;
        const QString title = Template::htmlEscaped(u"Errore <403>"_qs);

        // The map refers to title, content and icon without copying them, so these must be named
        // variables that live until the call returns.
        const QString page = Template::renderTemplateFromFile(u":/client/resources/oauth/oauth.html.in"_qs,
            {{u"TITLE", title}, {u"CONTENT", content}, {u"ICON", icon}, {u"BACKGROUND_COLOR", u"#123d22"},
                {u"FONT_COLOR", u"#ffffff"}});

        // Holds although the server text contained @{TITLE}, because its characters were encoded
        // before rendering.
        QVERIFY(!page.contains(u"@{"));
        QVERIFY(page.contains(u"<html lang=\"it\">"));
        QVERIFY(page.contains(u"<meta charset=\"utf-8\">"));
        QVERIFY(page.contains(u"<title>Errore &lt;403&gt;</title>"));
        QVERIFY(page.contains(u"background-color: #123d22;"));
        QVERIFY(page.contains(u"color: #ffffff;"));
        QVERIFY(page.contains(u"src=\"data:image/svg+xml;base64,"_qs + icon + u"\""_qs));
        QVERIFY(page.contains(u"<h1>Accesso non riuscito</h1>"));
        QVERIFY(!page.contains(u"<script>"));
        // Escaped once and not twice: a second pass would have turned each "&" into "&amp;".
        QVERIFY(page.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &#64;&#123;TITLE&#125; è"));
        // The logo comes before the message.
        QVERIFY(page.indexOf(u"<img") < page.indexOf(u"<h1>"));
    }

    void testWizardStyleSheet()
    {
        const QString style = Template::renderTemplateFromFile(
            u":/client/resources/wizard/style.qss"_qs, {{u"WIZARD_BACKGROUND_COLOR", u"#fafafa"}, {u"WIZARD_FONT_COLOR", u"#101010"}});
        QVERIFY(!style.contains(u"@{"));
        // The comment's escaped form is left alone.
        QVERIFY(style.contains(u"@\\{NAME\\}"));
        QVERIFY(style.contains(u"background-color: #fafafa;"));
        // The font colour is expected in exactly one rule, so using it in a second one means
        // changing this number.
        QCOMPARE(style.count(u"color: #101010;"), 1);
        QVERIFY(style.contains(u"background-color: palette(window);"));

        // Every rule applies below the content widget.
        QString rules = style;
        rules.remove(QRegularExpression(u"/\\*.*?\\*/"_qs, QRegularExpression::DotMatchesEverythingOption));
        rules.remove(QRegularExpression(u"\\{[^}]*\\}"_qs));
        // With comments and blocks gone only selectors are left, separated by commas or line
        // breaks. "#contentWidget A, #contentWidget B { ... }" counts as two.
        const auto selectors = rules.split(QRegularExpression(u"[,\\n]"_qs), Qt::SkipEmptyParts);
        int count = 0;
        for (const QString &selector : selectors) {
            if (selector.trimmed().isEmpty()) {
                continue;
            }
            ++count;
            QVERIFY2(selector.trimmed().startsWith(u"#contentWidget"), qPrintable(selector));
        }
        // Counts selectors, not blocks, and has to follow when the style sheet gains or loses one.
        // It also keeps the loop from passing with nothing to look at.
        QCOMPARE(count, 21);
    }
};

QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_template.moc"
