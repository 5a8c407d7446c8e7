/*
 * A widget that shows the alarm list of an AlarmSession in a grid, or a centred label in its place
 * while there is no usable connection. The session reports arriving and changing alarms through
 * observer callbacks. These update m_list at once but only flag the grid, and a timer tick of
 * kTickMs then flashes styles, advances the connection and brings the grid model up to date.
 * Popup-menu actions are kept by command id in m_commands. The handles a command acts on are
 * snapshotted when the menu opens and released after it has hidden. LoadSettings rebuilds the
 * columns, widths, sort, styles and fonts from the session's setting texts.
 */
#include "client/qt/control_theme.h"
#include "client/qt/locale_times.h"
#include "client/qt/small_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "client/core/alarm_session.h"
#include "client/core/list_status.h"
#include "client/qt/alarm_grid.h"
#include "client/qt/alarm_menu_commands.h"
#include "client/qt/ansi_text.h"
#include "client/qt/failure_box.h"
#include "client/qt/grid_fonts.h"
#include "client/qt/grid_keys.h"
#include "client/qt/list_commands.h"
#include "client/qt/qt_tcp_client.h"
#include "client/qt/small_view_model.h"
#include "client/qt/twips.h"

namespace alarmqt {

using namespace alarmcore;

namespace {

// More changed rows than this in one tick are shown by building the grid's rows anew (the
// selection is put back) rather than row by row.
constexpr size_t kRowByRowLimit = 256;

}  // namespace

SmallView::SmallView(QWidget* parent)
    : QWidget(parent), m_ownPrimary(std::make_unique<QtTcpClient>()), m_ownSecondary(std::make_unique<QtTcpClient>()) {
    m_session = std::make_unique<AlarmSession>(ControlKind::SmallView, *m_ownPrimary, *m_ownSecondary,
                                              static_cast<IConnectionObserver&>(*this));
    Build();
}

// The session runs on the caller's clients; the view owns neither of them.
SmallView::SmallView(ITcpClient& primary, ITcpClient& secondary, QWidget* parent) : QWidget(parent) {
    m_session = std::make_unique<AlarmSession>(ControlKind::SmallView, primary, secondary, static_cast<IConnectionObserver&>(*this));
    Build();
}

SmallView::~SmallView() {
    // Nothing is stored at shutdown. The session goes before the sockets it listens to.
    m_session.reset();
}

void SmallView::Build() {
    // Build runs in this order: the row source reads the session's model, the grid model shares
    // m_list and m_styles, and the timer starts last, so the first Tick finds every part in place.
    m_rows = std::make_unique<ModelRowSource>(m_session->model);
    m_session->connection.ApplyMachineDefaults();
    UseLocaleTimes(m_session->model);

    m_model = new SmallViewModel(m_list, m_styles, this);
    m_grid = new AlarmGrid(this);
    m_grid->setModel(m_model);
    m_grid->SetEmptyText(FromAnsi(kEmptyAlarmListText));
    m_grid->installEventFilter(this);
    m_grid->horizontalHeader()->hide();
    m_grid->hide();
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &SmallView::OnHeaderClicked);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &SmallView::OnContextMenu);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The clicked column is recorded even when the double-click does nothing further. Only a
        // double-click in a column keyed SMALLCOMMENT (in any letter case) opens a short comment,
        // and only while acknowledging is allowed.
        m_clickedColumn = index.column();
        const auto& columns = m_list.Columns();
        if (!m_allowAck || index.column() < 0 || index.column() >= static_cast<int>(columns.size())) return;
        if (QString::fromStdString(columns[static_cast<size_t>(index.column())].key).toUpper() != "SMALLCOMMENT") return;
        // The grid position goes through ListRow to the list row, because the model's order can
        // differ from the list's.
        if (const ListRow* r = m_list.Row(m_model->ListRow(index.row()))) m_operator->OpenShortComment(r->handle);
    });

    m_theme = StoredTheme();
    ApplyTheme(m_theme, {m_grid});

    // The label starts with the not-connected text and is shown instead of the grid until
    // UpdateConnectionDisplay decides otherwise.
    m_label = new QLabel(FromAnsi(kNotConnectedText), this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->adjustSize();

    BuildPopupMenu();
    m_operator = new AlarmMenuCommands(static_cast<AlarmCommandHost&>(*this), this);

    // The normal background is the desktop's until the settings or the host say otherwise.
    ApplyBackground(kButtonFace);
    Layout();

    m_timer = new QTimer(this);
    // Tick is always passed kTickMs as the elapsed time; it is not measured.
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(kTickMs); });
    m_timer->start();
}

