/*
 * Runs the placeholder wrapper and the virtual-files object against a sync root that is set up
 * anew for each test. Tests make a file in the wanted state, call the wrapper or the object, and
 * compare what these report with the stored cloud-file record, the file's size and time, and its
 * content. Faults injected at single platform calls show which error text and log line a failing
 * step produces. The last tests ask the plug-in whether a folder can be a sync root at all, with
 * file system and drive type overridden.
 */
#include "cfapifolder.h"
#include "cfapiwrapper.h"
#include "vfs_cfapi.h"

#include "discovery/localinfo.h"
#include "filesystem/filesystem.h"
#include "platform/cfapi/cloudfilerecord.h"
#include "platform/cfapi/driver.h"
#include "platform/faults.h"
#include "platform/volumes.h"
#include "support/testutils.h"
#include "syncfileitem/syncfileitem.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <sys/stat.h>

using namespace HVX;
namespace CloudFiles = PlatformLayer::CloudFiles;
using PinStateEnums::PinState;
using PlatformLayer::Faults::Point;

Q_DECLARE_METATYPE(std::optional<PinStateEnums::PinState>)

namespace {
// Whole seconds since the epoch. Tests add a few seconds to tell an updated time from the first
// one.
constexpr qint64 modtime = 1700000000;

using Test::contentAbsent;
using Test::recordOf;

// The plug-in manager's factory of a mode, which the manager keeps to itself.
class FactoryAccess : public VfsPluginManager
{
public:
    // A protected member can only be reached through an object of the derived class, so the
    // manager's own instance() would not do here. The factory is the second half of the returned
    // pair.
    static PluginFactory *factory(Vfs::Mode mode)
    {
        static FactoryAccess access;
        return access.createVfsPluginFactory(mode).second;
    }
};
}

// Placeholders of a registered and connected sync root: made, converted, updated, dehydrated and pinned by the
// wrapper and by the virtual-files object.
class TestCfApiPlaceholders : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::CfApiFolder> _folder;
    // Started on _folder and therefore released before it, in cleanup() as well as by the order of
    // the members.
    std::unique_ptr<VfsCfApi> _vfs;

    QString path(const QString &relative) const { return _folder->path(relative); }

    // A dehydrated placeholder of the given size, with the default pin state.
    QString placeholder(const QString &relative, qint64 size = 10, const QByteArray &fileId = "file-id-0001")
    {
        // An empty string tells the caller that the creation failed.
        const auto created = CfApiWrapper::createPlaceholderInfo(path(relative), modtime, size, fileId);
        return created ? path(relative) : QString();
    }

    // A placeholder with its content on disk.
    QString hydratedPlaceholder(const QString &relative, const QByteArray &content = "content")
    {
        // Converts the file in place, which keeps its content. The empty last argument means that
        // no other file hands down its pin state, so the result is Unspecified.
        const QString file = Test::writeFile(_folder->root(), relative, content);
        const auto converted = CfApiWrapper::convertToPlaceholder(file, modtime, content.size(), "file-id-0002", {});
        return converted ? file : QString();
    }

    // 99 stands for "no placeholder information" and equals none of the expected states, so a lost
    // placeholder fails the comparison instead of passing as some default.
    PinState pinOf(const QString &file) { return CfApiWrapper::findPlaceholderInfo(file).pinStateValue().value_or(PinState(99)); }

