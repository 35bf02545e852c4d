/*
 * Checks an owning file handle and the Windows-style helpers around it, here run over POSIX
 * descriptors and a registry kept in files. The handle tests follow ownership through close,
 * release and moves, and the error and path that travel with it; createHandle is checked for its
 * sharing and creation rules. The registry tests share one directory inside _dir, so what one test
 * writes is seen by those after it.
 */
#include "common/utility/handle.h"
#include "common/utility/winutility.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace HVX;
using Utility::Handle;
namespace Files = PlatformLayer::Files;

namespace {
bool isOpen(int fd)
{
    // F_GETFD fails on a descriptor that isn't open, so this looks without changing anything.
    return ::fcntl(fd, F_GETFD) != -1;
}

std::filesystem::path fsPath(const QString &p)
{
    return std::filesystem::path(QFile::encodeName(p).toStdString());
}
}

class TestHandle : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // Must run before a test touches the registry, so that startup entries and theme values
        // land in the temporary folder.
        PlatformLayer::Registry::setDirectory(_dir.filePath(QStringLiteral("registry")));
    }

    void defaultIsInvalid()
    {
        Handle h;
        QVERIFY(!h);
        QCOMPARE(h.handle(), Handle::InvalidHandleValue);
        QCOMPARE(h.error(), 0u);
        QVERIFY(!h.hasError());
        QVERIFY(h.path().empty());
        h.close(); // closing an invalid handle does nothing
    }

    void invalidTakesLastError()
    {
        // An invalid handle made without an error code takes it from errno at construction, so
        // errno is set directly before. EACCES arrives as AccessDenied.
        errno = EACCES;
        const Handle fromLast(Handle::InvalidHandleValue, [](int) {});
        QCOMPARE(fromLast.error(), PlatformLayer::WinError::AccessDenied);
        errno = EACCES;
        // A code passed in wins over errno, which is set again above to make the two differ.
        const Handle explicitError(Handle::InvalidHandleValue, [](int) {}, 42);
        QCOMPARE(explicitError.error(), 42u);
    }

    void closesOnceAndRelease()
    {
        int closes = 0;
        // A duplicate of standard input is a real descriptor that can be closed without losing the
        // original.
        const int fd = ::dup(0);
        {
            Handle h(fd, [&closes](int f) {
                ++closes;
                ::close(f);
            });
            QVERIFY(h);
            // Two calls and the destructor make three chances to close, yet the closer must run
            // once. A second close could hit a number that has been given out again in the
            // meantime.
            h.close();
            h.close();
            QVERIFY(!h);
        }
        QCOMPARE(closes, 1);

        const int fd2 = ::dup(0);
        {
            Handle h(fd2);
            // After release the destructor must leave the descriptor open, and closing it falls to
            // the caller, as done below.
            QCOMPARE(h.release(), fd2);
            QVERIFY(!h);
        }
        QVERIFY(isOpen(fd2));
        ::close(fd2);
    }

    void createHandleFailureKeepsErrorThroughMoves()
    {
        const auto missing = fsPath(_dir.filePath(QStringLiteral("missing")));
        Handle h = Handle::createHandle(missing, {Files::Access::GenericRead, Files::Share::All, Files::Disposition::OpenExisting, true, false});
        QVERIFY(!h);
        // The failed handle keeps the reason and the path, so a caller can report both later
        // without asking errno.
        QCOMPARE(h.error(), PlatformLayer::WinError::FileNotFound);
        QCOMPARE(h.path(), missing);

        Handle moved(std::move(h));
        QCOMPARE(moved.error(), PlatformLayer::WinError::FileNotFound);
        QCOMPARE(moved.path(), missing);
        // A move empties its source completely: error 0 and no path, not just an invalid
        // descriptor.
        QCOMPARE(h.error(), 0u);
        QVERIFY(h.path().empty());

        Handle assigned;
        assigned = std::move(moved);
        QCOMPARE(assigned.error(), PlatformLayer::WinError::FileNotFound);
        QCOMPARE(assigned.path(), missing);
        QVERIFY(assigned.errorMessage().startsWith(QStringLiteral("WindowsError: 0x2: ")));
    }

    void moveAssignmentClosesTheOldHandle()
    {
        const int oldFd = ::dup(0);
        const int newFd = ::dup(0);
        Handle a(oldFd);
        Handle b(newFd);
        // Assignment has to close the descriptor that a held before taking over the one from b, or
        // oldFd would leak.
        a = std::move(b);
        QVERIFY(!isOpen(oldFd));
        QCOMPARE(a.handle(), newFd);
        QVERIFY(!b);
    }

    void sharingModel()
    {
        const QString file = _dir.filePath(QStringLiteral("shared.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const auto path = fsPath(file);
        const Handle::CreateHandleParameter shared{Files::Access::GenericRead, Files::Share::All, Files::Disposition::OpenExisting, true, false};
        const Handle::CreateHandleParameter exclusive{
            Files::Access::GenericRead | Files::Access::GenericWrite, Files::Share::None, Files::Disposition::OpenExisting, true, false};
        {
            // This handle stays open to the end of the block, and the checks below are made
            // against it. Handles made inside QVERIFY are temporaries that close at the end of
            // their statement, so they don't disturb the next step.
            const Handle a = Handle::createHandle(path, shared);
            QVERIFY(a);
            QVERIFY(Handle::createHandle(path, shared));
            // Refused because a is still open and this request shares nothing, although a itself
            // shares everything.
            const Handle b = Handle::createHandle(path, exclusive);
            QVERIFY(!b);
            QCOMPARE(b.error(), PlatformLayer::WinError::SharingViolation);
            // An open for attributes only does not conflict.
            QVERIFY(Handle::createHandle(path, {Files::Access::None, Files::Share::None, Files::Disposition::OpenExisting, false, false}));
        }
        // Works now that the block has closed a. From here the roles are swapped: a request that
        // shares everything fails because c doesn't share.
        const Handle c = Handle::createHandle(path, exclusive);
        QVERIFY(c);
        QCOMPARE(Handle::createHandle(path, shared).error(), PlatformLayer::WinError::SharingViolation);
    }

    void createDispositions()
    {
        const auto path = fsPath(_dir.filePath(QStringLiteral("new.txt")));
        const uint32_t rw = Files::Access::GenericRead | Files::Access::GenericWrite;
        // The temporary handle closes at once but the file stays, so the same request fails the
        // second time.
        QVERIFY(Handle::createHandle(path, {rw, Files::Share::All, Files::Disposition::CreateNew, true, false}));
        QCOMPARE(Handle::createHandle(path, {rw, Files::Share::All, Files::Disposition::CreateNew, true, false}).error(),
            PlatformLayer::WinError::AlreadyExists);
        // 99 matches no known disposition and must be refused as a bad parameter, before the
        // existing file matters.
        QCOMPARE(Handle::createHandle(path, {rw, Files::Share::All, 99, true, false}).error(), PlatformLayer::WinError::InvalidParameter);
        // Folders open as well (backup semantics), also when write access is asked for.
        QVERIFY(Handle::createHandle(fsPath(_dir.path()), {rw, Files::Share::All, Files::Disposition::OpenExisting, true, false}));
    }

    void formatWinError_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("access denied") << 5 << "WindowsError: 0x5: Access is denied.";
        QTest::newRow("sharing") << 32 << "WindowsError: 0x20: The file is being used by another process.";
        // The subtraction turns the unsigned code into the negative int with the same 32 bits:
        // 0x8007ffff becomes -2147024897. The message must show it as unsigned hex again.
        QTest::newRow("negative unknown") << int(0x8007ffffu - 0x100000000ll) << "WindowsError: 0x8007ffff: Unknown error 0x8007FFFF";
        // The low 16 bits, 0x57, are the Windows error wrapped in the HRESULT, and its text is
        // used.
        QTest::newRow("HRESULT of a Windows error") << int(0x80070057u - 0x100000000ll) << "WindowsError: 0x80070057: The parameter is incorrect.";
        // The number shown is the distance from 0x80040200, here 5. The base itself would give 0
        // and counts as unknown in the next row.
        QTest::newRow("idispatch") << int(0x80040205u - 0x100000000ll) << "WindowsError: 0x80040205: IDispatch error #5";
        QTest::newRow("idispatch base is unknown") << int(0x80040200u - 0x100000000ll) << "WindowsError: 0x80040200: Unknown error 0x80040200";
        // An errno without a Windows counterpart is carried with 0x20000000 added. EIO, 5 on
        // Linux, becomes 0x20000005 and so isn't mistaken for access denied, which is 5 too.
        QTest::newRow("errno kept") << int(PlatformLayer::WinError::fromErrno(EIO)) << "WindowsError: 0x20000005: " + qt_error_string(EIO);
    }
    void formatWinError()
    {
        QFETCH(int, code);
        QFETCH(QString, expected);
        QCOMPARE(Utility::formatWinError(code), expected);
    }

    void launchOnStartup()
    {
        const QString name = QStringLiteral("PelmorDocs");
        QVERIFY(!Utility::hasLaunchOnStartup(name));
        Utility::setLaunchOnStartup(name, QStringLiteral("Pelmor Docs"), false); // nothing to remove
        QVERIFY(!Utility::hasLaunchOnStartup(name));
        // Removing an entry that isn't there must not even create the user's hive file. This holds
        // only while no earlier test has written to that hive, so the order of the tests matters.
        QVERIFY(!QFile::exists(PlatformLayer::Registry::hiveFilePath(PlatformLayer::Registry::Hive::CurrentUser)));

        Utility::setLaunchOnStartup(name, QStringLiteral("Pelmor Docs"), true);
        QVERIFY(Utility::hasLaunchOnStartup(name));
        QVERIFY(!Utility::hasSystemLaunchOnStartup(name));
        const QString command = PlatformLayer::Registry::value(PlatformLayer::Registry::Hive::CurrentUser,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"), name)
                                    .toString();
        // The path is quoted so that a blank in it doesn't split the command.
        QCOMPARE(command, QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) + QLatin1Char('"'));

        Utility::setLaunchOnStartup(name, QString(), false);
        QVERIFY(!Utility::hasLaunchOnStartup(name));

        // The machine-wide entry is written directly, and its mere presence counts: "x" is no
        // usable command.
        PlatformLayer::Registry::setValue(PlatformLayer::Registry::Hive::LocalMachine,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"), name, QStringLiteral("x"));
        QVERIFY(Utility::hasSystemLaunchOnStartup(name));
    }

    void darkSystray_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("light") << QVariant(1) << false;
        QTest::newRow("dark") << QVariant(0) << true;
    }
    void darkSystray()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, dark);
        const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
        const QString name = QStringLiteral("SystemUsesLightTheme");
        // An invalid QVariant stands for a missing value. It is removed explicitly because the
        // rows share one registry.
        if (value.isValid()) {
            PlatformLayer::Registry::setValue(PlatformLayer::Registry::Hive::CurrentUser, key, name, value);
        } else {
            PlatformLayer::Registry::removeValue(PlatformLayer::Registry::Hive::CurrentUser, key, name);
        }
        QCOMPARE(Utility::hasDarkSystray(), dark);
    }

    void fileTime()
    {
        qint64 ft = 0;
        Utility::UnixTimeToLargeIntegerFiletime(0, &ft);
        // FILETIME counts steps of 100 ns from 1601. The 11644473600 seconds up to 1970 times
        // 10000000 give this number, and one second more adds 10000000.
        QCOMPARE(ft, 116444736000000000LL);
        Utility::UnixTimeToLargeIntegerFiletime(1, &ft);
        QCOMPARE(ft, 116444736010000000LL);
    }
};

QTEST_GUILESS_MAIN(TestHandle)
#include "tst_handle.moc"
