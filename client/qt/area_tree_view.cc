/*
 * Shows the core AreaTree as a widget tree beside the alarm grid, one item per node that survived
 * pruning, each with the icon of its rolled-up state. Build loads the tree from the settings
 * texts, hands its links to the alarm model, prunes it and fills the widget; Prune and
 * RefreshStates follow the filters' signals. Clicks go through mousePressEvent, which records the
 * button, then ClickNode: left selects the node's visible rows, right opens the area menu, whose
 * entries act on the current item's key list.
 */
#include "client/qt/area_tree_view.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>

#include <algorithm>
#include <array>
#include <cmath>

#include "client/core/alarm_model.h"
#include "client/core/field_keys.h"
#include "client/core/list_row_source.h"
#include "client/core/settings_text.h"
#include "client/core/user_store.h"
#include "client/qt/ansi_text.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_filters.h"
#include "client/qt/list_view.h"
#include "client/qt/state_images.h"
#include "client/qt/twips.h"

namespace alarmqt {

using namespace alarmcore;

namespace {
constexpr int kStateRole = Qt::UserRole + 1;  // the node's shown state, "" until the first refresh
constexpr int kNodeRole = Qt::UserRole + 2;   // the node's index in the AreaTree
}  // namespace

AreaTreeView::AreaTreeView(ListView& view) : QTreeWidget(&view), m_view(view) {
    setObjectName("AreaTree");
    setHeaderHidden(true);
    setColumnCount(1);
    // A long caption scrolls sideways rather than being cut short.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Hidden at first; Build decides visibility from the settings and the tree button.
    setVisible(false);
    ApplyWidth();

    m_menu = new QMenu(this);
    m_menu->setObjectName("Menu_PopupArea");
    // Filtering is on the current item's key list; with no current item the action does nothing.
    QAction* filter = m_view.AddMenuCommand(m_menu, Menu_PopupArea_Filter, QStringLiteral("&Filtrera"));
    connect(filter, &QAction::triggered, this, [this] {
        if (currentItem() != nullptr) m_view.Filters().FilterOnTags(SelectedKeyList());
    });
    m_menu->addSeparator();
    struct Sub {
        int id, first;
        const char* caption;
        std::array<const char*, 4> entries;
        bool history;
    };
    // Each submenu holds four entries with ids first to first + 3; the entry's position 0 to 3
    // goes out as the period index.
    const Sub subs[] = {
        {Menu_PopupArea_History, Menu_PopupArea_Historys, "&Historik",
         {"Sista &dygnet", "Sista &veckan", "Sista 6 &månaderna", "All historik"}, true},
        {Menu_PopupArea_Statistic, Menu_PopupArea_Statistics, "&Statistik",
         {"Sista &dygnet", "Sista &veckan", "Sist&a 30 dagarna", "Sista 3 &månaderna"}, false},
    };
    for (const Sub& s : subs) {
        QMenu* sub = m_menu->addMenu(QString::fromUtf8(s.caption));
        m_view.RegisterCommand(s.id, sub->menuAction());
        for (int i = 0; i < 4; ++i) {
            QAction* a = m_view.AddMenuCommand(sub, s.first + i, QString::fromUtf8(s.entries[static_cast<size_t>(i)]));
            // i and history are captured by value so each action emits its own index and the right
            // signal.
            connect(a, &QAction::triggered, this, [this, i, history = s.history] {
                if (currentItem() == nullptr) return;
                const QString keys = FromAnsi(SelectedKeyList());
                if (history) emit AreaHistoryRequested(keys, i);
                else emit AreaStatisticsRequested(keys, i);
            });
        }
    }

    // Right clicks are skipped here because mousePressEvent already handles them; m_button holds
    // the button of the press that led to this click.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (m_button != Qt::RightButton) ClickNode(item->data(0, kNodeRole).toInt(), m_button);
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (currentItem() != nullptr) m_view.Filters().FilterOnTags(SelectedKeyList());
    });
    connect(m_view.Command(Cmd_TreeView), &QAction::triggered, this, &AreaTreeView::ToggleShown);
    // A new tree root filter repopulates the widget; a filter run refreshes the state icons.
    connect(&m_view.Filters(), &ListFilters::TreeRootFilterChanged, this,
            [this] { Prune(m_view.Filters().Host().treeRootFilter); });
    connect(&m_view.Filters(), &ListFilters::Filtered, this, &AreaTreeView::RefreshStates);
}

void AreaTreeView::ApplyWidth() {
    // Twips to pixels, at least 16: the default 2235 twips at 15 twips per pixel gives 149 pixels.
    setFixedWidth(std::max(16, static_cast<int>(std::lround(m_widthTwips / TwipsPerPixel(this)))));
}

void AreaTreeView::Build(const SettingsTexts& texts, AlarmModel& model) {
    const ListViewSettings& settings = m_view.List().Settings();
    if (settings.treeViewWidthTwips) m_widthTwips = *settings.treeViewWidthTwips;
    ApplyWidth();
    m_tree.Clear();
    // With TreeView off the tree stays cleared, and the model still receives the links of that
    // cleared tree.
    if (settings.treeView) m_tree.Build(TreeDefinitionEntries(texts));
    model.SetTreeLinks(m_tree.Links());
    m_tree.Prune(m_view.Filters().Host().treeRootFilter);
    Populate();
    // Visible only when the settings enable the tree and the tree button is checked.
    setVisible(settings.treeView && m_view.Command(Cmd_TreeView)->isChecked());
}

