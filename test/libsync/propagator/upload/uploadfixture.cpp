/*
 * Joins a local sync folder to the test server's personal space and gives tests the steps of an
 * upload: write a file, make its item, run it, look at the result. The constructor chooses the
 * protocol purely through the capabilities it sets on the account, before run() makes a propagator
 * from it. The server can be shared with other fixtures and its log goes on across them, so
 * _logPosition marks how far this fixture has read.
 */
#include "uploadfixture.h"

#include "account/account.h"
#include "filesystem/filesystem.h"
#include "networktestsupport/testaccount.h"
#include "support/testutils.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

namespace HVX::Test {

UploadFixture::UploadFixture(TestServer &server, Protocol protocol, quint64 chunkSize, AccountPtr account)
    : _server(server)
{
    QVariantMap files;
    // With no tus_support entry the server does not offer TUS, which leaves the plain PUT. Tus and
    // TusChunked differ in max_chunk_size alone, so chunkSize counts just for the latter.
    if (protocol != Protocol::SingleRequest) {
        QVariantMap tus{{QStringLiteral("version"), QStringLiteral("1.0.0")}, {QStringLiteral("resumable"), QStringLiteral("1.0.0")},
            {QStringLiteral("extension"), QStringLiteral("creation,creation-with-upload")}};
        if (protocol == Protocol::TusChunked) {
            tus.insert(QStringLiteral("max_chunk_size"), chunkSize);
        }
        files.insert(QStringLiteral("tus_support"), tus);
    }
    const QVariantMap capabilities{{QStringLiteral("files"), files},
        {QStringLiteral("checksums"),
            QVariantMap{{QStringLiteral("supportedTypes"), QStringList{QStringLiteral("SHA1"), QStringLiteral("MD5"), QStringLiteral("ADLER32")}},
                {QStringLiteral("preferredUploadType"), QStringLiteral("SHA1")}}}};
    if (!account) {
        account = makeTestAccount(server.url());
    }
    account->setCapabilities(Capabilities(server.url(), capabilities));
    _sync = std::make_unique<PropagatorFixture>(account, server.davUrl(TestServer::personalSpaceId));
    // Starts after the newest entry in the log, so that requests() leaves out what earlier tests
    // sent. An empty log leaves 0.
    _logPosition = 0;
    const auto log = server.requestLog();
    if (!log.isEmpty()) {
        _logPosition = log.last().toObject().value(QStringLiteral("seq")).toInteger();
    }
}

QString UploadFixture::serverFolder() const
{
    return _server.spacePath(QStringLiteral("alice"));
}

QString UploadFixture::writeLocal(const QString &path, const QByteArray &content)
{
    const QString full = _sync->localFile(path);
    QDir().mkpath(QFileInfo(full).path());
    if (!writeFile(full, content)) {
        return {};
    }
    FileSystem::setModTime(FileSystem::toFilesystemPath(full), QDateTime::currentSecsSinceEpoch() - 3600);
    return full;
}

SyncFileItemPtr UploadFixture::uploadItem(const QString &path, CSyncEnums::SyncInstruction instruction)
{
    const QString full = _sync->localFile(path);
    const QFileInfo info(full);
    auto item = makeItem(path, instruction, SyncFileItem::Up, info.isDir() ? CSyncEnums::ItemTypeDirectory : CSyncEnums::ItemTypeFile);
    const auto fsPath = FileSystem::toFilesystemPath(full);
    // A folder keeps the item's default size and times. An inode or change time that cannot be
    // read becomes 0.
    if (!info.isDir()) {
        item->_size = FileSystem::getSize(fsPath);
        item->_modtime = FileSystem::getModTime(fsPath);
        item->_changeTime = FileSystem::getChangeTime(fsPath).value_or(0);
    }
    item->_inode = FileSystem::getInode(fsPath).value_or(0);
    return item;
}

bool UploadFixture::run(const SyncFileItemSet &items)
{
    _sync->makePropagator();
    return _sync->run(items);
}

// The first finished item with this destination wins; a null pointer means that there is none.
SyncFileItemPtr UploadFixture::completed(const QString &path) const
{
    for (const auto &item : _sync->_completed) {
        if (item->destination() == path) {
            return item;
        }
    }
    return {};
}

// Reading moves the position on: a second call with no traffic in between gives an empty list.
QStringList UploadFixture::requests()
{
    QStringList methods;
    const auto log = _server.requestLog(_logPosition);
    for (const auto &entry : log) {
        const auto object = entry.toObject();
        methods.append(object.value(QStringLiteral("method")).toString());
        _logPosition = object.value(QStringLiteral("seq")).toInteger();
    }
    return methods;
}

bool UploadFixture::sameTrees(QString *difference) const
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), _sync->localPath(), serverFolder()});
    if (!diff.waitForFinished(60000)) {
        // A diff that never ended must not read as equal trees.
        if (difference) {
            *difference = QStringLiteral("diff did not finish");
        }
        return false;
    }
    if (difference) {
        *difference = QString::fromUtf8(diff.readAllStandardOutput());
    }
    // diff exits with 0 when the trees are equal, 1 when they differ and 2 on trouble such as a
    // missing folder, so trouble also counts as different.
    return diff.exitStatus() == QProcess::NormalExit && diff.exitCode() == 0;
}

}
