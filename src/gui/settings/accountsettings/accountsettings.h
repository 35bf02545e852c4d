#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"
#include "servernotifications/notification.h"
#include "syncresult/syncresult.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>
#include <QtWidgets/QWidget>

#include <cstdint>

namespace HVX {

class AccountModalWidget;
class AccountNotifications;
class Folder;
class FolderStatusModel;
class UpdateUrlDialog;

namespace Ui {
    class AccountSettings;
}

// The page of one account in the settings window: its connection state, its sync folders with their progress
// and errors in the QML view, the account's actions and those of its folders, its server notifications, and
// the questions of the account shown over the view as modal widgets.
class HVX_GUI_EXPORT AccountSettings : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(HVX::AccountState *accountState READ accountStateForQml CONSTANT)
    Q_PROPERTY(QSortFilterProxyModel *model READ model CONSTANT)
    Q_PROPERTY(uint64_t unsyncedSpaces READ unsyncedSpaces NOTIFY unsyncedSpacesChanged)
    Q_PROPERTY(uint64_t syncedSpaces READ syncedSpaces NOTIFY syncedSpacesChanged)
    Q_PROPERTY(QString connectionLabel READ connectionLabel NOTIFY connectionLabelChanged)
    Q_PROPERTY(QChar accountStateIconGlype READ accountStateIconGlype NOTIFY connectionLabelChanged)
    Q_PROPERTY(QSet<HVX::Notification> notifications READ notifications NOTIFY notificationsChanged)
    QML_ELEMENT
    QML_UNCREATABLE("AccountSettings is created only by the program")
public:
    enum class ModalWidgetSizePolicy {
        Minimum = QSizePolicy::Minimum,
        Expanding = QSizePolicy::Expanding,
    };
    Q_ENUM(ModalWidgetSizePolicy)

    AccountSettings(const AccountStatePtr &accountState, QWidget *parent);
    ~AccountSettings() override;

    AccountStatePtr accountsState() const { return _accountState; }
    QSortFilterProxyModel *model() const { return _sortModel; }
    // The unsorted rows, for the page's own refreshes.
    FolderStatusModel *folderModel() const { return _model; }
    QString connectionLabel() const { return _connectionLabel; }
    QChar accountStateIconGlype() const { return _accountStateIconGlype; }
    uint64_t syncedSpaces() const { return _syncedSpaces; }
    uint64_t unsyncedSpaces() const { return _unsyncedSpaces; }
    const QSet<Notification> &notifications() const;

    // Shows the widget over the page until it finished, then deletes it.
    void addModalWidget(AccountModalWidget *widget);
    // Shows a dialog that deletes itself when closed over the page until it is gone.
    void addModalLegacyDialog(QWidget *widget, ModalWidgetSizePolicy sizePolicy);

    Q_INVOKABLE void focusNext();
    Q_INVOKABLE void focusPrevious();

Q_SIGNALS:
    void unsyncedSpacesChanged();
    void syncedSpacesChanged();
    void connectionLabelChanged();
    void notificationsChanged();

public Q_SLOTS:
    void slotAccountStateChanged();
    void slotSpacesUpdated();

protected Q_SLOTS:
    void slotAddFolder();
    void slotEnableCurrentFolder(HVX::Folder *folder, bool terminate = false);
    void slotForceSyncCurrentFolder(HVX::Folder *folder);
    void slotRemoveCurrentFolder(HVX::Folder *folder);
    void showSelectiveSyncDialog(HVX::Folder *folder);
    void slotFolderWizardAccepted();
    void slotDeleteAccount();
    void slotToggleSignInState();
    void markNotificationsRead();

private:
    AccountState *accountStateForQml() const { return _accountState.data(); }
    void showConnectionLabel(const QString &message, SyncResult::Status status, QStringList errors);
    void doForceSyncCurrentFolder(HVX::Folder *folder);
    void updateNotifications();
    void showSettingUp(bool settingUp);
    void askToUpdateUrl(const QUrl &newUrl);
    void beginModal();
    void endModal();

    Ui::AccountSettings *_ui;
    FolderStatusModel *_model;
    QSortFilterProxyModel *_sortModel;
    AccountStatePtr _accountState;
    bool _goingDown = false;
    uint64_t _syncedSpaces = 0;
    uint64_t _unsyncedSpaces = 0;
    QString _connectionLabel;
    QChar _accountStateIconGlype;
    AccountNotifications *_notifications;
    QPointer<UpdateUrlDialog> _updateUrlDialog;
    QMetaObject::Connection _spacesConnection;
};

}
