/*
 * Adds the history and statistics lists to a ListView: a stack takes the alarm grid's place and
 * holds the alarm grid, a history page (grid plus comment box) and a statistics grid, and the
 * popup menu's period and free-selection entries become requests. A request empties its list,
 * sends one packet per payload through the control's session and may set a wait cursor; answer
 * packets add rows at OnPacket, and the end packet refills the model, shows that page and ends the
 * wait. The free selection goes through HistoryFreeDialog and m_free, and Tick sends what the
 * dialog left there. Column widths come from settings at each load and go to the store when a list
 * is left.
 */
#include "client/qt/history_views.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "client/core/alarm_session.h"
#include "client/core/dialog_exchange.h"
#include "client/core/list_status.h"
#include "client/qt/alarm_grid.h"
#include "client/qt/ansi_text.h"
#include "client/qt/history_dialog.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_view.h"
#include "client/qt/twips.h"
#include "client/qt/view_table_model.h"
#include "platform/clock.h"
#include "protocol/client_protocol.h"

namespace alarmqt {

using namespace alarmcore;

namespace {

// Indexed by period, the same index used for the menu entries below; '&' marks each entry's access
// key.
const char* const kHistoryCaptions[kPeriodCount] = {"Sista &dygnet", "Sista &veckan", "Sista 6 &månaderna",
                                                     "All historik"};
const char* const kStatisticsCaptions[kPeriodCount] = {"Sista &dygnet", "Sista &veckan", "Sist&a 30 dagarna",
                                                        "Sista 3 &månaderna"};

// Reads the current widths so Refill can put them back after a model reset.
std::vector<int> ColumnWidths(const QTableView* grid) {
    std::vector<int> widths;
    for (int c = 0; c < grid->model()->columnCount(); ++c) widths.push_back(grid->columnWidth(c));
    return widths;
}

}  // namespace

HistoryViews::HistoryViews(ListView& view) : QObject(&view), m_view(view) {
    // The table models show the two lists; the proxies above them do the sorting.
    m_historyModel = new ViewTableModel(m_history, this);
    m_statisticsModel = new ViewTableModel(m_statistics, this);
    m_historyProxy = new QSortFilterProxyModel(this);
    m_statisticsProxy = new QSortFilterProxyModel(this);
    m_historyProxy->setSourceModel(m_historyModel);
    m_statisticsProxy->setSourceModel(m_statisticsModel);

    // The three lists share the alarm list's place, wherever the control has put it.
    QWidget* grid = m_view.Grid();
    // The stack goes where the grid was: into the splitter's slot or the parent layout's item.
    QWidget* parent = grid->parentWidget();
    m_stack = new QStackedWidget(parent);
    if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
        splitter->replaceWidget(splitter->indexOf(grid), m_stack);
    } else if (parent != nullptr && parent->layout() != nullptr) {
        // replaceWidget hands back the old layout item, which is deleted here; the grid itself
        // lives on.
        delete parent->layout()->replaceWidget(grid, m_stack);
    }
    // Adding the grid to the stack makes the stack its parent.
    m_stack->addWidget(grid);

    m_historyPage = new QWidget(m_stack);
    auto* page = new QVBoxLayout(m_historyPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(2);
    m_historyGrid = MakeGrid(m_historyProxy, kEmptyHistoryText);
    page->addWidget(m_historyGrid, 1);
    m_comment = new QPlainTextEdit(m_historyPage);
    m_comment->setObjectName("HistoryComment");
    m_comment->setReadOnly(true);
    // Four lines of text plus a margin, fixed so the history grid gets the rest of the page.
    m_comment->setFixedHeight(QFontMetrics(m_comment->font()).lineSpacing() * 4 + 10);
    page->addWidget(m_comment);
    m_stack->addWidget(m_historyPage);
    m_statisticsGrid = MakeGrid(m_statisticsProxy, kEmptyStatisticsText);
    m_stack->addWidget(m_statisticsGrid);
    // The alarm list is shown until an answer completes.
    m_stack->setCurrentWidget(grid);
    connect(m_historyGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryViews::ShowSelectedComment);

    for (int i = 0; i < kPeriodCount; ++i) {
        // Each period's entry is its menu base plus the period index; i is captured by value, so
        // each entry requests its own period.
        QAction* history = m_view.Command(Menu_PopupAlarm_Historys + i);
        history->setText(QString::fromUtf8(kHistoryCaptions[i]));
        history->setVisible(true);
        connect(history, &QAction::triggered, this, [this, i] { ShowAlarmHistory(i); });
        QAction* stats = m_view.Command(Menu_PopupAlarm_Statistics + i);
        stats->setText(QString::fromUtf8(kStatisticsCaptions[i]));
        stats->setVisible(true);
        connect(stats, &QAction::triggered, this, [this, i] { ShowAlarmStatistics(i); });
    }
    QAction* free = m_view.Command(Menu_PopupAlarm_HistoryFree);
    free->setText(QStringLiteral("&Fritt urval"));
    free->setVisible(true);
    connect(free, &QAction::triggered, this, &HistoryViews::OpenFreeSelection);
}

// A list still shown at destruction gets its widths saved, as Leave would.
HistoryViews::~HistoryViews() {
    if (m_showing != Showing::Alarms) SaveWidths(m_showing);
}

AlarmGrid* HistoryViews::MakeGrid(QSortFilterProxyModel* proxy, const char* emptyText) {
    // The proxy sorts by the model's sort role, not by the text shown.
    proxy->setSortRole(ViewTableModel::SortRole);
    auto* grid = new AlarmGrid(m_stack);
    grid->setModel(proxy);
    grid->SetEmptyText(FromAnsi(emptyText));
    grid->setContextMenuPolicy(Qt::NoContextMenu);
    // No sort column at first, so rows keep the order of the answer until a header is clicked.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);  // a header click sorts; the answer's order until then
    // The grid's keys go to eventFilter first.
    grid->installEventFilter(this);
    // A double click on either list goes back to the alarm list.
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { Leave(); });
    return grid;
}