private Q_SLOTS:
    void initTestCase() { Test::useCloudFilesMachine(); }

    // The new folder lets tests and data rows use the same file names again. start() returns an
    // error text, which is empty on success.
    void init()
    {
        _folder = std::make_unique<Test::CfApiFolder>();
        _vfs = std::make_unique<VfsCfApi>();
        QCOMPARE(_folder->start(*_vfs), QString());
    }

    // The faults go first, so that stopping and unregistering do not run into one that a test left
    // behind. The object is stopped and unregistered while its folder still exists; only then are
    // both released.
    void cleanup()
    {
        PlatformLayer::Faults::clear();
        _vfs->stop();
        _vfs->unregisterFolder();
        _vfs.reset();
        _folder.reset();
    }

    void createdPlaceholders()
    {
        const QString file = placeholder(u"a.bin"_qs, 123456, "an-identity-longer-than-four-bytes");
        QVERIFY(!file.isEmpty());
        const QFileInfo info(file);
        // The full size is reported although no content is on disk.
        QCOMPARE(info.size(), 123456);
        QCOMPARE(info.lastModified().toSecsSinceEpoch(), modtime);
        QVERIFY(contentAbsent(file));
        QVERIFY(CfApiWrapper::isDehydratedPlaceholder(FileSystem::Path(file)));
        const auto placeholderInfo = CfApiWrapper::findPlaceholderInfo(file);
        // The identity did not fit into the fixed part: still a placeholder.
        QVERIFY(placeholderInfo);
        // The returned buffer holds just the fixed part, so the complete identity has to be read
        // from the record.
        QCOMPARE(placeholderInfo.info().size(), size_t(CloudFiles::BasicInfo::Size));
        QCOMPARE(recordOf(file)->identity, QByteArray("an-identity-longer-than-four-bytes"));
        QCOMPARE(recordOf(file)->inSyncState, CloudFiles::InSyncState::InSync);

        // An existing folder becomes a folder placeholder: no content to fetch.
        QVERIFY(QDir(_folder->root()).mkdir(u"dir"_qs));
        // The size of 999 has no effect on a folder: it does not count as dehydrated afterwards.
        QVERIFY(CfApiWrapper::createPlaceholderInfo(path(u"dir"_qs), modtime, 999, "dir-id"));
        QVERIFY(CfApiWrapper::findPlaceholderInfo(path(u"dir"_qs)));
        QVERIFY(!CfApiWrapper::isDehydratedPlaceholder(FileSystem::Path(path(u"dir"_qs))));

        // A name that is taken is not replaced.
        Test::writeFile(_folder->root(), u"taken.txt"_qs, "mine");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Couldn't create placeholder info for .*taken.txt\" : \"WindowsError: 0x800700b7"_qs));
        const auto taken = CfApiWrapper::createPlaceholderInfo(path(u"taken.txt"_qs), modtime, 3, "x");
        QVERIFY(!taken);
        QCOMPARE(taken.error(), u"Couldn't create placeholder info"_qs);
        // The refused creation must leave the user's content untouched.
        QCOMPARE(Test::readFile(path(u"taken.txt"_qs)), QByteArray("mine"));
    }

    void pinStates_data()
    {
        QTest::addColumn<PinState>("state");
        QTest::addColumn<uint>("cfState");
        QTest::newRow("Inherited") << PinState::Inherited << CloudFiles::PinState::Inherit;
        QTest::newRow("AlwaysLocal") << PinState::AlwaysLocal << CloudFiles::PinState::Pinned;
        QTest::newRow("OnlineOnly") << PinState::OnlineOnly << CloudFiles::PinState::Unpinned;
        QTest::newRow("Unspecified") << PinState::Unspecified << CloudFiles::PinState::Unspecified;
        QTest::newRow("Excluded") << PinState::Excluded << CloudFiles::PinState::Excluded;
    }

    // Checks both directions of the mapping: the record shows the value that was stored, pinOf()
    // the state that the wrapper reads back from it.
    void pinStates()
    {
        QFETCH(PinState, state);
        QFETCH(uint, cfState);
        const QString file = placeholder(u"p.txt"_qs);
        QVERIFY(CfApiWrapper::setPinState(file, state, CfApiWrapper::SetPinRecurseMode::NoRecurse));
        QCOMPARE(recordOf(file)->pinState, cfState);
        QCOMPARE(pinOf(file), state);
    }

    // The two directions fall back differently. An unknown state is written as Excluded, while an
    // unknown stored value is read as Inherited. The 9 is set through the driver, since the
    // wrapper would turn it into a known value first.
    void pinStatesOutsideTheTable()
    {
        QCOMPARE(CfApiWrapper::cfPinStateOf(PinState(42)), CloudFiles::PinState::Excluded);
        const QString file = placeholder(u"p.txt"_qs);
        CloudFiles::Driver::setPinState(file, 9);
        QCOMPARE(pinOf(file), PinState::Inherited);
    }

    // Only "d" and the two files are placeholders; "d/e" stays a plain folder, and the recursion
    // still has to pass through it to reach deep.txt.
    void recursivePinStates()
    {
        QVERIFY(QDir(_folder->root()).mkpath(u"d/e"_qs));
        const QString top = placeholder(u"d/top.txt"_qs);
        const QString deep = placeholder(u"d/e/deep.txt"_qs);
        QVERIFY(CfApiWrapper::convertToPlaceholder(path(u"d"_qs), modtime, 0, "d", {}));
        QVERIFY(CfApiWrapper::setPinState(path(u"d"_qs), PinState::AlwaysLocal, CfApiWrapper::SetPinRecurseMode::ChildrenOnly));
        // ChildrenOnly leaves the folder itself alone, so it keeps the Unspecified it got from the
        // conversion.
        QCOMPARE(pinOf(path(u"d"_qs)), PinState::Unspecified);
        QCOMPARE(pinOf(deep), PinState::AlwaysLocal);
        // The virtual-files object takes a path relative to the root and, unlike the call above,
        // changes the folder together with what lies below it.
        QVERIFY(_vfs->setPinState(u"d"_qs, PinState::OnlineOnly));
        QCOMPARE(pinOf(path(u"d"_qs)), PinState::OnlineOnly);
        QCOMPARE(pinOf(top), PinState::OnlineOnly);
        QCOMPARE(pinOf(deep), PinState::OnlineOnly);
    }

    // A new placeholder takes over OnlineOnly from its folder; with the other folders listed here
    // it starts as Inherited. The empty optional stands for a folder that is no placeholder and so
    // has no pin state.
    void defaultPinState_data()
    {
        QTest::addColumn<std::optional<PinState>>("parentState");
        QTest::addColumn<PinState>("expected");
        QTest::newRow("online-only folder") << std::optional(PinState::OnlineOnly) << PinState::OnlineOnly;
        QTest::newRow("always-local folder") << std::optional(PinState::AlwaysLocal) << PinState::Inherited;
        QTest::newRow("unspecified folder") << std::optional(PinState::Unspecified) << PinState::Inherited;
        QTest::newRow("plain folder") << std::optional<PinState>() << PinState::Inherited;
    }

    void defaultPinState()
    {
        QFETCH(std::optional<PinState>, parentState);
        QVERIFY(QDir(_folder->root()).mkdir(u"parent"_qs));
        // The folder needs its state before the child is made, because the creation of the child
        // is what looks at it.
        if (parentState) {
            QVERIFY(CfApiWrapper::convertToPlaceholder(path(u"parent"_qs), modtime, 0, "parent", {}));
            QVERIFY(CfApiWrapper::setPinState(path(u"parent"_qs), *parentState, CfApiWrapper::SetPinRecurseMode::NoRecurse));
        }
        const QString file = placeholder(u"parent/child.txt"_qs);
        QVERIFY(!file.isEmpty());
        QTEST(pinOf(file), "expected");
    }

    void updates()
    {
        // A download replaces a pinned placeholder: the new file takes the replaced file's pin state.
        const QString old = placeholder(u"doc.txt"_qs);
        QVERIFY(CfApiWrapper::setPinState(old, PinState::AlwaysLocal, CfApiWrapper::SetPinRecurseMode::NoRecurse));
        const QString download = Test::writeFile(_folder->root(), u".doc.txt.~tmp"_qs, "new content");
        // The last argument names the file being replaced, whose pin state is read during the
        // conversion; it must still exist at this point. The size of 11 is the length of "new
        // content".
        QVERIFY(CfApiWrapper::convertToPlaceholder(download, modtime + 5, 11, "doc-id", old));
        QCOMPARE(pinOf(download), PinState::AlwaysLocal);
        QCOMPARE(QFileInfo(download).lastModified().toSecsSinceEpoch(), modtime + 5);
        QCOMPARE(Test::readFile(download), QByteArray("new content"));
        QVERIFY(!CfApiWrapper::isDehydratedPlaceholder(FileSystem::Path(download)));

        // A dehydrated placeholder takes the new size and time.
        QVERIFY(CfApiWrapper::updatePlaceholderInfo(old, modtime + 9, 4096, "doc-id", {}));
        QCOMPARE(QFileInfo(old).size(), 4096);
        QCOMPARE(QFileInfo(old).lastModified().toSecsSinceEpoch(), modtime + 9);
        QCOMPARE(pinOf(old), PinState::AlwaysLocal);

        const QString plain = Test::writeFile(_folder->root(), u"plain.txt"_qs, "x");
        // An update needs an existing placeholder and does not convert a plain file on the way, as
        // convertToPlaceholder() does.
        const auto notAPlaceholder = CfApiWrapper::updatePlaceholderInfo(plain, modtime, 1, "id", {});
        QVERIFY(!notAPlaceholder);
        QCOMPARE(notAPlaceholder.error(), u"Can't update non existing placeholder info"_qs);
    }

    // dehydratePlaceholder() gets neither size nor time, so it has to carry over both from the
    // file. A plain file is converted on the way and ends as OnlineOnly; a file that is a
    // placeholder already keeps its pin state.
    void dehydration()
    {
        const QString plain = Test::writeFile(_folder->root(), u"plain.bin"_qs, QByteArray(100000, 'x'));
        // A time in the past, so that a file stamped with the current time by the dehydration
        // would be noticed.
        QVERIFY(FileSystem::setModTime(FileSystem::toFilesystemPath(plain), modtime));
        QVERIFY(CfApiWrapper::dehydratePlaceholder(plain, "plain-id"));
        QVERIFY(CfApiWrapper::isDehydratedPlaceholder(FileSystem::Path(plain)));
        QCOMPARE(pinOf(plain), PinState::OnlineOnly);
        QCOMPARE(QFileInfo(plain).size(), 100000);
        QVERIFY(contentAbsent(plain));
        QCOMPARE(QFileInfo(plain).lastModified().toSecsSinceEpoch(), modtime);

        const QString hydrated = hydratedPlaceholder(u"hydrated.txt"_qs);
        // Inherited differs both from the Unspecified left by the conversion and from the
        // OnlineOnly given to plain files, so the check below proves that the state was kept.
        QVERIFY(CfApiWrapper::setPinState(hydrated, PinState::Inherited, CfApiWrapper::SetPinRecurseMode::NoRecurse));
        QVERIFY(CfApiWrapper::dehydratePlaceholder(hydrated, "hydrated-id"));
        QVERIFY(CfApiWrapper::isDehydratedPlaceholder(FileSystem::Path(hydrated)));
        QCOMPARE(pinOf(hydrated), PinState::Inherited);
    }

    void markInSync()
    {
        const QString plain = Test::writeFile(_folder->root(), u"plain.txt"_qs, "x");
        const auto plainResult = CfApiWrapper::updatePlaceholderMarkInSync(CfApiWrapper::openForCloudFiles(plain));
        QVERIFY(!plainResult);
        QCOMPARE(plainResult.error(), u"»%1« is not a cloud file"_qs.arg(plain));

        const QString file = hydratedPlaceholder(u"h.txt"_qs);
        // The record is changed and written back directly, to get a placeholder that is out of
        // sync. Without this step the conversion's own in-sync mark could hide a call that does
        // nothing.
        CloudFiles::CloudFileRecord record = *recordOf(file);
        record.inSyncState = CloudFiles::InSyncState::NotInSync;
        QCOMPARE(record.write(FileSystem::toFilesystemPath(file)), 0u);
        QVERIFY(CfApiWrapper::updatePlaceholderMarkInSync(CfApiWrapper::openForCloudFiles(file)));
        QCOMPARE(recordOf(file)->inSyncState, CloudFiles::InSyncState::InSync);
    }

    // A missing file gives "not dehydrated" and an empty information object, so these two calls do
    // not tell it from a plain file. Setting a pin state does report an error, with the system's
    // message in it.
    void missingFile()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Failed to get file handle Path\\(\".*missing\"\\) \"WindowsError: 0x2: "_qs));
        QVERIFY(!CfApiWrapper::isDehydratedPlaceholder(FileSystem::Path(path(u"missing"_qs))));
        QVERIFY(!CfApiWrapper::findPlaceholderInfo(path(u"missing"_qs)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Couldn't create handle for pin state .*missing\" : \"WindowsError: 0x2"_qs));
        const auto pin = CfApiWrapper::setPinState(path(u"missing"_qs), PinState::AlwaysLocal, CfApiWrapper::SetPinRecurseMode::NoRecurse);
        QCOMPARE(pin.error(), u"Couldn't create handle for pin state: WindowsError: 0x2: The file was not found."_qs);
    }

    // Each row names the operation, the platform call that is made to fail, and patterns for the
    // returned error and the logged warning. A point of -1 injects nothing.
    void failures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("skip");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("warning");

        QTest::newRow("creation") << u"create"_qs << int(Point::CreatePlaceholders) << 0 << u"^Couldn't create placeholder info$"_qs
                                  << u"^Couldn't create placeholder info for"_qs;
        // Creating a placeholder includes setting its pin state, so a failure there fails the
        // creation as a whole.
        QTest::newRow("default pin state") << u"create"_qs << int(Point::SetPinState) << 0
                                           << u"^Couldn't set the default inherit pin state$"_qs << u"^Couldn't set pin state Inherited for"_qs;
        // The warnings that begin with a quotation mark are logged as one QString, which Qt's
        // debug stream puts in quotes.
        QTest::newRow("conversion") << u"convert"_qs << int(Point::ConvertToPlaceholder) << 0
                                    << u"^Couldn't convert to placeholder .*file.txt Error: WindowsError: 0x80004005: "_qs << u"^\"Couldn't convert to placeholder"_qs;
        // Converting also runs the update step, so its failure surfaces with the update's text and
        // not the conversion's.
        QTest::newRow("update") << u"convert"_qs << int(Point::UpdatePlaceholder) << 0
                                << u"^Couldn't update placeholder info .*file.txt Error: WindowsError: 0x80004005: "_qs << u"^\"Couldn't update placeholder info"_qs;
        // The last step of a conversion writes the pin state. The file had none before, hence
        // Unspecified in the warning.
        QTest::newRow("pin state after update") << u"convert"_qs << int(Point::SetPinState) << 0 << u"^Couldn't restore pin state$"_qs
                                                << u"^Couldn't set pin state Unspecified"_qs;
        // A file that is a placeholder already is dehydrated through the update call, so the fault
        // is set there and the update's error text comes back.
        QTest::newRow("dehydration of a placeholder") << u"dehydrate"_qs << int(Point::UpdatePlaceholder) << 0
                                                      << u"^Couldn't update placeholder info .*file.txt Error: "_qs << u"^\"Couldn't update placeholder info"_qs;
        QTest::newRow("in-sync mark") << u"mark"_qs << int(Point::SetInSyncState) << 0 << u"^updatePlaceholderMarkInSync failed: WindowsError: 0x80004005"_qs
                                      << u"^\"updatePlaceholderMarkInSync failed"_qs;
        // No fault is needed: gone.txt does not exist, so opening the handle fails by itself.
        QTest::newRow("handle") << u"convert missing"_qs << -1 << 0 << u"^Couldn't create handle for placeholder .*gone.txt Error: WindowsError: 0x2: The file was not found.$"_qs
                                << u"^\"Couldn't create handle for placeholder"_qs;
    }

    void failures()
    {
        QFETCH(QString, operation);
        QFETCH(int, point);
        QFETCH(int, skip);
        QFETCH(QString, warning);
        QString file = Test::writeFile(_folder->root(), u"file.txt"_qs, "data");
        // Converted before the fault is injected; otherwise the preparation could use up the fault
        // or fail on it.
        if (operation == u"dehydrate"_qs || operation == u"mark"_qs) {
            QVERIFY(CfApiWrapper::convertToPlaceholder(file, modtime, 4, "id", {}));
        }
        if (point >= 0) {
            PlatformLayer::Faults::inject(Point(point), 0x80004005u, skip);
        }
        // Has to be announced before the operation runs. Qt Test also fails the test if the
        // announced message does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QString reported;
        if (operation == u"create"_qs) {
            const auto created = CfApiWrapper::createPlaceholderInfo(path(u"new.txt"_qs), modtime, 4, "id");
            reported = created ? QString() : created.error();
        } else {
            if (operation == u"convert missing"_qs) {
                file = path(u"gone.txt"_qs);
            }
            const auto result = operation == u"dehydrate"_qs ? CfApiWrapper::dehydratePlaceholder(file, "id")
                : operation == u"mark"_qs                    ? CfApiWrapper::updatePlaceholderMarkInSync(CfApiWrapper::openForCloudFiles(file))
                                                             : CfApiWrapper::convertToPlaceholder(file, modtime, 4, "id", {});
            // An operation that succeeds by mistake leaves the text empty, which matches none of
            // the error patterns.
            reported = result ? QString() : result.error();
        }
        QFETCH(QString, error);
        QVERIFY2(QRegularExpression(error).match(reported).hasMatch(), qPrintable(reported));
    }

    // A failed query and a plain file both give an empty result; only the failed one has to log a
    // warning.
    void placeholderInfoFailures()
    {
        const QString file = placeholder(u"p.txt"_qs);
        PlatformLayer::Faults::inject(Point::GetPlaceholderInfo, 0x80070005u);
        QTest::ignoreMessage(QtWarningMsg, "Failed to retrieve placeholder info: \"WindowsError: 0x80070005: Access is denied.\"");
        QVERIFY(!CfApiWrapper::findPlaceholderInfo(file));
        // A plain file is no placeholder and no failure.
        QVERIFY(!CfApiWrapper::findPlaceholderInfo(Test::writeFile(_folder->root(), u"plain"_qs, "x")));
    }

    // The type follows from comparing the pin state with the content on disk. Pinned without
    // content asks for a download, unpinned with content asks for a dehydration, and where both
    // agree the file stays what it is. Inherited requests nothing. A plain file stays an ordinary
    // file even when a pin state is set on it, and a folder stays a directory.
    void statTypes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<uint>("cfPin");
        QTest::addColumn<int>("expected");
        using namespace CSyncEnums;
        QTest::newRow("dehydrated, pinned") << u"dehydrated"_qs << CloudFiles::PinState::Pinned << int(ItemTypeVirtualFileDownload);
        QTest::newRow("dehydrated, inherited") << u"dehydrated"_qs << CloudFiles::PinState::Inherit << int(ItemTypeVirtualFile);
        QTest::newRow("dehydrated, unpinned") << u"dehydrated"_qs << CloudFiles::PinState::Unpinned << int(ItemTypeVirtualFile);
        QTest::newRow("hydrated, unpinned") << u"hydrated"_qs << CloudFiles::PinState::Unpinned << int(ItemTypeVirtualFileDehydration);
        QTest::newRow("hydrated, pinned") << u"hydrated"_qs << CloudFiles::PinState::Pinned << int(ItemTypeFile);
        QTest::newRow("plain, unpinned") << u"plain"_qs << CloudFiles::PinState::Unpinned << int(ItemTypeFile);
        QTest::newRow("folder placeholder") << u"folder"_qs << CloudFiles::PinState::Unpinned << int(ItemTypeDirectory);
    }

    void statTypes()
    {
        QFETCH(QString, kind);
        QFETCH(uint, cfPin);
        QString file;
        if (kind == u"dehydrated"_qs) {
            file = placeholder(u"f"_qs);
        } else if (kind == u"hydrated"_qs) {
            file = hydratedPlaceholder(u"f"_qs);
        } else if (kind == u"plain"_qs) {
            file = Test::writeFile(_folder->root(), u"f"_qs, "x");
        } else {
            QVERIFY(QDir(_folder->root()).mkdir(u"f"_qs));
            file = path(u"f"_qs);
            QVERIFY(CfApiWrapper::convertToPlaceholder(file, modtime, 0, "d", {}));
        }
        // Set last and through the driver, which accepts plain files too, so that making or
        // converting the file cannot overwrite the state under test.
        CloudFiles::Driver::setPinState(file, cfPin);
        const LocalInfo info = _vfs->statTypeVirtualFileAtPath(FileSystem::toFilesystemPath(file));
        QVERIFY(info.isValid());
        QTEST(int(info.type()), "expected");
    }

    void statTypeOfAnUnreadablePlaceholder()
    {
        const QString file = placeholder(u"f"_qs);
        // An attribute query that fails must give an invalid result. Reporting an ordinary file
        // instead would hide that the placeholder could not be read.
        PlatformLayer::Faults::inject(Point::AttributeTagInfo, 5);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^GetFileInformationByHandle failed on .* \"WindowsError: 0x5: Access is denied.\""_qs));
        QVERIFY(!_vfs->statTypeVirtualFileAtPath(FileSystem::toFilesystemPath(file)).isValid());
    }

    // -1 marks the row in which an error is expected instead of an availability. Inherited,
    // Unspecified and Excluded are all reported as Mixed.
    void availability_data()
    {
        QTest::addColumn<std::optional<PinState>>("state");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain file") << std::optional<PinState>() << -1;
        QTest::newRow("always local") << std::optional(PinState::AlwaysLocal) << int(PinStateEnums::VfsItemAvailability::AlwaysLocal);
        QTest::newRow("online only") << std::optional(PinState::OnlineOnly) << int(PinStateEnums::VfsItemAvailability::OnlineOnly);
        QTest::newRow("inherited") << std::optional(PinState::Inherited) << int(PinStateEnums::VfsItemAvailability::Mixed);
        QTest::newRow("unspecified") << std::optional(PinState::Unspecified) << int(PinStateEnums::VfsItemAvailability::Mixed);
        QTest::newRow("excluded") << std::optional(PinState::Excluded) << int(PinStateEnums::VfsItemAvailability::Mixed);
    }

    void availability()
    {
        QFETCH(std::optional<PinState>, state);
        QFETCH(int, expected);
        if (state) {
            // The file starts without content in each of these rows, so the different results come
            // from the pin state.
            QVERIFY(!placeholder(u"f.txt"_qs).isEmpty());
            QVERIFY(_vfs->setPinState(u"f.txt"_qs, *state));
            QCOMPARE(_vfs->pinState(u"f.txt"_qs), state);
        } else {
            Test::writeFile(_folder->root(), u"f.txt"_qs, "x");
            // Having no pin state is an empty optional and differs from Unspecified, which is a
            // stored state. availability() turns it into NoPinState.
            QVERIFY(!_vfs->pinState(u"f.txt"_qs));
        }
        const auto availability = _vfs->availability(u"f.txt"_qs);
        if (expected < 0) {
            QVERIFY(!availability);
            QCOMPARE(availability.error(), Vfs::AvailabilityError::NoPinState);
        } else {
            QVERIFY(availability);
            QCOMPARE(int(*availability), expected);
        }
    }

    void fileStatusChanges()
    {
        const QString file = hydratedPlaceholder(u"f.txt"_qs);
        CloudFiles::CloudFileRecord record = *recordOf(file);
        // Starts out of sync and excluded, so that both corrections made for an up-to-date file
        // can be seen: the in-sync mark and the return to Inherited.
        record.inSyncState = CloudFiles::InSyncState::NotInSync;
        record.write(FileSystem::toFilesystemPath(file));
        CloudFiles::Driver::setPinState(file, CloudFiles::PinState::Excluded);
        _vfs->fileStatusChanged(file, SyncFileStatus(SyncFileStatus::StatusUpToDate));
        QCOMPARE(recordOf(file)->inSyncState, CloudFiles::InSyncState::InSync);
        QCOMPARE(pinOf(file), PinState::Inherited);

        // The journal's side files and other excluded files are pinned excluded, placeholders or not.
        const QString excluded = Test::writeFile(_folder->root(), u"f.txt~"_qs, "x");
        _vfs->fileStatusChanged(excluded, SyncFileStatus(SyncFileStatus::StatusExcluded));
        QCOMPARE(recordOf(excluded)->pinState, CloudFiles::PinState::Excluded);
        // Pinning gives the file a record but does not make it a placeholder.
        QVERIFY(!recordOf(excluded)->placeholder);

        // A plain file that is up to date stays as it is; a path that is gone is left alone.
        const QString plain = Test::writeFile(_folder->root(), u"plain.txt"_qs, "x");
        _vfs->fileStatusChanged(plain, SyncFileStatus(SyncFileStatus::StatusUpToDate));
        // No record at all: the up-to-date status neither converts nor pins a plain file.
        QVERIFY(!recordOf(plain));
        _vfs->fileStatusChanged(path(u"gone.txt"_qs), SyncFileStatus(SyncFileStatus::StatusExcluded));
        // Handling the excluded status must not create the file in order to pin it.
        QVERIFY(!QFileInfo::exists(path(u"gone.txt"_qs)));
    }

    // Follows one item from plain file to placeholder, to a newer time and to dehydration; a
    // second item is then created without any local file.
    void conversionsOfItems()
    {
        SyncFileItem item(u"f.txt"_qs);
        item._modtime = modtime;
        item._size = 4;
        item._fileId = "f-id";
        // With no file on disk there is nothing to convert. Once the plain file exists the answer
        // changes, and after the conversion it changes back.
        QVERIFY(!_vfs->needsMetadataUpdate(item));
        const QString file = Test::writeFile(_folder->root(), u"f.txt"_qs, "data");
        QVERIFY(_vfs->needsMetadataUpdate(item));

        item._type = CSyncEnums::ItemTypeFile;
        QVERIFY(_vfs->convertToPlaceholder(item, file, {}));
        QVERIFY(!_vfs->needsMetadataUpdate(item));
        QCOMPARE(recordOf(file)->identity, QByteArray("f-id"));
        item._modtime = modtime + 60;
        // On a file that is a placeholder already, the same call works as an update: the time
        // moves by 60 seconds and the content stays.
        QVERIFY(_vfs->convertToPlaceholder(item, file, {}));
        QCOMPARE(QFileInfo(file).lastModified().toSecsSinceEpoch(), modtime + 60);
        QVERIFY(!_vfs->isDehydratedPlaceholder(file));

        // The item's type decides what the conversion does; with this one it also drops the
        // content.
        item._type = CSyncEnums::ItemTypeVirtualFileDehydration;
        QVERIFY(_vfs->convertToPlaceholder(item, file, {}));
        QVERIFY(_vfs->isDehydratedPlaceholder(file));

        SyncFileItem remote(u"remote.txt"_qs);
        remote._modtime = modtime;
        remote._size = 77;
        remote._fileId = "r-id";
        // The target comes from the item's own relative path, so no absolute path is passed.
        QVERIFY(_vfs->createPlaceholder(remote));
        QVERIFY(_vfs->isDehydratedPlaceholder(path(u"remote.txt"_qs)));
        QCOMPARE(QFileInfo(path(u"remote.txt"_qs)).size(), 77);
    }

    // In the expected text %1 becomes the canonical path and %2 the name of its file system; an
    // empty text means that the folder is accepted. A drive root and a network drive are refused
    // even though they report NTFS.
    void prepare_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("error");
        QTest::newRow("drive root") << u"/"_qs << u"NTFS"_qs << false << u"The Virtual filesystem feature does not support a drive as sync root"_qs;
        QTest::newRow("FAT32") << u"sub"_qs << u"FAT32"_qs << false << u"The Virtual filesystem feature requires a NTFS file system, %1 is using FAT32"_qs;
        QTest::newRow("exFAT") << u"sub"_qs << u"exFAT"_qs << false << u"The Virtual filesystem feature requires a NTFS file system, %1 is using exFAT"_qs;
        // The empty name sets no override, so the volume below the test folder reports its own
        // file system.
        QTest::newRow("real volume") << u"sub"_qs << QString() << false << u"The Virtual filesystem feature requires a NTFS file system, %1 is using %2"_qs;
        // The name is compared without regard to case.
        QTest::newRow("ntfs in lower case") << u"sub"_qs << u"ntfs"_qs << false << QString();
        QTest::newRow("network drive") << u"sub"_qs << u"NTFS"_qs << true << u"The Virtual filesystem feature is not supported on network drives"_qs;
    }

    void prepare()
    {
        QFETCH(QString, folder);
        QFETCH(QString, fileSystem);
        QFETCH(bool, remote);
        QFETCH(QString, error);
        const QString path = folder == u"/"_qs ? folder : _folder->path(folder);
        // The folder has to exist so that its canonical path can be resolved for the expected
        // message.
        QDir().mkpath(path);
        PlatformLayer::Volumes::setFileSystemNameForTesting(path, fileSystem);
        PlatformLayer::Volumes::setDriveTypeForTesting(path, remote ? PlatformLayer::Volumes::DriveType::Remote : PlatformLayer::Volumes::DriveType::Unknown);
        const auto prepared = VfsPluginManager::instance().prepare(path, _folder->account->uuid(), Vfs::Mode::WindowsCfApi);
        // Both overrides are removed before anything is compared, because a failing QCOMPARE
        // leaves the function at once and would carry them into later rows. The result was already
        // taken above.
        PlatformLayer::Volumes::setFileSystemNameForTesting(path, {});
        PlatformLayer::Volumes::setDriveTypeForTesting(path, PlatformLayer::Volumes::DriveType::Unknown);
        const QString canonical = FileSystem::canonicalPath(path);
        // The file system is asked after the reset, so %2 is the real volume's name. The FAT32 and
        // exFAT rows spell their names out, as the override is gone by now.
        QCOMPARE(prepared ? QString() : prepared.error(), error.arg(canonical, PlatformLayer::Volumes::fileSystemName(canonical)));
    }

    void prepareAPathWithoutVolume()
    {
        // Like a UNC path on Windows: no volume to ask, so no file system, and that is no NTFS.
        auto *factory = FactoryAccess::factory(Vfs::Mode::WindowsCfApi);
        QVERIFY(factory);
        // The factory is called without the manager, and the message repeats the relative path as
        // given. It ends with a blank because the name of the file system is empty.
        const auto prepared = factory->prepare(u"relative/folder"_qs, QUuid());
        QCOMPARE(prepared.error(), u"The Virtual filesystem feature requires a NTFS file system, relative/folder is using "_qs);
    }
};

QTEST_GUILESS_MAIN(TestCfApiPlaceholders)
#include "tst_cfapiplaceholders.moc"
