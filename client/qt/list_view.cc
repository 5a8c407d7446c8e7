/*
 * Builds and runs the alarm list widget: a toolbar, a grid with the area tree at its left, a popup
 * menu and five status panels. Rows live in m_list, which the table model and the sorting proxy
 * both read, and the grid shows the proxy. Callers append rows with AddRow, fill them with
 * RefreshRow from m_source, and make them show with Populate. m_source is the filters' row source
 * over either the session's rows or a given source. Actions are kept in m_commands by id, and a
 * timer drives Tick, which does the blinking and flashing, the connection upkeep, and the counter
 * and selection updates that other calls only mark.
 */
#include "client/qt/control_theme.h"
#include "client/qt/list_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "client/core/alarm_session.h"
#include "client/core/settings_text.h"
#include "client/core/user_store.h"
#include "client/qt/alarm_grid.h"
#include "client/qt/alarm_menu_commands.h"
#include "client/qt/alarm_row_proxy.h"
#include "client/qt/alarm_table_model.h"
#include "client/qt/area_tree_view.h"
#include "client/qt/list_filters.h"
#include "client/qt/ansi_text.h"
#include "client/qt/history_views.h"
#include "client/qt/grid_fonts.h"
#include "client/qt/grid_keys.h"
#include "client/qt/twips.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_session.h"

namespace alarmqt {

using namespace alarmcore;

ListView::ListView(QWidget* parent) : ListView(nullptr, nullptr, parent) {}

ListView::ListView(ITcpClient& primary, ITcpClient& secondary, QWidget* parent) : ListView(&primary, &secondary, parent) {}

// Null clients make ListSession open its own two connections.
ListView::ListView(ITcpClient* primary, ITcpClient* secondary, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QToolBar(this);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolbar);

    m_model = new AlarmTableModel(m_list, m_styles, this);
    // The table model and the proxy both read m_list. The grid is given the proxy, so grid rows
    // are display rows, and mapToSource is needed to reach list rows.
    m_proxy = new AlarmRowProxy(m_list, m_model, this);
    m_grid = new AlarmGrid(this);
    m_grid->setModel(m_proxy);
    m_grid->SetEmptyText(FromAnsi(kEmptyAlarmListText));
    // The view sees the grid's key presses first, in eventFilter.
    m_grid->installEventFilter(this);
    // The area tree goes at the left of the grid, 50 twips apart.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    // 50 twips in pixels: at 15 twips per pixel, lround(3.33) gives 3.
    body->setSpacing(static_cast<int>(std::lround(50 / TwipsPerPixel(this))));
    body->addWidget(m_grid, 1);
    layout->addLayout(body, 1);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &ListView::OnHeaderClicked);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &ListView::OnContextMenu);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        m_clickedColumn = index.column();
        // Stored as a list row, not a display row.
        m_clickedRow = m_proxy->mapToSource(index).row();
        if (const ListRow* clicked = m_list.Row(m_clickedRow)) emit AlarmRowDoubleClicked(clicked->handle);
        const auto& columns = m_list.Columns();
        // Every double-click emits the row signal. Only a cell of the SMALLCOMMENT column,
        // compared in upper case, with acknowledging allowed, also opens the short comment.
        if (index.column() < 0 || index.column() >= static_cast<int>(columns.size()) || !m_allowAck) return;
        if (QString::fromStdString(columns[static_cast<size_t>(index.column())].key).toUpper() != "SMALLCOMMENT") return;
        const ListRow* r = m_list.Row(m_proxy->mapToSource(index).row());
        if (r != nullptr) m_operator->OpenShortComment(r->handle);
    });

    // The toolbar, menu and status bar come before the session; BuildToolBar reads the stored
    // TreeViewArea setting.
    BuildToolBar();
    BuildPopupMenu();
    BuildStatusBar(layout);

    // The normal background is the desktop's until a settings load says otherwise.
    m_normalBack = kButtonFace;
    ApplyBackground(m_normalBack);

    // The session must exist before the filters, whose row source wraps the session's rows;
    // RefreshRow reads that row source.
    m_session = std::make_unique<ListSession>(*this, primary, secondary);
    m_operator = new AlarmMenuCommands(*this);
    m_filters = new ListFilters(*this);
    m_source = m_filters->RowSource(&m_session->Rows());
    m_tree = new AreaTreeView(*this);
    // Index 0 puts the tree to the left of the grid in the body layout.
    body->insertWidget(0, m_tree);
    connect(this, &ListView::AlarmRowDoubleClicked, this, [this](int handle) {
        const cAlarm* alarm = m_session ? m_session->Session().model.Find(handle) : nullptr;
        // An alarm not found in the model, or a missing session, passes nullptr, which collapses
        // the tree.
        m_tree->ShowNodeOf(alarm != nullptr ? alarm->m_ListViewItemLink : nullptr);
    });
    m_history = new HistoryViews(*this);
    m_theme = StoredTheme();
    // The stored theme goes to the toolbar, the grid and both history grids.
    ApplyListTheme();
    connect(m_tree, &AreaTreeView::AreaHistoryRequested, this, [this](const QString& keys, int period) {
        m_history->ShowTreeHistory(ToAnsi(keys), period);
    });
    connect(m_tree, &AreaTreeView::AreaStatisticsRequested, this, [this](const QString& keys, int period) {
        m_history->ShowTreeStatistics(ToAnsi(keys), period);
    });
    connect(this, &ListView::AllAlarmTagsRequested, this, [this] {
        // The grid stays hidden while the server fills it with every tag (ShowAlarmList
        // ends that); a request that could not be sent brings no list to wait for.
        if (m_session && m_session->Session().connection.RequestAlarmList(true)) m_grid->hide();
    });

    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(kTickMs); });
    // Ticks start at once, also for a view that is detached from the server afterwards.
    m_timer->start();
}