QTableView* HistoryViews::HistoryGrid() const { return m_historyGrid; }
QTableView* HistoryViews::StatisticsGrid() const { return m_statisticsGrid; }

// ---------------------------------------------------------------- requests

bool HistoryViews::Send(uint32_t type, const std::string& payload) {
    // Without a session or a working connection, Send returns false.
    AlarmSession* session = m_view.Session();
    // Without a connection a request is lost: no answer comes, the list stays hidden.
    return session != nullptr && session->connection.SendPacket(type, payload);
}

bool HistoryViews::SendAll(uint32_t type, const std::vector<std::string>& payloads, bool waitCursor) {
    bool sent = false;
    // Send is called before the ||, so every payload is sent even after one has already succeeded.
    for (const std::string& payload : payloads) sent = Send(type, payload) || sent;
    // The wait cursor is set only if something was sent; an empty request list leaves no cursor
    // that no answer would end.
    if (sent && waitCursor) {
        m_view.setCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    return sent;
}

// Resets the model after its list changed, keeping the operator's column widths.
void HistoryViews::Refill(Showing which) {
    const bool history = which == Showing::History;
    QTableView* grid = history ? static_cast<QTableView*>(m_historyGrid) : m_statisticsGrid;
    // The operator's widths stay while the rows are replaced.
    const std::vector<int> widths = ColumnWidths(grid);
    (history ? m_historyModel : m_statisticsModel)->Reset();
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) grid->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}

bool HistoryViews::RequestHistory(const std::vector<protocol::HistoryRequest>& requests, bool waitCursor) {
    // The old rows are cleared and shown cleared before sending, so nothing stale is seen while
    // waiting.
    m_history.Clear();
    Refill(Showing::History);
    std::vector<std::string> payloads;
    for (const protocol::HistoryRequest& q : requests) payloads.push_back(protocol::EncodeHistoryRequest(q));
    return SendAll(protocol::PACKET_TYPE_GET_HISTORY, payloads, waitCursor);
}

bool HistoryViews::RequestStatistics(const std::vector<protocol::StatisticsRequest>& requests, int period,
                                     bool waitCursor) {
    // Kept for the answers, which are added with the period asked for.
    m_period = period;
    m_statistics.Clear();
    Refill(Showing::Statistics);
    std::vector<std::string> payloads;
    for (const protocol::StatisticsRequest& q : requests) payloads.push_back(protocol::EncodeStatisticsRequest(q));
    return SendAll(protocol::PACKET_TYPE_GET_STATISTICS, payloads, waitCursor);
}

void HistoryViews::ShowAlarmHistory(int period) {
    std::vector<protocol::HistoryRequest> requests;
    // One time taken for all requests, so every selected alarm covers the same period.
    const int64_t now = platform::clock::LocalNow();
    // One request per selected alarm; with none selected the list is only emptied.
    for (int32_t handle : m_view.SelectedHandles()) requests.push_back(AlarmHistoryRequest(handle, period, now));
    RequestHistory(requests);
}

void HistoryViews::ShowAlarmStatistics(int period) {
    std::vector<protocol::StatisticsRequest> requests;
    for (int32_t handle : m_view.SelectedHandles()) requests.push_back(AlarmStatisticsRequest(handle));
    RequestStatistics(requests, period);
}

void HistoryViews::ShowTreeHistory(const std::string& keyList, int period) {
    RequestHistory({TreeHistoryRequest(keyList, period, platform::clock::LocalNow())}, true);
}

void HistoryViews::ShowTreeStatistics(const std::string& keyList, int period) {
    RequestStatistics({TreeStatisticsRequest(keyList)}, period, true);
}

