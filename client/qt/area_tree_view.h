// The area tree at the left of a ListView's alarm list: the nodes of client/core's AreaTree
// with the state image of each node's most urgent alarm, the tree button (203) and the
// area menu (Menu_PopupArea). A click selects the node's alarms among the rows the operator
// can see (never hidden ones, so a following command acts only on what is shown); a
// double-click filters the list on the node's tags.
//
// History and statistics of a node open views of their own: the tree only says which was
// asked for (AreaHistoryRequested, AreaStatisticsRequested), with the node's key list (the
// tag filter for the server) and the menu entry's index 0 to 3 ("Sista &dygnet", "Sista
// &veckan", "Sista 6 &månaderna" / "Sist&a 30 dagarna", "All historik" / "Sista 3
// &månaderna").
//
// Single-threaded: the user-interface thread.
#pragma once

#include <QTreeWidget>

#include <vector>

#include "client/core/area_tree.h"

class QMenu;

namespace alarmcore {
class AlarmModel;
struct SettingsTexts;
}  // namespace alarmcore

namespace alarmqt {

class ListView;

enum AreaMenuId : int {
    Menu_PopupArea_Filter = 11000,
    Menu_PopupArea_History = 11001,     // opens a submenu
    Menu_PopupArea_Historys = 11100,    // four entries, 11100..11103
    Menu_PopupArea_Statistic = 11002,   // opens a submenu
    Menu_PopupArea_Statistics = 11200,  // four entries, 11200..11203
};

class AreaTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit AreaTreeView(ListView& view);

    // The settings load: TreeView, TreeViewWidth and the nodes, then the model's links
    // (the model is empty at a settings load). Prunes by the host's tree root filter.
    void Build(const alarmcore::SettingsTexts& texts, alarmcore::AlarmModel& model);
    // After AreaFilter was put.
    void Prune(const std::string& rootFilter);
    // Every node's state from its counters, rolled up.
    void RefreshStates();
    // The row double-click: collapse all, then show and select the node that counts this
    // alarm (when it has one and the node is still in the tree).
    void ShowNodeOf(const alarmcore::cTreeViewLink* link);
    // The tree button: only while the alarm list is showing.
    void ToggleShown();

    const alarmcore::AreaTree& Tree() const { return m_tree; }
    QTreeWidgetItem* ItemOf(int node) const;
    // A click on a node as the mouse gives it (left: select its rows; right: the area menu).
    void ClickNode(int node, Qt::MouseButton button);
    QMenu* AreaMenu() const { return m_menu; }
    // The key list of the node the area menu acts on.
    std::string SelectedKeyList() const;

signals:
    void AreaHistoryRequested(const QString& keyList, int periodIndex);
    void AreaStatisticsRequested(const QString& keyList, int periodIndex);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Populate();
    void ApplyWidth();
    void SelectRowsOf(int node);

    ListView& m_view;
    alarmcore::AreaTree m_tree;
    std::vector<QTreeWidgetItem*> m_items;  // per node; null once pruned
    QMenu* m_menu = nullptr;
    Qt::MouseButton m_button = Qt::LeftButton;
    int m_widthTwips = 2235;
};

}  // namespace alarmqt