// ---------------------------------------------------------------- the menu

QAction* SmallView::AddCommand(QMenu* menu, int id, const QString& caption) {
    // The id is kept both on the action's data and in m_commands. A repeated id replaces the map
    // entry, while the earlier action stays in its menu.
    auto* a = new QAction(caption, this);
    a->setData(id);
    m_commands[id] = a;
    menu->addAction(a);
    return a;
}

void SmallView::BuildPopupMenu() {
    m_popup = new QMenu(this);
    auto submenu = [this](QMenu* menu, int id, const QString& caption) {
        QMenu* sub = menu->addMenu(caption);
        sub->menuAction()->setData(id);
        m_commands[id] = sub->menuAction();
        return sub;
    };
    auto separator = [this](const char* name) {
        // Separators are named so that the property setters can later find them on m_popup with
        // findChild.
        QAction* sep = m_popup->addSeparator();
        sep->setObjectName(name);
        return sep;
    };
    // Commands start disabled or hidden. OpenAlarmMenu, the property setters and LoadSettings turn
    // them on.
    AddCommand(m_popup, Menu_PopupAlarm_Acknowledge, QStringLiteral("&Kvittera valda larm"))->setEnabled(false);
    QAction* comment = AddCommand(m_popup, Menu_PopupAlarm_AlarmComment, QStringLiteral("&Larmkommentar"));
    comment->setVisible(false);
    comment->setEnabled(false);
    separator("Menu_PopupAlarm_Delimiter_0");
    QMenu* disable = submenu(m_popup, Menu_PopupAlarm_Disable, QStringLiteral("&Blockera valda larm"));
    disable->menuAction()->setEnabled(false);
    AddCommand(disable, Menu_PopupAlarm_Disable_Delays, QStringLiteral("."));
    AddCommand(m_popup, Menu_PopupAlarm_Enable, QStringLiteral("&Avblockera valda larm"))->setEnabled(false);
    separator("Menu_PopupAlarm_GoToPage_Delimiter");
    connect(AddCommand(m_popup, Menu_PopupAlarm_GoToPage, QStringLiteral("&Gå till sida...")), &QAction::triggered,
            this, &SmallView::GoToPage);
    separator("Menu_PopupAlarm_Manage_Delimiter")->setVisible(false);
    QMenu* manage = submenu(m_popup, Menu_PopupAlarm_Manage, QStringLiteral("&Ändra status/radera"));
    manage->menuAction()->setVisible(false);
    AddCommand(manage, Menu_PopupAlarm_Manage_Inactivate, QStringLiteral("&Sätt larm från (normal/inactive)"));
    AddCommand(manage, Menu_PopupAlarm_Manage_Activate, QStringLiteral("&Sätt larm till (larm/active)"));
    manage->addSeparator();
    AddCommand(manage, Menu_PopupAlarm_Manage_Remove, QStringLiteral("&Radera larm från databasen"));
    separator("Menu_PopupAlarm_Delimiter_6")->setVisible(false);
    AddCommand(m_popup, Menu_PopupAlarm_Free, QString())->setVisible(false);
    // The command an entry runs comes after the menu has hidden, in the same event: the
    // snapshot ends only once that is done.
    connect(m_popup, &QMenu::aboutToHide, this,
            [this] { QMetaObject::invokeMethod(this, &SmallView::AlarmMenuDone, Qt::QueuedConnection); });
}

