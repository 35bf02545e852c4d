#include "selectivesync/selectivesyncwidget.h"

#include "selectivesync/selectivesynctreeviewitem.h"

#include "common/utility/utility.h"
#include "configfile/configfile.h"
#include "networkjobs/webdav/propfindjob.h"
#include "resources/fonticons/fonticon.h"
#include "settings/settingsbridge/settingsbridge.h"
#include "theme/theme.h"

#include <QtCore/QScopedValueRollback>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr QChar folderGlyph(0xF07B);

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/'))) {
        path.append(QLatin1Char('/'));
    }
    return path;
}

QTreeWidgetItem *childNamed(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text) {
            return parent->child(i);
        }
    }
    return nullptr;
}

void setSize(QTreeWidgetItem *item, qint64 size)
{
    item->setText(1, HVX::Utility::octetsToString(size));
    item->setData(1, Qt::UserRole, size);
}

}

namespace HVX {

SelectiveSyncWidget::SelectiveSyncWidget(AccountPtr account, QWidget *parent)
    : QWidget(parent)
    , _account(std::move(account))
    , _folderTree(new QTreeWidget(this))
{
    _loading = new QLabel(tr("Loading..."), _folderTree);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QLabel(tr("Deselect remote folders you do not wish to synchronize."), this);
    header->setWordWrap(true);
    layout->addWidget(header);
    layout->addWidget(_folderTree);

    connect(_folderTree, &QTreeWidget::itemExpanded, this, &SelectiveSyncWidget::slotItemExpanded);
    connect(_folderTree, &QTreeWidget::itemChanged, this, &SelectiveSyncWidget::slotItemChanged);
    _folderTree->setSortingEnabled(true);
    _folderTree->sortByColumn(0, Qt::AscendingOrder);
    _folderTree->setColumnCount(2);
    _folderTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _folderTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    _folderTree->header()->setStretchLastSection(true);
    _folderTree->headerItem()->setText(0, tr("Name"));
    _folderTree->headerItem()->setText(1, tr("Size"));

    ConfigFile::setupDefaultExcludeFilePaths(_excludedFiles);
    _excludedFiles.reloadExcludeFiles();
}

SelectiveSyncWidget::~SelectiveSyncWidget() = default;

QSize SelectiveSyncWidget::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(600, 600));
}

void SelectiveSyncWidget::setDavUrl(const QUrl &davUrl)
{
    _davUrl = davUrl;
}

void SelectiveSyncWidget::setFolderInfo(const QString &rootName, const QSet<QString> &oldBlackList)
{
    _rootName = rootName;
    _oldBlackList = oldBlackList;
    refreshFolders();
}

PropfindJob *SelectiveSyncWidget::listFolder(const QString &path)
{
    auto *job = new PropfindJob(_account, _davUrl, path, PropfindJob::Depth::One, this);
    job->setProperties({QByteArrayLiteral("resourcetype"), privateDavNamespace + QByteArrayLiteral(":size")});
    connect(job, &PropfindJob::directoryListingSubfolders, this, &SelectiveSyncWidget::slotUpdateDirectories);
    return job;
}

void SelectiveSyncWidget::showLoadingText(const QString &text)
{
    _loading->setText(text);
    _loading->resize(_loading->sizeHint());
}

void SelectiveSyncWidget::refreshFolders()
{
    auto *job = listFolder(QString());
    connect(job, &PropfindJob::finishedWithError, this, [this, job] {
        if (job->reply()->error() == QNetworkReply::ContentNotFoundError) {
            showLoadingText(tr("Currently there are no subfolders on the server."));
        } else {
            showLoadingText(tr("An error occurred while loading the list of subfolders."));
        }
    });
    job->start();
    _folderTree->clear();
    _loading->show();
    _loading->move(10, _folderTree->header()->height() + 10);
}

void SelectiveSyncWidget::slotItemExpanded(QTreeWidgetItem *item)
{
    const QString path = item->data(0, Qt::UserRole).toString();
    if (path.isEmpty()) {
        return;
    }
    // Listed again at every expansion; the merge never adds an item twice.
    listFolder(path)->start();
}

