/*
 * Builds the main window and keeps its pages, account bar, title and modal widgets in step. An
 * account page is made when its account is added, filed in _accountPages under the raw account
 * pointer and dropped when the account is removed. _ui->stack switches between pages, while
 * _ui->dialogStack lays modal widgets over them and drives the window title. The QML bar gets this
 * window as its context, and the two change signals tell it of a new page or account.
 * _modalAccounts holds the accounts whose pages still show something modal, and the bar is
 * disabled while it has entries.
 */
#include "settings/settingsdialog/settingsdialog.h"
#include "ui_settingsdialog.h"

#include "accountmanager/accountmanager.h"
#include "activity/activitysettings.h"
#include "application/application.h"
#include "configfile/configfile.h"
#include "dialogs/dialogrunner.h"
#include "folderman/folderman.h"
#include "settings/accountsettings/accountsettings.h"
#include "settings/generalsettings/generalsettings.h"
#include "settings/settingsdialog/avatarimageprovider.h"
#include "theme/theme.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>
#include <QtWidgets/QApplication>

#include <cmath>
#include <limits>

namespace {
const QUrl accountBar()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/eu/Veltaro/gui/qml/AccountBar.qml"));
}

// Rounds to the nearest pixel: 768 gives 691.2 and so 691. The clamp comes before the cast because
// casting a double outside int's range is undefined.
int ninetyPercent(int length)
{
    const double value = std::round(length * 0.9);
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()), static_cast<double>(std::numeric_limits<int>::max())));
}
}