QAction* SmallView::Command(int id) const {
    // An unknown id gives nullptr here, whereas m_commands[id] elsewhere would insert a null
    // entry.
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

QAction* SmallView::AddMenuCommand(QMenu* menu, int id, const QString& caption) {
    return AddCommand(menu, id, caption);
}

void SmallView::RemoveCommand(int id) {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return;
    // The action is deleted, which also takes it out of its menu, and then forgotten.
    delete it->second;
    m_commands.erase(it);
}

// The current selection is handed to m_commandSelection, which also holds the snapshot taken in
// OpenAlarmMenu.
std::vector<int32_t> SmallView::CommandHandles() const { return m_commandSelection.Handles(SelectedHandles()); }

void SmallView::OpenAlarmMenu(const QPoint* globalPos) {
    // Enable states are worked out each time the menu opens. Acknowledge follows m_allowAck, and
    // the comment entry needs exactly one handle. With a null position, only the snapshot and the
    // states are updated and no menu appears.
    m_commandSelection.MenuOpened(SelectedHandles());
    m_commands[Menu_PopupAlarm_Acknowledge]->setEnabled(m_allowAck);
    m_commands[Menu_PopupAlarm_AlarmComment]->setEnabled(CommandHandles().size() == 1);
    if (globalPos != nullptr) m_popup->popup(*globalPos);
}

void SmallView::AlarmMenuDone() {
    // The queued call may run after the menu has been opened again, and then the new snapshot is
    // kept.
    if (!m_popup->isVisible()) m_commandSelection.MenuDone();
}

void SmallView::OnContextMenu(const QPoint& pos) {
    // A right-click outside any row does nothing. On an unselected row it selects only that row.
    // On a selected row it keeps the whole selection, so the command acts on all of it.
    QModelIndex index = m_grid->indexAt(pos);
    if (!index.isValid()) return;
    m_clickedColumn = index.column();
    if (!m_grid->selectionModel()->isRowSelected(index.row(), {}))
        m_grid->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QPoint global = m_grid->viewport()->mapToGlobal(pos);
    OpenAlarmMenu(&global);
}

void SmallView::GoToPage() {
    // Only the first handle counts. Its alarm's m_Help becomes the page name, and an empty one
    // emits nothing.
    const std::vector<int32_t> handles = CommandHandles();
    if (handles.empty()) return;
    const cAlarm* alarm = m_session->model.Find(handles.front());
    if (alarm == nullptr) return;
    m_pageName = FromAnsi(alarm->m_Help);
    if (!m_pageName.isEmpty()) emit PageSelected();
}

// ---------------------------------------------------------------- settings

void SmallView::LoadSettings() {
    // Settings are read through the session's texts. Styles are loaded before the list takes them,
    // and the list changes sit between BeginReset and EndReset so the grid never sees half a
    // column set.
    const SettingsTexts& texts = m_session->texts;
    const SettingLookup setting = [&texts](std::string_view section, std::string_view key, std::string_view def) {
        return texts.Get(section, key, def);
    };
    SmallViewSettings s = LoadSmallViewSettings(setting);
    m_settings = s.list;
    if (TakeSettingsTheme(m_theme, m_settings.theme)) ApplyTheme(m_theme, {m_grid});
    m_styles.Load(setting, m_settings.zebraFade, m_settings.flashRates);
    // A setting equal to kButtonFace changes nothing, so a colour the host set earlier stays.
    if (m_settings.backColor != kButtonFace) SetBackColor(m_settings.backColor);

    m_model->BeginReset();
    m_list.SetSettings(m_settings);
    m_list.SetStyles(&m_styles);
    m_list.SetColumns(ReadColumns(setting, kSmallViewColumns));
    m_model->SetSortAtReset(NewestFirstSort(m_list.Columns()));
    m_model->EndReset();

    const double twips = TwipsPerPixel(this);
    const auto& columns = m_list.Columns();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        m_grid->setColumnWidth(c, std::max(8, static_cast<int>(std::lround(columns[static_cast<size_t>(c)].widthTwips / twips))));
    QHeaderView* header = m_grid->horizontalHeader();
    header->setVisible(s.headers);
    // A hidden header does not follow the viewport when the vertical scroll bar comes: a
    // stretched last column would then reach under it and bring a horizontal scroll bar.
    header->setStretchLastSection(s.headers);
    const auto& sort = m_model->Sort();
    // Without a sort, the section -1 leaves no column marked.
    header->setSortIndicator(sort ? sort->column : -1, sort && sort->ascending ? Qt::AscendingOrder : Qt::DescendingOrder);

    GridFonts fonts = MakeGridFonts(m_styles, logicalDpiY());
    m_model->SetFonts(fonts.states);
    ApplyGridFonts(*m_grid, fonts);

    m_operator->LoadSettings(texts);
    m_commands[Menu_PopupAlarm_AlarmComment]->setVisible(m_settings.enableAlarmComment);
}

// ---------------------------------------------------------------- rows

void SmallView::RefreshRow(int32_t row) {
    // The list row is brought up to date now. The grid only learns of it at the next tick's
    // Populate.
    RefreshListRow(m_list, *m_rows, row, true);
    m_rowsPending = true;
}

void SmallView::OnModelCleared() {
    // The model reset wraps ClearRows, so the grid drops its rows together with the list.
    m_model->BeginReset();
    m_list.ClearRows();
    m_model->EndReset();
    m_rowsPending = false;
    // The model is emptied just before the list is asked for: its rows are shown once, at
    // its end, not sorted again at every tick while thousands arrive.
    m_listArriving = true;
}

void SmallView::OnAlarmAdded(cAlarm& alarm) {
    // The model numbers its alarms in arrival order, the list its rows the same way.
    int32_t row = m_list.AppendRow(alarm.m_RecordIndex + 1, alarm.m_Handle);
    // The returned list row replaces m_RecordIndex. OnAlarmChanged and OnAlarmStatus later pass it
    // back to RefreshRow.
    alarm.m_RecordIndex = row;
    RefreshRow(row);
}

void SmallView::OnAlarmChanged(cAlarm& alarm) { RefreshRow(alarm.m_RecordIndex); }

void SmallView::OnAlarmStatus(cAlarm& alarm) {
    RefreshRow(alarm.m_RecordIndex);
    // A status change can alter which rows stay selected, so the next tick handles the selection
    // as well.
    m_selectionRefreshPending = true;
}

void SmallView::OnListComplete() {
    // The rows held back while the list arrived are shown in one reset. The selection is cleared
    // because the rows are new.
    m_listArriving = false;
    ResetRows();
    UpdateConnectionDisplay();
    m_grid->clearSelection();
}

void SmallView::ResetRows() {
    // A reset loses the selection, so the handles are saved first and selected again afterwards;
    // row positions may have moved.
    const std::vector<int32_t> selected = SelectedHandles();
    m_model->BeginReset();
    m_model->EndReset();
    m_rowsPending = false;
    if (!selected.empty()) SelectHandles(selected);
}

void SmallView::Populate() {
    // Nothing happens while no row changed, or while a whole list is still arriving.
    if (!m_rowsPending || m_listArriving) return;
    m_rowsPending = false;
    const std::vector<int32_t> selected = SelectedHandles();
    // A flood (a source reconnecting with all its alarms) is shown in one step.
    if (m_model->Sync(kRowByRowLimit) && !selected.empty()) SelectHandles(selected);
}

std::vector<int32_t> SmallView::VisibleRowsInOrder() const { return m_model->Order().Rows(); }

std::vector<int32_t> SmallView::SelectedHandles() const {
    // Positions are sorted so that the handles come in the grid's order from top to bottom. A
    // position with no list row is skipped.
    std::vector<int> positions;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows()) positions.push_back(i.row());
    std::sort(positions.begin(), positions.end());
    std::vector<int32_t> out;
    for (int p : positions)
        if (const ListRow* r = m_list.Row(m_model->ListRow(p))) out.push_back(r->handle);
    return out;
}

