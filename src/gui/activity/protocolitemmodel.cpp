/*
 * Presents a ring of finished sync items as a table with one column per ProtocolItemRole. Rows
 * come in singly through addProtocolItem() or all at once through reset(), and leave when the ring
 * is full or a remove_if() predicate matches. Each change to the ring is bracketed by the matching
 * begin and end calls, which attached views and proxies need to stay in step. data() then reads
 * the cells straight from the ring.
 */
#include "activity/protocolitemmodel.h"

#include "account/account.h"
#include "common/asserts/asserts.h"
#include "common/utility/utility.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "resources/fonticons/fonticon.h"
#include "progress/progress.h"
#include "tableutils/models.h"

namespace {
// ColumnCount must stay the last enumerator: its value is the number of columns before it.
constexpr int columnCountC = static_cast<int>(HVX::ProtocolItemModel::ProtocolItemRole::ColumnCount);

QIcon statusIcon(HVX::SyncFileItem::Status status)
{
    using HVX::SyncFileItem;
    char16_t glyph = 0xF058;
    switch (status) {
    case SyncFileItem::FatalError:
    case SyncFileItem::NormalError:
    case SyncFileItem::DetailError:
    case SyncFileItem::BlacklistedError:
        glyph = 0xF057;
        break;
    default:
        if (HVX::Progress::isWarningKind(status) || status == SyncFileItem::Excluded) {
            glyph = 0xF05A;
        }
        break;
    }
    return HVX::Resources::FontIcon(QChar(glyph), HVX::Resources::FontIcon::Size::Normal, QColor());
}
}

namespace HVX {

ProtocolItemModel::ProtocolItemModel(uint64_t maxSize, bool issuesList, QObject *parent)
    : QAbstractTableModel(parent)
    , _data(maxSize)
    , _issuesList(issuesList)
{
}

ProtocolItemModel::~ProtocolItemModel() = default;

void ProtocolItemModel::addProtocolItem(ProtocolItem &&item)
{
    // The oldest row has to go before the new row number is taken. With a capacity of 3 and three
    // rows, row 0 is removed, size() falls to 2 and the new item becomes row 2. Dropping only from
    // a full ring and appending right after also keeps the live items in the first rowCount()
    // slots, as rawData() promises.
    if (_data.isFull()) {
        beginRemoveRows(QModelIndex(), 0, 0);
        _data.dropOldest();
        endRemoveRows();
    }
    const int row = static_cast<int>(_data.size());
    beginInsertRows(QModelIndex(), row, row);
    _data.append(std::move(item));
    endInsertRows();
}

const ProtocolItem &ProtocolItemModel::protocolItem(const QModelIndex &index) const
{
    // Row numbers of a sorting or filtering proxy differ from the ring's, so a proxy index must be
    // mapped to this model first.
    HV_ASSERT(index.model() == this);
    return _data.at(static_cast<uint64_t>(index.row()));
}

void ProtocolItemModel::remove_if(const std::function<bool(const ProtocolItem &)> &predicate)
{
    if (_data.size() == 0) {
        return;
    }
    // Matching rows can lie anywhere, so one reset replaces a remove notification per run of rows.
    // It also invalidates the indexes and selections that views hold.
    beginResetModel();
    QList<ProtocolItem> kept;
    kept.reserve(static_cast<qsizetype>(_data.size()));
    for (uint64_t row = 0; row < _data.size(); ++row) {
        if (!predicate(_data.at(row))) {
            kept.append(_data.at(row));
        }
    }
    // The kept rows go into a fresh ring of the same capacity, where they always fit, and no
    // dropped item lingers in an unused slot.
    ProtocolItemRing ring(_data.capacity());
    ring.assign(std::move(kept));
    _data = std::move(ring);
    endResetModel();
}

void ProtocolItemModel::dropRowsOfRemovedFolders()
{
    if (auto *folderMan = FolderMan::instance()) {
        // The folder pointer is only compared, not dereferenced, when rows are matched. Each call
        // adds another connection, so one call per model is enough; without a folder manager
        // nothing is connected.
        connect(folderMan, &FolderMan::folderRemoved, this, [this](Folder *folder) { remove_if([folder](const ProtocolItem &item) { return item.folder() == folder; }); });
    }
}

void ProtocolItemModel::reset(QList<ProtocolItem> &&items)
{
    beginResetModel();
    _data.assign(std::move(items));
    endResetModel();
}

int ProtocolItemModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(_data.size());
}

int ProtocolItemModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCountC;
}

bool ProtocolItemModel::isValidIndex(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.row() < rowCount() && index.column() < columnCountC;
}

QVariant ProtocolItemModel::data(const QModelIndex &index, int role) const
{
    if (!isValidIndex(index)) {
        return {};
    }
    const ProtocolItem &item = protocolItem(index);
    const bool display = role == Qt::DisplayRole;
    const bool raw = role == Models::UnderlyingDataRole;
    // Past this check the role is display, raw or, in the first column only, decoration. The cases
    // below rely on that: whatever is not display there is raw.
    if (!display && !raw && !(role == Qt::DecorationRole && index.column() == 0)) {
        return {};
    }
    switch (static_cast<ProtocolItemRole>(index.column())) {
    case ProtocolItemRole::Action:
        if (role == Qt::DecorationRole) {
            return statusIcon(item.status());
        }
        return item.message();
    case ProtocolItemRole::File:
        return display ? Utility::fileNameForGuiUse(item.path()) : item.path();
    case ProtocolItemRole::Folder:
        if (!item.folder()) {
            return {};
        }
        return display ? item.folder()->shortGuiLocalPath() : item.folder()->path();
    case ProtocolItemRole::Size:
        if (raw) {
            return item.size();
        }
        // The raw value above is given even for items whose size is irrelevant; only the display
        // text stays empty.
        return item.isSizeRelevant() ? QVariant(Utility::octetsToString(item.size())) : QVariant();
    case ProtocolItemRole::Account:
        // A row can lack a folder, and a folder its account state; the cell is then empty.
        if (!item.folder() || !item.folder()->accountState()) {
            return {};
        }
        return item.folder()->accountState()->account()->displayNameWithHost();
    case ProtocolItemRole::Time:
        return display ? item.timestamp().toLocalTime() : item.timestamp();
    case ProtocolItemRole::Status:
        if (raw) {
            return static_cast<int>(item.status());
        }
        return Utility::enumToDisplayName(item.status());
    case ProtocolItemRole::ColumnCount:
        break;
    }
    return {};
}

QVariant ProtocolItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCountC) {
        if (role == Qt::DisplayRole) {
            switch (static_cast<ProtocolItemRole>(section)) {
            case ProtocolItemRole::Action:
                return _issuesList ? tr("Issues") : tr("Action");
            case ProtocolItemRole::File:
                return tr("File");
            case ProtocolItemRole::Folder:
                return tr("Folder");
            case ProtocolItemRole::Size:
                return tr("Size");
            case ProtocolItemRole::Account:
                return tr("Account");
            case ProtocolItemRole::Time:
                return tr("Time");
            case ProtocolItemRole::Status:
                return tr("Status");
            case ProtocolItemRole::ColumnCount:
                break;
            }
        } else if (role == Models::StringFormatWidthRole) {
            // One width per column, in enum order: section 1, File, gets 64. A column added
            // without an entry here would silently get 0.
            static constexpr int widths[columnCountC] = {15, 64, 30, 6, 20, 20, 20};
            return widths[section];
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

}
