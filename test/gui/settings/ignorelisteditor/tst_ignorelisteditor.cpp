/*
 * Drives the ignore list editor through its widgets and dialogs and checks what it shows, what it
 * writes to the user's list and how the sync's matcher reads the result. QtTest runs init() and
 * cleanup() around each test and each data row. A test that needs a certain list writes it before
 * the editor is created, because the rows are read at that point. After OK the list is compared
 * byte by byte. A failed check inside a helper such as openEditor() or addPattern() leaves just
 * that helper; the calling test runs on.
 */
#include "settings/ignorelisteditor/ignorelisteditor.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"
#include "support/gui/settingsbridgerecorder.h"
#include "support/testutils.h"

#include "configfile/configfile.h"
#include "excludes/excludedfiles.h"
#include "resources/resourcesloader.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <memory>
#include <optional>

using namespace HVX;
using Test::DialogAnswerer;

namespace {

// The order is that of the first table rows, and the size is the offset at which userRows()
// starts, so both must match the editor.
const QStringList fixedPatterns = {u".csync_journal.db*"_qs, u"._sync_*.db*"_qs, u".sync_*.db*"_qs};

// One row as the user sees it.
struct Row
{
    // The defaulted comparison takes in all three fields, so a wrong lock or deletion tick fails a
    // QCOMPARE just as a wrong pattern does.
    QString pattern;
    bool deletable;
    bool readOnly;
    bool operator==(const Row &) const = default;
};

// Found by QtTest when a QCOMPARE of two rows fails; it frees the qstrdup() copy itself. {"*.bak",
// true, true} prints as "*.bak deletable read-only"; the last part brings its own space, so an
// unlocked row has none trailing.
char *toString(const Row &row)
{
    return qstrdup(qPrintable(QStringLiteral("%1 %2%3").arg(row.pattern, row.deletable ? u"deletable"_qs : u"kept"_qs,
        row.readOnly ? u" read-only"_qs : QString())));
}

// Asked anew on each call and not cached, since init() sets up new scratch settings for each test.
QString userList()
{
    return ConfigFile().excludeFile(ConfigFile::UserScope);
}

// The verdict of the sync's own exclude matcher on a name, reading only the user list.
CSYNC_EXCLUDE_TYPE verdict(const QString &name)
{
    // A new matcher per call, so no pattern from an earlier list can influence the answer. The
    // file is read during the call, hence the editor must have written it before.
    ExcludedFiles excludes;
    excludes.addExcludeFilePath(userList());
    excludes.reloadExcludeFiles();
    return excludes.traversalPatternMatch(name, CSyncEnums::ItemTypeFile);
}

}

// QtTest identifies data columns by metatype; roundTrip_data() has a column of this type.
Q_DECLARE_METATYPE(QList<Row>)

class TestIgnoreListEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::ScratchSettings> _settings;
    // Stands in for the folder side: it counts the notices that the excludes changed and hands out
    // the settings window that message boxes get as parent.
    std::unique_ptr<Test::SettingsBridgeRecorder> _folders;
    // Filled just by systemListIsReadOnly(). The other tests leave it empty and expect no system
    // rows between the fixed rows and the user's.
    std::optional<ResourcesLoader> _resources;
    // A test that opens the editor twice resets this first, so that the second window takes its
    // rows from the file and not from the first one.
    std::unique_ptr<IgnoreListEditor> _editor;

    // Looked up by object name in the current editor. The pointers end with that editor, so they
    // are fetched again at each use.
    QTableWidget *table() { return _editor->findChild<QTableWidget *>(u"tableWidget"_qs); }
    QPushButton *button(const char *name) { return _editor->findChild<QPushButton *>(QLatin1String(name)); }

    void openEditor()
    {
        _editor = std::make_unique<IgnoreListEditor>();
        _editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(_editor.get()));
    }

    // Reads the table from row `first` to the end: column 0 holds the pattern, column 1 the
    // deletion tick, and a disabled pattern cell counts as read-only.
    QList<Row> rows(int first = 0)
    {
        QList<Row> result;
        for (int row = first; row < table()->rowCount(); ++row) {
            const auto *pattern = table()->item(row, 0);
            const auto *deletable = table()->item(row, 1);
            const bool readOnly = !pattern->flags().testFlag(Qt::ItemIsEnabled);
            // Both cells of a row are locked or neither.
            if (readOnly == deletable->flags().testFlag(Qt::ItemIsEnabled)) {
                // A warning is enough to fail the test, because init() turns unexpected warnings
                // into failures; rows() can still return its list.
                qWarning("row %d is half read-only", row);
            }
            result.append({pattern->text(), deletable->checkState() == Qt::Checked, readOnly});
        }
        return result;
    }

    // The rows of the user list, after the fixed ones.
    QList<Row> userRows() { return rows(fixedPatterns.size()); }

    // Adds a pattern through the Add button and its input dialog, as a user types it.
    void addPattern(const QString &pattern)
    {
        // Done before the click, so that no dialog of an earlier step is taken for the one the
        // button opens.
        DialogAnswerer::instance()->clear();
        // The click has to return while the dialog is still open: it is filled in and answered
        // further down in this same function.
        QTest::mouseClick(button("addPushButton"), Qt::LeftButton);
        auto *input = qobject_cast<QInputDialog *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(input);
        QCOMPARE(input->windowTitle(), u"Add Ignore Pattern"_qs);
        QCOMPARE(input->labelText(), u"Add a new ignore pattern:"_qs);
        QVERIFY(input->textValue().isEmpty());
        input->setTextValue(pattern);
        QVERIFY(DialogAnswerer::press(input, QDialogButtonBox::Ok));
    }

    // Saves through the editor's own button box. unwritableList() uses it too and then waits for
    // the error box that follows.
    void pressOk()
    {
        QVERIFY(DialogAnswerer::press(_editor.get(), QDialogButtonBox::Ok));
    }

