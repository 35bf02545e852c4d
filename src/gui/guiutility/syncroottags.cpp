/*
 * Writes, removes and reads two tags on a sync root folder, one for the application and one for
 * the account uuid. A folder counts as marked only with both, so readSyncRootMarks() treats a
 * half-written pair like no marks at all.
 */
#include "guiutility/syncroottags.h"

#include "common/filesystembase/filesystembase.h"
#include "filesystem/tags.h"
#include "theme/theme.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSyncRootTags, "gui.utility", QtInfoMsg)

const QString appTag()
{
    return QStringLiteral("eu.veltaro.spaces.app");
}

const QString uuidTag()
{
    return QStringLiteral("eu.veltaro.spaces.account-uuid");
}

bool setTag(const QString &path, const QString &tag, const QString &value)
{
    const auto result = HVX::FileSystem::Tags::set(HVX::FileSystem::toFilesystemPath(path), tag, value);
    if (result.isError()) {
        qCWarning(lcSyncRootTags).noquote() << QStringLiteral("Failed to set tag on »%1«: %2").arg(path, result.error())
                                            << QStringLiteral("(filesystem %1)").arg(HVX::FileSystem::fileSystemForPath(path));
        return false;
    }
    return true;
}
}

namespace HVX::Utility {

void markDirectoryAsSyncRoot(const QString &path, const QUuid &accountUuid)
{
    // The uuid is written only after the application tag succeeded; if the uuid then fails, the
    // application tag stays behind alone.
    if (setTag(path, appTag(), Theme::instance()->orgDomainName())) {
        setTag(path, uuidTag(), accountUuid.toString(QUuid::WithBraces));
    }
}

void unmarkDirectoryAsSyncRoot(const QString &path)
{
    // A folder that is already gone has no tags to remove, so nothing is logged for it.
    if (!QFileInfo::exists(path)) {
        return;
    }
    const auto fsPath = FileSystem::toFilesystemPath(path);
    if (FileSystem::Tags::remove(fsPath, appTag()).isError()) {
        qCWarning(lcSyncRootTags) << "Failed to remove tag on" << path;
    }
    // Tried even when the first removal failed, so one error does not leave both tags behind.
    if (FileSystem::Tags::remove(fsPath, uuidTag()).isError()) {
        qCWarning(lcSyncRootTags) << "Failed to remove uuid tag on" << path;
    }
}

QPair<QString, QUuid> readSyncRootMarks(const QString &path)
{
    const auto fsPath = FileSystem::toFilesystemPath(path);
    const auto app = FileSystem::Tags::get(fsPath, appTag());
    const auto uuid = FileSystem::Tags::get(fsPath, uuidTag());
    if (app && uuid) {
        // A uuid text that cannot be parsed comes back as a null uuid beside the application
        // marker.
        return {*app, QUuid::fromString(*uuid)};
    }
    return {};
}

}