void ListView::DetachFromServer(ListRowSource* source) {
    // After this, every call guarded by m_session does nothing: no connection ticks, counters,
    // macro results, server address or port.
    m_session.reset();
    // Rows now come from the given source, still passed through the filters.
    m_source = m_filters->RowSource(source);
}

ListView::~ListView() {
    // The filter state is stored before anything is torn down.
    m_filters->StoreState();
    std::vector<int32_t> widths;
    const double twips = TwipsPerPixel(this);
    // Column widths go back in twips: 100 pixels at 15 twips per pixel store 1500.
    for (int c = 0; c < static_cast<int>(m_list.Columns().size()); ++c)
        widths.push_back(static_cast<int32_t>(std::lround(m_grid->columnWidth(c) * twips)));
    m_list.SaveColumnWidths(widths);
    // The grid and its item models read m_list, which goes with the members, before the
    // child widgets: a grid that is still painting or laying out then (a menu had been
    // open) would read freed columns.
    delete m_grid;
    m_grid = nullptr;
}

// ---------------------------------------------------------------- toolbar, menu, status bar

QAction* ListView::AddCommand(int id, const QString& caption, const QString& tooltip) {
    // Without a tooltip, the caption with its "&" removed is used: "&Filtrera" gives "Filtrera".
    auto* a = new QAction(caption, this);
    a->setToolTip(tooltip.isEmpty() ? QString(caption).remove('&') : tooltip);
    // Command looks actions up by this id through the map, and the toolbar order is read back from
    // the data.
    a->setData(id);
    m_commands[id] = a;
    return a;
}

void ListView::BuildToolBar() {
    QAction* tree = AddCommand(Cmd_TreeView, QStringLiteral("&Trädvy"), QStringLiteral("Trädvy"));
    tree->setCheckable(true);
    // The tree button starts checked from the stored TreeViewArea setting, but stays hidden until
    // the settings' TreeView turns it on.
    tree->setChecked(SettingsFlag(store::GetSetting(store::kListViewApplication, "Parameters", "TreeViewArea", "0")));
    tree->setVisible(false);
    m_toolbar->addAction(tree);
    m_toolbar->addSeparator();

    struct View {
        int id;
        const char* caption;
        const char* tooltip;
    };
    const View views[] = {
        {Cmd_ViewAlarms, "Alla &larm", "Aktuella larm"},
        {Cmd_ViewDisabled, "&Blockerade larm", "Blockerade larm"},
        {Cmd_ViewManoeuvres, "&Manövrar", "Manövrar"},
        {Cmd_ViewAllTags, "&Alla larmtaggar", "Alla larmtaggar"},
    };
    for (const View& v : views) {
        QAction* a = AddCommand(v.id, QString::fromUtf8(v.caption), QString::fromUtf8(v.tooltip));
        a->setCheckable(true);
        m_toolbar->addAction(a);
        connect(a, &QAction::triggered, this, [this, id = v.id] { ShowView(id); });
    }
    // The plain alarm view is the one shown at start; the disabled and manoeuvre views appear only
    // when the settings allow them.
    m_commands[Cmd_ViewAlarms]->setChecked(true);
    m_commands[Cmd_ViewDisabled]->setVisible(false);
    m_commands[Cmd_ViewManoeuvres]->setVisible(false);

    m_toolbar->addSeparator();
    QAction* copy = AddCommand(Cmd_CopySelection, QStringLiteral("&Exportera valda objekt till klippbordet"), {});
    m_toolbar->addAction(copy);
    connect(copy, &QAction::triggered, this, &ListView::CopySelectionToClipboard);
    QAction* print = AddCommand(Cmd_Print, QStringLiteral("Skriv ut alla objekt"), {});
    m_toolbar->addAction(print);
    connect(print, &QAction::triggered, this, &ListView::PrintReport);
}