void SmallView::SelectHandles(const std::vector<int32_t>& handles) {
    // Each grid row is checked against the handle list, and whole rows from the first to the last
    // column are selected. ClearAndSelect replaces the old selection, so an empty list clears it.
    QItemSelection selection;
    const int last = std::max(0, m_model->columnCount() - 1);
    for (int p = 0; p < m_model->rowCount(); ++p) {
        const ListRow* r = m_list.Row(m_model->ListRow(p));
        if (r != nullptr && std::find(handles.begin(), handles.end(), r->handle) != handles.end())
            selection.select(m_model->index(p, 0), m_model->index(p, last));
    }
    m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Rows are walked in visible order, and each row whose tag text is in tags is selected. The return
// is the number of rows selected, not the number of tags given.
int SmallView::SelectTags(const std::vector<std::string>& tags) {
    std::vector<int32_t> handles;
    for (int32_t row : VisibleRowsInOrder()) {
        const ListRow* r = m_list.Row(row);
        const std::string tag = m_rows->FieldText(r->alarmPosition, Field_Tag);
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) handles.push_back(r->handle);
    }
    SelectHandles(handles);
    return static_cast<int>(handles.size());
}

std::string SmallView::SelectionCopyText() const {
    // Lines are appended in the grid's order, whatever order the rows were selected in.
    std::vector<int> positions;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows()) positions.push_back(i.row());
    std::sort(positions.begin(), positions.end());
    std::string out;
    for (int p : positions) AppendCopyLine(out, m_list.CellTexts(m_model->ListRow(p)));
    return out;
}

