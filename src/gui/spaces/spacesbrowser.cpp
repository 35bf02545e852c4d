#include "spaces/spacesbrowser.h"
#include "ui_spacesbrowser.h"

#include "spaces/spaceimageprovider.h"
#include "spaces/spacesmodel.h"

#include <QtQml/QQmlEngine>

namespace {

// Offers only what can be added: enabled spaces without a sync folder.
class SpaceFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
        return index.data(HVX::Spaces::SpacesModel::Enabled).toBool() && !index.data(HVX::Spaces::SpacesModel::IsSynced).toBool();
    }
};

}

namespace HVX::Spaces {

SpacesBrowser::SpacesBrowser(QWidget *parent)
    : QWidget(parent)
    , _ui(new ::Ui::SpacesBrowser)
    , _model(new SpacesModel(this))
    , _filter(new SpaceFilter(this))
{
    _ui->setupUi(this);
    _filter->setSourceModel(_model);
    _filter->setSortRole(SpacesModel::Priority);
    _filter->sort(0, Qt::DescendingOrder);
    // A reset may take the chosen space away with it: nothing stays chosen that the list no longer shows.
    connect(_model, &SpacesModel::modelAboutToBeReset, this, [this] { setCurrentSpace(nullptr); });

    _ui->quickWidget->setHVContext(QUrl(QStringLiteral("qrc:/qt/qml/eu/Veltaro/gui/spaces/qml/SpacesView.qml")), this);
    setFocusProxy(_ui->quickWidget);
}

SpacesBrowser::~SpacesBrowser()
{
    delete _ui;
}

void SpacesBrowser::setAccount(const AccountPtr &account)
{
    _account = account;
    if (!_account) {
        return;
    }
    // The provider comes first: the entries ask for their pictures as soon as the model fills. The engine owns
    // its providers; one of an earlier account goes.
    auto *engine = _ui->quickWidget->engine();
    engine->removeImageProvider(QStringLiteral("space"));
    engine->addImageProvider(QStringLiteral("space"), new SpaceImageProvider(_account));
    _model->setSpacesManager(_account->spacesManager());
}

void SpacesBrowser::setCurrentSpace(GraphApi::Space *space)
{
    if (_currentSpace == space) {
        return;
    }
    _currentSpace = space;
    Q_EMIT currentSpaceChanged(space);
}

void SpacesBrowser::focusNext()
{
    focusNextChild();
}

void SpacesBrowser::focusPrevious()
{
    focusPreviousChild();
}

}
