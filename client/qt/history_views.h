// The history and statistics views of a ListView: the two lists that take the alarm list's
// place when an answer is complete, the comment box under the history, the menu entries
// that ask for them ("&Historik", "&Statistik", "&Fritt urval"), the dialog "Larmhistorik",
// and the way back to the alarm list (a double-click on a row, or a view command).
//
// What is asked and how records become rows is decided in client/core (history_requests,
// view_list); this class ties it to the menu, the grids, the status bar and the connection.
//
// The area tree asks through ShowTreeHistory / ShowTreeStatistics with its node's key list;
// any other part of a host may send a request of its own through RequestHistory /
// RequestStatistics.
//
// Single-threaded: the user-interface thread.
#pragma once

#include <QObject>

#include <string>
#include <string_view>
#include <vector>

#include "client/core/history_requests.h"
#include "client/core/state_styles.h"
#include "client/core/view_list.h"

class QPlainTextEdit;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;

namespace alarmqt {

class AlarmGrid;
class ListView;
class ViewTableModel;

class HistoryViews : public QObject {
    Q_OBJECT
public:
    enum class Showing { Alarms, History, Statistics };

    explicit HistoryViews(ListView& view);
    // A view still on screen keeps its column widths.
    ~HistoryViews() override;

    // --- what asks ---
    // The alarm pop-up menu's entries, for the selected rows: one request per row.
    void ShowAlarmHistory(int period);
    void ShowAlarmStatistics(int period);
    void OpenFreeSelection();
    // An area tree node (its key list, the node's key without the first two characters):
    // one request, with the wait cursor until its answer is complete.
    void ShowTreeHistory(const std::string& keyList, int period);
    void ShowTreeStatistics(const std::string& keyList, int period);
    // Empties the list and sends the requests; false when none could be sent.
    bool RequestHistory(const std::vector<protocol::HistoryRequest>& requests, bool waitCursor = false);
    bool RequestStatistics(const std::vector<protocol::StatisticsRequest>& requests, int period,
                           bool waitCursor = false);

    // --- what the control calls ---
    // The settings load: the columns of both lists (empties them).
    void LoadSettings(const alarmcore::SettingLookup& setting);
    // An answer packet of either view.
    void OnPacket(uint32_t type, std::string_view payload);
    // Step 7 of the tick: the free selection's request; the wait cursor goes when the
    // session does.
    void Tick(int elapsedMs);
    // Back to the alarm list (a view command or a double-click): the shown view's column
    // widths are stored and panel 2 is cleared. Nothing happens while the alarm list shows.
    void Leave();
    // Copies the shown view's selected rows; false while the alarm list shows.
    bool CopyShownSelection();
    void ApplyBackground(const QColor& colour);

    Showing Shown() const { return m_showing; }
    const alarmcore::ViewList& HistoryList() const { return m_history; }
    const alarmcore::ViewList& StatisticsList() const { return m_statistics; }
    QTableView* HistoryGrid() const;
    QTableView* StatisticsGrid() const;
    QPlainTextEdit* CommentBox() const { return m_comment; }
    bool WaitCursorShown() const { return m_waitCursor; }
    // The rows of a list in display order (core indices), and the selected ones.
    std::vector<size_t> RowsInOrder(Showing which) const;
    std::vector<size_t> SelectedRows(Showing which) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AlarmGrid* MakeGrid(QSortFilterProxyModel* proxy, const char* emptyText);
    void Complete(Showing which);
    void ShowPage(Showing which);
    void SaveWidths(Showing which);
    void ApplyColumns(Showing which);
    void ShowSelectedComment();
    void EndWait();
    bool Send(uint32_t type, const std::string& payload);
    bool SendAll(uint32_t type, const std::vector<std::string>& payloads, bool waitCursor);
    // The model takes the core list's rows anew, the column widths kept.
    void Refill(Showing which);

    ListView& m_view;
    alarmcore::ViewList m_history{alarmcore::ViewKind::History};
    alarmcore::ViewList m_statistics{alarmcore::ViewKind::Statistics};
    ViewTableModel* m_historyModel = nullptr;
    ViewTableModel* m_statisticsModel = nullptr;
    QSortFilterProxyModel* m_historyProxy = nullptr;
    QSortFilterProxyModel* m_statisticsProxy = nullptr;
    AlarmGrid* m_historyGrid = nullptr;
    AlarmGrid* m_statisticsGrid = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    QWidget* m_historyPage = nullptr;
    QStackedWidget* m_stack = nullptr;

    Showing m_showing = Showing::Alarms;
    int m_period = 0;  // of the last statistics request
    alarmcore::FreeSelection m_free;
    bool m_waitCursor = false;
};

}  // namespace alarmqt