// ---------------------------------------------------------------- connection display, layout

void SmallView::UpdateConnectionDisplay() {
    const ServerConnection& c = m_session->connection;
    // The label text, and whether the grid or the label shows, both come from ShowConnection. The
    // label is resized before Layout centres it.
    ConnectionDisplay d = ShowConnection(c.AnyOpen(), c.VersionRejected(), m_rejectedText);
    m_label->setText(FromAnsi(d.label));
    m_label->adjustSize();
    m_grid->setVisible(d.gridVisible);
    m_label->setVisible(!d.gridVisible);
    Layout();
}

void SmallView::OnVersionRejected(const std::string& text) {
    m_rejectedText = text;
    // The grid goes at once: an empty list under a server that is not understood would
    // read as "no alarms".
    UpdateConnectionDisplay();
}

void SmallView::OnKeepAliveFailure(const std::string& message) { ShowFailureOnce(*this, FromAnsi(message)); }

void SmallView::OnComment(const CommentReply& reply) { m_operator->OnComment(reply); }

void SmallView::Layout() {
    // The grid fills the widget and the label sits centred above it. With a 200 px wide widget and
    // a 300 px label, the offset would be -50 and is held at 0.
    m_grid->setGeometry(0, 0, width(), height());
    m_label->move(std::max(0, (width() - m_label->width()) / 2), std::max(0, (height() - m_label->height()) / 2));
}

void SmallView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void SmallView::ApplyBackground(Colour c) {
    QPalette pal = m_grid->palette();
    // Base is the grid's cell background. The widget's own button colour is passed as ToQColor's
    // second argument.
    pal.setColor(QPalette::Base, ToQColor(c, palette().color(QPalette::Button)));
    m_grid->setPalette(pal);
}

// ---------------------------------------------------------------- input

