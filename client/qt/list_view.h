// ListView: the alarm list an operator works in, as a Qt widget. The toolbar, the grid and
// the status bar; the public interface of the control (Qt properties, invokable methods and
// the signals AlarmStateChange, PageSelected, PopupMenuItemClick); the 50 ms tick.
//
// The logic lives in client/core (AlarmList, StateStyles, ListSort, ListViewSettings); this
// class adapts it to widgets. Commands, filters, the area tree and the history views attach
// their handlers to the actions that Command(id) gives.
//
// Single-threaded: everything runs on the user-interface thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "client/core/alarm_list.h"
#include "client/core/alarm_session.h"
#include "client/core/connection_observer.h"
#include "client/core/list_row_source.h"
#include "client/core/list_settings.h"
#include "client/core/list_sort.h"
#include "client/core/list_status.h"
#include "client/core/state_styles.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QTableView;
class QKeyEvent;
class QTimer;
class QToolBar;
class QVBoxLayout;

namespace alarmcore {
class AlarmSession;
class ITcpClient;
struct SettingsTexts;
}  // namespace alarmcore

namespace alarmqt {

class AlarmMenuCommands;
class AreaTreeView;
class ListFilters;
class HistoryViews;
class AlarmRowProxy;
class AlarmTableModel;
class AlarmGrid;
class ListSession;

class ListView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int FilterIsActive READ FilterIsActive WRITE SetFilterIsActive)
    Q_PROPERTY(QString SelectedPopupMenuItem READ SelectedPopupMenuItem)
    Q_PROPERTY(QString PopupMenuItem READ PopupMenuItem WRITE SetPopupMenuItem)
    Q_PROPERTY(QString TagFilter READ TagFilter WRITE SetTagFilter)
    Q_PROPERTY(QString AreaFilter READ AreaFilter WRITE SetAreaFilter)
    Q_PROPERTY(QString BlockAreaFilter READ BlockAreaFilter WRITE SetBlockAreaFilter)
    Q_PROPERTY(QString AckAreaFilter READ AckAreaFilter WRITE SetAckAreaFilter)
    Q_PROPERTY(QString AlarmSourceFilter READ AlarmSourceFilter WRITE SetAlarmSourceFilter)
    Q_PROPERTY(int FilterField READ FilterField WRITE SetFilterField)
    Q_PROPERTY(QString FilterExpression READ FilterExpression WRITE SetFilterExpression)
    // Writing sends the macro command; reading returns the answer that came for it and
    // empties it, so a second read gives "". Qt reads properties freely (tools, QVariant
    // maps), so Watchdesk calls TakeExecuteMacrolResult() rather than reading the property.
    Q_PROPERTY(QString ExecuteMacrol READ ExecuteMacrol WRITE SetExecuteMacrol STORED false DESIGNABLE false)
    Q_PROPERTY(int ServerPort READ ServerPort WRITE SetServerPort)
    Q_PROPERTY(QString ServerAddress READ ServerAddress WRITE SetServerAddress)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString PrimaryIniFile READ PrimaryIniFile WRITE SetPrimaryIniFile)
    Q_PROPERTY(int Password READ Password WRITE SetPassword)
    Q_PROPERTY(int FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(int AllowUserToAck READ AllowUserToAck WRITE SetAllowUserToAck)
    Q_PROPERTY(int AllowUserToManage READ AllowUserToManage WRITE SetAllowUserToManage)
    Q_PROPERTY(int AllowUserToDisableAlarmSource READ AllowUserToDisableAlarmSource WRITE SetAllowUserToDisableAlarmSource)
    Q_PROPERTY(int AllowUserToGoToPage READ AllowUserToGoToPage WRITE SetAllowUserToGoToPage)
    Q_PROPERTY(int AllowUserToBlock READ AllowUserToBlock WRITE SetAllowUserToBlock)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(int FontBold READ FontBold WRITE SetFontBold)
    Q_PROPERTY(int BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QString PageName READ PageName)
    Q_PROPERTY(QString SortKey READ SortKey WRITE SetSortKey)
    Q_PROPERTY(QString SortOrder READ SortOrder WRITE SetSortOrder)
    Q_PROPERTY(int Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(int SortResetTime READ SortResetTime WRITE SetSortResetTime)

public:
    explicit ListView(QWidget* parent = nullptr);
    // Over the two connections given instead of its own sockets (tests play the server).
    ListView(alarmcore::ITcpClient& primary, alarmcore::ITcpClient& secondary, QWidget* parent = nullptr);
    // Saves the column widths in the user's store.
    ~ListView() override;

    // --- Public interface of the control ---
    Q_INVOKABLE void PrintReport();
    Q_INVOKABLE QString GetAlarmProperty(int iHandle, int iProperty);
    // GetAlarmProperty 0 and 12 as numbers, for a host that reads them at every event.
    std::optional<alarmcore::AlarmSession::StateAndCategory> AlarmStateAndCategory(int iHandle) const;
    Q_INVOKABLE void ToggleFilter();
    // The answer to the last ExecuteMacrol command, once: reading empties it.
    Q_INVOKABLE QString TakeExecuteMacrolResult() { return ExecuteMacrol(); }
    // How many alarm sources that the alarm source filter lets through are not up and
    // running or not enabled; sources filtered out are no concern of this operator.
    int VisibleSourceFaults() const;

    int FilterIsActive() const;
    void SetFilterIsActive(int on);
    QString SelectedPopupMenuItem() const;
    QString PopupMenuItem() const { return m_popupMenuItem; }
    void SetPopupMenuItem(const QString& v);
    QString TagFilter() const;
    void SetTagFilter(const QString& v);
    QString AreaFilter() const;
    void SetAreaFilter(const QString& v);
    QString BlockAreaFilter() const { return {}; }
    void SetBlockAreaFilter(const QString&) {}
    QString AckAreaFilter() const { return {}; }
    void SetAckAreaFilter(const QString&) {}
    QString AlarmSourceFilter() const;
    void SetAlarmSourceFilter(const QString& v);
    int FilterField() const;
    void SetFilterField(int v);
    QString FilterExpression() const;
    void SetFilterExpression(const QString& v);
    QString ExecuteMacrol();
    void SetExecuteMacrol(const QString& v);
    int ServerPort() const;
    void SetServerPort(int v);
    QString ServerAddress() const;
    void SetServerAddress(const QString& v);
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& v);
    QString PrimaryIniFile() const { return m_primaryIniFile; }
    void SetPrimaryIniFile(const QString& v);
    int Password() const { return 0; }
    void SetPassword(int) {}
    int FontName() const { return 0; }
    void SetFontName(int) {}
    int FontSize() const { return 0; }
    void SetFontSize(int) {}
    int FontBold() const { return 0; }
    void SetFontBold(int) {}
    int AllowUserToAck() const { return m_allowAck ? -1 : 0; }
    void SetAllowUserToAck(int v) { m_allowAck = v != 0; }
    int AllowUserToManage() const { return m_allowManage ? -1 : 0; }
    void SetAllowUserToManage(int v);
    // Stored and read by nothing: the alarm source menu follows the setting
    // DisableAlarmSourceMenu instead. Kept because hosts set it.
    int AllowUserToDisableAlarmSource() const { return m_allowDisableSource ? -1 : 0; }
    void SetAllowUserToDisableAlarmSource(int v) { m_allowDisableSource = v != 0; }
    int AllowUserToGoToPage() const { return m_allowGoToPage ? -1 : 0; }
    void SetAllowUserToGoToPage(int v);
    int AllowUserToBlock() const { return m_allowBlock ? -1 : 0; }
    void SetAllowUserToBlock(int v);
    int BackColor() const { return m_backColor; }
    void SetBackColor(int colour);
    QString PageName() const { return m_pageName; }
    QString SortKey() const;
    void SetSortKey(const QString& v);
    QString SortOrder() const;
    void SetSortOrder(const QString& v);
    int Sorted() const { return m_hostSort.sorted; }
    void SetSorted(int v);
    int SortResetTime() const { return m_hostSort.sortResetTime; }
    void SetSortResetTime(int v);

    // --- For the parts of the control and for hosts' tools ---
    // The toolbar or pop-up menu action of a command; null for an unknown id.
    QAction* Command(int id) const;
    QMenu* PopupMenu() const { return m_popup; }
    QTableView* Grid() const;
    QToolBar* ToolBar() const { return m_toolbar; }
    // A further entry of a pop-up (sub)menu, reached by Command(id) like the built-in ones;
    // and its removal (the disable delays and the host's entries are rebuilt).
    QAction* AddMenuCommand(QMenu* menu, int id, const QString& caption);
    void RemoveCommand(int id);
    // An action a part of the control made itself (a toolbar widget, a submenu), reached by
    // Command(id) like the others.
    void RegisterCommand(int id, QAction* action);
    // The filters and the area tree.
    ListFilters& Filters() const { return *m_filters; }
    AreaTreeView* Tree() const { return m_tree; }
    // The rows the list refreshes from (through the operator filter); null without any.
    alarmcore::ListRowSource* RowSource() const { return m_source; }
    // The cell of the last right-click or double-click in the grid: column position and
    // core row index; -1 before any.
    int ClickedColumn() const { return m_clickedColumn; }
    int32_t ClickedRow() const { return m_clickedRow; }
    // The alarm pop-up menu's rules at each opening (acknowledge, comment, clear statistics).
    void PrepareAlarmMenu();
    // The control's session; null without a server.
    alarmcore::AlarmSession* Session() const;
    AlarmMenuCommands& Operator() const { return *m_operator; }
    // The history and statistics views (and their entry points for the area tree).
    HistoryViews& History() const { return *m_history; }
    // The settings load's step for the commands (the disable delays), and a comment answer.
    void LoadCommandSettings(const alarmcore::SettingsTexts& texts);
    void OnCommentAnswer(const alarmcore::CommentReply& reply);

    // The settings load's steps that belong to the list: settings, styles, columns, sort,
    // fonts, toolbar. Empties the rows.
    void LoadListSettings(const alarmcore::SettingLookup& setting);
    // A row for a new alarm; returns its index (the alarm's m_RecordIndex).
    int32_t AddRow(int32_t alarmPosition, int32_t handle);
    void RefreshRow(int32_t row, bool withContent);
    void ClearRows();
    // Rebuild: mode >= 0 sets the view mode, -1 keeps it; every row's visibility again.
    void Rebuild(int mode);
    // Shows what changed: new and changed rows, rows that came, went or changed place. The
    // tick calls it at most once. (now is kept for callers: populating never waits.)
    void Populate(bool now = false);
    void MarkCountersPending() { m_countersPending = true; }
    void MarkSelectionRefreshPending() { m_selectionRefreshPending = true; }
    void SetCounters(int32_t active, int32_t unacked);
    // Panels 1 to 5; texts are the system's 8-bit text.
    void SetPanel(int number, const std::string& text);
    QString PanelText(int number) const;
    void SetSessionUp(bool up) { m_sessionUp = up; }
    // The model was cleared: the next "Alla larmtaggar" asks the server again.
    void ForgetAllAlarmTagsRequest() { m_allAlarmTagsRequested = false; }
    // Without a server (tests): the rows come from source and nothing connects.
    void DetachFromServer(alarmcore::ListRowSource* source);
    void RaiseAlarmStateChange(int32_t handle) { emit AlarmStateChange(handle); }

    const alarmcore::AlarmList& List() const { return m_list; }
    const alarmcore::StateStyles& Styles() const { return m_styles; }
    int16_t ViewMode() const { return m_list.ViewMode(); }

    // Selected rows (core row indices) in display order; only rows the operator can see.
    std::vector<int32_t> SelectedRows() const;
    std::vector<int32_t> SelectedHandles() const;
    // The rows shown, in display order.
    std::vector<int32_t> VisibleRowsInOrder() const;
    // Selects exactly the visible rows whose handle is listed.
    void SelectHandles(const std::vector<int32_t>& handles);
    // Selects exactly the visible rows of these tags; returns how many.
    int SelectTags(const std::vector<std::string>& tags);
    // The copy text of the selection (8-bit text) and the clipboard.
    std::string SelectionCopyText() const;
    void CopySelectionToClipboard();
    // What a print shows: the grid that is showing (the alarm list, history or statistics)
    // in its display order, as text, without the columns the grid hides.
    struct PrintContent {
        QString title;
        std::vector<QString> captions;
        std::vector<int> widths;  // the grid's, in pixels
        std::vector<int> aligns;  // Qt::Alignment of each column's texts
        size_t rows = 0;
        std::function<std::vector<QString>(size_t)> row;  // the texts of display row i
    };
    PrintContent ContentToPrint() const;
    // Prints ContentToPrint() with its page header to printer (print preview and tests).
    void PrintTo(QPrinter* printer);
    QString PrintTitle() const;

    // The tick, as the 50 ms timer runs it; tests call it with their own times.
    void Tick(int elapsedMs);
    // Applies a sort as the operator's (remembered, countdown started) or as the default.
    void ApplySort(const std::vector<alarmcore::SortColumn>& columns, bool byOperator);
    // The view commands 200, 201, 207, 208.
    void ShowView(int commandId);
    // The end of an alarm list: the grid, hidden while the first list of all alarm tags
    // filled it, shows again.
    void ShowAlarmList();

signals:
    void AlarmStateChange(int iHandle);
    void PageSelected();
    void PopupMenuItemClick();
    // Command 201 when the list of all alarm tags has not been requested in this session
    // yet: the connection sends the request (PACKET_TYPE_GET_ALL_ALARMS).
    void AllAlarmTagsRequested();
    // A row was double-clicked (before the short comment opens): the tree shows its node.
    void AlarmRowDoubleClicked(int iHandle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ListView(alarmcore::ITcpClient* primary, alarmcore::ITcpClient* secondary, QWidget* parent);
    void BuildToolBar();
    void BuildPopupMenu();
    void BuildStatusBar(QVBoxLayout* layout);
    void ApplyFonts();
    void ApplyColumnsToView();
    // The theme in force, on the toolbar and the three lists.
    void ApplyListTheme();
    void ApplyBackground(alarmcore::Colour c);
    void OnHeaderClicked(int column);
    void OnContextMenu(const QPoint& pos);
    QAction* AddCommand(int id, const QString& caption, const QString& tooltip);
    bool HandleGridKey(QKeyEvent* key);

    alarmcore::AlarmList m_list;
    alarmcore::StateStyles m_styles;
    alarmcore::ListSort m_sort;
    alarmcore::HostSort m_hostSort;
    alarmcore::ListRowSource* m_source = nullptr;
    std::unique_ptr<ListSession> m_session;
    AlarmMenuCommands* m_operator = nullptr;
    HistoryViews* m_history = nullptr;

    AlarmTableModel* m_model = nullptr;
    AlarmRowProxy* m_proxy = nullptr;
    AlarmGrid* m_grid = nullptr;
    QToolBar* m_toolbar = nullptr;
    QMenu* m_popup = nullptr;
    std::array<QLabel*, 5> m_panels{};
    QTimer* m_timer = nullptr;
    std::map<int, QAction*> m_commands;

    alarmcore::HalfSecond m_halfSecond;
    std::array<bool, alarmcore::kStateCount> m_lastFlash{};
    bool m_countersPending = false;
    bool m_selectionRefreshPending = false;
    bool m_sessionUp = false;
    bool m_allAlarmTagsRequested = false;
    int m_theme = 0;
    alarmcore::Colour m_normalBack = alarmcore::kButtonFace;
    int m_backColor = alarmcore::kButtonFace;
    int m_clickedColumn = -1;
    int32_t m_clickedRow = -1;
    ListFilters* m_filters = nullptr;
    AreaTreeView* m_tree = nullptr;
    QString m_popupMenuItem, m_pageName;
    QString m_userName, m_primaryIniFile;
    bool m_allowAck = false, m_allowManage = false, m_allowDisableSource = false;
    bool m_allowGoToPage = false, m_allowBlock = false;
};

}  // namespace alarmqt
