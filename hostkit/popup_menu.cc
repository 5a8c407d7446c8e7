/*
 * Turns a MenuTree into Qt menu windows and reports the choice through a task slot. Show builds
 * the root QMenu by calling Fill recursively, gives a MenuLook style to each menu that has bitmaps
 * or is owner drawn, places the menu and records it in the static shown_, so at most one menu is
 * up. A triggered command stores its number as the task result. Hiding, Close or the choice itself
 * leads to End, which clears shown_ and schedules deletion, and the destructor then finishes the
 * task. Quitting the application deletes the popup directly.
 */
#include "hostkit/popup_menu.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include "hostkit/gui_host.h"
#include "hostkit/qt_text.h"

namespace hostkit {

// Goes null by itself when its PopupMenu is deleted; while it is set, Show refuses a second menu.
QPointer<PopupMenu> PopupMenu::shown_;

namespace {

// The items' bitmaps at their own size, and the text of menus drawn by the library in
// the menu's alignment. One per menu, owned by it.
class MenuLook : public QProxyStyle {
public:
    MenuLook(int alignment, int bitmapSize) : alignment_(alignment), bitmapSize_(bitmapSize) {}

    // The icon size becomes the largest bitmap side, so bitmaps are drawn at their own size
    // instead of being scaled to the style's.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize && bitmapSize_ > 0) return bitmapSize_;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Only normal and submenu items of a centred or right-aligned menu are redrawn; separators
        // and left-aligned menus go to the base style.
        if (element != CE_MenuItem || item == nullptr || alignment_ == kAlignLeft ||
            (item->menuItemType != QStyleOptionMenuItem::Normal && item->menuItemType != QStyleOptionMenuItem::SubMenu)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The style draws background, check mark, bitmap and arrow; the text goes in here.
        QStyleOptionMenuItem rest = *item;
        // Keeps only the label before any tab, since Qt puts shortcut text after a tab.
        QString text = rest.text.section('\t', 0, 0);
        rest.text.clear();
        QProxyStyle::drawControl(element, &rest, painter, widget);
        int margin = QProxyStyle::pixelMetric(PM_MenuHMargin, option, widget) + 4;
        // Skips the icon column, which is the wider of the style's and the bitmap's, plus margins.
        // Example: with margin 6, maxIconWidth 16 and bitmap 24, left = rect.left + 24 + 12 + 4 =
        // rect.left + 40.
        int left = item->rect.left() + std::max(item->maxIconWidth, bitmapSize_) + 2 * margin + 4;
        // Reserves 16 pixels for the submenu arrow.
        int right = item->rect.right() - margin - (item->menuItemType == QStyleOptionMenuItem::SubMenu ? 16 : 0);
        // The max keeps the width at 0 or more on items narrower than the margins.
        QRect area(left, item->rect.top(), std::max(0, right - left), item->rect.height());
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine |
                    (alignment_ == kAlignCenter ? Qt::AlignHCenter : Qt::AlignRight);
        bool selected = (item->state & State_Selected) != 0;
        bool enabled = (item->state & State_Enabled) != 0;
        // Saving and restoring the painter keeps the font change from leaking into later drawing.
        painter->save();
        painter->setFont(item->font);
        proxy()->drawItemText(painter, area, flags, item->palette, enabled, text,
                              selected ? QPalette::HighlightedText : QPalette::Text);
        painter->restore();
    }

private:
    int alignment_;
    int bitmapSize_;
};

// A Windows bitmap file, magenta (255, 0, 255) transparent; a null pixmap when it cannot
// be read.
QPixmap LoadBitmap(const QString& path) {
    QImage image;
    if (!image.load(path, "BMP")) return {};
    // In ARGB32 each pixel is one QRgb. A pixel whose RGB is 255, 0, 255 becomes 0, which is fully
    // transparent whatever its alpha was.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == 0x00FF00FF) line[x] = 0;
        }
    }
    return QPixmap::fromImage(image);
}

