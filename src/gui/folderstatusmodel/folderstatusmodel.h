#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"
#include "progress/progressinfo.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <vector>

namespace HVX {

class Folder;

// The sync folders of one account as the account page lists them: name, subtitle, status glyph, errors,
// progress of a running sync and the space's quota.
class HVX_GUI_EXPORT FolderStatusModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
public:
    enum class Roles {
        AccessibleDescriptionRole = Qt::AccessibleDescriptionRole,
        DisplayName = Qt::UserRole + 1,
        Subtitle,
        FolderErrorMsg,
        SyncProgressOverallPercent,
        SyncProgressOverallString,
        SyncProgressItemString,
        Priority,
        Quota,
        FolderStatusIcon,
        Folder,
    };
    Q_ENUM(Roles)

    // One row.
    struct FolderInfo
    {
        // Null once the folder is gone; the row stays until the next reset.
        QPointer<HVX::Folder> folder;
        QString itemText;
        QString overallText;
        float overallPercent = 0;
        std::chrono::steady_clock::time_point lastProgressUpdate = std::chrono::steady_clock::now();
        ProgressInfo::Status lastProgressPhase = ProgressInfo::None;

        void clearProgress();
    };

    // Progress of one phase is taken over at most this often per row; tests shorten it.
    static std::chrono::nanoseconds ProgressInterval;

    explicit FolderStatusModel(QObject *parent = nullptr);
    ~FolderStatusModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rebuilds the rows from the folder manager's folders of the account.
    void setAccountState(const AccountStatePtr &accountState);

public Q_SLOTS:
    void slotUpdateFolderState(HVX::Folder *folder);
    void resetFolders();
    void slotSetProgress(const HVX::ProgressInfo &progress, HVX::Folder *folder);

private Q_SLOTS:
    void slotFolderSyncStateChange(HVX::Folder *folder);

private:
    int indexOf(const HVX::Folder *folder) const;
    QString subtitle(const HVX::Folder *folder) const;
    QStringList errorMessages(const HVX::Folder *folder) const;
    QString quota(const HVX::Folder *folder) const;
    QString statusIcon(const HVX::Folder *folder) const;
    QString accessibleDescription(const FolderInfo &info) const;

    AccountStatePtr _accountState;
    std::vector<std::unique_ptr<FolderInfo>> _folders;
    QList<QMetaObject::Connection> _accountConnections;
};

}