bool SmallView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid) {
        // A key the grid handler takes is consumed. Focus loss is only inspected, and always
        // passed on.
        if (event->type() == QEvent::KeyPress && HandleGridKey(static_cast<QKeyEvent*>(event))) return true;
        if (event->type() == QEvent::FocusOut) {
            // Focus that goes to a popup while this view's menu is open counts as going to its own
            // menu, which FocusLossUnselects may treat differently from leaving.
            const bool toOwnMenu = static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason &&
                                   m_commandSelection.MenuOpen();
            if (FocusLossUnselects(toOwnMenu ? FocusLoss::ToOwnMenu : FocusLoss::Elsewhere))
                m_grid->clearSelection();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SmallView::HandleGridKey(QKeyEvent* key) {
    return HandleAlarmGridKey(*key, *m_grid, m_allowAck, m_commands[Menu_PopupAlarm_Acknowledge], [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The clipboard is cleared before the selection's text is set.
        clipboard->clear();
        clipboard->setText(FromAnsi(SelectionCopyText()));
    });
}

void SmallView::OnHeaderClicked(int column) {
    // The operator's sort is neither stored nor reset; the next settings load puts the
    // newest first again.
    const auto& current = m_model->Sort();
    // Clicking the column already sorted flips its direction. Any other column starts ascending,
    // so two clicks on column 2 give ascending, then descending.
    const bool ascending = current && current->column == column ? !current->ascending : true;
    m_model->SetSort(SortColumn{column, ascending});
    m_grid->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ---------------------------------------------------------------- the tick

void SmallView::Tick(int elapsedMs) {
    // The healthy source count is kept for GetAlarmProperty's case 109.
    m_runningSources = m_session->model.CountIncludedSources().healthy;

    m_styles.FlashTick(elapsedMs);
    bool flashed = false;
    for (int k = 0; k < kStateCount; ++k) {
        const bool phase = m_styles.FlashPhase(k);
        // A repaint is needed only when a state whose style flashes changes phase. The phase is
        // recorded for every state either way.
        if (phase != m_lastFlash[static_cast<size_t>(k)] && m_styles.Style(k).flashOn) flashed = true;
        m_lastFlash[static_cast<size_t>(k)] = phase;
    }
    if (flashed) m_grid->viewport()->update();

    m_session->connection.Tick(elapsedMs);
    // The counters are kept by the model as states change: nothing to recount here.
    if (m_selectionRefreshPending) {
        // The selection is sampled before Populate. When no row was selected, whatever selection
        // the update leaves is dropped.
        const bool anySelected = m_grid->selectionModel()->hasSelection();
        Populate();
        if (!anySelected) m_grid->clearSelection();
        m_selectionRefreshPending = false;
    } else {
        Populate();
    }
    // UpdateConnectionDisplay runs only on the ticks for which m_firstSecond.Advance returns true.
    if (m_firstSecond.Advance(elapsedMs)) UpdateConnectionDisplay();
    m_operator->Tick(elapsedMs);
}

// ---------------------------------------------------------------- properties

QTableView* SmallView::Grid() const { return m_grid; }

void SmallView::SetAllowUserToGoToPage(int v) {
    // Any non-zero value allows the command. The named separator is shown or hidden with it.
    m_allowGoToPage = v != 0;
    m_commands[Menu_PopupAlarm_GoToPage]->setVisible(m_allowGoToPage);
    if (QAction* sep = m_popup->findChild<QAction*>("Menu_PopupAlarm_GoToPage_Delimiter")) sep->setVisible(m_allowGoToPage);
}

void SmallView::SetAllowUserToManage(int v) {
    m_allowManage = v != 0;
    m_commands[Menu_PopupAlarm_Manage]->setVisible(m_allowManage);
    if (QAction* sep = m_popup->findChild<QAction*>("Menu_PopupAlarm_Manage_Delimiter")) sep->setVisible(m_allowManage);
}

void SmallView::SetAllowUserToBlock(int v) {
    m_allowBlock = v != 0;
    // Both blocking commands follow this flag. They start disabled in BuildPopupMenu.
    m_commands[Menu_PopupAlarm_Disable]->setEnabled(m_allowBlock);
    m_commands[Menu_PopupAlarm_Enable]->setEnabled(m_allowBlock);
}

void SmallView::SetAlarmSourceFilter(const QString& v) {
    // The source filter is trimmed before it is stored and passed on. The tag and area filters go
    // as given.
    m_alarmSourceFilter = v.trimmed();
    m_session->filters.SetAlarmSourceFilter(ToAnsi(m_alarmSourceFilter));
}

void SmallView::SetTagFilter(const QString& v) {
    m_tagFilter = v;
    m_session->filters.SetTagFilter(ToAnsi(v));
}

void SmallView::SetAreaFilter(const QString& v) {
    m_areaFilter = v;
    m_session->filters.SetAreaFilter(ToAnsi(v));
}

void SmallView::SetPrimaryIniFile(const QString& v) {
    m_primaryIniFile = v;
    m_session->connection.SetPrimaryIniFile(ToAnsi(v));
}

void SmallView::SetBackColor(int colour) {
    m_backColor = colour;
    ApplyBackground(colour);
}

QString SmallView::SelectedPopupMenuItem() const { return m_operator->SelectedPopupMenuItem(); }

void SmallView::SetPopupMenuItem(const QString& v) {
    m_popupMenuItem = v;
    m_operator->SetPopupMenuItem(v);
}

int SmallView::ServerPort() const { return m_session->connection.GetServerPort(); }

void SmallView::SetServerPort(int v) { m_session->connection.SetServerPort(v); }

QString SmallView::ServerAddress() const { return FromAnsi(m_session->connection.GetServerAddress()); }

void SmallView::SetServerAddress(const QString& v) { m_session->connection.SetServerAddress(ToAnsi(v)); }

void SmallView::SetUserName(const QString& v) {
    m_userName = v;
    m_session->connection.SetUserName(ToAnsi(v));
}

QString SmallView::GetAlarmProperty(int iHandle, int iProperty) {
    // Only what the asked property needs; 104 and 105, the filter names, stay empty: there
    // are no filters.
    ViewProperties props;
    // Each case fills only the field of props that its property number reads, and every other
    // number goes to the session with defaults. Case 106 gives -1 when nothing is selected.
    switch (iProperty) {
        case 106: {
            const std::vector<int32_t> handles = SelectedHandles();
            props.firstSelectedHandle = handles.empty() ? -1 : handles.front();
            break;
        }
        // The native window id is passed as decimal text.
        case 107: props.windowId = std::to_string(static_cast<qulonglong>(winId())); break;
        case 109: props.runningSourcesShown = m_runningSources; break;
        default: break;
    }
    return FromAnsi(m_session->GetAlarmProperty(iHandle, iProperty, props));
}

}  // namespace alarmqt