void HistoryViews::OpenFreeSelection() {
    // One dialog at a time per thread.
    if (ThreadExchanges().dialogOpen) return;
    AlarmSession* session = m_view.Session();
    std::string tag;
    std::vector<SourceChoice> sources;
    if (session != nullptr) {
        const std::vector<int32_t> handles = m_view.SelectedHandles();
        if (!handles.empty())
            if (const cAlarm* alarm = session->model.Find(handles.front())) tag = alarm->m_Tag;
        sources = FreeSelectionSources(session->model.Sources());
    }
    // An empty request clears the history list and sends nothing.
    RequestHistory({});
    alarmcore::OpenFreeSelection(m_free, std::move(tag));
    // Parented to the view, so the dialog goes when the control does.
    auto* dialog = new HistoryFreeDialog(m_free, std::move(sources), &m_view);
    dialog->Show();
}

void HistoryViews::Tick(int) {
    // A request is there only after the dialog's "Hämta"; Tick sends it.
    if (std::optional<protocol::HistoryRequest> q = TakeFreeSelectionRequest(m_free))
        Send(protocol::PACKET_TYPE_GET_HISTORY, protocol::EncodeHistoryRequest(*q));
    if (m_waitCursor) {
        // No answer comes once the session is gone: the operator gets his cursor back.
        AlarmSession* session = m_view.Session();
        // A closed connection or a session not yet established can bring no answer, so the cursor
        // is given back.
        if (session == nullptr || !session->connection.AnyOpen() || !session->connection.SessionEstablished())
            EndWait();
    }
}

void HistoryViews::EndWait() {
    // Safe to call again; only a set wait cursor is undone.
    if (!m_waitCursor) return;
    m_waitCursor = false;
    m_view.unsetCursor();
}

// ---------------------------------------------------------------- answers

void HistoryViews::OnPacket(uint32_t type, std::string_view payload) {
    AlarmSession* session = m_view.Session();
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    switch (type) {
    case protocol::PACKET_TYPE_HISTORY: {
        protocol::HistoryRecord record;
        // A record that fails to decode, or comes without a session, is dropped.
        if (session != nullptr && protocol::DecodeHistoryRecord(bytes, payload.size(), record))
            m_history.AddHistory(record, session->model, m_view.Styles());
        break;
    }
    case protocol::PACKET_TYPE_STATISTICS: {
        protocol::AlarmStatistics stats;
        if (session != nullptr && protocol::DecodeStatistics(bytes, payload.size(), stats))
            m_statistics.AddStatistics(stats, m_period, session->model);
        break;
    }
    // The end packet makes the rows visible; rows before it only fill the list.
    case protocol::PACKET_TYPE_HISTORY_END: Complete(Showing::History); break;
    case protocol::PACKET_TYPE_STATISTICS_END: Complete(Showing::Statistics); break;
    default: break;
    }
}

void HistoryViews::Complete(Showing which) {
    const bool history = which == Showing::History;
    // Refills the model from the list, switches the stack to that page, gives back the cursor and
    // focuses the grid.
    Refill(which);
    ShowPage(which);
    EndWait();
    (history ? static_cast<QWidget*>(m_historyGrid) : m_statisticsGrid)->setFocus();
    const size_t n = (history ? m_history : m_statistics).Rows().size();
    // Panel 2 shows the count of rows in the answer.
    m_view.SetPanel(2, history ? HistoryPanelText(n) : StatisticsPanelText(n));
}

void HistoryViews::ShowPage(Showing which) {
    m_showing = which;
    switch (which) {
    case Showing::Alarms: m_stack->setCurrentWidget(m_view.Grid()); break;
    case Showing::History: m_stack->setCurrentWidget(m_historyPage); break;
    case Showing::Statistics: m_stack->setCurrentWidget(m_statisticsGrid); break;
    }
}

void HistoryViews::Leave() {
    // Leaving while the alarm list shows does nothing, so no widths are saved twice.
    if (m_showing == Showing::Alarms) return;
    // The widths are saved before the page changes, while the list's grid still has them.
    SaveWidths(m_showing);
    ShowPage(Showing::Alarms);
    m_view.SetPanel(2, "");
}

// ---------------------------------------------------------------- columns

void HistoryViews::LoadSettings(const SettingLookup& setting) {
    // Leave saves the shown list's widths before the new settings can overwrite them.
    Leave();  // the widths the operator left go to the store before the settings are read
    m_history.SetColumns(BuildViewColumns(ViewKind::History, setting));
    m_statistics.SetColumns(BuildViewColumns(ViewKind::Statistics, setting));
    // The models are reset after the columns change, then the widths are set on the new columns.
    m_historyModel->Reset();
    m_statisticsModel->Reset();
    ApplyColumns(Showing::History);
    ApplyColumns(Showing::Statistics);
    // The rows follow the alarm list's font.
    for (AlarmGrid* grid : {m_historyGrid, m_statisticsGrid}) {
        // The font and row height are copied from the alarm grid, so the font must be set there
        // first.
        grid->setFont(m_view.Grid()->font());
        grid->verticalHeader()->setDefaultSectionSize(m_view.Grid()->verticalHeader()->defaultSectionSize());
    }
}