void ListView::BuildPopupMenu() {
    m_popup = new QMenu(this);
    auto entry = [this](QMenu* menu, int id, const char* caption) {
        QAction* a = AddCommand(id, QString::fromUtf8(caption), {});
        menu->addAction(a);
        return a;
    };
    auto submenu = [this](QMenu* menu, int id, const char* caption) {
        QMenu* sub = menu->addMenu(QString::fromUtf8(caption));
        // A submenu is registered under its menu action, so Command finds it and can enable or
        // hide it like any other entry.
        sub->menuAction()->setData(id);
        m_commands[id] = sub->menuAction();
        return sub;
    };
    // Acknowledge starts disabled; PrepareAlarmMenu sets it each time the menu opens.
    entry(m_popup, Menu_PopupAlarm_Acknowledge, "&Kvittera valda larm")->setEnabled(false);
    QAction* comment = entry(m_popup, Menu_PopupAlarm_AlarmComment, "&Larmkommentar");
    comment->setVisible(false);
    comment->setEnabled(false);
    m_popup->addSeparator();
    QMenu* disable = submenu(m_popup, Menu_PopupAlarm_Disable, "&Blockera valda larm");
    disable->menuAction()->setEnabled(false);
    entry(disable, Menu_PopupAlarm_Disable_Delays, ".");
    entry(m_popup, Menu_PopupAlarm_Enable, "&Avblockera valda larm")->setEnabled(false);
    m_popup->addSeparator();
    entry(m_popup, Menu_PopupAlarm_Filter, "&Filtrera");
    m_popup->addSeparator();
    QMenu* history = submenu(m_popup, Menu_PopupAlarm_History, "&Historik");
    // The four period entries start hidden and without captions.
    for (int i = 0; i < 4; ++i) entry(history, Menu_PopupAlarm_Historys + i, "")->setVisible(false);
    history->addSeparator();
    entry(history, Menu_PopupAlarm_HistoryFree, "")->setVisible(false);
    QMenu* stats = submenu(m_popup, Menu_PopupAlarm_Statistic, "&Statistik");
    for (int i = 0; i < 4; ++i) entry(stats, Menu_PopupAlarm_Statistics + i, "")->setVisible(false);
    stats->addSeparator();
    entry(stats, Menu_PopupAlarm_Statistic_Clear, "&Nollställ statistikräknaren");
    QAction* goToSep = m_popup->addSeparator();
    // Named so that SetAllowUserToGoToPage can find this separator with findChild; the manage
    // separator below is named for the same reason.
    goToSep->setObjectName("Menu_PopupAlarm_GoToPage_Delimiter");
    entry(m_popup, Menu_PopupAlarm_GoToPage, "&Gå till sida...");
    QAction* manageSep = m_popup->addSeparator();
    manageSep->setObjectName("Menu_PopupAlarm_Manage_Delimiter");
    manageSep->setVisible(false);
    QMenu* manage = submenu(m_popup, Menu_PopupAlarm_Manage, "&Ändra status/radera");
    manage->menuAction()->setVisible(false);
    entry(manage, Menu_PopupAlarm_Manage_Inactivate, "&Sätt larm från (normal/inactive)");
    entry(manage, Menu_PopupAlarm_Manage_Activate, "&Sätt larm till (larm/active)");
    manage->addSeparator();
    entry(manage, Menu_PopupAlarm_Manage_Remove, "&Radera larm från databasen");
    QAction* freeSep = m_popup->addSeparator();
    freeSep->setObjectName("Menu_PopupAlarm_Delimiter_6");
    freeSep->setVisible(false);
    entry(m_popup, Menu_PopupAlarm_Free, "")->setVisible(false);
    // Go to page and host entries belong to the control itself.
    connect(m_commands[Menu_PopupAlarm_GoToPage], &QAction::triggered, this, [this] {
        // The first selected row in display order gives the page, read from field 15 of its alarm.
        // No selection, no source or an empty name emits nothing.
        std::vector<int32_t> rows = SelectedRows();
        if (rows.empty() || m_source == nullptr) return;
        const ListRow* r = m_list.Row(rows.front());
        m_pageName = FromAnsi(m_source->FieldText(r->alarmPosition, 15));
        if (!m_pageName.isEmpty()) emit PageSelected();
    });
}

void ListView::BuildStatusBar(QVBoxLayout* layout) {
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    // Relative widths of the five panels. The last two, which hold the counters, are at least 140
    // pixels wide.
    const int stretch[5] = {3, 2, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        m_panels[static_cast<size_t>(i)] = new QLabel(bar);
        m_panels[static_cast<size_t>(i)]->setFrameShape(QFrame::StyledPanel);
        m_panels[static_cast<size_t>(i)]->setMinimumWidth(i >= 3 ? 140 : 80);
        bar->addWidget(m_panels[static_cast<size_t>(i)], stretch[i]);
    }
    layout->addWidget(bar);
    // Both counters start at zero.
    SetCounters(0, 0);
}

QAction* ListView::AddMenuCommand(QMenu* menu, int id, const QString& caption) {
    QAction* a = AddCommand(id, caption, {});
    menu->addAction(a);
    return a;
}

void ListView::RegisterCommand(int id, QAction* action) {
    // For actions made elsewhere; they are not added to any menu or bar here.
    action->setData(id);
    m_commands[id] = action;
}

void ListView::RemoveCommand(int id) {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return;
    // Deleting the action also takes it out of every menu and bar that shows it. An unknown id is
    // ignored.
    delete it->second;
    m_commands.erase(it);
}

// Called before each popup, so the enabled states follow the current selection and acknowledge
// right. The comment entry needs exactly one shown row selected.
void ListView::PrepareAlarmMenu() {
    m_commands[Menu_PopupAlarm_Acknowledge]->setEnabled(m_allowAck);
    m_commands[Menu_PopupAlarm_AlarmComment]->setEnabled(SelectedRows().size() == 1);
    m_commands[Menu_PopupAlarm_Statistic_Clear]->setEnabled(m_allowAck);
}

// Null once the view is detached from the server.
AlarmSession* ListView::Session() const { return m_session ? &m_session->Session() : nullptr; }

void ListView::LoadCommandSettings(const SettingsTexts& texts) { m_operator->LoadSettings(texts); }

