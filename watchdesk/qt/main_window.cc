/*
 * Hosts the AlarmView as the central widget and implements WatchdeskWindow for a WatchdeskCore it
 * owns. Qt events become core calls: the list's AlarmStateChange, two timer ticks, tray clicks,
 * menu items, window state changes and close requests. Through the overrides here, the core sets
 * the caption, tray icon, menus, message boxes and window state. The timers run only after a
 * successful Start. A close goes first to the core, and only an accepted close stops the timers,
 * hides the tray icon and emits Closed.
 */
#include "watchdesk/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "client/qt/ansi_text.h"
#include "watchdesk/qt/watchdesk_icon.h"

namespace watchdesk {

using alarmqt::FromAnsi;

// view is dereferenced to build core_, so it must not be null; the core gets the view and this
// window as its interfaces.
MainWindow::MainWindow(AlarmView* view, Devices devices, QWidget* parent)
    : QMainWindow(parent),
      view_(view),
      core_({*view, *this, devices.relay, devices.player, devices.clock}),
      normalIcon_(WatchdeskIcon(TrayPicture::Normal)),
      alertIcon_(WatchdeskIcon(TrayPicture::Alert)) {
    view_->setParent(this);
    setCentralWidget(view_);
    setWindowTitle(QStringLiteral("SCADA Klaxora Client"));
    setWindowIcon(normalIcon_);
    resize(960, 600);
    BuildMenus();

    connect(view_, &AlarmView::AlarmStateChange, this, [this](int handle) { core_.OnAlarmStateChange(handle); });
    playTimer_.setInterval(WatchdeskCore::kTimerIntervalMs);
    systemTimer_.setInterval(WatchdeskCore::kTimerIntervalMs);
    connect(&playTimer_, &QTimer::timeout, this, [this] { core_.OnPlayTimer(); });
    connect(&systemTimer_, &QTimer::timeout, this, [this] { core_.OnSystemTimer(); });

    tray_.setContextMenu(trayMenu_);
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a single or double click goes to the core; the context menu handles itself.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            core_.OnTrayActivated();
        }
    });
}

void MainWindow::BuildMenus() {
    signalMenu_ = menuBar()->addMenu(QStringLiteral("&Signal"));
    signalMenu_->menuAction()->setVisible(false);
    soundOff_ = signalMenu_->addAction(QStringLiteral("Stäng av &ljud"), this, [this] { core_.SoundOff(); });
    relayOff_ = signalMenu_->addAction(QStringLiteral("Stäng av &signalrelä"), this, [this] { core_.RelayOff(); });
    signalMenu_->addSeparator();
    categoriesMenu_ = signalMenu_->addMenu(QStringLiteral("&Signalkategorier"));
    // The category submenu and its separator stay hidden until AddCategoryItem adds the first
    // item.
    categoriesMenu_->menuAction()->setVisible(false);
    categoriesSeparator_ = signalMenu_->addSeparator();
    categoriesSeparator_->setVisible(false);
    soundAndRelayOff_ = signalMenu_->addAction(QStringLiteral("Stäng &av ljud och signalrelä"), this,
                                               [this] { core_.SoundAndRelayOff(); });
    soundAndRelayOff_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    // Also here, so Ctrl+F9 works while the menu is hidden or closed.
    addAction(soundAndRelayOff_);
    for (QAction* a : {soundOff_, relayOff_, soundAndRelayOff_}) a->setEnabled(false);

    macrolMenu_ = menuBar()->addMenu(QStringLiteral("Macrol"));
    macrolMenu_->menuAction()->setVisible(false);

    // Some desktops give a tray icon no click of its own, only its menu: the menu can do
    // what the click does.
    trayMenu_ = new QMenu(this);
    trayMenu_->addAction(QStringLiteral("&Visa larmlistan"), this, [this] { Restore(); });
    trayMenu_->addSeparator();
    // The same action as in the Signal menu, so SetSignalItems enables and disables it here too.
    trayMenu_->addAction(soundAndRelayOff_);
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("&Avsluta"), this, [this] {
        // Restored first, so a closing question has a visible window as its parent. close() goes
        // through closeEvent, where it may be refused.
        Restore();
        close();
    });
}

bool MainWindow::Start(const WatchdeskCore::StartInput& input) {
    if (!core_.Start(input)) return false;
    playTimer_.start();
    systemTimer_.start();
    return true;
}

void MainWindow::ShowAtStart() {
    // The window was minimized before it was first shown. With a tray it is never shown, so only
    // the tray icon remains.
    if (windowState() & Qt::WindowMinimized) {
        if (HasTray()) return;  // only the tray icon, as when minimized later
        showMinimized();
        return;
    }
    show();
    // The current size is fixed only for a normal window; a maximized one is left as it is.
    if (preventSizing_ && !(windowState() & Qt::WindowMaximized)) setFixedSize(size());
}

void MainWindow::SetCaption(const std::string& caption) { setWindowTitle(FromAnsi(caption)); }

