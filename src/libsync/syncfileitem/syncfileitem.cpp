/*
 * Builds a sync item from a journal record, classifies its status for two display tabs, orders
 * items and prints them. The tab checks build on each other: hasErrorStatus() feeds
 * showInIssuesTab(), which feeds showInProtocolTab(), so a change to the first can move items in
 * both tabs. Ordering rests on destination(), so an item's local name and rename target must not
 * change in a way that alters it while the item sits in a SyncFileItemSet.
 */
#include "syncfileitem/syncfileitem.h"

#include "common/journal/syncjournalfilerecord.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaEnum>

namespace HVX {

// Together with the next array this covers every real status except NoStatus and Success.
// hasErrorStatus() does not read it: there, DetailError counts only when the item carries an error
// text.
const std::array<SyncFileItem::Status, 4> SyncFileItem::ErrorStatusItems = {
    FatalError, NormalError, SoftError, DetailError};
const std::array<SyncFileItem::Status, 7> SyncFileItem::OtherDisplayableStatusItems = {
    Conflict, FileIgnored, Restoration, BlacklistedError, Excluded, Message, FilenameReserved};

SyncFileItem::SyncFileItem(const QString &localName)
    : _localName(localName)
{
}

SyncFileItemPtr SyncFileItem::fromSyncJournalFileRecord(const SyncJournalFileRecord &record)
{
    // The record's path becomes the local name, so destination() returns it until a rename target
    // is set.
    auto item = SyncFileItemPtr::create(record.path());
    item->_inode = record.inode();
    item->_changeTime = record.changeTime();
    item->_modtime = record.modtime();
    item->_type = record.type();
    item->_etag = record.etag();
    item->_fileId = record.fileId();
    item->_size = record.size();
    item->_remotePerm = record.remotePerm();
    item->_serverHasIgnoredFiles = record.serverHasIgnoredFiles();
    item->_checksumHeader = record.checksumHeader();
    return item;
}

QString SyncFileItem::destination() const
{
    return _renameTarget.isEmpty() ? _localName : _renameTarget;
}

bool SyncFileItem::hasErrorStatus() const
{
    // A non-empty error text is enough by itself: an item with status Success and a message still
    // counts as an error.
    return _status == SoftError || _status == NormalError || _status == FatalError || !_errorString.isEmpty();
}

bool SyncFileItem::showInIssuesTab() const
{
    return hasErrorStatus() || _status == Conflict;
}

bool SyncFileItem::showInProtocolTab() const
{
    // Mostly the complement of the issues tab. A Restoration with an error text shows in both
    // tabs, while a conflict instruction that ended in Success without an error text shows in
    // neither.
    return (!showInIssuesTab() || _status == Restoration) && !(_instruction == CSyncEnums::CSYNC_INSTRUCTION_CONFLICT && _status == Success);
}

SyncJournalDb::UploadInfo SyncFileItem::toUploadInfo() const
{
    SyncJournalDb::UploadInfo info;
    info._valid = true;
    info._size = _size;
    info._modtime = _modtime;
    info._contentChecksum = _checksumHeader;
    return info;
}

// A strict order, as std::set needs: equal destinations give false both ways, so a set treats the
// two items as duplicates.
bool operator<(const SyncFileItem &a, const SyncFileItem &b)
{
    const QString d1 = a.destination();
    const QString d2 = b.destination();
    const qsizetype common = std::min(d1.size(), d2.size());
    qsizetype p = 0;
    while (p < common && d1.at(p) == d2.at(p)) {
        ++p;
    }
    // Reached when the destinations are equal or b's is a prefix of a's: "a/b" is not less than
    // "a". The two length checks must come before the at(p) calls below, which would otherwise
    // read past the end.
    if (p == d2.size()) {
        return false;
    }
    if (p == d1.size()) {
        return true;
    }
    // Plain code unit order would put "a-b" before "a/b", since '-' is smaller than '/', and so
    // part folder "a" from its contents. Here "a/b" comes first. Both characters cannot be '/'
    // because the loop stopped at a difference.
    if (d1.at(p) == QLatin1Char('/')) {
        return true;
    }
    if (d2.at(p) == QLatin1Char('/')) {
        return false;
    }
    return d1.at(p) < d2.at(p);
}

bool operator<(const SyncFileItemPtr &a, const SyncFileItemPtr &b)
{
    // Both pointers are dereferenced unchecked, so neither may be null and no null pointer may
    // enter a set.
    return *a < *b;
}

QDebug operator<<(QDebug debug, const SyncFileItemPtr &item)
{
    // Restores the caller's stream formatting on both return paths, undoing nospace().
    const QDebugStateSaver saver(debug);
    debug.nospace();
    if (!item) {
        return debug << "HVX::SyncFileItem(0x0)";
    }
    debug << "HVX::SyncFileItem(file=" << item->localName();
    if (!item->_renameTarget.isEmpty()) {
        debug << ", destination=" << item->destination();
    }
    debug << ", type=" << QMetaEnum::fromType<CSyncEnums::ItemType>().valueToKey(item->_type)
          << ", instruction=" << QMetaEnum::fromType<CSyncEnums::SyncInstruction>().valueToKey(item->instruction())
          << ", status=" << QMetaEnum::fromType<SyncFileItem::Status>().valueToKey(item->_status) << ")";
    return debug;
}

template <>
QString Utility::enumToDisplayName(SyncFileItem::Status status)
{
    // Without a default label, compilers that check enum switches can report a newly added status
    // that has no text. StatusCount is only a count and yields an empty string.
    switch (status) {
    case SyncFileItem::NoStatus:
        return QCoreApplication::translate("SyncFileItem::Status", "Undefined");
    case SyncFileItem::FatalError:
        return QCoreApplication::translate("SyncFileItem::Status", "Fatal Error");
    case SyncFileItem::NormalError:
    case SyncFileItem::DetailError:
        return QCoreApplication::translate("SyncFileItem::Status", "Error");
    case SyncFileItem::SoftError:
        return QCoreApplication::translate("SyncFileItem::Status", "Info");
    case SyncFileItem::Success:
        return QCoreApplication::translate("SyncFileItem::Status", "Success");
    case SyncFileItem::Conflict:
        return QCoreApplication::translate("SyncFileItem::Status", "Conflict");
    case SyncFileItem::FileIgnored:
        return QCoreApplication::translate("SyncFileItem::Status", "File Ignored");
    case SyncFileItem::Restoration:
        return QCoreApplication::translate("SyncFileItem::Status", "Restored");
    case SyncFileItem::BlacklistedError:
        return QCoreApplication::translate("SyncFileItem::Status", "Blacklisted");
    case SyncFileItem::Excluded:
        return QCoreApplication::translate("SyncFileItem::Status", "Excluded");
    case SyncFileItem::Message:
        return QCoreApplication::translate("SyncFileItem::Status", "Message");
    case SyncFileItem::FilenameReserved:
        return QCoreApplication::translate("SyncFileItem::Status", "Filename Reserved");
    case SyncFileItem::StatusCount:
        break;
    }
    return {};
}

}
