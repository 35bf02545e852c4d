/*
 * Checks how showInFileManager reaches the desktop: by a D-Bus call to the file manager where one
 * answers, otherwise by opening the folder as a URL. FakeFileManager takes the calls on a private
 * session bus and keeps them, while UrlRecorder catches the opened URLs. init puts the fake on the
 * bus and cleanup takes it off, so a test that wants none stops it itself. The command line for
 * Explorer is checked as plain text, without starting anything.
 */
#include "filemanager/showinfilemanager.h"
#include "qml/hvutils.h"

#include "support/gui/guitestutils.h"
#include "support/gui/privatesessionbus.h"
#include "support/gui/urlrecorder.h"
#include "support/testutils.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusContext>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <functional>

using namespace HVX;

namespace {

const QString service = u"org.freedesktop.FileManager1"_qs;
const QString objectPath = u"/org/freedesktop/FileManager1"_qs;

// The desktop's file manager as the session bus offers it; it keeps the calls it gets.
class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    struct Call
    {
        QString method;
        QStringList uris;
        QString startupId;
    };
    QList<Call> calls;
    // Makes each call end in an error reply, after it has been recorded.
    bool broken = false;

public Q_SLOTS:
    // Callers on the bus find these slots by name and argument types, so both must stay as the
    // interface has them: a list of strings and a string.
    void ShowItems(const QStringList &uris, const QString &startupId) { record(u"ShowItems"_qs, uris, startupId); }
    void ShowFolders(const QStringList &uris, const QString &startupId) { record(u"ShowFolders"_qs, uris, startupId); }
    void ShowItemProperties(const QStringList &uris, const QString &startupId) { record(u"ShowItemProperties"_qs, uris, startupId); }

private:
    // Keeps the call first, so that a test can tell a failed call from one that never came.
    // sendErrorReply works only while a slot is handling a D-Bus call, and its error takes the
    // place of the usual empty reply.
    void record(const QString &method, const QStringList &uris, const QString &startupId)
    {
        calls.append({method, uris, startupId});
        if (broken) {
            sendErrorReply(QDBusError::Failed, u"the file manager is broken"_qs);
        }
    }
};

QString fileUri(const QString &path)
{
    // The name "Report 100% #1.txt" becomes "Report%20100%25%20%231.txt"; left as it is, the #
    // would begin a fragment.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

}

class TestShowInFileManager : public QObject
{
    Q_OBJECT

    const Test::PrivateSessionBus &_bus;
    QTemporaryDir _dir;
    FakeFileManager _fileManager;
    QString _file;
    QString _folder;

    // Qt keeps connections by name, so starting and stopping get the same one, which is separate
    // from QDBusConnection::sessionBus().
    QDBusConnection fileManagerConnection() const { return QDBusConnection::connectToBus(_bus.address(), u"file manager"_qs); }

    bool startFileManager()
    {
        auto connection = fileManagerConnection();
        // The object comes first: once the service name is on the bus, a caller may reach for it
        // at once.
        return connection.registerObject(objectPath, &_fileManager, QDBusConnection::ExportAllSlots) && connection.registerService(service);
    }