void ListView::OnCommentAnswer(const CommentReply& reply) { m_operator->OnComment(reply); }

QAction* ListView::Command(int id) const {
    auto it = m_commands.find(id);
    // Null for an unknown or removed id, so callers must check the result.
    return it == m_commands.end() ? nullptr : it->second;
}

QTableView* ListView::Grid() const { return m_grid; }

void ListView::SetPanel(int number, const std::string& text) {
    // Panels are numbered 1 to 5. Other numbers are ignored, and reading them gives an empty
    // string.
    if (number < 1 || number > 5) return;
    m_panels[static_cast<size_t>(number - 1)]->setText(FromAnsi(text));
}

QString ListView::PanelText(int number) const {
    if (number < 1 || number > 5) return {};
    return m_panels[static_cast<size_t>(number - 1)]->text();
}

void ListView::SetCounters(int32_t active, int32_t unacked) {
    SetPanel(4, ActivePanelText(active));
    SetPanel(5, UnackedPanelText(unacked));
}

// ---------------------------------------------------------------- settings

void ListView::LoadListSettings(const SettingLookup& setting) {
    // Parsed once and then applied in order: theme, row styles, background, columns, widths, sort,
    // fonts and command visibility.
    ListViewSettings settings = LoadListViewSettings(setting);
    if (TakeSettingsTheme(m_theme, settings.theme)) ApplyListTheme();
    m_styles.Load(setting, settings.zebraFade, settings.flashRates);
    // Kept even when it is the desktop colour, because the half-second step returns to it.
    m_normalBack = settings.backColor;
    if (settings.backColor != kButtonFace) SetBackColor(settings.backColor);

    // The columns change between BeginReset and EndReset, so the grid never reads a half-rebuilt
    // column list.
    m_model->BeginReset();
    m_list.SetSettings(settings);
    m_list.SetStyles(&m_styles);
    m_list.BuildColumns(setting);
    m_model->EndReset();
    m_list.TakeChanges();
    ApplyColumnsToView();
    // The starting sort comes from the settings or the host's sort properties; false keeps it from
    // being recorded as the operator's choice.
    ApplySort(m_sort.Initial(settings, m_hostSort, static_cast<int>(m_list.Columns().size())), false);
    ApplyFonts();

    // Each visibility follows one setting; TreeView=-1, for example, shows the tree button.
    m_commands[Cmd_TreeView]->setVisible(settings.treeView);
    m_commands[Cmd_ViewDisabled]->setVisible(settings.disabledViewVisible);
    m_commands[Cmd_ViewManoeuvres]->setVisible(!settings.manouverCategory.empty());
    m_commands[Cmd_Print]->setVisible(settings.showPrintButton);
    m_commands[Menu_PopupAlarm_AlarmComment]->setVisible(settings.enableAlarmComment);
    m_history->LoadSettings(setting);
}

void ListView::ApplyListTheme() {
    ApplyTheme(m_theme, {m_toolbar, m_grid, m_history->HistoryGrid(), m_history->StatisticsGrid()});
}

void ListView::ApplyColumnsToView() {
    const double twips = TwipsPerPixel(this);
    const auto& columns = m_list.Columns();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        m_grid->setColumnWidth(c, std::max(8, static_cast<int>(std::lround(columns[static_cast<size_t>(c)].widthTwips / twips))));
}

void ListView::ApplyFonts() {
    GridFonts fonts = MakeGridFonts(m_styles, logicalDpiY());
    m_model->SetFonts(fonts.states);
    ApplyGridFonts(*m_grid, fonts);
}

// ---------------------------------------------------------------- rows

int32_t ListView::AddRow(int32_t alarmPosition, int32_t handle) {
    // Returns the new row's index in m_list.
    return m_list.AppendRow(alarmPosition, handle);
}

void ListView::RefreshRow(int32_t row, bool withContent) {
    // Does nothing without a row source.
    if (m_source != nullptr) RefreshListRow(m_list, *m_source, row, withContent);
}

void ListView::ClearRows() {
    // Cleared inside a model reset; the proxy is refreshed afterwards, so it holds no stale rows.
    m_model->BeginReset();
    m_list.ClearRows();
    m_model->EndReset();
    m_list.TakeChanges();
    m_proxy->Refresh();
}

void ListView::ShowAlarmList() {
    // History or statistics may have taken the list's place meanwhile; going back shows it.
    if (m_history->Shown() == HistoryViews::Showing::Alarms) m_grid->show();
}

void ListView::Rebuild(int mode) {
    // A negative mode keeps the current view mode.
    if (mode >= 0) m_list.SetViewMode(static_cast<int16_t>(mode));
    // Every row is refreshed without rereading its content; the proxy then shows the result.
    for (int32_t row = 0; row < static_cast<int32_t>(m_list.Rows().size()); ++row) RefreshRow(row, false);
    Populate(true);  // the operator asked for this view: show it now
    m_grid->clearSelection();
}

void ListView::Populate(bool) {
    // Only the rows that came, went or changed place move; the rest of the list is not
    // looked at, so there is nothing to put off under a flood.
    m_proxy->Refresh();
}