void MainWindow::ShowTrayIcon(TrayPicture picture) {
    tray_.setIcon(picture == TrayPicture::Alert ? alertIcon_ : normalIcon_);
    // Without a tray the picture is still set, but the icon is not shown.
    if (HasTray()) tray_.show();
}

void MainWindow::SetTrayToolTip(const std::string& text) { tray_.setToolTip(FromAnsi(text)); }

bool MainWindow::HasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void MainWindow::ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) {
    // The box gets this window as its parent only while the window is visible, so while the window
    // is hidden in the tray the box stands alone.
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    FromAnsi(title), FromAnsi(text), QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

bool MainWindow::AskYesNo(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Question, FromAnsi(title), FromAnsi(text),
                    QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    // No is the default, so pressing Enter alone does not agree.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::ShowSignalMenu() { signalMenu_->menuAction()->setVisible(true); }

void MainWindow::SetSignalItems(const SignalItems& items) {
    soundOff_->setEnabled(items.soundOff);
    relayOff_->setEnabled(items.relayOff);
    soundAndRelayOff_->setEnabled(items.soundAndRelayOff);
}

void MainWindow::AddCategoryItem(const std::string& caption, bool checked) {
    // The index is the item's position in categoryItems_, which both ToggleCategory and
    // SetCategoryChecked use. Items are only ever appended, so the index stays valid.
    int index = static_cast<int>(categoryItems_.size());
    QAction* item = categoriesMenu_->addAction(FromAnsi(caption));
    item->setCheckable(true);
    item->setChecked(checked);
    connect(item, &QAction::triggered, this, [this, index] { core_.ToggleCategory(index); });
    categoryItems_.push_back(item);
    categoriesMenu_->menuAction()->setVisible(true);
    categoriesSeparator_->setVisible(true);
}

void MainWindow::SetCategoryChecked(int menuIndex, bool checked) {
    if (menuIndex >= 0 && static_cast<size_t>(menuIndex) < categoryItems_.size()) {
        categoryItems_[static_cast<size_t>(menuIndex)]->setChecked(checked);
    }
}

void MainWindow::SetMacrolMenu(const std::string& caption, const std::vector<std::string>& items) {
    // Rebuilt on each call; each item's lambda keeps its own position i for RunMacrol.
    macrolMenu_->clear();
    macrolMenu_->setTitle(FromAnsi(caption));
    for (size_t i = 0; i < items.size(); ++i) {
        macrolMenu_->addAction(FromAnsi(items[i]), this, [this, i] { core_.RunMacrol(static_cast<int>(i)); });
    }
    macrolMenu_->menuAction()->setVisible(!items.empty());
}

void MainWindow::LimitFrame(bool preventSizing, bool preventClosing) {
    preventSizing_ = preventSizing;
    // CustomizeWindowHint shows only the hinted buttons. setWindowFlags hides a window that is
    // shown, until it is shown again.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (!preventSizing) flags |= Qt::WindowMinMaxButtonsHint;
    if (!preventClosing) flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
}

void MainWindow::PlaceWindow(const WindowPlace& place) {
    // move() places the frame, so any side left unchanged keeps the frame's position. Size is
    // taken from the client area, as resize() expects.
    QRect frame = frameGeometry();
    if (place.left >= 0 || place.top >= 0) {
        move(place.left >= 0 ? place.left : frame.x(), place.top >= 0 ? place.top : frame.y());
    }
    if (place.width >= 0 || place.height >= 0) {
        resize(place.width >= 0 ? place.width : width(), place.height >= 0 ? place.height : height());
    }
}

bool MainWindow::IsMinimized() { return isMinimized() || !isVisible(); }

void MainWindow::Minimize() { setWindowState(windowState() | Qt::WindowMinimized); }

void MainWindow::Maximize() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void MainWindow::Restore() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::HideToTray() {
    // Not from inside the state change that asked for it.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized()) hide();
    });
}

void MainWindow::AcceptSessionEnd() { sessionEnding_ = true; }

void MainWindow::EndSession() {
    sessionEnding_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // sessionEnding_ tells the core whether this close comes from the end of the session. A
    // refusal leaves the window and timers as they were.
    if (!core_.MayClose(sessionEnding_)) {
        event->ignore();
        return;
    }
    event->accept();
    playTimer_.stop();
    systemTimer_.stop();
    tray_.hide();
    emit Closed();
}

void MainWindow::changeEvent(QEvent* event) {
    // Base handling comes first. Minimized takes precedence over maximized when both are set.
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    Qt::WindowStates state = windowState();
    core_.OnWindowStateChanged(state & Qt::WindowMinimized   ? WatchdeskCore::WindowState::Minimized
                               : state & Qt::WindowMaximized ? WatchdeskCore::WindowState::Maximized
                                                             : WatchdeskCore::WindowState::Normal);
}

}  // namespace watchdesk
