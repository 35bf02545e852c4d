/*
 * Feeds argument lists to readCommandLine and compares the outcome, the options and the text that
 * come back. One table covers arguments that let the program start, the other those that end it
 * with help, a version, an error or a conflict. The last two tests look at the wording of the help
 * and at the message box that shows such text. The lists are passed in directly, so the test's own
 * command line plays no part.
 */
#include "support/gui/dialoganswerer.h"

#include "main/commandlineoptions.h"

#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>

using namespace HVX;

// Needed so that an outcome can be a column of a data table and be fetched again.
Q_DECLARE_METATYPE(ReadCommandLine::Outcome)

class TestCommandLineOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each option's field, and what sets nothing.
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Names all the fields expected to be set, joined by spaces in the order in which
        // options() collects them. A field that is set but not listed fails the row as well.
        QTest::addColumn<QString>("fields");
        QTest::newRow("nothing") << QStringList{} << QString();
        QTest::newRow("-s") << QStringList{u"-s"_qs} << u"show"_qs;
        QTest::newRow("--show") << QStringList{u"--show"_qs} << u"show"_qs;
        QTest::newRow("--showsettings") << QStringList{u"--showsettings"_qs} << u"show"_qs;
        QTest::newRow("-q") << QStringList{u"-q"_qs} << u"quit"_qs;
        QTest::newRow("--quit") << QStringList{u"--quit"_qs} << u"quit"_qs;
        // The lone dash is taken as the value of --logfile and not as another option.
        QTest::newRow("logfile to stdout") << QStringList{u"--logfile"_qs, u"-"_qs} << u"logFile=-"_qs;
        QTest::newRow("logdir") << QStringList{u"--logdir"_qs, u"/tmp/logs"_qs} << u"logDir=/tmp/logs"_qs;
        QTest::newRow("logflush") << QStringList{u"--logflush"_qs} << u"logFlush"_qs;
        QTest::newRow("logdebug") << QStringList{u"--logdebug"_qs} << u"logDebug"_qs;
        // One argument sets two fields: --debug turns on logDebug as well as debugMode.
        QTest::newRow("debug") << QStringList{u"--debug"_qs} << u"logDebug debugMode"_qs;
        // An accepted --cmd leaves no mark in the fields, and the option before it keeps its
        // effect.
        QTest::newRow("cmd later") << QStringList{u"-s"_qs, u"--cmd"_qs} << u"show"_qs;
        // The doubled backslashes are C++ escapes: the argument and the expected path both hold
        // single ones.
        QTest::newRow("open in ordivo keeps backslashes") << QStringList{u"--open-in-ordivo"_qs, u"C:\\Docs\\PEL-7"_qs}
                                                          << u"openInOrdivoPath=C:\\Docs\\PEL-7"_qs;
        QTest::newRow("publish") << QStringList{u"--ordivo-publish"_qs, u"/docs/future"_qs} << u"ordivoPublishPath=/docs/future"_qs;
        QTest::newRow("last value wins") << QStringList{u"--logfile"_qs, u"a"_qs, u"--logfile"_qs, u"b"_qs} << u"logFile=b"_qs;
        // Words that are not options are accepted and ignored. The second is one argument that
        // merely contains --quit, so quit stays unset.
        QTest::newRow("bare words") << QStringList{u"notes.txt"_qs, u"x|--quit"_qs} << QString();
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, fields);
        // The first element stands for the program, as in argv, and the arguments under test
        // follow it.
        const auto read = readCommandLine(QStringList{u"/usr/bin/pelmordocs"_qs} + arguments);
        QCOMPARE(read.outcome, ReadCommandLine::Outcome::Options);
        const auto &o = read.options;
        QStringList set;
        auto flag = [&set](bool value, const char *name) {
            if (value) {
                set.append(QLatin1String(name));
            }
        };
        // A text field counts as set only when it is not empty, so this cannot tell an option
        // given an empty value from one not given at all.
        auto text = [&set](const QString &value, const char *name) {
            if (!value.isEmpty()) {
                set.append(QLatin1String(name) + QLatin1Char('=') + value);
            }
        };
        flag(o.show, "show");
        flag(o.quit, "quit");
        text(o.logDir, "logDir");
        text(o.logFile, "logFile");
        flag(o.logFlush, "logFlush");
        flag(o.logDebug, "logDebug");
        flag(o.debugMode, "debugMode");
        text(o.openInOrdivoPath, "openInOrdivoPath");
        text(o.ordivoPublishPath, "ordivoPublishPath");
        QCOMPARE(set.join(QLatin1Char(' ')), fields);
    }

    // What ends a start-up instead of running it.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ReadCommandLine::Outcome>("outcome");
        // Only a fragment that the returned text must contain. The version row gives none, so it
        // checks the outcome alone.
        QTest::addColumn<QString>("text");
        QTest::newRow("help") << QStringList{u"--help"_qs} << ReadCommandLine::Outcome::Help << u"--logfile <filename>"_qs;
        QTest::newRow("version") << QStringList{u"--version"_qs} << ReadCommandLine::Outcome::Version << QString();
        QTest::newRow("unknown") << QStringList{u"--bogus"_qs} << ReadCommandLine::Outcome::Error << u"bogus"_qs;
        // Option names are case sensitive, and the error repeats the name as it was typed.
        QTest::newRow("cmd in other case") << QStringList{u"--CMD"_qs} << ReadCommandLine::Outcome::Error << u"CMD"_qs;
        // The option takes no value, so attaching one is an error, whereas the plain --cmd above
        // is accepted.
        QTest::newRow("cmd with a value") << QStringList{u"--cmd=x"_qs} << ReadCommandLine::Outcome::Error << u"cmd"_qs;
        QTest::newRow("ordivo path missing") << QStringList{u"--open-in-ordivo"_qs} << ReadCommandLine::Outcome::Error << u"open-in-ordivo"_qs;
        QTest::newRow("logfile, logdir") << QStringList{u"--logfile"_qs, u"a"_qs, u"--logdir"_qs, u"b"_qs} << ReadCommandLine::Outcome::Conflict
                                         << u"--logfile and --logdir are mutually exclusive"_qs;
        // The reverse order gives the same message, so its wording does not depend on which option
        // came first.
        QTest::newRow("logdir, logfile") << QStringList{u"--logdir"_qs, u"b"_qs, u"--logfile"_qs, u"a"_qs} << ReadCommandLine::Outcome::Conflict
                                         << u"--logfile and --logdir are mutually exclusive"_qs;
    }

    void outcomes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ReadCommandLine::Outcome, outcome);
        QFETCH(QString, text);
        const auto read = readCommandLine(QStringList{u"pelmordocs"_qs} + arguments);
        QCOMPARE(read.outcome, outcome);
        QVERIFY2(read.text.contains(text), qPrintable(read.text));
    }

    // The help names the visible options and hides the legacy and the Ordivo ones.
    void helpText()
    {
        const QString help = readCommandLine({u"pelmordocs"_qs, u"-h"_qs}).text;
        for (const auto *shown : {"--show", "--quit", "--logdir <name>", "--logflush", "--logdebug", "--debug", "--cmd", "File synchronization desktop utility.",
                 "For more information, see https://"}) {
            QVERIFY2(help.contains(QLatin1String(shown)), shown);
        }
        // These options still work, as the rows for them in options_data show. They are only left
        // out of the help.
        for (const auto *hidden : {"showsettings", "open-in-ordivo", "ordivo-publish"}) {
            QVERIFY2(!help.contains(QLatin1String(hidden)), hidden);
        }
    }

    // The conflict's message: its text escaped, in a fixed-pitch block at least 80 characters wide.
    void helpMessageBox()
    {
        auto *answerer = Test::DialogAnswerer::instance();
        QString shown;
        // Connected before the box opens, and the text is copied at that moment, so nothing reads
        // the box after it has closed.
        const auto connection = connect(answerer, &Test::DialogAnswerer::dialogOpened, this, [&shown](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                shown = box->text();
            }
        });
        // The answer has to be queued before the call that opens the box.
        answerer->answerNextWith(QDialogButtonBox::Ok);
        showHelpMessage(u"a <b> & c"_qs);
        // The lambda holds a reference to a local string while the answerer is a shared instance,
        // so the connection must not outlast this function.
        disconnect(connection);
        QVERIFY(answerer->unanswered().isEmpty());
        // The ampersand and the angle brackets must each be escaped exactly once. The second block
        // holds 80 spaces that do not wrap, which sets the minimum width, while the first block
        // may wrap long lines.
        QCOMPARE(shown,
            u"<qt><pre style='white-space:pre-wrap'>a &lt;b&gt; &amp; c</pre><pre>"_qs + QString(80, QLatin1Char(' ')) + u"</pre></qt>"_qs);
    }
};

QTEST_MAIN(TestCommandLineOptions)
#include "tst_commandlineoptions.moc"
