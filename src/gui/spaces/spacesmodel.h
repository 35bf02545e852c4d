#pragma once

#include "veltaroguilib.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>
#include <QtCore/QPointer>

namespace HVX::GraphApi {
class Space;
class SpacesManager;
}

namespace HVX::Spaces {

// The spaces of one account in the spaces manager's order, flat; empty until it gets the manager. The spaces
// stay the manager's.
class HVX_GUI_EXPORT SpacesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        AccessibleDescriptionRole = Qt::AccessibleDescriptionRole,
        IsSynced = Qt::UserRole + 1,
        Name,
        Subtitle,
        WebUrl,
        WebDavUrl,
        Priority,
        Enabled,
        Space,
    };
    Q_ENUM(Roles)

    explicit SpacesModel(QObject *parent = nullptr);

    void setSpacesManager(GraphApi::SpacesManager *spacesManager);

    QVariant data(const QModelIndex &index, int role) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Higher priority first; within one priority by the lower-cased first character of the name.
    static qint64 sortKey(const GraphApi::Space *space);

private:
    void slotUpdated();
    void slotSpaceChanged(GraphApi::Space *space);

    QPointer<GraphApi::SpacesManager> _spacesManager;
    QList<GraphApi::Space *> _spaces;
};

}
