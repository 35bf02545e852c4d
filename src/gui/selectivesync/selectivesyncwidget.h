#pragma once

#include "veltaroguilib.h"

#include "account/account.h"
#include "excludes/excludedfiles.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace HVX {

class PropfindJob;

// The remote folders of one space as a tree with check boxes, listed one level at a time as the user expands
// it, each with its size. The unchecked folders make the set of excluded folder paths: relative to the space
// root, each ending in "/"; the single entry "/" excludes everything.
class HVX_GUI_EXPORT SelectiveSyncWidget : public QWidget
{
    Q_OBJECT
public:
    SelectiveSyncWidget(AccountPtr account, QWidget *parent = nullptr);
    ~SelectiveSyncWidget() override;

    // Set first; does not reload.
    void setDavUrl(const QUrl &davUrl);
    // The name of the root entry and the current exclusion set; reloads the tree.
    void setFolderInfo(const QString &rootName, const QSet<QString> &oldBlackList);

    // The excluded folders below and including the item (the root by default). Until a listing has filled the
    // tree, and after it failed, the set handed in, so that confirming never drops the user's choices.
    QSet<QString> excludedFolders(QTreeWidgetItem *root = nullptr) const;
    // The bytes of the checked part below the item (the root by default); -1 when a part was never listed.
    qint64 estimatedSize(QTreeWidgetItem *root = nullptr) const;

    QSize sizeHint() const override;

private Q_SLOTS:
    void slotUpdateDirectories(QStringList list);
    void slotItemExpanded(QTreeWidgetItem *item);
    void slotItemChanged(QTreeWidgetItem *item, int column);

private:
    void refreshFolders();
    PropfindJob *listFolder(const QString &path);
    void showLoadingText(const QString &text);
    void recursiveInsert(QTreeWidgetItem *parent, QStringList pathTrail, const QString &path, qint64 size, bool showIndicator);

    AccountPtr _account;
    QString _rootName;
    QSet<QString> _oldBlackList;
    QUrl _davUrl;
    bool _inserting = false;
    QLabel *_loading;
    QTreeWidget *_folderTree;
    ExcludedFiles _excludedFiles;
};

}