    void stopFileManager()
    {
        auto connection = fileManagerConnection();
        connection.unregisterService(service);
        connection.unregisterObject(objectPath);
    }

public:
    explicit TestShowInFileManager(const Test::PrivateSessionBus &bus)
        : _bus(bus)
    {
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_bus.isRunning(), qPrintable(_bus.errorString()));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // Resolved, because the temporary folder may itself lie behind a link and the expected
        // paths have links resolved. The blank and the umlaut, like the % and # of the file, put
        // the URI encoding to the test.
        _folder = QDir(_dir.path()).canonicalPath() + u"/My Files Ärger"_qs;
        QVERIFY(QDir().mkpath(_folder));
        _file = Test::writeFile(_folder, u"Report 100% #1.txt"_qs, "report");
        QVERIFY(!_file.isEmpty());
        QVERIFY(QFile::link(_file, _dir.filePath(u"link.txt"_qs)));
    }

    void init()
    {
        Test::failOnUnexpectedWarnings();
        _fileManager.calls.clear();
        _fileManager.broken = false;
        QVERIFY(startFileManager());
    }

    // Also runs after tests that stopped the fake themselves; the second stop finds nothing to
    // remove and its results are ignored.
    void cleanup() { stopFileManager(); }

    void fileManagerCall_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file") << _file << u"ShowItems"_qs << _file;
        QTest::newRow("folder") << _folder << u"ShowFolders"_qs << _folder;
        QTest::newRow("folder with a trailing slash") << _folder + u"/"_qs << u"ShowFolders"_qs << _folder;
        QTest::newRow("dots resolved") << _folder + u"/../My Files Ärger/./Report 100% #1.txt"_qs << u"ShowItems"_qs << _file;
        QTest::newRow("link resolved") << _dir.filePath(u"link.txt"_qs) << u"ShowItems"_qs << _file;
    }

    void fileManagerCall()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(QString, shown);
        Test::UrlRecorder browser;
        showInFileManager(path);
        QTRY_COMPARE(_fileManager.calls.size(), 1);
        const auto &call = _fileManager.calls.first();
        QCOMPARE(call.method, method);
        QCOMPARE(call.uris, QStringList({fileUri(shown)}));
        QVERIFY(call.startupId.isEmpty());
        QVERIFY(browser.urls().isEmpty());
    }

    void missingPathShowsNothing()
    {
        Test::UrlRecorder browser;
        showInFileManager(_folder + u"/gone.txt"_qs);
        showInFileManager(QString());
        // Calls arrive in order: once the next one is there, the ones before it would be too.
        showInFileManager(_file);
        QTRY_COMPARE(_fileManager.calls.size(), 1);
        QCOMPARE(_fileManager.calls.first().uris, QStringList({fileUri(_file)}));
        QVERIFY(browser.urls().isEmpty());
    }

    void fromQml()
    {
        QmlUtils::HVUtils().showInFileManager(_folder);
        QTRY_COMPARE(_fileManager.calls.size(), 1);
        QCOMPARE(_fileManager.calls.first().method, u"ShowFolders"_qs);
    }

    // Without a file manager on the bus, the desktop opens the folder.
    void withoutFileManager_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("file") << _file;
        QTest::newRow("folder") << _folder;
    }

    void withoutFileManager()
    {
        QFETCH(QString, path);
        stopFileManager();
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value());
        Test::UrlRecorder browser;
        showInFileManager(path);
        // A file opens its parent folder, a folder opens itself. The URL must be there when the
        // function returns, unlike with a broken file manager, whose error reply has to arrive
        // first.
        QCOMPARE(browser.urls(), QList<QUrl>({QUrl::fromLocalFile(_folder)}));
        QVERIFY(_fileManager.calls.isEmpty());

        showInFileManager(_folder + u"/gone"_qs);
        // Still the one URL from before: a missing path does not open its parent.
        QCOMPARE(browser.urls().size(), 1);
    }

    void brokenFileManager()
    {
        _fileManager.broken = true;
        Test::UrlRecorder browser;
        // Has to be announced before the call: otherwise the warning would fail the test, and now
        // its absence would.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"The file manager did not answer"_qs));
        showInFileManager(_file);
        QTRY_COMPARE(browser.urls(), QList<QUrl>({QUrl::fromLocalFile(_folder)}));
        QCOMPARE(_fileManager.calls.size(), 1);
    }

    void explorerCommandLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<QString>("arguments");
        // Slashes become backslashes and only the path is quoted; /select, stays outside the
        // quotes and is left out for a folder.
        QTest::newRow("file") << u"C:/Data/Report.txt"_qs << false << u"/select,\"C:\\Data\\Report.txt\""_qs;
        QTest::newRow("folder") << u"C:/Data"_qs << true << u"\"C:\\Data\""_qs;
        QTest::newRow("blanks stay inside the quotes") << u"C:/My Data/A B.txt"_qs << false << u"/select,\"C:\\My Data\\A B.txt\""_qs;
    }

    void explorerCommandLine()
    {
        QFETCH(QString, path);
        QFETCH(bool, isDirectory);
        QFETCH(QString, arguments);
        QCOMPARE(explorerArguments(path, isDirectory), arguments);
    }
};

int main(int argc, char **argv)
{
    // Before anything of the process reaches for the session bus.
    HVX::Test::PrivateSessionBus bus;
    // Locals are destroyed in reverse order: the test, then the application, and the bus last, so
    // it outlives both.
    QApplication app(argc, argv);
    TestShowInFileManager test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_showinfilemanager.moc"