// Builds the windows of tree's menu n (and its submenus) into menu.
void Fill(QMenu* menu, const MenuTree& tree, int n, const QString& folder, QMenu* owner) {
    const BuiltMenu& built = tree.menus[n];
    int bitmapSize = 0;
    for (const MenuItem& item : built.items) {
        QAction* action = nullptr;
        QPixmap bitmap = item.bitmap.empty() ? QPixmap() : LoadBitmap(folder + FromAnsi(item.bitmap) + ".bmp");
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            menu->addSeparator();
            // A separator has no action, so the enabled, checked and bitmap steps below are
            // skipped.
            continue;
        case MenuItem::Kind::Command:
            action = menu->addAction(FromAnsi(item.label));
            // Chosen reads this number back. Submenu actions carry no integer data, so choosing
            // one is ignored.
            action->setData(item.command);
            break;
        case MenuItem::Kind::Submenu: {
            // Each submenu is owned by the root, so it is deleted with it. A menu opened from
            // several items gets a separate QMenu each time.
            auto* submenu = new QMenu(FromAnsi(item.label), owner);
            Fill(submenu, tree, item.submenu, folder, owner);
            action = menu->addMenu(submenu);
            break;
        }
        }
        action->setEnabled(!item.disabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!bitmap.isNull()) {
            action->setIcon(QIcon(bitmap));
            bitmapSize = std::max({bitmapSize, bitmap.width(), bitmap.height()});
        }
    }
    // Alignment is honoured only for owner-drawn menus. A menu that is owner drawn but has no
    // loaded bitmap gets bitmapSize 0, which keeps the style's icon size.
    if (bitmapSize > 0 || built.ownerDrawn) {
        auto* look = new MenuLook(built.ownerDrawn ? built.alignment : kAlignLeft, bitmapSize);
        // setStyle does not take ownership, so parenting the style to the menu deletes it along
        // with the menu.
        look->setParent(menu);
        menu->setStyle(look);
    }
    if (built.ownerDrawn && built.minWidth > 0) {
        // Never wider than the screen, whatever the script asked for.
        QScreen* screen = QGuiApplication::primaryScreen();
        int most = screen != nullptr ? screen->availableGeometry().width() : 4096;
        menu->setMinimumWidth(std::min(built.minWidth, most));
    }
}

}  // namespace

PopupMenu::PopupMenu(TaskTable& tasks, const TaskTable::Ticket& ticket) : tasks_(tasks), ticket_(ticket) {}

PopupMenu::~PopupMenu() {
    // The task ends once its windows are gone (see gui_host.cc).
    root_.reset();
    gui::WindowWorkDone();
    tasks_.Finish(ticket_);
}

QMenu* PopupMenu::Shown() { return shown_ ? shown_->root_.get() : nullptr; }

void PopupMenu::Show(TaskTable& tasks, const TaskTable::Ticket& ticket, const MenuTree& tree,
                     const std::string& folder, int x, int y, int alignment) {
    // A second show while a menu is up, or an empty tree, ends the task at once with "0".
    if (shown_ || tree.menus.empty()) {
        tasks.FinishWith(ticket, "0");
        return;
    }
    auto* popup = new PopupMenu(tasks, ticket);
    popup->root_ = std::make_unique<QMenu>();
    QMenu* root = popup->root_.get();
    root->setObjectName("hostkitMenu");
    Fill(root, tree, 0, PathFromScript(folder), root);
    connect(root, &QMenu::triggered, popup, &PopupMenu::Chosen);
    // The choice is reported after the menu hides, so the end waits for the event loop.
    connect(root, &QMenu::aboutToHide, popup, [popup] { QTimer::singleShot(0, popup, &PopupMenu::End); });
    // On quit the popup is deleted directly, so its destructor still finishes the task.
    connect(qApp, &QCoreApplication::aboutToQuit, popup, [popup] { delete popup; });

    QPoint origin = gui::ReferenceOrigin();
    QPoint mouse = QCursor::pos();
    // A coordinate of -1 takes the mouse position on that axis; any other value is an offset from
    // ReferenceOrigin. Example: x = 100 with origin x 50 gives 150.
    QPoint at(x == -1 ? mouse.x() : origin.x() + x, y == -1 ? mouse.y() : origin.y() + y);
    int width = root->sizeHint().width();
    // Moves the menu so that x marks its centre or right edge. Example: width 200 centred at 150
    // starts at 50.
    if (alignment == kAlignCenter) at.rx() -= width / 2;
    if (alignment == kAlignRight) at.rx() -= width;
    shown_ = popup;
    root->popup(at);
}

void PopupMenu::Close(const TaskTable::Ticket& ticket) {
    // Both slot and generation must match, so a stale ticket whose slot was reused by a later task
    // closes nothing.
    if (!shown_ || shown_->ticket_.slot != ticket.slot || shown_->ticket_.generation != ticket.generation) return;
    shown_->root_->close();
    // Ends at once; the ended_ check turns the End deferred from aboutToHide into a no-op.
    shown_->End();
}

void PopupMenu::Chosen(QAction* action) {
    bool isCommand = false;
    int command = action->data().toInt(&isCommand);
    // Submenu actions, and choices arriving after End, leave the result untouched.
    if (!isCommand || ended_) return;
    tasks_.SetResult(ticket_, std::to_string(command));
    End();
}

void PopupMenu::End() {
    // End can be reached from Close, Chosen and the deferred aboutToHide call; only the first one
    // acts.
    if (ended_) return;
    ended_ = true;
    // shown_ may already point to a newer menu; only this popup's own entry is cleared.
    if (shown_ == this) shown_ = nullptr;
    root_->hide();
    // Deferred deletion lets the signal handling in progress finish; the destructor then finishes
    // the task.
    deleteLater();
}

}  // namespace hostkit