void ListView::ShowView(int commandId) {
    // Leaving history or statistics first puts the alarm grid back.
    m_history->Leave();
    m_grid->show();  // it may still be hidden for a list of all alarm tags that never came
    for (int id : {Cmd_ViewAlarms, Cmd_ViewDisabled, Cmd_ViewManoeuvres, Cmd_ViewAllTags})
        m_commands[id]->setChecked(id == commandId);
    switch (commandId) {
    case Cmd_ViewAlarms: Rebuild(kViewAlarms); break;
    case Cmd_ViewDisabled: Rebuild(kViewDisabled); break;
    case Cmd_ViewManoeuvres: Rebuild(kViewManoeuvres); break;
    case Cmd_ViewAllTags:
        // The first time, only the mode is set and the server is asked for the tags; the rows
        // arrive later. Only later choices rebuild from the rows already held.
        if (m_allAlarmTagsRequested) {
            Rebuild(kViewAllTags);
        } else {
            m_list.SetViewMode(kViewAllTags);
            m_allAlarmTagsRequested = true;
            emit AllAlarmTagsRequested();
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- selection, copy, print

std::vector<int32_t> ListView::VisibleRowsInOrder() const {
    std::vector<int32_t> out;
    const int n = m_proxy->rowCount();
    out.reserve(static_cast<size_t>(n));
    // Each proxy row maps back to its m_list row, in the order shown on screen.
    for (int i = 0; i < n; ++i) out.push_back(m_proxy->mapToSource(m_proxy->index(i, 0)).row());
    return out;
}

std::vector<int32_t> ListView::SelectedRows() const {
    // Hidden rows are dropped and the rest are sorted by display row: selected display rows 5 and
    // 2 give their list rows in the order of 2, then 5.
    QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    std::vector<std::pair<int, int32_t>> byDisplay;
    for (const QModelIndex& i : selected) {
        int32_t row = m_proxy->mapToSource(i).row();
        const ListRow* r = m_list.Row(row);
        if (r != nullptr && r->visible) byDisplay.push_back({i.row(), row});
    }
    std::sort(byDisplay.begin(), byDisplay.end());
    std::vector<int32_t> out;
    for (const auto& p : byDisplay) out.push_back(p.second);
    return out;
}

std::vector<int32_t> ListView::SelectedHandles() const {
    std::vector<int32_t> out;
    for (int32_t row : SelectedRows()) out.push_back(m_list.Row(row)->handle);
    return out;
}

void ListView::SelectHandles(const std::vector<int32_t>& handles) {
    QItemSelection selection;
    const int n = m_proxy->rowCount();
    const int last = std::max(0, m_proxy->columnCount() - 1);
    for (int i = 0; i < n; ++i) {
        const ListRow* r = m_list.Row(m_proxy->mapToSource(m_proxy->index(i, 0)).row());
        if (r != nullptr && std::find(handles.begin(), handles.end(), r->handle) != handles.end())
            selection.select(m_proxy->index(i, 0), m_proxy->index(i, last));
    }
    m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

int ListView::SelectTags(const std::vector<std::string>& tags) {
    std::vector<int32_t> handles;
    // Only shown rows are compared, by their tag field. The returned count is the number of rows
    // selected.
    if (m_source != nullptr)
        for (int32_t row : VisibleRowsInOrder()) {
            const ListRow* r = m_list.Row(row);
            std::string tag = m_source->FieldText(r->alarmPosition, Field_Tag);
            if (std::find(tags.begin(), tags.end(), tag) != tags.end()) handles.push_back(r->handle);
        }
    SelectHandles(handles);
    return static_cast<int>(handles.size());
}

std::string ListView::SelectionCopyText() const {
    std::string out;
    for (int32_t row : SelectedRows()) AppendCopyLine(out, m_list.CellTexts(row));
    return out;
}

void ListView::CopySelectionToClipboard() {
    // When history or statistics are showing, their own selection is copied instead.
    if (m_history->CopyShownSelection()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(FromAnsi(SelectionCopyText()));
}

QString ListView::PrintTitle() const {
    return FromAnsi(alarmcore::PrintTitle(m_filters->Active(), ToAnsi(m_filters->FieldText()),
                                          ToAnsi(m_filters->Expression())));
}

void ListView::PrintReport() {
    auto* dialog = new QPrintPreviewDialog(this);
    // The dialog deletes itself when closed. paintRequested may come more than once, and PrintTo
    // builds the content anew each time.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(ContentToPrint().title);
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, &ListView::PrintTo);
    dialog->open();
}

ListView::PrintContent ListView::ContentToPrint() const {
    // Gathers the title, captions, widths, alignments and a row callback for whichever list is
    // showing.
    PrintContent content;
    const HistoryViews::Showing shown = m_history->Shown();
    if (shown == HistoryViews::Showing::Alarms) {
        // The filter is the alarm list's: only its title names it.
        content.title = PrintTitle();
        std::vector<int> columns;
        for (int c = 0; c < static_cast<int>(m_list.Columns().size()); ++c) {
            // Hidden grid columns are left out of the print.
            if (m_grid->isColumnHidden(c)) continue;
            columns.push_back(c);
            content.captions.push_back(FromAnsi(m_list.Columns()[static_cast<size_t>(c)].caption));
            content.widths.push_back(m_grid->columnWidth(c));
            content.aligns.push_back(m_list.Columns()[static_cast<size_t>(c)].centred ? int(Qt::AlignHCenter)
                                                                                      : int(Qt::AlignLeft));
        }
        // The rows are shared, so the callback copies only a pointer. The row order is fixed at
        // the moment the content is made.
        auto rows = std::make_shared<std::vector<int32_t>>(VisibleRowsInOrder());
        content.rows = rows->size();
        content.row = [this, rows, columns](size_t i) {
            const ListRow* r = m_list.Row((*rows)[i]);
            std::vector<QString> texts;
            for (int c : columns) texts.push_back(r != nullptr ? FromAnsi(r->cells[static_cast<size_t>(c)].text) : QString());
            return texts;
        };
        return content;
    }
    const bool history = shown == HistoryViews::Showing::History;
    const alarmcore::ViewList& list = history ? m_history->HistoryList() : m_history->StatisticsList();
    const QTableView* grid = history ? m_history->HistoryGrid() : m_history->StatisticsGrid();
    // History and statistics print without a filter in their title.
    content.title = FromAnsi(alarmcore::PrintTitle(false, "", ""));
    std::vector<size_t> columns;
    for (size_t c = 0; c < list.Columns().size(); ++c) {
        if (grid->isColumnHidden(static_cast<int>(c))) continue;
        columns.push_back(c);
        content.captions.push_back(FromAnsi(list.Columns()[c].caption));
        content.widths.push_back(grid->columnWidth(static_cast<int>(c)));
        content.aligns.push_back(
            grid->model()->headerData(static_cast<int>(c), Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
            int(Qt::AlignHorizontal_Mask));
    }
    auto rows = std::make_shared<std::vector<size_t>>(m_history->RowsInOrder(shown));
    content.rows = rows->size();
    // This callback holds a reference to the history list, so it must be used while that list
    // lives.
    content.row = [&list, rows, columns](size_t i) {
        const alarmcore::ViewRow* r = list.Row((*rows)[i]);
        std::vector<QString> texts;
        // A row with fewer cells prints the missing ones empty.
        for (size_t c : columns) texts.push_back(r != nullptr && c < r->cells.size() ? FromAnsi(r->cells[c]) : QString());
        return texts;
    };
    return content;
}

void ListView::PrintTo(QPrinter* printer) {
    const PrintContent content = ContentToPrint();
    QPainter p;
    // A printer that cannot begin prints nothing.
    if (!p.begin(printer)) return;
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const QRect area(0, 0, page.width(), page.height());
    QFont font = m_grid->font();
    // Printed at 8 points in the grid's font family; a line is the font height plus 4 pixels.
    font.setPointSizeF(8);
    p.setFont(font);
    const QFontMetrics fm(font, printer);
    const int line = fm.height() + 4;
    int total = 0;
    for (int w : content.widths) total += std::max(1, w);
    // Widths scale to fill the page, and a zero width counts as 1. Widths of 100 and 300 on a
    // 2000-pixel page scale by 5, to 500 and 1500.
    const double scale = total > 0 ? double(area.width()) / total : 1.0;
    std::vector<int> widths;
    for (int w : content.widths) widths.push_back(static_cast<int>(std::max(1, w) * scale));

    size_t next = 0;
    int pageNumber = 1;
    // One stamp for the whole print, so every page shows the same time.
    const QString stamp = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    // The do-while prints at least one page, with its title and captions, even when there are no
    // rows.
    do {
        if (pageNumber > 1) printer->newPage();
        int y = 0;
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QRect(0, y, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter, content.title);
        p.drawText(QRect(0, y, area.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                   stamp + QStringLiteral("   ") + QString::number(pageNumber));
        y += line;
        int x = 0;
        for (size_t c = 0; c < content.captions.size(); ++c) {
            p.drawText(QRect(x + 2, y, widths[c] - 4, line), Qt::AlignLeft | Qt::AlignVCenter, content.captions[c]);
            x += widths[c];
        }
        y += line;
        p.drawLine(0, y, area.width(), y);
        p.setFont(font);
        // Rows continue where the last page stopped, as long as a whole line still fits.
        for (; next < content.rows && y + line <= area.height(); ++next, y += line) {
            const std::vector<QString> texts = content.row(next);
            x = 0;
            for (size_t c = 0; c < texts.size() && c < widths.size(); ++c) {
                p.drawText(QRect(x + 2, y, widths[c] - 4, line),
                           Qt::Alignment(content.aligns[c]) | Qt::AlignVCenter, texts[c]);
                x += widths[c];
            }
        }
        ++pageNumber;
    } while (next < content.rows);
    p.end();
}

// ---------------------------------------------------------------- input

bool ListView::eventFilter(QObject* watched, QEvent* event) {
    // Keys that HandleGridKey takes are consumed; all others go on as usual.
    if (watched == m_grid && event->type() == QEvent::KeyPress && HandleGridKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool ListView::HandleGridKey(QKeyEvent* key) {
    return HandleAlarmGridKey(*key, *m_grid, m_allowAck, m_commands[Menu_PopupAlarm_Acknowledge],
                              [this] { CopySelectionToClipboard(); });
}

void ListView::OnContextMenu(const QPoint& pos) {
    QModelIndex index = m_grid->indexAt(pos);
    // A click outside any cell opens no menu.
    if (!index.isValid()) return;
    m_clickedColumn = index.column();
    m_clickedRow = m_proxy->mapToSource(index).row();
    // A right-click on a selected row keeps the whole selection; on any other row, it selects only
    // that row.
    if (!m_grid->selectionModel()->isRowSelected(index.row(), {}))
        m_grid->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    PrepareAlarmMenu();
    m_popup->popup(m_grid->viewport()->mapToGlobal(pos));
}

void ListView::OnHeaderClicked(int column) {
    std::vector<SortColumn> current = m_proxy->SortColumns();
    bool ascending = true;
    // Clicking the same column again flips the direction, while another column starts ascending;
    // the sort always has one column.
    if (!current.empty() && current.front().column == column) ascending = !current.front().ascending;
    ApplySort({{column, ascending}}, true);
}

void ListView::ApplySort(const std::vector<SortColumn>& columns, bool byOperator) {
    m_proxy->SetSortColumns(columns);
    QHeaderView* header = m_grid->horizontalHeader();
    if (columns.empty()) {
        // -1 removes the sort indicator.
        header->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        header->setSortIndicator(columns.front().column,
                                 columns.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // Only the operator's choices are passed to m_sort.
    if (byOperator) m_sort.OperatorChanged(columns);
}

// ---------------------------------------------------------------- the tick

void ListView::Tick(int elapsedMs) {
    // The half-second work runs only when m_halfSecond reports that a half second has passed; Flip
    // then turns its phase.
    if (m_halfSecond.Advance(elapsedMs)) {
        if (m_session) {
            ServerConnection& c = m_session->Session().connection;
            c.CheckSession();
            // The session counts as up only when a connection is open and the session is
            // established.
            m_sessionUp = c.AnyOpen() && c.SessionEstablished();
        }
        m_filters->HalfSecondStep(m_halfSecond.Phase());
        // The background for this phase depends on whether the session is up and on the disconnect
        // behaviour setting, with m_normalBack as the normal colour.
        ApplyBackground(HalfSecondBackground(m_sessionUp, m_halfSecond.Phase(),
                                             m_list.Settings().disconnectBehaviour, m_normalBack));
        m_halfSecond.Flip();
    }

    m_styles.FlashTick(elapsedMs);
    bool flashed = false;
    for (int k = 0; k < kStateCount; ++k) {
        bool phase = m_styles.FlashPhase(k);
        // A repaint is needed only when a state with flashing on has changed phase.
        if (phase != m_lastFlash[static_cast<size_t>(k)] && m_styles.Style(k).flashOn) flashed = true;
        m_lastFlash[static_cast<size_t>(k)] = phase;
    }
    if (flashed) m_grid->viewport()->update();  // only the rows on screen are painted

    if (m_session) m_session->Session().connection.Tick(elapsedMs);
    // Counter updates marked by session callbacks are applied here once per tick, however many
    // callbacks came; without a session, the flag just clears.
    if (m_countersPending) {
        if (m_session) {
            const AlarmModel& model = m_session->Session().model;
            SetCounters(model.ActiveCount(), model.UnackedCount());
        }
        m_countersPending = false;
    }
    if (m_selectionRefreshPending) {
        bool anySelected = m_grid->selectionModel()->hasSelection();
        Populate();
        m_tree->RefreshStates();
        // A selection that was empty before the refresh stays empty after it.
        if (!anySelected) m_grid->clearSelection();
        m_selectionRefreshPending = false;
    }
    std::vector<SortColumn> reset;
    // When m_sort.Tick returns true, reset holds the columns to apply, and they are not recorded
    // as the operator's.
    if (m_sort.Tick(elapsedMs, reset)) ApplySort(reset, false);
    m_operator->Tick(elapsedMs);
    m_history->Tick(elapsedMs);
}

void ListView::ApplyBackground(Colour c) {
    QPalette pal = m_grid->palette();
    // The colour, with the button colour as fallback, goes to the grid's Base role and to the
    // history views.
    QColor colour = ToQColor(c, palette().color(QPalette::Button));
    pal.setColor(QPalette::Base, colour);
    m_grid->setPalette(pal);
    // The first call comes in the constructor, before m_history is made.
    if (m_history != nullptr) m_history->ApplyBackground(colour);
}

// ---------------------------------------------------------------- properties

void ListView::SetBackColor(int colour) {
    m_backColor = colour;
    ApplyBackground(colour);
}

// This follows the host convention of -1 for on and 0 for off; setting any non-zero value turns
// the filter on.
int ListView::FilterIsActive() const { return m_filters->Active() ? -1 : 0; }
void ListView::SetFilterIsActive(int on) { m_filters->SetActive(on != 0); }
void ListView::ToggleFilter() { m_filters->Toggle(); }
int ListView::FilterField() const { return m_filters->Field(); }
void ListView::SetFilterField(int v) { m_filters->SetField(v); }
QString ListView::FilterExpression() const { return m_filters->Expression(); }
void ListView::SetFilterExpression(const QString& v) { m_filters->SetExpression(v); }
QString ListView::TagFilter() const { return m_filters->TagFilter(); }
void ListView::SetTagFilter(const QString& v) { m_filters->SetTagFilter(v); }
QString ListView::AreaFilter() const { return m_filters->AreaFilter(); }
void ListView::SetAreaFilter(const QString& v) { m_filters->SetAreaFilter(v); }
QString ListView::AlarmSourceFilter() const { return m_filters->AlarmSourceFilter(); }
void ListView::SetAlarmSourceFilter(const QString& v) { m_filters->SetAlarmSourceFilter(v); }

void ListView::SetPopupMenuItem(const QString& v) {
    m_popupMenuItem = v;
    m_operator->SetPopupMenuItem(v);
}

QString ListView::SelectedPopupMenuItem() const { return m_operator->SelectedPopupMenuItem(); }

QString ListView::ExecuteMacrol() {
    return m_session ? FromAnsi(m_session->Session().connection.TakeMacroResult()) : QString();
}

void ListView::SetExecuteMacrol(const QString& v) { m_operator->ExecuteMacrol(v); }

int ListView::ServerPort() const {
    return m_session ? m_session->Session().connection.GetServerPort() : 0;
}

void ListView::SetServerPort(int v) {
    if (m_session) m_session->Session().connection.SetServerPort(v);
}

QString ListView::ServerAddress() const {
    return m_session ? FromAnsi(m_session->Session().connection.GetServerAddress()) : QString();
}

void ListView::SetServerAddress(const QString& v) {
    if (m_session) m_session->Session().connection.SetServerAddress(ToAnsi(v));
}

void ListView::SetUserName(const QString& v) {
    m_userName = v;
    if (m_session) m_session->Session().connection.SetUserName(ToAnsi(v));
}

void ListView::SetPrimaryIniFile(const QString& v) {
    m_primaryIniFile = v;
    if (m_session) m_session->Session().connection.SetPrimaryIniFile(ToAnsi(v));
}

void ListView::SetAllowUserToManage(int v) {
    m_allowManage = v != 0;
    // The entry and its separator show and hide together; any non-zero value allows managing.
    m_commands[Menu_PopupAlarm_Manage]->setVisible(m_allowManage);
    if (QAction* sep = m_popup->findChild<QAction*>("Menu_PopupAlarm_Manage_Delimiter")) sep->setVisible(m_allowManage);
}

void ListView::SetAllowUserToGoToPage(int v) {
    m_allowGoToPage = v != 0;
    m_commands[Menu_PopupAlarm_GoToPage]->setVisible(m_allowGoToPage);
    if (QAction* sep = m_popup->findChild<QAction*>("Menu_PopupAlarm_GoToPage_Delimiter")) sep->setVisible(m_allowGoToPage);
}

void ListView::SetAllowUserToBlock(int v) {
    m_allowBlock = v != 0;
    // Blocking and unblocking follow the same right.
    m_commands[Menu_PopupAlarm_Disable]->setEnabled(m_allowBlock);
    m_commands[Menu_PopupAlarm_Enable]->setEnabled(m_allowBlock);
}

QString ListView::SortKey() const { return FromAnsi(m_hostSort.sortKey); }
void ListView::SetSortKey(const QString& v) {
    m_hostSort.sortKey = ToAnsi(v);
    // Each setter also marks its value as given by the host, which m_sort.Initial receives along
    // with the settings.
    m_hostSort.sortKeySet = true;
}
QString ListView::SortOrder() const { return FromAnsi(m_hostSort.sortOrder); }
void ListView::SetSortOrder(const QString& v) {
    m_hostSort.sortOrder = ToAnsi(v);
    m_hostSort.sortOrderSet = true;
}
void ListView::SetSorted(int v) {
    m_hostSort.sorted = v;
    m_hostSort.sortedSet = true;
}
void ListView::SetSortResetTime(int v) {
    m_hostSort.sortResetTime = v;
    m_hostSort.sortResetTimeSet = true;
}

QString ListView::GetAlarmProperty(int iHandle, int iProperty) {
    // Only the property asked for is filled in on the view's side.
    ViewProperties props;
    switch (iProperty) {
        case 104: props.commonFilterName = m_filters->CommonName(); break;
        case 105: props.privateFilterName = m_filters->PrivateName(); break;
        case 106: {
            const std::vector<int32_t> handles = SelectedHandles();
            props.firstSelectedHandle = handles.empty() ? -1 : handles.front();
            break;
        }
        // winId() makes the widget native if it is not already.
        case 107: props.windowId = std::to_string(static_cast<qulonglong>(winId())); break;
        case 109: props.runningSourcesShown = m_filters->RunningSourcesShown(); break;
        default: break;
    }
    // With a session, the session answers every property, using what the view filled in.
    if (m_session) return FromAnsi(m_session->Session().GetAlarmProperty(iHandle, iProperty, props));
    // Without a server only what the view itself knows.
    if (iProperty == 104) return FromAnsi(props.commonFilterName);
    if (iProperty == 105) return FromAnsi(props.privateFilterName);
    if (iProperty == 106) return QString::number(props.firstSelectedHandle);
    if (iProperty == 107) return QString::fromStdString(props.windowId);
    // 110 is the control's version, known without a server.
    if (iProperty == 110) return QString::fromLatin1(kControlVersion);
    return {};
}

std::optional<AlarmSession::StateAndCategory> ListView::AlarmStateAndCategory(int iHandle) const {
    // Without a session there is no answer.
    if (!m_session) return std::nullopt;
    return m_session->Session().AlarmStateAndCategory(iHandle);
}

int ListView::VisibleSourceFaults() const {
    if (!m_session) return 0;
    alarmcore::IncludedSources n = m_session->Session().model.CountIncludedSources();
    // Included sources minus healthy ones: 5 included and 3 healthy give 2.
    return n.all - n.healthy;
}

}  // namespace alarmqt