void AreaTreeView::Populate() {
    clear();
    m_items.assign(m_tree.Nodes().size(), nullptr);
    for (size_t i = 0; i < m_tree.Nodes().size(); ++i) {
        const AreaTree::Node& n = m_tree.Nodes()[i];
        if (n.removed) continue;
        // The parent's item must already exist: a node whose parent has no item yet, or was
        // removed, becomes a top-level item.
        QTreeWidgetItem* parent = n.parent >= 0 ? m_items[static_cast<size_t>(n.parent)] : nullptr;
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, FromAnsi(n.text));
        item->setData(0, kNodeRole, static_cast<int>(i));
        // An empty state never equals a number, so the first RefreshStates sets every icon.
        item->setData(0, kStateRole, QString());
        m_items[i] = item;
    }
    expandAll();
    RefreshStates();
}

void AreaTreeView::Prune(const std::string& rootFilter) {
    m_tree.Prune(rootFilter);
    Populate();
}

void AreaTreeView::RefreshStates() {
    m_tree.Refresh();
    for (size_t i = 0; i < m_items.size(); ++i) {
        QTreeWidgetItem* item = m_items[i];
        if (item == nullptr) continue;
        const int state = m_tree.Nodes()[i].state;
        const QString shown = QString::number(state);
        // Unchanged states are skipped; a state counts as shown only once its icon was set, so one
        // with no image is tried again at every refresh.
        if (item->data(0, kStateRole).toString() == shown) continue;
        // A state whose icon is not in the image set leaves the node as it was.
        const QIcon image = StateImage(m_view.Styles().Style(state).icon - 1);
        if (image.isNull()) continue;
        item->setIcon(0, image);
        item->setData(0, kStateRole, shown);
    }
}

QTreeWidgetItem* AreaTreeView::ItemOf(int node) const {
    return node >= 0 && static_cast<size_t>(node) < m_items.size() ? m_items[static_cast<size_t>(node)] : nullptr;
}

std::string AreaTreeView::SelectedKeyList() const {
    QTreeWidgetItem* item = currentItem();
    // Empty when nothing is current or At finds no node for the stored index.
    const AreaTree::Node* n = item != nullptr ? m_tree.At(item->data(0, kNodeRole).toInt()) : nullptr;
    return n != nullptr ? n->KeyList() : std::string();
}

void AreaTreeView::mousePressEvent(QMouseEvent* event) {
    // Recorded before the base handler so the itemClicked handler that follows reads this press's
    // button.
    m_button = event->button();
    QTreeWidget::mousePressEvent(event);
    if (m_button != Qt::RightButton) return;
    // A right press over empty space does nothing; over an item it makes that item current and
    // opens the menu.
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
        setCurrentItem(item);
        ClickNode(item->data(0, kNodeRole).toInt(), Qt::RightButton);
    }
}

void AreaTreeView::ClickNode(int node, Qt::MouseButton button) {
    const AreaTree::Node* n = m_tree.At(node);
    QTreeWidgetItem* item = ItemOf(node);
    if (n == nullptr || item == nullptr) return;
    setToolTip(FromAnsi(n->KeyList()));
    if (currentItem() != item) setCurrentItem(item);
    if (button == Qt::RightButton) {
        m_menu->popup(QCursor::pos());
        return;
    }
    SelectRowsOf(node);
}

void AreaTreeView::SelectRowsOf(int node) {
    ListRowSource* rows = m_view.RowSource();
    const AreaTree::Node* n = m_tree.At(node);
    if (rows == nullptr || n == nullptr) return;
    const std::string keyList = n->KeyList();
    // Only rows the operator can see: an acknowledge or remove after the click must never
    // reach an alarm that the view mode or a filter hides.
    std::vector<int32_t> handles;
    // Rows are tested in display order; a row matches when its tag field fits the node's key list
    // by PrefixListMatch.
    for (int32_t row : m_view.VisibleRowsInOrder()) {
        const ListRow* r = m_view.List().Row(row);
        if (r != nullptr && PrefixListMatch(keyList, rows->FieldText(r->alarmPosition, Field_Tag)))
            handles.push_back(r->handle);
    }
    m_view.SelectHandles(handles);
    if (handles.empty()) return;
    QTableView* grid = m_view.Grid();
    QModelIndexList selected = grid->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    // The selected index with the lowest display row is scrolled to, so the view shows the topmost
    // match.
    QModelIndex first = *std::min_element(selected.begin(), selected.end(),
                                          [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    grid->scrollTo(first);
    if (grid->isVisible()) grid->setFocus();
}

void AreaTreeView::ShowNodeOf(const cTreeViewLink* link) {
    // Collapsing comes first, so a link with no node, or one whose node was pruned, still leaves
    // the tree collapsed.
    collapseAll();
    QTreeWidgetItem* item = ItemOf(m_tree.NodeOfLink(link));
    if (item == nullptr) return;
    for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
    scrollToItem(item);
    setCurrentItem(item);
    setFocus();
}

void AreaTreeView::ToggleShown() {
    QAction* button = m_view.Command(Cmd_TreeView);
    // A checkable action is already toggled when triggered fires, which is why the hidden-grid
    // case toggles it back.
    if (m_view.Grid()->isHidden()) {
        // The history or statistics list is showing: the button does nothing.
        button->setChecked(!button->isChecked());
        return;
    }
    setVisible(button->isChecked());
    store::SaveSetting(store::kListViewApplication, "Parameters", "TreeViewArea", button->isChecked() ? "-1" : "0");
}

}  // namespace alarmqt
