/*
 * Chooses the words for a sync item and sorts its status into kinds, without keeping state. The
 * instruction picks the text, and for transfers the direction refines it; one function words the
 * action under way, the other its outcome. The literals and the "progress" context are the keys of
 * the translations, so changing either loses the translated text until it is supplied again.
 */
#include "progress/progress.h"

#include <QtCore/QCoreApplication>

namespace HVX::Progress {

QString asActionString(const SyncFileItem &item)
{
    switch (item.instruction()) {
    case CSyncEnums::CSYNC_INSTRUCTION_NEW:
    case CSyncEnums::CSYNC_INSTRUCTION_CONFLICT:
    case CSyncEnums::CSYNC_INSTRUCTION_SYNC:
    case CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE:
        // A direction other than Up reads as a download.
        if (item._direction == SyncFileItem::Up) {
            return QCoreApplication::translate("progress", "uploading");
        }
        return QCoreApplication::translate("progress", "downloading");
    case CSyncEnums::CSYNC_INSTRUCTION_REMOVE:
        return QCoreApplication::translate("progress", "deleting");
    case CSyncEnums::CSYNC_INSTRUCTION_RENAME:
        return QCoreApplication::translate("progress", "moving");
    case CSyncEnums::CSYNC_INSTRUCTION_IGNORE:
        return QCoreApplication::translate("progress", "ignoring");
    case CSyncEnums::CSYNC_INSTRUCTION_ERROR:
        return QCoreApplication::translate("progress", "error");
    case CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA:
        return QCoreApplication::translate("progress", "updating local metadata");
    case CSyncEnums::CSYNC_INSTRUCTION_NONE:
        break;
    }
    // An item with nothing to do has no action text, while asResultString answers "Unknown" for
    // it.
    return QString();
}

QString asResultString(const SyncFileItem &item)
{
    switch (item.instruction()) {
    case CSyncEnums::CSYNC_INSTRUCTION_REMOVE:
        return QCoreApplication::translate("progress", "Deleted");
    case CSyncEnums::CSYNC_INSTRUCTION_RENAME:
        // Both names go into one arg call, which fills the places in a single pass. With two
        // chained calls, a file name containing "%2" would itself be filled in.
        return QCoreApplication::translate("progress", "»%1« moved to »%2«").arg(item.localName(), item._renameTarget);
    case CSyncEnums::CSYNC_INSTRUCTION_NEW:
    case CSyncEnums::CSYNC_INSTRUCTION_SYNC:
    case CSyncEnums::CSYNC_INSTRUCTION_TYPE_CHANGE:
        // The direction is tested before the item type, so the virtual file texts can appear only
        // for items that are not uploads.
        if (item._direction == SyncFileItem::Up) {
            return QCoreApplication::translate("progress", "Uploaded");
        }
        if (item._type == CSyncEnums::ItemTypeVirtualFile) {
            return QCoreApplication::translate("progress", "Virtual file created");
        }
        if (item._type == CSyncEnums::ItemTypeVirtualFileDehydration) {
            return QCoreApplication::translate("progress", "Replaced by virtual file");
        }
        return QCoreApplication::translate("progress", "Downloaded");
    case CSyncEnums::CSYNC_INSTRUCTION_CONFLICT:
        return QCoreApplication::translate("progress", "Server version downloaded, local copy was backed up as conflict file");
    case CSyncEnums::CSYNC_INSTRUCTION_IGNORE:
        return QCoreApplication::translate("progress", "Ignored");
    case CSyncEnums::CSYNC_INSTRUCTION_ERROR:
        return QCoreApplication::translate("progress", "Error");
    case CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA:
        return QCoreApplication::translate("progress", "Updated local metadata");
    case CSyncEnums::CSYNC_INSTRUCTION_NONE:
        break;
    }
    return QCoreApplication::translate("progress", "Unknown");
}

bool isWarningKind(SyncFileItem::Status status)
{
    // The list goes beyond errors: conflicts, ignored files and restorations count as well. A
    // status not listed is no warning, so a new kind of error has to be added here.
    switch (status) {
    case SyncFileItem::FatalError:
    case SyncFileItem::NormalError:
    case SyncFileItem::SoftError:
    case SyncFileItem::Conflict:
    case SyncFileItem::FileIgnored:
    case SyncFileItem::Restoration:
    case SyncFileItem::DetailError:
    case SyncFileItem::BlacklistedError:
        return true;
    default:
        return false;
    }
}

bool isIgnoredKind(SyncFileItem::Status status)
{
    // FileIgnored also passes isWarningKind, so a caller that shows the two kinds apart must test
    // this one first.
    return status == SyncFileItem::FileIgnored;
}

}
