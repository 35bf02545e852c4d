#include "spaces/spacesmodel.h"

#include "folderman/folderman.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"

namespace HVX::Spaces {

SpacesModel::SpacesModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SpacesModel::setSpacesManager(GraphApi::SpacesManager *spacesManager)
{
    if (_spacesManager) {
        disconnect(_spacesManager, nullptr, this, nullptr);
    }
    _spacesManager = spacesManager;
    beginResetModel();
    _spaces = spacesManager ? spacesManager->spaces() : QList<GraphApi::Space *>();
    endResetModel();
    if (spacesManager) {
        connect(spacesManager, &GraphApi::SpacesManager::updated, this, &SpacesModel::slotUpdated);
        connect(spacesManager, &GraphApi::SpacesManager::spaceChanged, this, &SpacesModel::slotSpaceChanged);
        // The spaces go with their manager.
        connect(spacesManager, &QObject::destroyed, this, [this] {
            beginResetModel();
            _spaces.clear();
            endResetModel();
        });
    }
}

void SpacesModel::slotUpdated()
{
    const auto spaces = _spacesManager->spaces();
    // The manager reports after every listing; only a different list is worth a reset of the views.
    if (spaces == _spaces) {
        return;
    }
    beginResetModel();
    _spaces = spaces;
    endResetModel();
}

void SpacesModel::slotSpaceChanged(GraphApi::Space *space)
{
    const auto row = _spaces.indexOf(space);
    if (row < 0) {
        return;
    }
    const QModelIndex changed = index(static_cast<int>(row), 0);
    Q_EMIT dataChanged(changed, changed, {});
}

qint64 SpacesModel::sortKey(const GraphApi::Space *space)
{
    const QString name = space->displayName();
    const qint64 first = name.isEmpty() ? 0 : name.at(0).toLower().unicode();
    return static_cast<qint64>(space->priority()) * 100 - first;
}

QVariant SpacesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    auto *space = _spaces.at(index.row());
    switch (role) {
    case AccessibleDescriptionRole:
        return QStringLiteral("%1,%2").arg(space->displayName(), space->drive().getDescription());
    case IsSynced: {
        const auto *folderMan = FolderMan::instance();
        return folderMan && folderMan->isSpaceSynced(space);
    }
    case Name:
        return space->displayName();
    case Subtitle:
        return space->drive().getDescription();
    case WebUrl:
        return space->drive().getWebUrl();
    case WebDavUrl:
        return space->webdavUrl();
    case Priority:
        return sortKey(space);
    case Enabled:
        return !space->disabled();
    case Space:
        return QVariant::fromValue(space);
    default:
        return {};
    }
}

int SpacesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_spaces.size());
}

QHash<int, QByteArray> SpacesModel::roleNames() const
{
    return {
        {AccessibleDescriptionRole, "accessibleDescription"},
        {Name, "name"},
        {Subtitle, "subtitle"},
        {Space, "space"},
    };
}

}
