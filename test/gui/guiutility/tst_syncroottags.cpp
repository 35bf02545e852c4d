/*
 * Checks the two marks that make a folder recognisable as a sync root, a domain name and the
 * account's uuid, which are stored as tags on the folder. Marks are written, read and removed
 * through Utility; incomplete ones are set directly through the tag functions, and getxattr shows
 * the stored bytes independently of both. Each test works in folders of its own below one
 * temporary folder.
 */
#include "filesystem/tags.h"
#include "common/filesystembase/filesystembase.h"
#include "guiutility/syncroottags.h"
#include "platform/volumes.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sys/xattr.h>

using namespace HVX;

namespace {
const QString appTag = QStringLiteral("eu.veltaro.spaces.app");
const QString uuidTag = QStringLiteral("eu.veltaro.spaces.account-uuid");

QByteArray rawUuidTag(const QString &folder)
{
    QByteArray value(128, '\0');
    // Linux wants the user. prefix for attributes of ordinary files, while the tag's own name goes
    // without it. A value over 128 bytes makes the call fail and then reads like a missing one;
    // the expected 38 bytes fit easily.
    const auto size = ::getxattr(QFile::encodeName(folder).constData(), "user.eu.veltaro.spaces.account-uuid", value.data(), value.size());
    return size < 0 ? QByteArray() : value.left(size);
}
}

class TestSyncRootTags : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    QString folder(const QString &name)
    {
        const QString path = _dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

private Q_SLOTS:
    void markReadUnmark()
    {
        const QString root = folder(QStringLiteral("root"));
        QCOMPARE(Utility::readSyncRootMarks(root), (QPair<QString, QUuid>()));

        const QUuid uuid = QUuid::createUuid();
        Utility::markDirectoryAsSyncRoot(root, uuid);
        QCOMPARE(Utility::readSyncRootMarks(root), (QPair<QString, QUuid>(Theme::instance()->orgDomainName(), uuid)));
        QCOMPARE(Theme::instance()->orgDomainName(), QStringLiteral("eu.veltaro"));
        // The uuid in braces, nothing else.
        QCOMPARE(rawUuidTag(root), uuid.toString(QUuid::WithBraces).toUtf8());
        // 36 characters of uuid and two braces make 38, so there is no closing null or line break
        // in the stored value.
        QCOMPARE(rawUuidTag(root).size(), 38);

        // Marking a folder again replaces the uuid; the old one need not be removed first.
        const QUuid other = QUuid::createUuid();
        Utility::markDirectoryAsSyncRoot(root, other);
        QCOMPARE(Utility::readSyncRootMarks(root).second, other);

        Utility::unmarkDirectoryAsSyncRoot(root);
        QCOMPARE(Utility::readSyncRootMarks(root), (QPair<QString, QUuid>()));
        // Unmarking what carries no marks, or what does not exist, is quiet.
        Utility::unmarkDirectoryAsSyncRoot(root);
        Utility::unmarkDirectoryAsSyncRoot(_dir.filePath(QStringLiteral("missing")));
    }

    void partialMarks()
    {
        const QString onlyApp = folder(QStringLiteral("onlyApp"));
        QVERIFY(!FileSystem::Tags::set(FileSystem::toFilesystemPath(onlyApp), appTag, QStringLiteral("eu.veltaro")).isError());
        // A domain without a uuid counts as no mark at all, so the domain is not returned either.
        // With a uuid tag that cannot be parsed, as below, the domain is returned beside a null
        // uuid.
        QCOMPARE(Utility::readSyncRootMarks(onlyApp), (QPair<QString, QUuid>()));

        const QString badUuid = folder(QStringLiteral("badUuid"));
        QVERIFY(!FileSystem::Tags::set(FileSystem::toFilesystemPath(badUuid), appTag, QStringLiteral("eu.veltaro")).isError());
        QVERIFY(!FileSystem::Tags::set(FileSystem::toFilesystemPath(badUuid), uuidTag, QStringLiteral("not a uuid")).isError());
        QCOMPARE(Utility::readSyncRootMarks(badUuid), (QPair<QString, QUuid>(QStringLiteral("eu.veltaro"), QUuid())));
    }

    // A volume without named streams: the warning names the folder, the error and the file system; nothing is
    // marked.
    void fileSystemWithoutTags()
    {
        const QString root = folder(QStringLiteral("fat"));
        PlatformLayer::Volumes::setFileSystemNameForTesting(root, QStringLiteral("FAT32"));
        // The path is escaped because a temporary folder's name may contain characters with a
        // meaning in a regular expression.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^Failed to set tag on »%1«: .+ \\(filesystem FAT32\\)$").arg(QRegularExpression::escape(root))));
        Utility::markDirectoryAsSyncRoot(root, QUuid::createUuid());
        PlatformLayer::Volumes::setFileSystemNameForTesting(root, QString());
        QCOMPARE(Utility::readSyncRootMarks(root), (QPair<QString, QUuid>()));
        // Reads the attribute directly, past the volume's name, so it would find a uuid that had
        // been written in spite of the warning.
        QVERIFY(rawUuidTag(root).isEmpty());
    }
};

QTEST_MAIN(TestSyncRootTags)
#include "tst_syncroottags.moc"