namespace HVX {

SettingsDialog::SettingsDialog(QWidget *parent)
    : QMainWindow(parent)
    , _ui(new Ui::SettingsDialog)
{
    _ui->setupUi(this);
    setObjectName(QStringLiteral("Settings"));
    setWindowTitle(Theme::instance()->appNameGUI());
    setWindowIcon(Theme::instance()->applicationIcon());

    applyMinimumSize();

    auto *hideAction = new QAction(tr("Hide"), this);
    hideAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(hideAction, &QAction::triggered, this, &QWidget::hide);
    addAction(hideAction);

    // Needs the minimum size set by applyMinimumSize() above: 13 percent of its height, cut to
    // whole pixels, so 700 gives 91 and 691 gives 89. Computed once, so the bar keeps this height
    // when the window grows.
    _ui->quickWidget->setFixedHeight(static_cast<int>(minimumHeight() * 0.13));
    _ui->quickWidget->engine()->addImageProvider(QStringLiteral("avatar"), new AvatarImageProvider);
    _ui->quickWidget->setHVContext(accountBar(), this);
    // Not from within the QML handler that asked.
    connect(_ui->quickWidget->engine(), &QQmlEngine::quit, this, &SettingsDialog::askToQuit, Qt::QueuedConnection);

    // Both pages must exist before setCurrentPage() below, which hands them to the stack;
    // addWidget() makes them children of the stack, which then frees them.
    _activitySettings = new ActivitySettings;
    _ui->stack->addWidget(_activitySettings);
    _generalSettings = new GeneralSettings;
    _ui->stack->addWidget(_generalSettings);
    // Looked up when the options change: the folder manager may be made after the window, or made anew.
    connect(_generalSettings, &GeneralSettings::syncOptionsChanged, this, [] {
        if (auto *folderMan = FolderMan::instance()) {
            folderMan->slotReloadSyncOptions();
        }
    });

    ConfigFile().restoreGeometry(this);

    connect(_ui->dialogStack, &QStackedWidget::currentChanged, this, &SettingsDialog::updateTitle);

    // The page to start on. It stays when there is no account; otherwise the first accountAdded()
    // below replaces it.
    setCurrentPage(SettingsPage::Settings);

    auto *manager = AccountManager::instance();
    // Accounts that exist already send no signal any more, so they are added by hand; the signals
    // cover those that come later.
    for (const auto &accountState : manager->accounts()) {
        accountAdded(accountState);
    }
    connect(manager, &AccountManager::accountAdded, this, &SettingsDialog::accountAdded);
    connect(manager, &AccountManager::accountRemoved, this, &SettingsDialog::accountRemoved);
}

SettingsDialog::~SettingsDialog()
{
    delete _ui;
}

void SettingsDialog::applyMinimumSize()
{
    // Before the window has a native handle its screen is unknown, so the screen under the cursor
    // is taken. screenAt() gives null when the cursor is on none, hence the primary screen as the
    // next choice.
    QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    QSize minimum(800, 700);
    if (screen && screen->availableSize().isValid()) {
        const QSize available = screen->availableSize();
        // Keeps the window within small screens: with 1366 x 728 available, 90 percent is 1229 x
        // 655, which makes the minimum 800 x 655.
        minimum = QSize(std::min(800, ninetyPercent(available.width())), std::min(700, ninetyPercent(available.height())));
    }
    setMinimumSize(minimum);
}

// Leaves any account: the current account becomes null. None and Account keep the visible widget;
// setCurrentAccount() is what brings up an account's page. Both fields are set before the signals,
// so a slot reads a matching pair.
void SettingsDialog::setCurrentPage(SettingsPage page)
{
    _currentPage = page;
    _currentAccount = nullptr;
    switch (page) {
    case SettingsPage::Activity:
        _ui->stack->setCurrentWidget(_activitySettings);
        break;
    case SettingsPage::Settings:
        _ui->stack->setCurrentWidget(_generalSettings);
        break;
    case SettingsPage::None:
    case SettingsPage::Account:
        break;
    }
    Q_EMIT currentAccountChanged();
    Q_EMIT currentPageChanged();
}

void SettingsDialog::setCurrentAccount(Account *account)
{
    _currentAccount = account;
    if (!account) {
        // setCurrentPage() sends both signals itself, hence the return after it.
        setCurrentPage(SettingsPage::Settings);
        return;
    }
    if (auto *page = _accountPages.value(account)) {
        _ui->stack->setCurrentWidget(page);
    }
    _currentPage = SettingsPage::Account;
    Q_EMIT currentAccountChanged();
    Q_EMIT currentPageChanged();
}

AccountSettings *SettingsDialog::accountSettings(Account *account) const
{
    return _accountPages.value(account);
}

void SettingsDialog::addAccountPage(const AccountStatePtr &accountState)
{
    auto *page = new AccountSettings(accountState, this);
    _ui->stack->addWidget(page);
    _accountPages.insert(accountState->account().data(), page);
}

void SettingsDialog::accountAdded(const AccountStatePtr &accountState)
{
    if (!accountState) {
        return;
    }
    addAccountPage(accountState);
    // The size is 1 only right after the first page went in, so later accounts do not take the
    // user away from the open page.
    if (_accountPages.size() == 1) {
        setCurrentAccount(accountState->account().data());
    }
}

void SettingsDialog::accountRemoved(const AccountStatePtr &accountState)
{
    if (!accountState) {
        return;
    }
    Account *account = accountState->account().data();
    // Taken out of the map first, so accountSettings() no longer returns a page that is about to
    // go. deleteLater() lets a handler of the page that is still running finish.
    if (auto *page = _accountPages.take(account)) {
        _ui->stack->removeWidget(page);
        page->deleteLater();
    }
    // A modal widget of the page goes with it.
    _modalAccounts.removeAll(account);
    _ui->quickWidget->setEnabled(_modalAccounts.isEmpty());

    const auto remaining = AccountManager::instance()->accounts();
    setCurrentAccount(remaining.isEmpty() ? nullptr : remaining.first()->account().data());
}

void SettingsDialog::showModalWidget(QWidget *widget)
{
    Application::showSettingsIfAny();
    if (_ui->dialogStack->indexOf(widget) < 0) {
        _ui->dialogStack->addWidget(widget);
        _ui->dialogStack->setCurrentWidget(widget);
    }
}

void SettingsDialog::updateTitle()
{
    const QString appName = Theme::instance()->appNameGUI();
    const QString title = _ui->dialogStack->currentWidget() ? _ui->dialogStack->currentWidget()->windowTitle() : QString();
    // The two-argument arg() replaces both places in one pass, so a "%1" inside the name or title
    // stays as text.
    setWindowTitle(title.isEmpty() ? appName : tr("%1 - %2").arg(appName, title));
}

void SettingsDialog::beginAccountModal(Account *account)
{
    _ui->quickWidget->setEnabled(false);
    // The first pending account keeps the window: if A begins and then B, A stays visible and B is
    // shown once A ends. An account is listed once per begin, and each end takes out one entry.
    if (_modalAccounts.isEmpty()) {
        setCurrentAccount(account);
    }
    _modalAccounts.append(account);
    Application::showSettingsIfAny();
}

void SettingsDialog::endAccountModal(Account *account)
{
    // removeOne() is false when accountRemoved() has already cleared the account; the page then
    // stays, and only the bar's state is refreshed.
    if (_modalAccounts.removeOne(account) && !_modalAccounts.isEmpty()) {
        setCurrentAccount(_modalAccounts.first());
    }
    _ui->quickWidget->setEnabled(_modalAccounts.isEmpty());
}

void SettingsDialog::focusNext()
{
    focusNextChild();
}

void SettingsDialog::focusPrevious()
{
    focusPreviousChild();
}

void SettingsDialog::addAccount()
{
    if (auto *application = Application::instance()) {
        application->runNewAccountWizard();
    }
}

void SettingsDialog::askToQuit()
{
    const QString appName = Theme::instance()->appNameGUI();
    auto *box = new FontIconMessageBox(Resources::FontIcon(Resources::FontIcon::DefaultGlyphes::Question, Resources::FontIcon::Size::Normal, QColor()),
        tr("Quit %1").arg(appName), tr("Are you sure you want to quit %1?").arg(appName), QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The zero timer runs quit() from the event loop, after the click has been handled.
    box->onClicked(QMessageBox::Yes, qApp, [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });
    DialogRunner::open(box);
}

}
