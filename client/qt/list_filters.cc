/*
 * Binds the operator filter, the stored common and private filters, the shortcut buttons and the
 * alarm source menu to a ListView's toolbar and command ids. The constructor builds the widgets,
 * fills the private menu from its file and restores the last run's state. After that, every filter
 * change (Return in the expression box, a stored filter, a shortcut, a clicked cell) ends in
 * Execute or Rebuild: these compile field and expression into m_filter, rebuild the list and emit
 * Filtered. The list sees the filter through the OperatorFilterSource made in RowSource over
 * m_filter. Common filters arrive as session packets, and the session's sources feed the source
 * menu, which HalfSecondStep keeps current along with panel 3.
 */
#include "client/qt/list_filters.h"

#include <QAction>
#include <QComboBox>
#include <QAbstractItemView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include "client/core/alarm_session.h"
#include "client/core/alarm_source_menu.h"
#include "client/core/field_keys.h"
#include "client/core/filter_shortcuts.h"
#include "client/core/filter_state.h"
#include "client/core/settings_text.h"
#include "client/qt/ansi_text.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_view.h"
#include "protocol/client_protocol.h"
#include "protocol/common_filter.h"

namespace alarmqt {

using namespace alarmcore;

namespace {

// Menu captions show names as they are: an "&" in a filter's name is no access key.
QString MenuText(const std::string& ansi) { return FromAnsi(ansi).replace('&', QStringLiteral("&&")); }

// The source indicator's images (the control's image set; their pictures are free).
QIcon SourceIcon(int icon) {
    // Each indicator state maps to a colour; any value not listed here is drawn grey.
    QColor colour;
    switch (icon) {
        case cAlarmSource::kIconRunningVisible: colour = QColor(40, 160, 60); break;
        case cAlarmSource::kIconRunningHidden: colour = QColor(230, 180, 30); break;
        case cAlarmSource::kIconStopped: colour = QColor(200, 30, 30); break;
        default: colour = QColor(130, 130, 130); break;
    }
    // A 16×16 transparent pixmap holding an anti-aliased filled circle 11 pixels wide, outlined by
    // darker(150), the fill's brightness divided by 1.5; the half-pixel offset puts the outline on
    // pixel centres.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

// Object name given to the filter-name dialog in OpenNameDialog.
constexpr const char* kNameDialog = "FilterNameDialog";

}  // namespace

// Parented to the view, so Qt deletes it with the view. Order matters: BuildToolbar creates
// m_fields, m_expression and m_privateMenu before ReloadPrivateFilters fills that menu and
// RestoreState writes into the widgets.
ListFilters::ListFilters(ListView& view) : QObject(&view), m_view(view) {
    BuildToolbar();
    ReloadPrivateFilters();
    RestoreState();
    connect(m_view.Command(Menu_PopupAlarm_Filter), &QAction::triggered, this, &ListFilters::FilterOnClickedCell);
}

ListFilters::~ListFilters() = default;

// Null drops the wrapper and returns null. Otherwise a new OperatorFilterSource over m_filter
// replaces the previous one, which is destroyed, so a pointer from an earlier call must not be
// used after the next call.
ListRowSource* ListFilters::RowSource(ListRowSource* rows) {
    if (rows == nullptr) {
        m_source.reset();
        return nullptr;
    }
    m_source = std::make_unique<OperatorFilterSource>(*rows, m_filter);
    return m_source.get();
}

AlarmSession* ListFilters::Session() const { return m_view.Session(); }

std::vector<cAlarmSource>* ListFilters::Sources() const {
    AlarmSession* s = Session();
    return s != nullptr ? &s->model.Sources() : nullptr;
}

// Without a session the host filters live in m_hostWithoutSession, so the host's properties can be
// read and set before a server is there; once a session exists, the session's own filters are used
// instead of those values.
const HostFilters& ListFilters::Host() const {
    AlarmSession* s = Session();
    return s != nullptr ? s->filters : m_hostWithoutSession;
}

HostFilters& ListFilters::HostMutable() {
    AlarmSession* s = Session();
    return s != nullptr ? s->filters : m_hostWithoutSession;
}

// ---------------------------------------------------------------- the toolbar

void ListFilters::BuildToolbar() {
    // The filter group goes in before the copy command, in the order built here: field list,
    // expression box, Filter button, shortcut separator and buttons, closing separator.
    QToolBar* bar = m_view.ToolBar();
    QAction* copy = m_view.Command(Cmd_CopySelection);

    m_fields = new QComboBox(bar);
    m_fields->setObjectName("FilterField");
    m_fields->setToolTip(QStringLiteral("Fält att filtrera"));
    m_fields->setPlaceholderText(QStringLiteral("Fält att filtrera"));
    // Positions follow kFieldKeyNames, so list index i is field i + 1 (see Field); LoadSettings
    // later replaces these texts with configured captions.
    for (std::string_view key : kFieldKeyNames) m_fields->addItem(FromAnsi(key));
    // No selection at start, so Field() returns 0 until a field is chosen.
    m_fields->setCurrentIndex(-1);
    m_fields->setFixedWidth(100);
    m_fields->view()->setMinimumWidth(200);
    // insertWidget returns the QAction that stands for the widget on the bar; registering it lets
    // the view reach the box by command id like any other entry.
    m_view.RegisterCommand(Cmd_FilterField, bar->insertWidget(copy, m_fields));

    m_expression = new QLineEdit(bar);
    m_expression->setObjectName("FilterExpression");
    m_expression->setToolTip(QStringLiteral("Uttryck för filter"));
    m_expression->setPlaceholderText(QStringLiteral("filter uttryck, ex O0902*GT81"));
    m_expression->setFixedWidth(200);
    m_view.RegisterCommand(Cmd_FilterExpression, bar->insertWidget(copy, m_expression));
    // Return runs Execute: it turns the filter on when off, else rebuilds.
    connect(m_expression, &QLineEdit::returnPressed, this, &ListFilters::Execute);

    auto* menu = new QMenu(bar);
    auto* filter = new QAction(QStringLiteral("&Filter"), bar);
    filter->setToolTip(QStringLiteral("Filter"));
    filter->setCheckable(true);
    filter->setMenu(menu);
    bar->insertAction(copy, filter);
    // InstantPopup makes a click open the menu at once rather than trigger the action; the check
    // state is driven by code, and HalfSecondStep blinks it while the filter is on.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(filter)))
        button->setPopupMode(QToolButton::InstantPopup);
    m_view.RegisterCommand(Cmd_Filter, filter);
    BuildFilterMenu(menu);

    // Hidden until LoadSettings finds at least one shortcut; LoadSettings finds it again by this
    // object name.
    QAction* shortcutGroup = bar->insertSeparator(copy);
    shortcutGroup->setObjectName("FilterShortcutSeparator");
    shortcutGroup->setVisible(false);
    // All kMaxFilterShortcuts buttons are made once and hidden; LoadSettings shows and labels as
    // many as are configured. Button n has command Cmd_ShortcutFirst + n and runs RunShortcut(n).
    for (int n = 0; n < kMaxFilterShortcuts; ++n) {
        auto* a = new QAction(bar);
        a->setCheckable(true);
        a->setVisible(false);
        bar->insertAction(copy, a);
        m_view.RegisterCommand(Cmd_ShortcutFirst + n, a);
        connect(a, &QAction::triggered, this, [this, n] { RunShortcut(n); });
        m_shortcuts.push_back(a);
    }
    // One parameter per button, index-aligned with m_shortcuts, empty until LoadSettings.
    m_shortcutParameters.assign(kMaxFilterShortcuts, {});
    bar->insertSeparator(copy);

    // The source entry goes in before the print command, apart from the filter group.
    m_sourceMenu = new QMenu(bar);
    auto* sources = new QAction(QStringLiteral("Klaxora server ej ansluten"), bar);
    sources->setIcon(SourceIcon(kIconNotConnected));
    sources->setCheckable(true);
    sources->setMenu(m_sourceMenu);
    // Shown from the start: without a server its "not connected" state is the news.
    bar->insertAction(m_view.Command(Cmd_Print), sources);
    // The entry is a status light first: its caption (server names, or "not connected")
    // is long and would push it off a toolbar of ordinary width, so it shows as its icon,
    // with the caption as tooltip and in the menu's title.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(sources))) {
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    m_view.RegisterCommand(Cmd_AlarmSources, sources);
    // Cached so HalfSecondStep retexts the entry only when the indicator's caption changes.
    m_sourceCaption = sources->text();

}

void ListFilters::BuildFilterMenu(QMenu* menu) {
    // Does nothing when already off; otherwise unticks every shortcut and toggles off, which also
    // forgets the stored filters' names and clears panel 2.
    QAction* off = m_view.AddMenuCommand(menu, Cmd_FilterOff, QStringLiteral("&Inget filter"));
    connect(off, &QAction::triggered, this, [this] {
        if (!m_active) return;
        for (QAction* s : m_shortcuts) s->setChecked(false);
        Toggle();
    });
    menu->addSeparator();
    // Filled later: common entries by OnFilterPacket, private ones by ReloadPrivateFilters.
    m_commonMenu = menu->addMenu(QStringLiteral("&Gemensamma filter"));
    m_view.RegisterCommand(Cmd_FilterCommon, m_commonMenu->menuAction());
    m_privateMenu = menu->addMenu(QStringLiteral("&Privata filter"));
    m_view.RegisterCommand(Cmd_FilterPrivate, m_privateMenu->menuAction());
    menu->addSeparator();
    QMenu* save = menu->addMenu(QStringLiteral("&Spara"));
    m_view.RegisterCommand(Cmd_FilterSave, save->menuAction());
    QAction* common = m_view.AddMenuCommand(save, Cmd_FilterSaveCommon, QStringLiteral("till &Gemensamma filter..."));
    QAction* priv = m_view.AddMenuCommand(save, Cmd_FilterSavePrivate, QStringLiteral("till &Privata filter..."));
    // These entries only open the name dialog; the command id travels through it to SaveAs.
    connect(common, &QAction::triggered, this, [this] { OpenNameDialog(Cmd_FilterSaveCommon); });
    connect(priv, &QAction::triggered, this, [this] { OpenNameDialog(Cmd_FilterSavePrivate); });
    QAction* del = m_view.AddMenuCommand(menu, Cmd_FilterDelete, QStringLiteral("&Radera aktivt filter"));
    connect(del, &QAction::triggered, this, &ListFilters::DeleteActive);
}

// ---------------------------------------------------------------- the operator filter

int ListFilters::Field() const { return m_fields->currentIndex() + 1; }

void ListFilters::SetField(int field) {
    // The list box takes its positions and "none"; anything else is ignored.
    if (field < 0 || field > kFieldKeyCount) return;
    // Blocking signals keeps the index change from reaching handlers of the list box. Field 0
    // becomes index -1, no selection; field kFieldKeyCount becomes the last item.
    QSignalBlocker quiet(m_fields);
    m_fields->setCurrentIndex(field - 1);
}

QString ListFilters::Expression() const { return m_expression->text(); }

void ListFilters::SetExpression(const QString& expression) { m_expression->setText(expression); }

QString ListFilters::FieldText() const { return m_fields->currentText(); }

// An active filter with a blank expression becomes "*", written back so the user sees it; an
// inactive one leaves the box as it is. Then on/off, field and expression go into m_filter in one
// call.
void ListFilters::Compile() {
    if (m_active && TrimBlanks(ToAnsi(m_expression->text())).empty()) m_expression->setText(QStringLiteral("*"));
    m_filter.Set(m_active, Field(), ToAnsi(m_expression->text()));
}

// The path from any filter change to the screen: compile, rebuild the list with -1, then tell
// listeners through Filtered.
void ListFilters::Rebuild() {
    Compile();
    m_view.Rebuild(-1);
    emit Filtered();
}

// A change of state goes through Toggle; putting on when already on rebuilds, so a changed field
// or expression takes effect; putting off when off does nothing.
void ListFilters::SetActive(bool on) {
    if (on != m_active) Toggle();
    else if (on) Rebuild();
}

// Flips first, so the Rebuild inside sees the new state. Turning on moves focus to the expression
// box; turning off unchecks the Filter button, which may be left checked mid-blink, forgets the
// stored filters' names and empties panel 2.
void ListFilters::Toggle() {
    m_active = !m_active;
    Rebuild();
    if (m_active) {
        m_expression->setFocus();
    } else {
        m_view.Command(Cmd_Filter)->setChecked(false);
        m_commonName.clear();
        m_privateName.clear();
        m_view.SetPanel(2, "");
    }
}

void ListFilters::Execute() {
    if (!m_active) Toggle();
    else Rebuild();
}

// Row and column are those of the pop-up menu's click; no row, or a column outside the list's
// columns, does nothing. Example: a cell reading "  O0902GT81 " in a column whose key is a known
// field selects that field and filters on "O0902GT81".
void ListFilters::FilterOnClickedCell() {
    const int column = m_view.ClickedColumn();
    const ListRow* row = m_view.List().Row(m_view.ClickedRow());
    const auto& columns = m_view.List().Columns();
    if (row == nullptr || column < 0 || static_cast<size_t>(column) >= columns.size()) return;
    // The column's key as the settings wrote it, in any letter case.
    const int p = FilterFieldPosition(columns[static_cast<size_t>(column)].key, true);
    // A column with no matching field keeps the current field, but its text still becomes the
    // expression.
    if (p > 0) SetField(p);
    m_expression->setText(FromAnsi(TrimBlanks(row->cells[static_cast<size_t>(column)].text)));
    Execute();
}

void ListFilters::FilterOnTags(const std::string& keyList) {
    // Field_Tag counts from zero and SetField from one, hence the + 1.
    SetField(Field_Tag + 1);
    m_expression->setText(FromAnsi(TrimBlanks(keyList)));
    Execute();
}

// ---------------------------------------------------------------- stored filters

void ListFilters::ChooseStored(int command) {
    // The id picks the table: anything below Cmd_PrivateFilterFirst is common, so 505 is common
    // entry 4 and 1003 private entry 2. If At gives null, nothing happens.
    const bool common = command < Cmd_PrivateFilterFirst;
    const NamedFilter* entry = common ? m_common.At(command - Cmd_CommonFilterFirst)
                                      : m_private.At(command - Cmd_PrivateFilterFirst);
    if (entry == nullptr) return;
    const NamedFilter chosen = *entry;  // a reload may come while the list is rebuilt
    FilterDefinition d = ParseFilterDefinition(chosen.definition);
    {
        // A stored field the list box does not have hides every row, as field 0 does.
        QSignalBlocker quiet(m_fields);
        // Fields outside 1..kFieldKeyCount clear the selection, so Field() then reads 0.
        m_fields->setCurrentIndex(d.field >= 1 && d.field <= kFieldKeyCount ? d.field - 1 : -1);
    }
    m_expression->setText(FromAnsi(d.expression));
    Execute();
    (common ? m_commonName : m_privateName) = chosen.name;
    // Only the table chosen from gets the name; a name from the other table stays, and
    // DeleteActive then deletes both.
    SetPanel2(chosen.name);
}

// An empty name clears panel 2; any other shows "Filter: " followed by the name.
void ListFilters::SetPanel2(const std::string& name) { m_view.SetPanel(2, name.empty() ? "" : "Filter: " + name); }

void ListFilters::ReloadPrivateFilters() {
    // Every one of the kMaxEntries private ids is removed first, not only those in use, so entries
    // from a longer earlier file do not linger. Entry n then gets Cmd_PrivateFilterFirst + n,
    // which ChooseStored maps back to index n.
    for (int n = 0; n < static_cast<int>(FilterTable::kMaxEntries); ++n) m_view.RemoveCommand(Cmd_PrivateFilterFirst + n);
    m_private = LoadPrivateFilters(PrivateFiltersPath());
    for (size_t n = 0; n < m_private.Entries().size(); ++n) {
        const int id = Cmd_PrivateFilterFirst + static_cast<int>(n);
        QAction* a = m_view.AddMenuCommand(m_privateMenu, id, MenuText(m_private.Entries()[n].name));
        connect(a, &QAction::triggered, this, [this, id] { ChooseStored(id); });
    }
}

void ListFilters::OnFilterPacket(uint32_t type, std::string_view payload) {
    // A BEGIN packet wipes the common table and its menu ids; each following COMMONFILTER packet
    // appends one entry.
    if (type == protocol::PACKET_TYPE_COMMONFILTER_BEGIN) {
        for (int n = 0; n < static_cast<int>(FilterTable::kMaxEntries); ++n) m_view.RemoveCommand(Cmd_CommonFilterFirst + n);
        m_common.Clear();
    } else if (type == protocol::PACKET_TYPE_COMMONFILTER) {
        protocol::CommonFilter f;
        if (!protocol::DecodeCommonFilterEntry(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), f)) return;
        // The id comes from the count before Add: the third accepted entry after a BEGIN gets 503.
        // An undecodable payload, or an entry Add refuses, gets no menu item, and the next
        // accepted entry takes that id.
        const int id = Cmd_CommonFilterFirst + static_cast<int>(m_common.Entries().size());
        // Copied because f.name is moved into the table on the next line.
        const std::string caption = f.name;
        if (!m_common.Add(std::move(f.name), std::move(f.definition))) return;
        QAction* a = m_view.AddMenuCommand(m_commonMenu, id, MenuText(caption));
        connect(a, &QAction::triggered, this, [this, id] { ChooseStored(id); });
    }
}

void ListFilters::OpenNameDialog(int command) {
    // Only an active filter with a chosen field can be saved. The dialog is modeless, deletes
    // itself on close and passes the name to SaveAs only on OK; SaveAs checks both conditions
    // again, as the filter may change while the dialog is open.
    if (!m_active || Field() < 1) return;
    auto* dialog = new QInputDialog(&m_view);
    dialog->setObjectName(kNameDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(command == Cmd_FilterSaveCommon ? QStringLiteral("Spara gemensamt filter")
                                                           : QStringLiteral("Spara privat filter"));
    dialog->setLabelText(QStringLiteral("Ange filternamn"));
    dialog->setTextValue({});
    dialog->setOkButtonText(QStringLiteral("OK"));
    dialog->setCancelButtonText(QStringLiteral("Avbryt"));
    dialog->setProperty("command", command);
    connect(dialog, &QInputDialog::textValueSelected, this, [this, command](const QString& name) { SaveAs(command, name); });
    dialog->open();
}

void ListFilters::SaveAs(int command, const QString& name) {
    if (!m_active || Field() < 1) return;
    // The file keeps a key without blanks at its ends; the active name is what was stored.
    const std::string ansiName(TrimBlanks(ToAnsi(name)));
    const std::string definition = MakeFilterDefinition(Field(), ToAnsi(m_expression->text()));
    if (command == Cmd_FilterSaveCommon) {
        if (ansiName.empty()) return;
        // A non-empty answer from FilterNameProblem refuses the name or definition; the message is
        // shown and nothing is sent.
        if (std::string problem = FilterNameProblem(ansiName, definition); !problem.empty()) return Tell(FromAnsi(problem));
        // The server keeps 255 characters of each; a longer filter would come back cut.
        if (ansiName.size() > protocol::kCommonFilterNameMax || definition.size() > protocol::kCommonFilterDefinitionMax)
            return Tell(QStringLiteral("Ett gemensamt filter får ha högst %1 tecken i namn och uttryck.")
                            .arg(protocol::kCommonFilterDefinitionMax));
        if (AlarmSession* s = Session())
            s->connection.SendPacket(protocol::PACKET_TYPE_SET_COMMONFILTER, protocol::EncodeSetCommonFilter(ansiName, definition));
        // Marks the sent filter as the active common one, which DeleteActive later deletes.
        m_commonName = ansiName;
        return;
    }
    // An empty name saves nothing but still reloads the private menu; a successful save makes the
    // name the active private filter.
    if (!ansiName.empty()) {
        if (std::string problem = FilterNameProblem(ansiName, definition); !problem.empty()) {
            Tell(FromAnsi(problem));
        } else if (!SavePrivateFilter(PrivateFiltersPath(), ansiName, definition)) {
            Tell(QStringLiteral("Det privata filtret kunde inte sparas i %1.")
                     .arg(QString::fromStdString(PrivateFiltersPath())));
        } else {
            m_privateName = ansiName;
        }
    }
    // The menu is rebuilt from the file, so a new entry appears.
    ReloadPrivateFilters();
}

// Deletes whichever stored filters are marked active: the common one by a request to the server,
// the private one from the file, after which the private menu is reloaded. The filter itself stays
// on; only the names and panel 2 are cleared.
void ListFilters::DeleteActive() {
    if (!m_active) return;
    if (!m_commonName.empty()) {
        if (AlarmSession* s = Session())
            s->connection.SendPacket(protocol::PACKET_TYPE_DELETE_COMMONFILTER, protocol::EncodeDeleteCommonFilter(m_commonName));
        m_commonName.clear();
    }
    if (!m_privateName.empty()) {
        if (!DeletePrivateFilter(PrivateFiltersPath(), m_privateName))
            Tell(QStringLiteral("Det privata filtret kunde inte raderas i %1.")
                     .arg(QString::fromStdString(PrivateFiltersPath())));
        m_privateName.clear();
        ReloadPrivateFilters();
    }
    m_view.SetPanel(2, "");
}

// A modeless warning parented to the view that deletes itself when closed, so callers carry on at
// once.
void ListFilters::Tell(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Klaxora"), message, QMessageBox::Ok, &m_view);
    box->setObjectName("FilterMessage");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ---------------------------------------------------------------- shortcuts

void ListFilters::RunShortcut(int n) {
    // Every button is unticked first; only a filter shortcut with a field ticks one again.
    if (n < 0 || n >= kMaxFilterShortcuts) return;
    for (QAction* s : m_shortcuts) s->setChecked(false);
    ShortcutAction action = ParseShortcutParameter(m_shortcutParameters[static_cast<size_t>(n)]);
    // A parameter that is no filter action stops after the unticking.
    if (!action.isFilter) return;
    bool sourcesChanged = false;
    // The shortcut's source settings apply only when there is a session.
    if (std::vector<cAlarmSource>* sources = Sources()) sourcesChanged = ApplyShortcutSources(action.sources, *sources);
    bool rebuilt = false;
    if (action.field > 0) {
        SetField(action.field);
        m_expression->setText(FromAnsi(action.expression));
        Execute();
        m_shortcuts[static_cast<size_t>(n)]->setChecked(true);
        rebuilt = true;
    }
    // A shortcut that only changes sources still rebuilds once; one with a field has already
    // rebuilt through Execute, so no second rebuild is done.
    if (sourcesChanged && !rebuilt) Rebuild();
}

// ---------------------------------------------------------------- settings, state

void ListFilters::LoadSettings(const SettingsTexts& texts) {
    // StoreState passes this flag on when saving at exit.
    m_settingsLoaded = true;
    // Item i takes the ColumnText caption for key i, defaulting to the key itself.
    for (int i = 0; i < kFieldKeyCount; ++i) {
        const std::string key(kFieldKeyNames[static_cast<size_t>(i)]);
        // A caption set empty (the state icon's column has none) would leave a blank entry.
        std::string caption = texts.Get("ColumnText", key, key);
        m_fields->setItemText(i, FromAnsi(caption.empty() ? key : caption));
    }
    std::vector<FilterShortcut> shortcuts =
        ReadFilterShortcuts(Section(texts.Primary(), {}, texts.Base(), "ToolbarShortCuts"));
    for (int n = 0; n < kMaxFilterShortcuts; ++n) {
        QAction* a = m_shortcuts[static_cast<size_t>(n)];
        const bool configured = n < static_cast<int>(shortcuts.size());
        a->setVisible(configured);
        a->setChecked(false);
        // Unconfigured buttons get an empty parameter, so an earlier setting's shortcut cannot run
        // through them.
        m_shortcutParameters[static_cast<size_t>(n)] = configured ? shortcuts[static_cast<size_t>(n)].parameter : "";
        if (!configured) continue;
        // A caption, like every toolbar caption: its "&" marks the access key.
        a->setText(FromAnsi(shortcuts[static_cast<size_t>(n)].caption));
        a->setToolTip(FromAnsi(shortcuts[static_cast<size_t>(n)].tooltip));
    }
    if (QAction* sep = m_view.ToolBar()->findChild<QAction*>("FilterShortcutSeparator")) sep->setVisible(!shortcuts.empty());
    // The setting disables the source entry but leaves it visible.
    m_sourceMenuDisabled = m_view.List().Settings().disableAlarmSourceMenu;
    m_view.Command(Cmd_AlarmSources)->setEnabled(!m_sourceMenuDisabled);
}

// Runs once, from the constructor; an inactive saved state restores nothing. The filter is
// compiled but the list is not rebuilt here and Filtered is not emitted. With both names stored,
// panel 2 shows the private one, set last.
void ListFilters::RestoreState() {
    FilterState s = LoadFilterState();
    if (!s.active) return;
    m_active = true;
    SetField(s.field);
    m_expression->setText(FromAnsi(s.expression));
    m_commonName = s.commonName;
    m_privateName = s.privateName;
    if (!m_commonName.empty()) SetPanel2(m_commonName);
    if (!m_privateName.empty()) SetPanel2(m_privateName);
    Compile();
}

void ListFilters::StoreState() {
    // Field, expression and names are saved even when inactive; StoreFilterStateAtExit also gets
    // whether settings were loaded and the save-on-exit setting.
    FilterState s{m_active, Field(), ToAnsi(m_expression->text()), m_commonName, m_privateName};
    StoreFilterStateAtExit(s, m_settingsLoaded, m_view.List().Settings().saveFilterSettingsOnExit);
}

// ---------------------------------------------------------------- host filters

QString ListFilters::TagFilter() const { return FromAnsi(Host().tagFilter); }

void ListFilters::SetTagFilter(const QString& value) {
    HostMutable().SetTagFilter(ToAnsi(value));
    RefreshStatusText();
}

void ListFilters::SetAreaFilter(const QString& value) {
    // The put text is kept as given, so AreaFilter returns it unchanged, while the host filter
    // gets the converted value.
    m_areaFilterPut = value;
    HostMutable().SetAreaFilter(ToAnsi(value));
    RefreshStatusText();
    emit TreeRootFilterChanged();
}

QString ListFilters::AlarmSourceFilter() const { return FromAnsi(Host().alarmSourceFilter); }

void ListFilters::SetAlarmSourceFilter(const QString& value) { HostMutable().SetAlarmSourceFilter(ToAnsi(value)); }

// Without a session there is no status text to refresh.
void ListFilters::RefreshStatusText() {
    if (AlarmSession* s = Session()) s->connection.RefreshStatusText();
}

// ---------------------------------------------------------------- the alarm source menu

// A lost session empties the menu; the entry stays, to show "Klaxora server ej ansluten".
void ListFilters::OnSourcesCleared() { ClearSourceMenu(); }

// Each action's data is read as its command id. Submenu items are unregistered and their submenus
// deleted explicitly; clear() then removes the top menu's actions.
void ListFilters::ClearSourceMenu() {
    for (QAction* a : m_sourceMenu->actions()) {
        if (QMenu* sub = a->menu()) {
            for (QAction* item : sub->actions()) m_view.RemoveCommand(item->data().toInt());
            delete sub;
        } else {
            m_view.RemoveCommand(a->data().toInt());
        }
    }
    m_sourceMenu->clear();
}

// Source 0 gets a plain entry with just an icon; each other source gets a submenu with three
// commands at its base id plus kSourceShowHide to kSourceClearRestart. Submenus of sources outside
// the alarm source filter are built but hidden.
void ListFilters::OnSourcesRebuilt() {
    ClearSourceMenu();
    std::vector<cAlarmSource>* sources = Sources();
    const bool any = sources != nullptr && !sources->empty();
    // Only a server that says it has no sources hides the entry.
    m_view.Command(Cmd_AlarmSources)->setVisible(any);
    if (!any) return;
    for (int index = 0; index < static_cast<int>(sources->size()); ++index) {
        const cAlarmSource& s = (*sources)[static_cast<size_t>(index)];
        // The tab puts the description in the menu's right-hand column, after the name.
        const QString caption = MenuText(s.m_Name) + '\t' + MenuText(s.m_Description);
        const int base = SourceMenuBaseId(index);
        if (index == 0) {
            QAction* a = m_view.AddMenuCommand(m_sourceMenu, base, caption);
            a->setIcon(SourceIcon(s.CalcIcon()));
            continue;
        }
        QMenu* sub = m_sourceMenu->addMenu(SourceIcon(s.CalcIcon()), caption);
        sub->menuAction()->setVisible(s.m_IsIncludedInAlarmSourceFilter);
        m_view.AddMenuCommand(sub, base + kSourceShowHide, QStringLiteral("visa/dölj"));
        m_view.AddMenuCommand(sub, base + kSourceStartStop, QStringLiteral("starta/stoppa"));
        m_view.AddMenuCommand(sub, base + kSourceClearRestart, QStringLiteral("töm och starta om"));
        // Each command is looked up by its id once added, and sends that id to SourceCommand.
        for (int item = kSourceShowHide; item <= kSourceClearRestart; ++item)
            connect(m_view.Command(base + item), &QAction::triggered, this, [this, id = base + item] { SourceCommand(id); });
        // Captions are set again each time the submenu opens, and once now so they are right
        // before the first opening.
        connect(sub, &QMenu::aboutToShow, this, [this, index, sub] { PrepareSourceMenu(index, sub); });
        PrepareSourceMenu(index, sub);
    }
}

// The menu argument is unused, since commands are found by id; SourceCommand passes null. The
// clear-and-restart entry is enabled only while the source is enabled.
void ListFilters::PrepareSourceMenu(int index, QMenu*) {
    std::vector<cAlarmSource>* sources = Sources();
    if (sources == nullptr || index < 0 || index >= static_cast<int>(sources->size())) return;
    const cAlarmSource& s = (*sources)[static_cast<size_t>(index)];
    const int base = SourceMenuBaseId(index);
    if (QAction* a = m_view.Command(base + kSourceShowHide)) a->setText(FromAnsi(ShowHideCaption(s)));
    if (QAction* a = m_view.Command(base + kSourceStartStop)) a->setText(FromAnsi(StartStopCaption(s)));
    if (QAction* a = m_view.Command(base + kSourceClearRestart)) {
        a->setText(QStringLiteral("&Töm och starta om"));
        a->setEnabled(s.m_Enabled);
    }
}

void ListFilters::SourceCommand(int id) {
    AlarmSession* session = Session();
    const int index = SourceIndexOfMenuId(id);
    // Index 0 has no submenu and so no commands here; ids mapping below 1 or past the list are
    // dropped.
    if (session == nullptr || index < 1 || index >= static_cast<int>(session->model.Sources().size())) return;
    cAlarmSource& s = session->model.Sources()[static_cast<size_t>(index)];
    // The offset from the source's base id picks the command, so base + kSourceStartStop asks the
    // server to flip the source's enabled state.
    switch (id - SourceMenuBaseId(index)) {
        case kSourceShowHide:
            // Show/hide is local: it flips visibility and rebuilds the list, while the other two
            // commands go to the server.
            s.m_Visible = !s.m_Visible;
            Rebuild();
            break;
        case kSourceStartStop: SendSourceEnable(session->connection, index, !s.m_Enabled); break;
        case kSourceClearRestart:
            if (s.m_Enabled) ClearAndRestartSource(session->connection, session->model, index, ToAnsi(m_view.UserName()));
            break;
        default: break;
    }
    // Captions update at once, without waiting for the submenu to reopen.
    PrepareSourceMenu(index, nullptr);
}

// While the filter is on, the Filter button's check flips on every call, so it blinks at one
// change per half second; phase is only passed on to SourceMenuIndicator.
void ListFilters::HalfSecondStep(bool phase) {
    if (m_active) {
        QAction* button = m_view.Command(Cmd_Filter);
        button->setChecked(!button->isChecked());
    }
    AlarmSession* session = Session();
    SourceMenuLook look;
    IncludedSources counts;
    if (session != nullptr) {
        const ServerConnection& c = session->connection;
        // Logged in means a connection is open and its session established; only then are the
        // per-source icons refreshed.
        const bool loggedIn = c.AnyOpen() && c.SessionEstablished();
        look = SourceMenuIndicator(loggedIn, c.RemoteHost(0), c.RemoteHost(1), session->model.Sources(), phase);
        counts = session->model.CountIncludedSources();
        if (loggedIn) {
            const auto& sources = session->model.Sources();
            for (int index = 0; index < static_cast<int>(sources.size()); ++index) {
                const QIcon icon = SourceIcon(sources[static_cast<size_t>(index)].CalcIcon());
                if (index == 0) {
                    if (QAction* a = m_view.Command(SourceMenuBaseId(0))) a->setIcon(icon);
                } else if (QAction* a = m_view.Command(SourceMenuBaseId(index) + kSourceShowHide)) {
                    for (QObject* o : a->associatedObjects())
                        if (auto* sub = qobject_cast<QMenu*>(o)) sub->menuAction()->setIcon(icon);
                }
            }
        }
    } else {
        // Without a session the indicator is worked out as logged out, with no hosts and no
        // sources.
        look = SourceMenuIndicator(false, {}, {}, {}, phase);
    }
    QAction* entry = m_view.Command(Cmd_AlarmSources);
    entry->setIcon(SourceIcon(look.icon));
    entry->setChecked(look.checked);
    const QString caption = FromAnsi(look.caption);
    // Texts change only with the caption, so tooltip and menu title are not reset every half
    // second.
    if (caption != m_sourceCaption) {
        m_sourceCaption = caption;
        entry->setText(caption);
        entry->setToolTip(caption);
        m_sourceMenu->setTitle(caption);
    }
    // The healthy-source count backs RunningSourcesShown and is updated only while a session
    // exists.
    if (session != nullptr && counts.healthy != m_runningShown) {
        m_runningShown = counts.healthy;
    }
    // Panel 3 is written only with a session and only when its text differs.
    const QString panel3 = FromAnsi(ActiveSourcesPanelText(counts));
    if (session != nullptr && m_view.PanelText(3) != panel3) m_view.SetPanel(3, ActiveSourcesPanelText(counts));
}

}  // namespace alarmqt
