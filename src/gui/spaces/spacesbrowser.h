#pragma once

#include "veltaroguilib.h"

#include "account/account.h"
#include "graphapi/space.h"

#include <QtCore/QPointer>
#include <QtCore/QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>
#include <QtWidgets/QWidget>

namespace Ui {
class SpacesBrowser;
}

namespace HVX::Spaces {

class SpacesModel;

// The spaces of one account that can still be added, in the spaces view; the user's choice is currentSpace.
// Spaces that are disabled or already have a sync folder are left out.
class HVX_GUI_EXPORT SpacesBrowser : public QWidget
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SpacesBrowser is created only by the program")
    Q_PROPERTY(QSortFilterProxyModel *model READ model CONSTANT)
    Q_PROPERTY(HVX::GraphApi::Space *currentSpace READ currentSpace WRITE setCurrentSpace NOTIFY currentSpaceChanged)

public:
    explicit SpacesBrowser(QWidget *parent = nullptr);
    ~SpacesBrowser() override;

    void setAccount(const AccountPtr &account);

    QSortFilterProxyModel *model() const { return _filter; }
    SpacesModel *sourceModel() const { return _model; }

    GraphApi::Space *currentSpace() const { return _currentSpace; }
    void setCurrentSpace(GraphApi::Space *space);

    // Called by the view when Tab or Backtab leave it.
    Q_INVOKABLE void focusNext();
    Q_INVOKABLE void focusPrevious();

Q_SIGNALS:
    void currentSpaceChanged(HVX::GraphApi::Space *space);

private:
    ::Ui::SpacesBrowser *_ui;
    AccountPtr _account;
    SpacesModel *_model;
    QSortFilterProxyModel *_filter;
    QPointer<GraphApi::Space> _currentSpace;
};

}