private Q_SLOTS:
    // The warning check comes first so that it covers the rest of the setup. The settings must be
    // in place before an editor asks for the path of the user list.
    void init()
    {
        Test::failOnUnexpectedWarnings();
        DialogAnswerer::instance()->clear();
        _settings = std::make_unique<Test::ScratchSettings>();
        QVERIFY(_settings->isValid());
        _folders = std::make_unique<Test::SettingsBridgeRecorder>();
    }

    // Runs after a failed test as well. The editor goes first, while the resources and the
    // recorder it may use still exist; the settings stay until init() replaces them.
    void cleanup()
    {
        _editor.reset();
        _resources.reset();
        _folders.reset();
    }

    // The journal patterns come first, locked, with the note where they come from.
    void fixedEntries()
    {
        openEditor();
        QCOMPARE(_editor->objectName(), u"HVX__IgnoreListEditor"_qs);
        QCOMPARE(_editor->windowTitle(), u"Ignored Files Editor"_qs);
        QCOMPARE(rows().mid(0, 3), (QList<Row>{{fixedPatterns[0], false, true}, {fixedPatterns[1], false, true}, {fixedPatterns[2], false, true}}));
        QCOMPARE(table()->item(0, 0)->toolTip(),
            u"This entry is provided by the system at %1 and cannot be modified in this view."_qs.arg(
                QDir::toNativeSeparators(ConfigFile::defaultExcludeFile())));

        // A locked row cannot be removed.
        QVERIFY(!button("removePushButton")->isEnabled());
        // The check above saw the button as the window opens; this one chooses a locked row, which
        // must not enable it either.
        table()->setCurrentCell(1, 0);
        QVERIFY(!button("removePushButton")->isEnabled());
    }

    // The system list is shown and never written.
    void systemListIsReadOnly()
    {
        // Loaded before the first read of the system list, which must not be empty for the
        // comparisons below to mean anything.
        _resources.emplace();
        const QByteArray systemList = Test::readFile(ConfigFile::defaultExcludeFile());
        QVERIFY(!systemList.isEmpty());
        openEditor();
        // No user list has been written here, so everything after the fixed rows comes from the
        // system list.
        const QList<Row> system = userRows();
        QVERIFY(!system.isEmpty());
        QCOMPARE(system.first(), (Row{u".VeltaroSync.log"_qs, true, true}));
        QVERIFY(std::all_of(system.cbegin(), system.cend(), [](const Row &row) { return row.readOnly; }));
        QVERIFY(system.contains(Row{u"*~"_qs, false, true}));
        // The list ends its lines in CR LF: neither its blank lines nor the CRs show.
        QVERIFY(systemList.contains("\r\n\r\n"));
        QVERIFY(std::none_of(system.cbegin(), system.cend(), [](const Row &row) { return row.pattern.isEmpty() || row.pattern.contains(u'\r'); }));

        pressOk();
        // Had OK copied the system rows into the user list, this would not be empty.
        QCOMPARE(Test::readFile(userList()), QByteArray());
        QCOMPARE(Test::readFile(ConfigFile::defaultExcludeFile()), systemList);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<Row>>("expected");

        // The comment and the blank line give no row. The directive locks the next pattern and the
        // leading "]" becomes the deletion tick, so "]*.bak" shows as "*.bak", ticked and locked;
        // "build/" is neither.
        QTest::newRow("comment, blank, read-only directive and deletion")
            << QByteArray("# my patterns\n\n#!readonly\n]*.bak\nbuild/\n")
            << QList<Row>{{u"*.bak"_qs, true, true}, {u"build/"_qs, false, false}};
        // Just the first "]" is the deletion mark: "]]odd" shows as "]odd", ticked. The backslash
        // of an escaped "#" is part of the shown pattern.
        QTest::newRow("escaped comment and doubled bracket")
            << QByteArray("\\#notes\n]]odd\n") << QList<Row>{{u"\\#notes"_qs, false, false}, {u"]odd"_qs, true, false}};
        // These lines precede no pattern, so they have no row to travel with and must still reach
        // the file again.
        QTest::newRow("lines after the last pattern are kept")
            << QByteArray("*.log\n# the end\n\n") << QList<Row>{{u"*.log"_qs, false, false}};
        QTest::newRow("directive only for the next pattern")
            << QByteArray("#!readonly\na\nb\n") << QList<Row>{{u"a"_qs, false, true}, {u"b"_qs, false, false}};
        // The CR must be dropped before a line is interpreted, or neither the directive nor "dos"
        // would compare equal.
        QTest::newRow("directive of a Windows file")
            << QByteArray("#!readonly\r\n]dos\r\n\r\nunix\n") << QList<Row>{{u"dos"_qs, true, true}, {u"unix"_qs, false, false}};
        QTest::newRow("non-ASCII") << QByteArray("Bücher/\n]Übersicht*\n")
                                   << QList<Row>{{u"Bücher/"_qs, false, false}, {u"Übersicht*"_qs, true, false}};
    }

    // The user's list shows as it is and OK writes back the same lines.
    void roundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<Row>, expected);
        QVERIFY(Test::writeFile(userList(), file));
        openEditor();
        QCOMPARE(userRows(), expected);
        // OK without a change must still write comments, blank lines and directives in their old
        // places, although the table shows none of them.
        pressOk();
        // Lines end in LF alone.
        QCOMPARE(Test::readFile(userList()), QByteArray(file).replace("\r\n", "\n"));
        // One OK gives one notice, so the folders are not told twice about the same change.
        QCOMPARE(_folders->excludesChangedCalls, 1);
    }

    void addedPatternsKeepTheirMeaning_data()
    {
        // "line" is the expected file content without its line end, "readBack" the row after
        // reopening, and "excluded" the matcher's verdict on "name", held as an int.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("allowDeletion");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Row>("readBack");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("excluded");

        QTest::newRow("plain") << u"*.tmp"_qs << false << QByteArray("*.tmp") << Row{u"*.tmp"_qs, false, false} << u"a.tmp"_qs
                               << int(CSYNC_EXCLUDE_BY_LIST);
        QTest::newRow("deletable") << u"*.tmp"_qs << true << QByteArray("]*.tmp") << Row{u"*.tmp"_qs, true, false} << u"a.tmp"_qs
                                   << int(CSYNC_EXCLUDE_AND_REMOVE);
        // Not a comment: the backslash stays in the list, the matcher takes it as an escape.
        QTest::newRow("leading hash") << u"#notes"_qs << false << QByteArray("\\#notes") << Row{u"\\#notes"_qs, false, false} << u"#notes"_qs
                                      << int(CSYNC_EXCLUDE_BY_LIST);
        // Written as typed it would turn into a deletable "odd"; as a one-character class it stays "]odd".
        QTest::newRow("leading bracket") << u"]odd"_qs << false << QByteArray("[\\]]odd") << Row{u"[\\]]odd"_qs, false, false} << u"]odd"_qs
                                         << int(CSYNC_EXCLUDE_BY_LIST);
        // With the tick set the mark itself comes first, so the typed bracket is already the
        // second character and needs no class around it.
        QTest::newRow("leading bracket, deletable")
            << u"]odd"_qs << true << QByteArray("]]odd") << Row{u"]odd"_qs, true, false} << u"]odd"_qs << int(CSYNC_EXCLUDE_AND_REMOVE);
        // Behind the "]" the hash no longer starts the line, so it is written without a backslash
        // and reads back as typed.
        QTest::newRow("leading hash, deletable")
            << u"#notes"_qs << true << QByteArray("]#notes") << Row{u"#notes"_qs, true, false} << u"#notes"_qs << int(CSYNC_EXCLUDE_AND_REMOVE);
    }

    // A pattern the user adds is written so that the editor and the sync read it back with the same meaning.
    void addedPatternsKeepTheirMeaning()
    {
        QFETCH(QString, typed);
        QFETCH(bool, allowDeletion);
        QFETCH(QByteArray, line);
        QFETCH(Row, readBack);
        QFETCH(QString, name);
        QFETCH(int, excluded);

        openEditor();
        addPattern(typed);
        // A new pattern is appended, so its row is the last one; the tick below is set there.
        const int row = table()->rowCount() - 1;
        // Until OK the table shows the pattern as typed and unticked. Escaping happens on writing,
        // when the state of the tick is known.
        QCOMPARE(userRows(), (QList<Row>{{typed, false, false}}));
        if (allowDeletion) {
            table()->item(row, 1)->setCheckState(Qt::Checked);
        }
        pressOk();
        QCOMPARE(Test::readFile(userList()), line + '\n');
        QCOMPARE(int(verdict(name)), excluded);
        // For "]odd" the name left over is "odd". A line written as plain "]odd" would match it
        // and remove it, so no match here proves the bracket was kept.
        if (typed.startsWith(u']') && !allowDeletion) {
            // Only the bracketed name: the rest alone is not taken.
            QCOMPARE(verdict(typed.mid(1)), CSYNC_EXCLUDE_NONE);
        }

        _editor.reset();
        openEditor();
        QCOMPARE(userRows(), QList<Row>{readBack});
        // Saved again unchanged, the list keeps its meaning.
        pressOk();
        // Guards against escaping twice: the row now reads "\#notes" or "[\]]odd" and must go out
        // exactly so.
        QCOMPARE(Test::readFile(userList()), line + '\n');
    }

    void emptyInputAddsNothing()
    {
        openEditor();
        addPattern(QString());
        QVERIFY(userRows().isEmpty());
        // Cancelled input adds nothing either.
        QTest::mouseClick(button("addPushButton"), Qt::LeftButton);
        auto *input = qobject_cast<QInputDialog *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(input);
        // Text is filled in so that Cancel, and not an empty input, is what keeps the row out.
        input->setTextValue(u"x"_qs);
        QVERIFY(DialogAnswerer::press(input, QDialogButtonBox::Cancel));
        QVERIFY(userRows().isEmpty());
    }

    // A removed pattern takes its comments with it; an edit in place is written.
    void removeAndEdit()
    {
        QVERIFY(Test::writeFile(userList(), "# first\na\n# second\nb\nc\n"));
        openEditor();
        // The rows are a, b and c at 3, 4 and 5. Once a is removed, b moves to 3 and c to 4, which
        // is why a + 1 means c below.
        const int a = fixedPatterns.size();
        table()->setCurrentCell(a, 0);
        QVERIFY(button("removePushButton")->isEnabled());
        QTest::mouseClick(button("removePushButton"), Qt::LeftButton);
        QCOMPARE(userRows(), (QList<Row>{{u"b"_qs, false, false}, {u"c"_qs, false, false}}));

        QVERIFY(table()->item(a + 1, 0)->flags().testFlag(Qt::ItemIsEditable));
        table()->item(a + 1, 0)->setText(u"*.c"_qs);
        pressOk();
        // "# first" left together with a, "# second" stayed above b, and the edited text took the
        // place of c.
        QCOMPARE(Test::readFile(userList()), QByteArray("# second\nb\n*.c\n"));
    }

    void cancelWritesNothing()
    {
        QVERIFY(Test::writeFile(userList(), "a\n"));
        openEditor();
        // The added row exists in the table alone; Cancel must drop it without touching the file
        // or notifying the folders.
        addPattern(u"b"_qs);
        QVERIFY(DialogAnswerer::press(_editor.get(), QDialogButtonBox::Cancel));
        QCOMPARE(Test::readFile(userList()), QByteArray("a\n"));
        QCOMPARE(_folders->excludesChangedCalls, 0);
    }

    // A list that cannot be written is reported and left as it is; the folders reload all the same.
    void unwritableList()
    {
        QWidget settingsWindow;
        _folders->setSettingsWindow(&settingsWindow);
        // A folder at the path of the list makes opening it for writing fail, whatever rights the
        // user running the test has.
        QVERIFY(QDir().mkpath(userList()));
        // Built here and not by openEditor(), because this editor needs a parent.
        _editor = std::make_unique<IgnoreListEditor>(&settingsWindow);
        _editor->show();
        addPattern(u"b"_qs);
        // The input dialog of addPattern() is forgotten, so the next one waited for is the error
        // box.
        DialogAnswerer::instance()->clear();
        pressOk();
        auto *box = qobject_cast<QMessageBox *>(DialogAnswerer::instance()->waitForDialog());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"Could not open file"_qs);
        QCOMPARE(box->text(), u"Cannot write changes to »%1«."_qs.arg(userList()));
        QCOMPARE(box->parentWidget(), &settingsWindow);
        QVERIFY(QFileInfo(userList()).isDir());
        QCOMPARE(_folders->excludesChangedCalls, 1);
        QVERIFY(DialogAnswerer::press(box, QDialogButtonBox::Ok));
        // The editor is owned by _editor and, as a child, by settingsWindow. It must be deleted
        // before that local window goes out of scope, or it would be deleted twice.
        _editor.reset();
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestIgnoreListEditor)
#include "tst_ignorelisteditor.moc"
