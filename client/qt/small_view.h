// SmallView: the compact alarm control, for a small place on an operator screen. ListView
// reduced to its alarm grid and its alarm pop-up menu: it has its own connection (client
// kind 4), its own alarm model and its own settings, and shares the styles, the commands and
// the comment dialogs with ListView. While no connection is open, or the server's protocol
// version was rejected, the grid is hidden and a label in the middle says why; the alarms it
// held stay in its model until the next session's settings arrive.
//
// Its selection goes when the grid loses the input focus. The pop-up menu's commands act on
// the rows selected at the right-click, so the menu taking the focus, or a dialog a command
// opens, never leaves a command without its alarms (client/core/small_view_selection.h).
//
// Single-threaded: everything runs on the user-interface thread.
#pragma once

#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/alarm_list.h"
#include "client/core/connection_observer.h"
#include "client/core/list_settings.h"
#include "client/core/model_row_source.h"
#include "client/core/small_view_selection.h"
#include "client/core/small_view_settings.h"
#include "client/core/state_styles.h"
#include "client/qt/alarm_command_host.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QTableView;
class QTimer;

namespace alarmcore {
class AlarmSession;
class ITcpClient;
}  // namespace alarmcore

namespace alarmqt {

class AlarmGrid;
class AlarmMenuCommands;
class QtTcpClient;
class SmallViewModel;

class SmallView : public QWidget, private alarmcore::IConnectionObserver, private AlarmCommandHost {
    Q_OBJECT
    Q_PROPERTY(int AllowUserToGoToPage READ AllowUserToGoToPage WRITE SetAllowUserToGoToPage)
    Q_PROPERTY(QString BlockAreaFilter READ BlockAreaFilter WRITE SetBlockAreaFilter)
    Q_PROPERTY(QString AckAreaFilter READ AckAreaFilter WRITE SetAckAreaFilter)
    Q_PROPERTY(QString AlarmSourceFilter READ AlarmSourceFilter WRITE SetAlarmSourceFilter)
    Q_PROPERTY(QString PrimaryIniFile READ PrimaryIniFile WRITE SetPrimaryIniFile)
    Q_PROPERTY(int BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QString SelectedPopupMenuItem READ SelectedPopupMenuItem)
    Q_PROPERTY(QString PopupMenuItem READ PopupMenuItem WRITE SetPopupMenuItem)
    Q_PROPERTY(QString TagFilter READ TagFilter WRITE SetTagFilter)
    Q_PROPERTY(QString AreaFilter READ AreaFilter WRITE SetAreaFilter)
    Q_PROPERTY(int ServerPort READ ServerPort WRITE SetServerPort)
    Q_PROPERTY(QString ServerAddress READ ServerAddress WRITE SetServerAddress)
    Q_PROPERTY(QString PageName READ PageName)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(int Password READ Password WRITE SetPassword)
    Q_PROPERTY(int FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(int AllowUserToAck READ AllowUserToAck WRITE SetAllowUserToAck)
    Q_PROPERTY(int AllowUserToBlock READ AllowUserToBlock WRITE SetAllowUserToBlock)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(int FontBold READ FontBold WRITE SetFontBold)
    Q_PROPERTY(int AllowUserToManage READ AllowUserToManage WRITE SetAllowUserToManage)

public:
    // Connects through two QTcpSocket connections to the machine's server address and port.
    explicit SmallView(QWidget* parent = nullptr);
    // Connects through the given connections (tests play the server on them).
    SmallView(alarmcore::ITcpClient& primary, alarmcore::ITcpClient& secondary, QWidget* parent = nullptr);
    ~SmallView() override;

    // --- Public interface of the control ---
    Q_INVOKABLE QString GetAlarmProperty(int iHandle, int iProperty);

    int AllowUserToGoToPage() const { return m_allowGoToPage ? -1 : 0; }
    void SetAllowUserToGoToPage(int v);
    QString BlockAreaFilter() const { return {}; }
    void SetBlockAreaFilter(const QString&) {}
    QString AckAreaFilter() const { return {}; }
    void SetAckAreaFilter(const QString&) {}
    QString AlarmSourceFilter() const { return m_alarmSourceFilter; }
    void SetAlarmSourceFilter(const QString& v);
    QString PrimaryIniFile() const { return m_primaryIniFile; }
    void SetPrimaryIniFile(const QString& v);
    int BackColor() const { return m_backColor; }
    void SetBackColor(int colour);
    QString SelectedPopupMenuItem() const;
    QString PopupMenuItem() const { return m_popupMenuItem; }
    void SetPopupMenuItem(const QString& v);
    QString TagFilter() const { return m_tagFilter; }
    void SetTagFilter(const QString& v);
    // The part before the first "/" is the area filter; the rest is ignored (no tree).
    QString AreaFilter() const { return m_areaFilter; }
    void SetAreaFilter(const QString& v);
    int ServerPort() const;
    void SetServerPort(int v);
    QString ServerAddress() const;
    void SetServerAddress(const QString& v);
    QString PageName() const { return m_pageName; }
    QString UserName() const override { return m_userName; }
    void SetUserName(const QString& v);
    int Password() const { return 0; }
    void SetPassword(int) {}
    int FontName() const { return 0; }
    void SetFontName(int) {}
    int AllowUserToAck() const { return m_allowAck ? -1 : 0; }
    void SetAllowUserToAck(int v) { m_allowAck = v != 0; }
    int AllowUserToBlock() const { return m_allowBlock ? -1 : 0; }
    void SetAllowUserToBlock(int v);
    int FontSize() const { return 0; }
    void SetFontSize(int) {}
    int FontBold() const { return 0; }
    void SetFontBold(int) {}
    int AllowUserToManage() const { return m_allowManage ? -1 : 0; }
    void SetAllowUserToManage(int v);

    // --- For hosts' tools and tests ---
    QTableView* Grid() const;
    QLabel* ConnectionLabel() const { return m_label; }
    QMenu* PopupMenu() const override { return m_popup; }
    QAction* Command(int id) const override;
    alarmcore::AlarmSession& CoreSession() { return *m_session; }
    const alarmcore::AlarmList& List() const { return m_list; }
    // The list rows shown, in display order.
    std::vector<int32_t> VisibleRowsInOrder() const;
    // The handles of the selected rows, in display order.
    std::vector<int32_t> SelectedHandles() const;
    // Selects exactly the shown rows of these tags; returns how many.
    int SelectTags(const std::vector<std::string>& tags);
    std::string SelectionCopyText() const;
    // The right-click: the rows a command acts on are taken now, and the menu's rules
    // applied (acknowledge, comment); the menu opens at globalPos unless it is null.
    void OpenAlarmMenu(const QPoint* globalPos);
    // The menu is gone and its command, if any, has run.
    void AlarmMenuDone();
    // The tick, as the 50 ms timer runs it; tests call it with their own times.
    void Tick(int elapsedMs);

signals:
    void AlarmStateChange(int iHandle);
    void PageSelected();
    void PopupMenuItemClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void BuildPopupMenu();
    QAction* AddCommand(QMenu* menu, int id, const QString& caption);
    void LoadSettings();
    void ApplyBackground(alarmcore::Colour c);
    void UpdateConnectionDisplay();
    void Layout();
    void RefreshRow(int32_t row);
    // The rows changed since the last look; many at once are shown anew in one step.
    void Populate();
    void ResetRows();
    void SelectHandles(const std::vector<int32_t>& handles);
    bool HandleGridKey(QKeyEvent* key);
    void OnContextMenu(const QPoint& pos);
    void OnHeaderClicked(int column);
    void GoToPage();

    // IConnectionObserver
    void OnModelCleared() override;
    void OnAlarmAdded(alarmcore::cAlarm& alarm) override;
    void OnAlarmChanged(alarmcore::cAlarm& alarm) override;
    void OnAlarmStatus(alarmcore::cAlarm& alarm) override;
    void OnAlarmStateChange(int32_t handle) override { emit AlarmStateChange(handle); }
    void OnListComplete() override;
    void OnSettingsLoaded() override { LoadSettings(); }
    void OnConnectionChanged() override { UpdateConnectionDisplay(); }
    void OnVersionRejected(const std::string& text) override;
    void OnKeepAliveFailure(const std::string& message) override;
    void OnComment(const alarmcore::CommentReply& reply) override;

    // AlarmCommandHost
    QWidget& Widget() override { return *this; }
    alarmcore::ExchangeOwner Owner() const override { return alarmcore::Owner_SmallView; }
    QAction* AddMenuCommand(QMenu* menu, int id, const QString& caption) override;
    void RemoveCommand(int id) override;
    alarmcore::AlarmSession* Session() const override { return m_session.get(); }
    std::vector<int32_t> CommandHandles() const override;
    bool AckAllowed() const override { return m_allowAck; }
    const alarmcore::ListViewSettings& Settings() const override { return m_settings; }
    void ShowWaitText(const QString&) override {}
    void RaisePopupMenuItemClick() override { emit PopupMenuItemClick(); }

    std::unique_ptr<QtTcpClient> m_ownPrimary, m_ownSecondary;
    std::unique_ptr<alarmcore::AlarmSession> m_session;
    std::unique_ptr<alarmcore::ModelRowSource> m_rows;
    alarmcore::AlarmList m_list;
    alarmcore::StateStyles m_styles;
    alarmcore::ListViewSettings m_settings;
    alarmcore::CommandSelection m_commandSelection;
    alarmcore::FirstSecond m_firstSecond;

    SmallViewModel* m_model = nullptr;
    AlarmGrid* m_grid = nullptr;
    QLabel* m_label = nullptr;
    QMenu* m_popup = nullptr;
    QTimer* m_timer = nullptr;
    AlarmMenuCommands* m_operator = nullptr;
    std::map<int, QAction*> m_commands;

    std::string m_rejectedText;
    std::array<bool, alarmcore::kStateCount> m_lastFlash{};
    bool m_rowsPending = false;
    bool m_listArriving = false;  // between the settings load and the end of the list
    bool m_selectionRefreshPending = false;
    int32_t m_runningSources = -1;
    int m_theme = 0;  // the visual theme in force (control_theme.h)
    int m_clickedColumn = -1;
    int m_backColor = alarmcore::kButtonFace;

    QString m_tagFilter, m_areaFilter, m_alarmSourceFilter;
    QString m_popupMenuItem, m_pageName, m_userName, m_primaryIniFile;
    bool m_allowAck = false, m_allowBlock = false, m_allowManage = false, m_allowGoToPage = false;
};

}  // namespace alarmqt