void SelectiveSyncWidget::recursiveInsert(QTreeWidgetItem *parent, QStringList pathTrail, const QString &path, qint64 size, bool showIndicator)
{
    if (pathTrail.isEmpty()) {
        QString folderPath = path;
        if (folderPath.endsWith(QLatin1Char('/'))) {
            folderPath.chop(1);
        }
        parent->setToolTip(0, folderPath);
        parent->setData(0, Qt::UserRole, folderPath);
        parent->setChildIndicatorPolicy(showIndicator ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
        return;
    }

    QTreeWidgetItem *item = childNamed(parent, pathTrail.first());
    if (!item) {
        item = new SelectiveSyncTreeViewItem(parent);
        if (parent->checkState(0) == Qt::Unchecked) {
            item->setCheckState(0, Qt::Unchecked);
        } else {
            item->setCheckState(0, Qt::Checked);
            for (const QString &excluded : std::as_const(_oldBlackList)) {
                if (excluded == path || excluded == QLatin1String("/")) {
                    item->setCheckState(0, Qt::Unchecked);
                    break;
                }
                if (excluded.startsWith(path)) {
                    item->setCheckState(0, Qt::PartiallyChecked);
                }
            }
        }
        item->setIcon(0, Resources::FontIcon(folderGlyph, Resources::FontIcon::Size::Normal, QColor()));
        item->setText(0, pathTrail.first());
        if (size >= 0) {
            setSize(item, size);
        }
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    pathTrail.removeFirst();
    recursiveInsert(item, pathTrail, path, size, showIndicator);
}

void SelectiveSyncWidget::slotUpdateDirectories(QStringList list)
{
    const auto *job = qobject_cast<PropfindJob *>(sender());
    const QScopedValueRollback inserting(_inserting, true);

    const QString rootPath = withSlash(_davUrl.path(QUrl::FullyDecoded));
    const bool excludeHidden = SettingsBridge::instance().ignoreHiddenFiles();
    list.removeIf([&](const QString &entry) { return _excludedFiles.isExcludedRemote(entry, rootPath, excludeHidden, CSyncEnums::ItemTypeDirectory); });

    QStringList relativeList;
    for (const QString &entry : std::as_const(list)) {
        const QString relative = entry.mid(rootPath.size());
        if (!relative.isEmpty()) {
            relativeList.append(relative);
        }
    }

    // Everything was excluded: from now on each top-level folder is.
    if (_oldBlackList == QSet<QString>{QStringLiteral("/")}) {
        _oldBlackList.clear();
        for (const QString &relative : std::as_const(relativeList)) {
            _oldBlackList.insert(withSlash(relative));
        }
    }

    QTreeWidgetItem *root = _folderTree->topLevelItem(0);
    if (!root && list.size() <= 1) {
        showLoadingText(tr("Currently there are no subfolders on the server."));
        return;
    }
    _loading->hide();
    if (!root) {
        root = new SelectiveSyncTreeViewItem(_folderTree);
        root->setText(0, _rootName);
        root->setIcon(0, Theme::instance()->applicationIcon());
        root->setData(0, Qt::UserRole, QString());
        root->setCheckState(0, Qt::Checked);
        if (job && job->sizes().contains(rootPath)) {
            setSize(root, job->sizes().value(rootPath));
        }
    }

    const bool showIndicator = relativeList.size() > 1 || list.contains(rootPath);
    Utility::sortFilenames(relativeList);
    for (const QString &relative : std::as_const(relativeList)) {
        const QString path = withSlash(relative);
        const qint64 size = job ? job->sizes().value(rootPath + path, 0) : 0;
        const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty()) {
            recursiveInsert(root, parts, path, size, showIndicator);
        }
    }

    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->checkState(0) != Qt::Checked) {
            root->setCheckState(0, Qt::PartiallyChecked);
            break;
        }
    }
    root->setExpanded(true);
}

void SelectiveSyncWidget::slotItemChanged(QTreeWidgetItem *item, int column)
{
    if (column != 0 || _inserting) {
        return;
    }
    QTreeWidgetItem *parent = item->parent();

    if (item->checkState(0) == Qt::Checked) {
        if (parent && parent->checkState(0) != Qt::Checked) {
            bool allChecked = true;
            for (int i = 0; i < parent->childCount(); ++i) {
                allChecked = allChecked && parent->child(i)->checkState(0) == Qt::Checked;
            }
            if (allChecked) {
                parent->setCheckState(0, Qt::Checked);
            } else if (parent->checkState(0) == Qt::Unchecked) {
                parent->setCheckState(0, Qt::PartiallyChecked);
            }
        }
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->checkState(0) != Qt::Checked) {
                item->child(i)->setCheckState(0, Qt::Checked);
            }
        }
    }

    if (item->checkState(0) == Qt::Unchecked) {
        if (parent && parent->checkState(0) == Qt::Checked) {
            parent->setCheckState(0, Qt::PartiallyChecked);
        }
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->checkState(0) != Qt::Unchecked) {
                item->child(i)->setCheckState(0, Qt::Unchecked);
            }
        }
        // The space itself always stays: everything below may go.
        if (!parent) {
            item->setCheckState(0, Qt::PartiallyChecked);
        }
    }

    if (item->checkState(0) == Qt::PartiallyChecked) {
        if (parent && parent->checkState(0) != Qt::PartiallyChecked) {
            parent->setCheckState(0, Qt::PartiallyChecked);
        }
    }
}

QSet<QString> SelectiveSyncWidget::excludedFolders(QTreeWidgetItem *root) const
{
    if (!root) {
        root = _folderTree->topLevelItem(0);
        if (!root) {
            // Nothing listed (yet, or the listing failed): the choices stand as they were.
            return _oldBlackList;
        }
    }
    const QString path = root->data(0, Qt::UserRole).toString();
    switch (root->checkState(0)) {
    case Qt::Unchecked:
        return {path + QLatin1Char('/')};
    case Qt::Checked:
        return {};
    case Qt::PartiallyChecked:
        break;
    }

    QSet<QString> result;
    if (root->childCount() > 0) {
        for (int i = 0; i < root->childCount(); ++i) {
            result.unite(excludedFolders(root->child(i)));
        }
        return result;
    }
    // Never listed: the old entries below it, compared as folders so that "A" does not take "AB/...".
    const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
    for (const QString &excluded : _oldBlackList) {
        if (excluded.startsWith(prefix)) {
            result.insert(excluded);
        }
    }
    return result;
}

qint64 SelectiveSyncWidget::estimatedSize(QTreeWidgetItem *root) const
{
    if (!root) {
        root = _folderTree->topLevelItem(0);
        if (!root) {
            return -1;
        }
    }
    switch (root->checkState(0)) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return root->data(1, Qt::UserRole).toLongLong();
    case Qt::PartiallyChecked:
        break;
    }
    if (root->childCount() == 0) {
        return -1;
    }
    qint64 sum = 0;
    for (int i = 0; i < root->childCount(); ++i) {
        const qint64 childSize = estimatedSize(root->child(i));
        if (childSize < 0) {
            return childSize;
        }
        sum += childSize;
    }
    return sum;
}

}