void HistoryViews::ApplyColumns(Showing which) {
    const bool history = which == Showing::History;
    const ViewList& list = history ? m_history : m_statistics;
    QTableView* grid = history ? m_historyGrid : m_statisticsGrid;
    // Widths are kept in twips; at 15 twips per pixel a stored 1440 gives 96 pixels.
    const double twips = TwipsPerPixel(grid);
    const auto& columns = list.Columns();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const ViewColumn& col = columns[static_cast<size_t>(c)];
        // A column without a stored width gets the default pixel width; at least one pixel is set.
        const int pixels = col.widthTwips ? static_cast<int>(std::lround(*col.widthTwips / twips)) : kDefaultViewColumnPixels;
        grid->setColumnWidth(c, std::max(1, pixels));
        grid->setColumnHidden(c, col.hidden);
    }
}

void HistoryViews::SaveWidths(Showing which) {
    const bool history = which == Showing::History;
    const ViewList& list = history ? m_history : m_statistics;
    QTableView* grid = history ? m_historyGrid : m_statisticsGrid;
    const double twips = TwipsPerPixel(grid);
    std::vector<int32_t> widths;
    for (int c = 0; c < static_cast<int>(list.Columns().size()); ++c)
        widths.push_back(static_cast<int32_t>(std::lround(grid->columnWidth(c) * twips)));
    SaveViewColumnWidths(list.Kind(), list.Columns(), widths);
}

// ---------------------------------------------------------------- selection, keys, copy

std::vector<size_t> HistoryViews::RowsInOrder(Showing which) const {
    std::vector<size_t> out;
    if (which == Showing::Alarms) return out;
    // Source rows in the order the proxy shows them, that is, after the operator's sort.
    const QSortFilterProxyModel* proxy = which == Showing::History ? m_historyProxy : m_statisticsProxy;
    for (int i = 0; i < proxy->rowCount(); ++i)
        out.push_back(static_cast<size_t>(proxy->mapToSource(proxy->index(i, 0)).row()));
    return out;
}

std::vector<size_t> HistoryViews::SelectedRows(Showing which) const {
    std::vector<size_t> out;
    if (which == Showing::Alarms) return out;
    const bool history = which == Showing::History;
    const QSortFilterProxyModel* proxy = history ? m_historyProxy : m_statisticsProxy;
    QModelIndexList selected = (history ? m_historyGrid : m_statisticsGrid)->selectionModel()->selectedRows();
    // Sorted by proxy row, so a copy follows the order on screen, not the order of clicking.
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : selected) out.push_back(static_cast<size_t>(proxy->mapToSource(i).row()));
    return out;
}

void HistoryViews::ShowSelectedComment() {
    const std::vector<size_t> rows = SelectedRows(Showing::History);
    // With nothing selected the box keeps the last comment shown.
    if (rows.empty()) return;
    QString text = FromAnsi(m_history.CompleteComment(rows.front()));
    // The server's CR LF line breaks become Qt's LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_comment->setPlainText(text);
}

bool HistoryViews::CopyShownSelection() {
    if (m_showing == Showing::Alarms) return false;
    const ViewList& list = m_showing == Showing::History ? m_history : m_statistics;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared first so only the new text is left on the clipboard.
    clipboard->clear();
    clipboard->setText(FromAnsi(list.CopyText(SelectedRows(m_showing))));
    return true;
}

bool HistoryViews::eventFilter(QObject* watched, QEvent* event) {
    auto* grid = qobject_cast<AlarmGrid*>(watched);
    if (grid == nullptr || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape also clears the hidden alarm grid's selection, so none of the control's selections is
    // left.
    if (key->key() == Qt::Key_Escape) {
        m_view.Grid()->clearSelection();
        grid->clearSelection();
        return true;
    }
    // Select-all and copy act on the grid the key came to; other keys go on to the grid.
    if (key->matches(QKeySequence::SelectAll)) {
        grid->selectAll();
        return true;
    }
    if (key->matches(QKeySequence::Copy)) {
        CopyShownSelection();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void HistoryViews::ApplyBackground(const QColor& colour) {
    // The base colour of both grids and of the comment box.
    for (QWidget* w : {static_cast<QWidget*>(m_historyGrid), static_cast<QWidget*>(m_statisticsGrid),
                       static_cast<QWidget*>(m_comment)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, colour);
        w->setPalette(pal);
    }
}

}  // namespace alarmqt
