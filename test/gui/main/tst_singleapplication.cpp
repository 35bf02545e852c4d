#include "main/singleapplication.h"

#include "support/otheruserpeer.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <sys/stat.h>

using namespace HVX;
using namespace std::chrono_literals;

class TestSingleApplication : public QObject
{
    Q_OBJECT

    QTemporaryDir _runtime;
    int _count = 0;
    QString _name;

    // Sends from another thread, as a second process would, while this thread's event loop runs.
    static QFuture<bool> sendFromOtherThread(const QString &name, const QByteArray &message, std::chrono::milliseconds timeout = 5s)
    {
        return QtConcurrent::run([name, message, timeout] {
            SingleApplication second(name);
            return !second.isPrimaryInstance() && second.sendMessage(message, timeout);
        });
    }

    static bool finished(QFuture<bool> &future)
    {
        return QTest::qWaitFor([&future] { return future.isFinished(); }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_runtime.isValid());
        QVERIFY(QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toLocal8Bit());
    }

    void init() { _name = QStringLiteral("guard%1").arg(++_count); }

    // One holder at a time; its socket is for its user alone; the guard is free again once the holder is gone.
    void oneHolder()
    {
        {
            SingleApplication first(_name);
            QVERIFY(first.isPrimaryInstance());
            const QFileInfo socket(first.socketPath());
            QCOMPARE(socket.path(), _runtime.path());
            QVERIFY(socket.exists());
            QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
            SingleApplication second(_name);
            QVERIFY(!second.isPrimaryInstance());
        }
        SingleApplication next(_name);
        QVERIFY(next.isPrimaryInstance());
    }

    // A message arrives whole and once, whatever bytes it holds, and the sender learns that it did.
    void delivery()
    {
        SingleApplication first(_name);
        QSignalSpy received(&first, &SingleApplication::messageReceived);
        QByteArray message("MSG_PARSEOPTIONS:[\"a|b\"]\0tail", 30);
        message += QByteArray(100000, 'x');
        auto sent = sendFromOtherThread(_name, message);
        QVERIFY(finished(sent));
        QVERIFY(sent.result());
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), message);

        auto second = sendFromOtherThread(_name, "again");
        QVERIFY(finished(second));
        QVERIFY(second.result());
        QTRY_COMPARE(received.count(), 2);
    }

    // A holder whose own thread is busy (a long discovery, the clean-up of a quit) confirms a message at once all
    // the same, and hands it on once that thread gets to it.
    void confirmedWhileTheHolderIsBusy()
    {
        SingleApplication first(_name);
        QSignalSpy received(&first, &SingleApplication::messageReceived);
        auto sent = sendFromOtherThread(_name, "MSG_PARSEOPTIONS:[\"pelmordocs\",\"--quit\"]", 3s);
        // Busy without an event loop until the sender has its answer or gives up.
        sent.waitForFinished();
        QVERIFY(sent.result());
        QCOMPARE(received.count(), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray("MSG_PARSEOPTIONS:[\"pelmordocs\",\"--quit\"]"));
    }

    // A holder that does not listen (still starting, or hung) makes the sender give up after its time-out.
    void nobodyListening()
    {
        QLockFile holder(_runtime.filePath(_name + QStringLiteral(".instance.lock")));
        QVERIFY(holder.tryLock(0));
        SingleApplication second(_name);
        QVERIFY(!second.isPrimaryInstance());
        QVERIFY(!second.sendMessage("hello", 300ms));
    }

    // A peer of another user does not get through the socket's access rights; where it does, the holder refuses
    // it by its user id: the message is neither confirmed nor handed on.
    void peerOfAnotherUser_data() { Test::addPeerOfAnotherUserRows(); }

    void peerOfAnotherUser()
    {
        QFETCH(bool, openToEveryone);
        QFETCH(int, outcome);
        if (!Test::canActAsOtherUser()) {
            QSKIP("only root can act as another user");
        }
        SingleApplication first(_name);
        QSignalSpy received(&first, &SingleApplication::messageReceived);
        const QByteArray runtime = QFile::encodeName(_runtime.path());
        const QByteArray socket = QFile::encodeName(first.socketPath());
        if (openToEveryone) {
            QCOMPARE(chmod(runtime.constData(), 0711), 0);
            QCOMPARE(chmod(socket.constData(), 0777), 0);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refusing a connection of another user: 65534$")));
        }
        const QByteArray message = "MSG_PARSEOPTIONS:[\"pelmordocs\",\"--quit\"]";
        QByteArray request(4, '\0');
        qToBigEndian(quint32(message.size()), request.data());
        const int got = int(Test::connectAsOtherUser(socket, request + message));
        chmod(runtime.constData(), 0700);
        QCOMPARE(got, outcome);
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), 0);

        // The user's own second start goes on as before.
        auto own = sendFromOtherThread(_name, "mine");
        QVERIFY(finished(own));
        QVERIFY(own.result());
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray("mine"));
    }

    // Too long a message is refused by both sides; the holder goes on taking others.
    void oversized()
    {
        SingleApplication first(_name);
        QSignalSpy received(&first, &SingleApplication::messageReceived);
        auto tooLong = sendFromOtherThread(_name, QByteArray(SingleApplication::MaxMessageSize + 1, 'x'));
        QVERIFY(finished(tooLong));
        QVERIFY(!tooLong.result());

        auto raw = QtConcurrent::run([path = first.socketPath()] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(5000)) {
                return false;
            }
            QByteArray header(4, '\0');
            qToBigEndian(quint32(2 * SingleApplication::MaxMessageSize), header.data());
            socket.write(header + QByteArray(1000, 'y'));
            socket.waitForBytesWritten(5000);
            // The holder hangs up without an answer.
            return !socket.waitForReadyRead(5000) && socket.state() == QLocalSocket::UnconnectedState;
        });
        QVERIFY(finished(raw));
        QVERIFY(raw.result());

        auto fine = sendFromOtherThread(_name, "fine");
        QVERIFY(finished(fine));
        QVERIFY(fine.result());
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray("fine"));
    }
};

QTEST_GUILESS_MAIN(TestSingleApplication)
#include "tst_singleapplication.moc"
