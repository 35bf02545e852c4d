/*
 * Runs the socket server inside the test process and talks to it over its real socket, sending raw
 * bytes or lines and comparing the reply lines. Every test function and data row gets a new server
 * and a connected client, while the surrounding environment is built once and shared. The protocol
 * tables feed one driver that writes a row's chunks in turn and closes with a VERSION request,
 * whose answer marks the end of the replies. Further tests cover icon encoding, the line length
 * limit, socket access rights, peers of another user and server shutdown.
 */
#include "support/gui/guitestenvironment.h"
#include "support/otheruserpeer.h"

#include "folderman/folderman.h"
#include "shellclient.h"
#include "socketapi/socketapi.h"
#include "theme/theme.h"
#include "version/version.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
// The process id is the test's own because the server runs in this process. The line serves both
// as an expected reply and as a marker for how far the server has got.
QString versionLine()
{
    return QStringLiteral("VERSION:%1:1.1:%2").arg(Version::versionWithBuildNumber().toString()).arg(QCoreApplication::applicationPid());
}

}

// The line protocol of the shell-integration server, its dispatch and its error replies, with no sync folder.
class TestSocketApiProtocol : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::GuiTestEnvironment> _env;
    // Owns the server under test. Members are destroyed in reverse order, so the client goes
    // before this and the environment last.
    std::unique_ptr<FolderMan> _folderMan;
    std::unique_ptr<ShellClient> _client;

    // Connects a second client and waits for its VERSION answer, which shows that the server is
    // still accepting and serving. A failed check is recorded but returns only from this helper,
    // so the calling test runs on.
    void roundTrip()
    {
        ShellClient other;
        if (!other.connectTo(SocketApi::socketPath())) {
            QFAIL("a second client did not connect");
        }
        other.send(QStringLiteral("VERSION"));
        QVERIFY(!other.takeThrough([](const QString &line) { return line == versionLine(); }).isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        _env = std::make_unique<Test::GuiTestEnvironment>();
        QVERIFY(_env->isValid());
    }

    // Qt Test calls this before every test function and every data row, so no half-read line or
    // dropped connection carries over. The server has to be listening before the client connects.
    void init()
    {
        _folderMan = FolderMan::createInstance();
        _folderMan->socketApi()->startShellIntegration();
        QVERIFY(_folderMan->socketApi()->isListening());
        _client = std::make_unique<ShellClient>();
        QVERIFY(_client->connectTo(SocketApi::socketPath()));
    }

    void cleanup()
    {
        // The client disconnects before its server is destroyed. Objects handed to deleteLater are
        // then deleted at once, so that none lives on into the next row's server.
        _client.reset();
        _folderMan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The socket lives in the user's runtime folder and is the user's alone.
    void socketIsTheUsers()
    {
        const QFileInfo socket(SocketApi::socketPath());
        QCOMPARE(socket.absolutePath(), QFileInfo(_env->runtimePath()).absoluteFilePath());
        QCOMPARE(socket.fileName(), QStringLiteral("%1-%2").arg(Theme::instance()->appName(), qEnvironmentVariable("USER")));
        struct stat status = {};
        QCOMPARE(stat(QFile::encodeName(socket.absoluteFilePath()).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        // Masks out all but the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves
        // 0050 and fails.
        QCOMPARE(status.st_mode & (S_IRWXG | S_IRWXO), 0u);
        QCOMPARE(status.st_uid, getuid());
    }

    // Each row holds the chunks to write, in order, and the exact reply lines in order. The
    // closing VERSION reply that lines() asks for is not part of the expected list.
    void lines_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("expected");
        const QString version = versionLine();
        // The placeholder takes the command word as the server looks it up, in upper case.
        const QString notFound = QStringLiteral("ERROR:Function command_%1(QString,SocketListener*) not found");

        QTest::newRow("command word in any case") << QList<QByteArray>{"version\n"} << QStringList{version};
        QTest::newRow("an argument is ignored where none is used") << QList<QByteArray>{"VERSION:anything\n"} << QStringList{version};
        QTest::newRow("only the first colon separates")
            << QList<QByteArray>{"RETRIEVE_FILE_STATUS:/nowhere/a:b\n"} << QStringList{QStringLiteral("STATUS:NOP:/nowhere/a:b")};
        // Only the line feed ends a line, so a client that sends CRLF gets a lookup error with the
        // carriage return still in the name.
        QTest::newRow("a carriage return stays with the word")
            << QList<QByteArray>{"VERSION\r\n"} << QStringList{notFound.arg(QStringLiteral("VERSION\r"))};
        QTest::newRow("unknown command") << QList<QByteArray>{"FOO:x\n"} << QStringList{notFound.arg(QStringLiteral("FOO"))};
        // deleteLater is a slot that every QObject has. The word is upper-cased and prefixed with
        // command_ before the lookup, so a client cannot name an inherited slot.
        QTest::newRow("no way out of the command table")
            << QList<QByteArray>{"deleteLater\n"} << QStringList{notFound.arg(QStringLiteral("DELETELATER"))};
        QTest::newRow("two lines in one write")
            << QList<QByteArray>{"VERSION\nRETRIEVE_FOLDER_STATUS:/x\n"} << QStringList{version, QStringLiteral("STATUS:NOP:/x")};
        // The server has to keep "VERS" without answering until "ION" and the line feed arrive.
        QTest::newRow("a line split across writes") << QList<QByteArray>{"VERS", "ION\n"} << QStringList{version};
        // Sends e followed by the combining acute accent (bytes cc 81) and expects the single
        // character U+00E9 back.
        QTest::newRow("paths in NFC") << QList<QByteArray>{"RETRIEVE_FILE_STATUS:/x/Cafe\xcc\x81\n"}
                                      << QStringList{QStringLiteral("STATUS:NOP:/x/Caf\u00e9")};

        // An unknown async command gets two lines: the lookup error, then a REJECT carrying the
        // request's own id, here 1, so that the caller can match it.
        const QString asyncNotFound = QStringLiteral("ERROR:Function command_ASYNC_X(QSharedPointer<SocketApiJob>) not found");
        QTest::newRow("async request") << QList<QByteArray>{"ASYNC_X:1|{}\n"}
                                       << QStringList{asyncNotFound, QStringLiteral("REJECT|1|command not found")};
        // The trailing bar makes three parts of "1|{}|" where two are wanted. No REJECT follows in
        // this case, and the next line is still served.
        QTest::newRow("async argument count, and the lines after it")
            << QList<QByteArray>{"ASYNC_X:1|{}|\nVERSION\n"} << QStringList{asyncNotFound, QStringLiteral("ERROR:argument count is wrong"), version};

        // The slash becomes an underscore in the handler name but stays in the reply name, which
        // gains _RESULT. QJsonObject sorts its keys, so "arguments" comes before "id" in the text.
        QTest::newRow("V2 request without handler")
            << QList<QByteArray>{"V2/FOO:{\"id\":\"7\",\"arguments\":{}}\n"}
            << QStringList{QStringLiteral("ERROR:Function command_V2_FOO(QSharedPointer<SocketApiJobV2>) not found"),
                   QStringLiteral("V2/FOO_RESULT:{\"arguments\":{\"error\":\"command not found\"},\"id\":\"7\"}")};
        QTest::newRow("V2 in lower case") << QList<QByteArray>{"v2/list_accounts:{\"id\":\"2\"}\n"}
                                          << QStringList{QStringLiteral("V2/LIST_ACCOUNTS_RESULT:{\"arguments\":{\"accounts\":[]},\"id\":\"2\"}")};
        // A missing id does not stop the request; it comes back as an empty string.
        QTest::newRow("V2 without id") << QList<QByteArray>{"V2/LIST_ACCOUNTS:{}\n"}
                                       << QStringList{QStringLiteral("V2/LIST_ACCOUNTS_RESULT:{\"arguments\":{\"accounts\":[]},\"id\":\"\"}")};
        // Parses the same broken text as the row below sends, so the expected message follows Qt's
        // own wording instead of a copy of it.
        QJsonParseError unterminated;
        QJsonDocument::fromJson("{", &unterminated);
        QTest::newRow("bad JSON, and the lines after it")
            << QList<QByteArray>{"V2/LIST_ACCOUNTS:{\nVERSION\nV2/LIST_ACCOUNTS:{\"id\":\"3\"}\n"}
            << QStringList{QStringLiteral("ERROR:") + unterminated.errorString(), version,
                   QStringLiteral("V2/LIST_ACCOUNTS_RESULT:{\"arguments\":{\"accounts\":[]},\"id\":\"3\"}")};
        QTest::newRow("hydrating outside every folder")
            << QList<QByteArray>{"V2/HYDRATE_FILE:{\"id\":\"4\",\"arguments\":{\"fileId\":\"x\",\"file\":\"/nowhere/a\"}}\n"}
            << QStringList{QStringLiteral("V2/HYDRATE_FILE_RESULT:{\"arguments\":{\"error\":\"cannot hydrate unknown file\"},\"id\":\"4\"}")};

        // Without an argument the whole table is listed, and the order between BEGIN and END is
        // compared too.
        QTest::newRow("all strings") << QList<QByteArray>{"GET_STRINGS\n"}
                                     << QStringList{QStringLiteral("GET_STRINGS:BEGIN"), QStringLiteral("STRING:SHARE_MENU_TITLE:Share..."),
                                            QStringLiteral("STRING:CONTEXT_MENU_TITLE:") + Theme::instance()->appNameGUI(),
                                            QStringLiteral("STRING:COPY_PRIVATE_LINK_MENU_TITLE:Copy private link to clipboard"),
                                            QStringLiteral("STRING:EMAIL_PRIVATE_LINK_MENU_TITLE:Send private link by email..."),
                                            QStringLiteral("GET_STRINGS:END")};
        QTest::newRow("one string") << QList<QByteArray>{"GET_STRINGS:CONTEXT_MENU_TITLE\n"}
                                    << QStringList{QStringLiteral("GET_STRINGS:BEGIN"),
                                           QStringLiteral("STRING:CONTEXT_MENU_TITLE:") + Theme::instance()->appNameGUI(),
                                           QStringLiteral("GET_STRINGS:END")};
        // Unlike command words, keys are case-sensitive. An unknown key gives an empty block, so a
        // client waiting for END is not left hanging.
        QTest::newRow("string keys are exact") << QList<QByteArray>{"GET_STRINGS:context_menu_title\n"}
                                               << QStringList{QStringLiteral("GET_STRINGS:BEGIN"), QStringLiteral("GET_STRINGS:END")};
        QTest::newRow("share menu title") << QList<QByteArray>{"SHARE_MENU_TITLE\n"}
                                          << QStringList{QStringLiteral("SHARE_MENU_TITLE:Share with ") + Theme::instance()->appNameGUI()};
        QTest::newRow("menu outside every folder") << QList<QByteArray>{"GET_MENU_ITEMS:/nowhere/a.txt\n"}
                                                   << QStringList{QStringLiteral("GET_MENU_ITEMS:BEGIN"), QStringLiteral("GET_MENU_ITEMS:END")};
        QTest::newRow("share outside every folder")
            << QList<QByteArray>{"SHARE:/nowhere/a.txt\n"} << QStringList{QStringLiteral("SHARE:NOP:/nowhere/a.txt")};
    }

    void lines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, expected);
        for (const QByteArray &chunk : std::as_const(chunks)) {
            _client->write(chunk);
            // The server has taken the chunk in once another client has had its answer.
            roundTrip();
        }
        // Replies are compared in sequence, so once this last request is answered the row's
        // replies have all come in.
        _client->send(QStringLiteral("VERSION"));
        // Rows may expect version lines of their own. The bad JSON row expects one, so the wait is
        // for two.
        const auto versions = expected.count(versionLine()) + 1;
        QVERIFY(QTest::qWaitFor([&] { return _client->lines().count(versionLine()) == versions; }, 10000));
        QStringList got = _client->lines();
        // Drops the closing VERSION reply. Any surplus line from the server remains in the list
        // and fails the comparison.
        got.removeLast();
        QCOMPARE(got, expected);
    }

    // A size of -1 means that the request must fail; any other value is the side length of the
    // expected square image.
    void clientIcon_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<int>("size");
        QTest::newRow("no size") << QByteArray("{}") << -1;
        QTest::newRow("size 0 cannot be encoded") << QByteArray("{\"size\":0}") << -1;
        QTest::newRow("size 32") << QByteArray("{\"size\":32}") << 32;
        QTest::newRow("the largest size") << QByteArray::number(SocketApi::maxIconSize).prepend("{\"size\":").append("}") << SocketApi::maxIconSize;
        // The literal has to stay above SocketApi::maxIconSize; raising that limit to 8192 or more
        // would make this row wrong.
        QTest::newRow("size above the largest") << QByteArray("{\"size\":8192}") << -1;
    }

    void clientIcon()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(int, size);
        _client->write("V2/GET_CLIENT_ICON:{\"id\":\"icon\",\"arguments\":" + arguments + "}\n");
        const QString line = _client->takeStartingWith(QStringLiteral("V2/GET_CLIENT_ICON_RESULT:"));
        QVERIFY(!line.isEmpty());
        // Cuts at the first colon, the one that ends the reply name. The JSON after it has colons
        // of its own.
        const QJsonObject answer = QJsonDocument::fromJson(line.mid(line.indexOf(QLatin1Char(':')) + 1).toUtf8()).object();
        QCOMPARE(answer.value(QStringLiteral("id")).toString(), QStringLiteral("icon"));
        const QJsonObject result = answer.value(QStringLiteral("arguments")).toObject();
        // Compares the whole object, so an error reply must not carry a png value as well.
        if (size < 0) {
            QCOMPARE(result, QJsonObject({{QStringLiteral("error"), QStringLiteral("cannot get client icon")}}));
            return;
        }
        // Data that is not valid PNG gives a null image of size 0 by 0, which fails the size check
        // below.
        const QImage image = QImage::fromData(QByteArray::fromBase64(result.value(QStringLiteral("png")).toString().toLatin1()), "PNG");
        QCOMPARE(image.size(), QSize(size, size));
    }

    // A line may be long, a list of many long paths, but not without end: the client that goes past it is
    // dropped, and the others are served on.
    void longLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("dropped");
        const QByteArray request = "GET_MENU_ITEMS:";
        QByteArray paths;
        // Adds paths of 250 bytes (9 + 240 + 1) until the limit is reached or passed; the cut
        // after the loop then makes request and paths exactly maxLineLength bytes together.
        while (request.size() + paths.size() < SocketApi::maxLineLength) {
            paths += "/nowhere/" + QByteArray(240, 'p') + "\x1e";
        }
        paths.truncate(SocketApi::maxLineLength - request.size());
        // The limit does not count the line feed: exactly maxLineLength bytes before it are
        // accepted, and one byte more is refused in the next two rows.
        QTest::newRow("the longest line") << request + paths + "\n" << false;
        // Without a line feed the server must drop the client on length alone, not wait for the
        // line to end.
        QTest::newRow("no line feed past the longest") << request + paths + "p" << true;
        QTest::newRow("a line feed only past the longest") << request + paths + "p\n" << true;
    }

    void longLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, dropped);
        if (dropped) {
            // Has to be registered before the write. Qt Test also fails the test if the announced
            // warning never comes.
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral("^Dropping the connection .*: a line longer than %1 bytes$").arg(SocketApi::maxLineLength)));
        }
        _client->write(bytes);
        if (dropped) {
            QVERIFY(_client->waitForDisconnected(60s));
        } else {
            QCOMPARE(_client->takeBlock(QStringLiteral("GET_MENU_ITEMS:BEGIN"), QStringLiteral("GET_MENU_ITEMS:END"), 60s),
                (QStringList{QStringLiteral("GET_MENU_ITEMS:BEGIN"), QStringLiteral("GET_MENU_ITEMS:END")}));
            QVERIFY(_client->isConnected());
        }
        // Run in both cases: whether or not the first client was dropped, a new one must still be
        // served.
        roundTrip();
    }

    // A peer of another user does not get through the socket's access rights; where it does, the server
    // refuses it by its user id and answers nothing.
    void peerOfAnotherUser_data() { Test::addPeerOfAnotherUserRows(); }

    void peerOfAnotherUser()
    {
        QFETCH(bool, openToEveryone);
        QFETCH(int, outcome);
        // Switching to another user id needs root, so the rows are skipped in an ordinary run.
        if (!Test::canActAsOtherUser()) {
            QSKIP("only root can act as another user");
        }
        const QByteArray runtime = QFile::encodeName(_env->runtimePath());
        const QByteArray socket = QFile::encodeName(SocketApi::socketPath());
        // Opens the folder for traversal and the socket for connecting, so that the peer gets as
        // far as the server's user id check. Otherwise the file permissions stop it first and no
        // warning is expected.
        if (openToEveryone) {
            QCOMPARE(chmod(runtime.constData(), 0711), 0);
            QCOMPARE(chmod(socket.constData(), 0777), 0);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refusing a connection of another user: 65534$")));
        }
        const int got = int(Test::connectAsOtherUser(socket, "VERSION\n"));
        // Restored before the comparison, because a failing QCOMPARE returns at once and the
        // runtime folder is shared with the tests that follow.
        chmod(runtime.constData(), 0700);
        QCOMPARE(got, outcome);
        // The user's own client goes on as before.
        _client->send(QStringLiteral("VERSION"));
        QCOMPARE(_client->takeStartingWith(QStringLiteral("VERSION:")), versionLine());
    }

    // The server goes without a farewell: its clients see the connection end.
    void serverGoesAway()
    {
        ShellClient second;
        QVERIFY(second.connectTo(SocketApi::socketPath()));
        // The answered request proves that the server has taken this connection on, and taking the
        // reply leaves the line list empty for the check at the end.
        _client->send(QStringLiteral("VERSION"));
        QCOMPARE(_client->takeStartingWith(QStringLiteral("VERSION:")), versionLine());
        // Destroys the server while both clients are connected. cleanup() resets the pointer
        // again, which does nothing on an empty one.
        _folderMan.reset();
        QVERIFY(_client->waitForDisconnected());
        QVERIFY(second.waitForDisconnected());
        QVERIFY(_client->lines().isEmpty());
        QVERIFY(second.lines().isEmpty());
    }
};

// Supplies main() with an application object, which the socket events need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSocketApiProtocol)
#include "tst_socketapiprotocol.moc"
