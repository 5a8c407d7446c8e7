/*
 * Runs the listview-host command language: each input line is queued, its first word picks a
 * handler, and the handler acts on the hosted ListView or SmallView and writes one or more answer
 * lines through the out callback. Commands reach the control's own Qt properties and invokable
 * methods by name through its meta-object, and everything else through the HostedControl adapter
 * that each public constructor builds for its control type. A wait starts a single-shot timer that
 * holds the queue until its timeout answers ok and resumes it. End of input is remembered, and
 * QuitRequested is emitted once the queue has drained and no wait is pending. Commands that only a
 * ListView supports check m_list and answer an error for a SmallView.
 */
#include "tools/listview-host/host_driver.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPixmap>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>

#include "client/core/operator_filter.h"
#include "client/core/settings_text.h"
#include "client/qt/ansi_text.h"
#include "client/qt/area_tree_view.h"
#include "client/qt/list_filters.h"
#include "client/qt/comment_dialogs.h"
#include "client/qt/history_dialog.h"
#include "client/qt/history_views.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_view.h"
#include "client/qt/small_view.h"

namespace listviewhost {

// Takes up to n blank-separated words from the front of line and leaves the remainder in rest,
// with its leading blanks stripped but inner and trailing blanks kept. Example: line "set Caption
// Two words" with n 1 gives ["set"] and rest "Caption  Two words". If the line runs out first,
// fewer than n words come back and rest is empty.
QStringList SplitWords(const QString& line, int n, QString& rest) {
    QStringList words;
    int at = 0;
    const int size = static_cast<int>(line.size());
    while (words.size() < n) {
        while (at < size && line[at].isSpace()) ++at;
        if (at >= size) break;
        int end = at;
        while (end < size && !line[end].isSpace()) ++end;
        words << line.mid(at, end - at);
        at = end;
    }
    while (at < size && line[at].isSpace()) ++at;
    rest = line.mid(at);
    return words;
}

namespace {

// Turns each of the control's ANSI cell strings into a QString with FromAnsi.
QStringList CellTexts(const std::vector<std::string>& cells) {
    QStringList out;
    for (const std::string& c : cells) out << alarmqt::FromAnsi(c);
    return out;
}

// Adapter for a ListView that forwards each call; it keeps the base class's empty MenuDone, so
// only PrepareAlarmMenu runs around a pop-up entry.
class ListViewControl : public HostedControl {
public:
    explicit ListViewControl(alarmqt::ListView& view) : m_list(view) {}
    QTableView* Grid() const override { return m_list.Grid(); }
    QAction* Command(int id) const override { return m_list.Command(id); }
    void MenuOpening() override { m_list.PrepareAlarmMenu(); }
    int SelectTags(const std::vector<std::string>& tags) override { return m_list.SelectTags(tags); }
    std::vector<QStringList> Rows() const override {
        std::vector<QStringList> rows;
        // Reads each visible row's cell texts from the view's list in the order the view reports
        // them, which is the display order.
        for (int32_t row : m_list.VisibleRowsInOrder()) rows.push_back(CellTexts(m_list.List().CellTexts(row)));
        return rows;
    }
    bool Panels(QStringList& texts) const override {
        // Always reads panels 1 to 5, so the panels command lists five lines for a ListView.
        for (int n = 1; n <= 5; ++n) texts << m_list.PanelText(n);
        return true;
    }

private:
    alarmqt::ListView& m_list;
};

// Adapter for a SmallView: opening its alarm menu with no position takes the rows a pop-up command
// acts on, and MenuDone tells the view the menu has closed. It has no status bar, so Panels
// answers false.
class SmallViewControl : public HostedControl {
public:
    explicit SmallViewControl(alarmqt::SmallView& view) : m_small(view) {}
    QTableView* Grid() const override { return m_small.Grid(); }
    QAction* Command(int id) const override { return m_small.Command(id); }
    void MenuOpening() override { m_small.OpenAlarmMenu(nullptr); }
    void MenuDone() override { m_small.AlarmMenuDone(); }
    int SelectTags(const std::vector<std::string>& tags) override { return m_small.SelectTags(tags); }
    std::vector<QStringList> Rows() const override {
        std::vector<QStringList> rows;
        for (int32_t row : m_small.VisibleRowsInOrder()) rows.push_back(CellTexts(m_small.List().CellTexts(row)));
        return rows;
    }
    bool Panels(QStringList&) const override { return false; }

private:
    alarmqt::SmallView& m_small;
};

}  // namespace

// Delegates to the shared constructor, then sets m_list, which enables the ListView-only commands.
// It also relays the area tree's history and statistics requests as event lines.
HostDriver::HostDriver(alarmqt::ListView& view, QWidget& window, std::function<void(const QString&)> out,
                       QObject* parent)
    : HostDriver(view, std::make_unique<ListViewControl>(view), window, std::move(out), parent) {
    m_list = &view;
    ConnectEvents(view);
    connect(view.Tree(), &alarmqt::AreaTreeView::AreaHistoryRequested, this, [this](const QString& keys, int index) {
        m_out(QStringLiteral("event AreaHistoryRequested %1 %2").arg(keys).arg(index));
    });
    connect(view.Tree(), &alarmqt::AreaTreeView::AreaStatisticsRequested, this, [this](const QString& keys, int index) {
        m_out(QStringLiteral("event AreaStatisticsRequested %1 %2").arg(keys).arg(index));
    });
}

// Leaves m_list null, so every ListView-only command answers an error.
HostDriver::HostDriver(alarmqt::SmallView& view, QWidget& window, std::function<void(const QString&)> out,
                       QObject* parent)
    : HostDriver(view, std::make_unique<SmallViewControl>(view), window, std::move(out), parent) {
    ConnectEvents(view);
}

HostDriver::HostDriver(QWidget& view, std::unique_ptr<HostedControl> control, QWidget& window,
                       std::function<void(const QString&)> out, QObject* parent)
    : QObject(parent), m_view(view), m_control(std::move(control)), m_window(window), m_out(std::move(out)) {
    // The timer is parented to this driver. Its timeout gives the pending wait its "ok" only when
    // the time is up, then continues with the queued lines.
    m_wait = new QTimer(this);
    m_wait->setSingleShot(true);
    connect(m_wait, &QTimer::timeout, this, [this] {
        m_out("ok");
        RunQueued();
    });
}

HostDriver::~HostDriver() = default;

// Control must declare the three signals used here. Each is printed as an event line when it is
// emitted, so event lines can appear between a command and its answer.
template <class Control>
void HostDriver::ConnectEvents(Control& control) {
    connect(&control, &Control::AlarmStateChange, this,
            [this](int handle) { m_out(QStringLiteral("event AlarmStateChange %1").arg(handle)); });
    connect(&control, &Control::PageSelected, this, [this] { m_out("event PageSelected"); });
    connect(&control, &Control::PopupMenuItemClick, this, [this] { m_out("event PopupMenuItemClick"); });
}

void HostDriver::Enqueue(const QString& line) {
    m_queue.push_back(line);
    // While a wait is running the line stays queued and the timer's timeout picks it up; otherwise
    // the queue runs at once.
    if (!m_wait->isActive()) RunQueued();
}

void HostDriver::EndOfInput() {
    m_ended = true;
    // If a wait is active or lines are still queued, RunQueued emits QuitRequested once they have
    // run instead.
    if (!m_wait->isActive() && m_queue.empty()) emit QuitRequested();
}

void HostDriver::RunQueued() {
    while (!m_queue.empty()) {
        // Each line is popped before it runs, so a command that stops the queue is not run a
        // second time on resume.
        QString line = m_queue.front();
        m_queue.pop_front();
        // A false result (wait or quit) leaves the remaining lines queued for the timer's timeout.
        if (!Run(line)) return;
    }
    // Reached only when the queue is empty, so the quit signal follows the last answer.
    if (m_ended) emit QuitRequested();
}

bool HostDriver::Run(const QString& line) {
    QString rest;
    // Only the command word is split off here; each command parses its rest itself. For example,
    // set keeps its value's inner blanks, and others split on spaces or trim.
    QStringList head = SplitWords(line, 1, rest);
    // Blank lines and lines whose first word starts with '#' are skipped with no answer at all.
    if (head.isEmpty() || head[0].startsWith('#')) return true;
    const QString command = head[0];
    if (command == "set") {
        QString value;
        QStringList words = SplitWords(rest, 1, value);
        Set(words, value);
    } else if (command == "get") {
        Get(rest.split(' ', Qt::SkipEmptyParts));
    } else if (command == "call") {
        Call(rest.split(' ', Qt::SkipEmptyParts));
    } else if (command == "key") {
        Key(rest.trimmed());
    } else if (command == "select") {
        Select(rest.split(' ', Qt::SkipEmptyParts));
    } else if (command == "menu") {
        Menu(rest.trimmed());
    } else if (command == "dialog") {
        // Any text after "dialog", including trailing blanks kept by SplitWords, sets the text
        // box; a bare "dialog" reads the dialog.
        Dialog(rest, !rest.isEmpty());
    } else if (command == "dialog-screenshot") {
        DialogScreenshot(rest.trimmed());
    } else if (command == "doubleclick") {
        DoubleClick(rest.trimmed());
    } else if (command == "dialog-button") {
        DialogButton(rest.trimmed());
    } else if (command == "filter") {
        Filter(rest.trimmed());
    } else if (command == "filters") {
        Filters();
    } else if (command == "tree") {
        Tree(rest.split(' ', Qt::SkipEmptyParts));
    } else if (command == "rows") {
        Rows();
    } else if (command == "history") {
        History(rest.split(' ', Qt::SkipEmptyParts));
    } else if (command == "statistics") {
        Statistics(rest.split(' ', Qt::SkipEmptyParts));
    } else if (command == "view") {
        View();
    } else if (command == "panels") {
        Panels();
    } else if (command == "screenshot") {
        Screenshot(rest.trimmed());
    } else if (command == "wait") {
        bool ok = false;
        int ms = rest.trimmed().toInt(&ok);
        // A bad or negative time answers an error and the queue keeps going. Even "wait 0" holds
        // the queue until the event loop fires the timer.
        if (!ok || ms < 0) {
            m_out("error wait needs milliseconds");
            return true;
        }
        m_wait->start(ms);
        // The "ok" for a wait comes from the timer's timeout, not from here.
        return false;
    } else if (command == "quit") {
        m_out("ok");
        // Drops every queued line and returns false, so RunQueued stops before it could emit
        // QuitRequested a second time.
        m_queue.clear();
        emit QuitRequested();
        return false;
    } else {
        m_out("error unknown command " + command);
    }
    return true;
}

void HostDriver::Set(const QStringList& words, const QString& value) {
    if (words.isEmpty()) return m_out("error set needs a property and a value");
    const QMetaObject* meta = m_view.metaObject();
    // Properties whose index is below QWidget's property count belong to QWidget itself and are
    // refused, so only properties the control's class adds can be set.
    int index = meta->indexOfProperty(words[0].toLatin1().constData());
    if (index < 0 || index < QWidget::staticMetaObject.propertyCount())
        return m_out("error no property " + words[0]);
    QMetaProperty property = meta->property(index);
    QVariant v = value;
    // An Int property needs numeric text. Any other type gets the raw text as a string QVariant,
    // and QMetaProperty::write decides whether it converts.
    if (property.metaType().id() == QMetaType::Int) {
        bool ok = false;
        int number = value.trimmed().toInt(&ok);
        if (!ok) return m_out("error " + words[0] + " needs a number");
        v = number;
    }
    if (!property.isWritable() || !property.write(&m_view, v)) return m_out("error cannot set " + words[0]);
    m_out("ok");
}

void HostDriver::Get(const QStringList& words) {
    if (words.isEmpty()) return m_out("error get needs a property");
    const QMetaObject* meta = m_view.metaObject();
    int index = meta->indexOfProperty(words[0].toLatin1().constData());
    // An unknown name gives index -1, which is also below QWidget's count, so unknown and
    // inherited QWidget properties both answer "error no property". The value is shown through
    // QVariant::toString.
    if (index < QWidget::staticMetaObject.propertyCount()) return m_out("error no property " + words[0]);
    m_out("value " + words[0] + " " + meta->property(index).read(&m_view).toString());
}

void HostDriver::Call(const QStringList& words) {
    if (words.isEmpty()) return m_out("error call needs a method");
    const QMetaObject* meta = m_view.metaObject();
    // Scans only methods declared below QWidget and of kind Method, not signals or slots. It
    // matches name and argument count, so overloads are told apart by parameter count and the
    // first match wins.
    for (int i = QWidget::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Method || method.name() != words[0].toLatin1()) continue;
        if (method.parameterCount() != words.size() - 1) continue;
        // The public methods take numbers and texts; so do their answers.
        QVariantList args;
        for (int p = 0; p < method.parameterCount(); ++p) {
            if (method.parameterMetaType(p).id() == QMetaType::Int) {
                bool ok = false;
                args << words[p + 1].toInt(&ok);
                // The error names the argument by its 1-based position among the words after the
                // method name.
                if (!ok) return m_out("error argument " + QString::number(p + 1) + " must be a number");
            } else {
                args << words[p + 1];
            }
        }
        QString text;
        bool ok = false;
        // Wraps argument p in a QGenericArgument typed from its QVariant. Indexes past the parsed
        // arguments give an empty argument.
        auto arg = [&](int p) {
            return p < args.size() ? QGenericArgument(args[p].typeName(), args[p].constData()) : QGenericArgument();
        };
        // Only a QString result is captured; any other return value is dropped, so a void method
        // answers "result " with empty text.
        if (method.returnMetaType().id() == QMetaType::QString) {
            ok = method.invoke(&m_view, Qt::DirectConnection, Q_RETURN_ARG(QString, text), arg(0), arg(1));
        } else {
            ok = method.invoke(&m_view, Qt::DirectConnection, arg(0), arg(1));
        }
        if (!ok) return m_out("error call of " + words[0] + " failed");
        return m_out("result " + text);
    }
    m_out("error no method " + words[0] + " with " + QString::number(words.size() - 1) + " arguments");
}

void HostDriver::Key(const QString& sequence) {
    QKeySequence keys = QKeySequence::fromString(sequence == "Esc" ? QStringLiteral("Escape") : sequence);
    // Each key of the parsed sequence (comma-separated, as in "Ctrl+A, F9") is then sent as a
    // press and a release.
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) return m_out("error unknown key " + sequence);
    // Keys go to whichever grid is on screen (alarms, history or statistics). sendEvent delivers
    // them synchronously, so their effects are done before "ok" is printed.
    QWidget* grid = ShownGrid();
    for (int i = 0; i < keys.count(); ++i) {
        QKeyCombination k = keys[i];
        QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers());
        QKeyEvent release(QEvent::KeyRelease, k.key(), k.keyboardModifiers());
        QApplication::sendEvent(grid, &press);
        QApplication::sendEvent(grid, &release);
    }
    m_out("ok");
}

void HostDriver::Select(const QStringList& tags) {
    std::vector<std::string> wanted;
    for (const QString& t : tags) wanted.push_back(alarmqt::ToAnsi(t));
    int selected = m_control->SelectTags(wanted);
    // An empty tag list always answers ok, whatever the control selected.
    if (selected == 0 && !wanted.empty()) return m_out("error no shown row has these tags");
    m_out("ok");
}

namespace {

// An entry is shown when it and every menu above it are visible; likewise enabled.
bool Reachable(QAction* action, bool (QAction::*flag)() const) {
    if (!(action->*flag)()) return false;
    // associatedObjects lists the menus and toolbars holding the action. A submenu's own
    // menuAction is skipped so the check does not recurse into itself, and toolbars fail the cast
    // and impose nothing.
    for (QObject* o : action->associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(o);
        if (menu != nullptr && menu->menuAction() != action && !Reachable(menu->menuAction(), flag)) return false;
    }
    return true;
}

// The control's own dialogs, the filter name dialog and the messages.
QDialog* OpenDialog() {
    // Returns the first visible top-level QDialog in Qt's list order. With several dialogs open,
    // which one the dialog commands act on depends on that order.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d != nullptr && d->isVisible()) return d;
    }
    return nullptr;
}

}  // namespace

void HostDriver::Menu(const QString& id) {
    bool ok = false;
    int number = id.toInt(&ok);
    QAction* action = ok ? m_control->Command(number) : nullptr;
    if (action == nullptr) return m_out("error no command " + id);
    // Command ids at or above Menu_PopupAlarm_Acknowledge count as pop-up entries. The control's
    // opening rules run first, since they can hide or disable entries before the checks below.
    const bool popup = number >= alarmqt::Menu_PopupAlarm_Acknowledge;
    if (popup) m_control->MenuOpening();
    QString answer = "ok";
    // Visibility is checked before enablement, so an entry that is both hidden and disabled
    // reports hidden.
    if (!Reachable(action, &QAction::isVisible)) answer = "error command " + id + " is hidden";
    else if (!Reachable(action, &QAction::isEnabled)) answer = "error command " + id + " is disabled";
    else action->trigger();
    // MenuDone runs even when the entry was refused, so the control never stays in its menu-open
    // state.
    if (popup) m_control->MenuDone();
    m_out(answer);
}

void HostDriver::Dialog(const QString& text, bool set) {
    QDialog* d = OpenDialog();
    if (d == nullptr) return m_out("error no dialog is open");
    // Only the first QPlainTextEdit is used, else the first QLineEdit. If the dialog has neither,
    // setting still answers ok.
    auto* edit = d->findChild<QPlainTextEdit*>();
    auto* line = d->findChild<QLineEdit*>();
    if (set) {
        QString value = text;
        // The two characters backslash and n become a line break, so "a\nb" fills two lines.
        // Reading escapes breaks the same way, keeping each answer on one line.
        value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        if (edit != nullptr) edit->setPlainText(value);
        else if (line != nullptr) line->setText(value);
        return m_out("ok");
    }
    m_out("dialog " + d->objectName() + " " + d->windowTitle());
    QString shown = edit != nullptr ? edit->toPlainText() : line != nullptr ? line->text() : QString();
    m_out("text " + shown.replace('\n', QStringLiteral("\\n")));
    for (QPushButton* b : d->findChildren<QPushButton*>())
        m_out("button " + b->text() + (b->isEnabled() ? " on" : " off"));
    m_out("ok");
}

void HostDriver::DialogButton(const QString& name) {
    QDialog* d = OpenDialog();
    if (d == nullptr) return m_out("error no dialog is open");
    if (name == "close") {
        // "close" goes through QWidget::close, as the window's close box does, rather than through
        // a button.
        d->close();
        return m_out("ok");
    }
    for (QPushButton* b : d->findChildren<QPushButton*>()) {
        // Mnemonic '&' marks are removed before comparing, so "Spara" matches a button labelled
        // "&Spara". Only the first matching button is considered.
        if (b->text().remove('&') != name) continue;
        if (!b->isEnabled()) return m_out("error button " + name + " is disabled");
        b->click();
        return m_out("ok");
    }
    m_out("error no button " + name);
}

void HostDriver::DialogScreenshot(const QString& path) {
    QDialog* d = OpenDialog();
    if (d == nullptr) return m_out("error no dialog is open");
    // Lets pending layout and paint events run so the grabbed image shows the dialog's current
    // state.
    QApplication::processEvents();
    if (!d->grab().save(path, "PNG")) return m_out("error cannot write " + path);
    m_out("ok");
}

void HostDriver::DoubleClick(const QString& column) {
    bool ok = false;
    const int c = column.toInt(&ok);
    QTableView* grid = ShownGrid();
    QModelIndexList rows = grid->selectionModel()->selectedRows();
    // The column is checked against the model's column count, which includes columns the grid
    // hides. Only the first selected row is used.
    if (!ok || rows.isEmpty() || c < 0 || c >= grid->model()->columnCount()) return m_out("error no such cell");
    // Emits the view's doubleClicked signal directly for that cell, so its handlers run with no
    // mouse event involved.
    emit grid->doubleClicked(grid->model()->index(rows.front().row(), c));
    m_out("ok");
}

void HostDriver::Filter(const QString& text) {
    if (m_list == nullptr) return m_out("error a SmallView has no such command");
    if (text == "off") {
        m_list->Command(alarmqt::Cmd_FilterOff)->trigger();
        return m_out("ok");
    }
    const int eq = static_cast<int>(text.indexOf('='));
    // Splits at the first '=' only, so the expression may itself contain '='. A missing '=' or an
    // empty field name both fail here.
    if (eq < 1) return m_out("error filter needs FIELD=EXPRESSION or off");
    const QString field = text.left(eq);
    bool number = false;
    int position = field.toInt(&number);
    // A numeric field is taken as the position itself; otherwise the name is looked up by
    // FilterFieldPosition. Example: "3=abc" picks field 3 and expression "abc".
    if (!number) position = alarmcore::FilterFieldPosition(alarmqt::ToAnsi(field), true);
    if (position < 1 || position > alarmcore::kFieldKeyCount) return m_out("error no filter field " + field);
    m_list->SetFilterField(position);
    auto* box = m_list->findChild<QLineEdit*>("FilterExpression");
    box->setText(text.mid(eq + 1));
    // Emitting returnPressed applies the expression as Enter in the box would.
    emit box->returnPressed();
    m_out("ok");
}

void HostDriver::Filters() {
    if (m_list == nullptr) return m_out("error a SmallView has no such command");
    const alarmqt::ListFilters& f = m_list->Filters();
    auto list = [this](const char* kind, const alarmcore::FilterTable& table) {
        // Numbering restarts at 0 for each table, so "common 0" and "private 0" can both appear.
        int n = 0;
        for (const alarmcore::NamedFilter& e : table.Entries())
            m_out(QStringLiteral("%1 %2 %3=%4").arg(kind).arg(n++).arg(alarmqt::FromAnsi(e.name), alarmqt::FromAnsi(e.definition)));
    };
    list("common", f.CommonFilters());
    list("private", f.PrivateFilters());
    m_out(QStringLiteral("state %1 %2 %3").arg(f.Active() ? "on" : "off").arg(f.Field()).arg(f.Expression()));
    m_out("ok");
}

void HostDriver::Tree(const QStringList& words) {
    if (m_list == nullptr) return m_out("error a SmallView has no such command");
    alarmqt::AreaTreeView* tree = m_list->Tree();
    const alarmcore::AreaTree& nodes = tree->Tree();
    if (words.isEmpty()) {
        for (int i = 0; i < static_cast<int>(nodes.Nodes().size()); ++i) {
            QTreeWidgetItem* item = tree->ItemOf(i);
            if (item == nullptr) continue;
            int depth = 0;
            // Depth is the number of parents above the item, so top-level nodes are depth 0.
            for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) ++depth;
            const alarmcore::AreaTree::Node& n = nodes.Nodes()[static_cast<size_t>(i)];
            m_out(QStringLiteral("node %1 %2 %3 %4").arg(depth).arg(alarmqt::FromAnsi(n.KeyList())).arg(n.state).arg(item->text(0)));
        }
        return m_out("ok");
    }
    if (words.size() != 2) return m_out("error tree needs click, rightclick or doubleclick and a key list");
    // The key list from the command is prefixed with kKeyPrefix before lookup. Any node without a
    // tree item answers "error no node".
    const int node = nodes.FindByKey(std::string(alarmcore::AreaTree::kKeyPrefix) + alarmqt::ToAnsi(words[1]));
    QTreeWidgetItem* item = tree->ItemOf(node);
    if (item == nullptr) return m_out("error no node " + words[1]);
    if (words[0] == "click") {
        tree->ClickNode(node, Qt::LeftButton);
    } else if (words[0] == "rightclick") {
        tree->ClickNode(node, Qt::RightButton);
    } else if (words[0] == "doubleclick") {
        tree->setCurrentItem(item);
        // Makes the node current first, then emits itemDoubleClicked for column 0, as a
        // double-click on the caption would.
        emit tree->itemDoubleClicked(item, 0);
    } else {
        return m_out("error unknown tree command " + words[0]);
    }
    m_out("ok");
}

// A SmallView has one grid. For a ListView this returns the alarm, history or statistics grid,
// whichever is on screen, so key and doubleclick act on what is visible.
QTableView* HostDriver::ShownGrid() const {
    if (m_list == nullptr) return m_control->Grid();
    switch (m_list->History().Shown()) {
    case alarmqt::HistoryViews::Showing::History: return m_list->History().HistoryGrid();
    case alarmqt::HistoryViews::Showing::Statistics: return m_list->History().StatisticsGrid();
    default: return m_list->Grid();
    }
}

void HostDriver::Rows() {
    if (m_list == nullptr || m_list->History().Shown() == alarmqt::HistoryViews::Showing::Alarms) {
        for (const QStringList& cells : m_control->Rows()) m_out("row " + cells.join('\t'));
        return m_out("ok");
    }
    const alarmqt::HistoryViews& views = m_list->History();
    const auto shown = views.Shown();
    const alarmcore::ViewList& list =
        shown == alarmqt::HistoryViews::Showing::History ? views.HistoryList() : views.StatisticsList();
    // History and statistics rows are read from their ViewList in display order, skipping hidden
    // columns. Line breaks are escaped and carriage returns removed so each row stays on one line.
    for (size_t row : views.RowsInOrder(shown)) {
        QStringList cells;
        for (size_t c = 0; c < list.Columns().size(); ++c)
            if (!list.Columns()[c].hidden) cells << alarmqt::FromAnsi(list.Rows()[row].cells[c]);
        m_out("row " + cells.join('\t').replace('\n', QStringLiteral("\\n")).remove('\r'));
    }
    m_out("ok");
}

namespace {

// PERIOD and an optional key list; false when PERIOD is not 0 to 3.
bool PeriodAndKeys(const QStringList& words, int& period, QString& keys) {
    bool ok = false;
    period = words.value(0).toInt(&ok);
    keys = words.value(1);
    // QStringList::value returns an empty string past the end, so a missing PERIOD fails toInt.
    // More than two words also fails. Example: "2 AB" gives period 2 and keys "AB".
    return ok && period >= 0 && period < alarmcore::kPeriodCount && words.size() <= 2;
}

}  // namespace

void HostDriver::History(const QStringList& words) {
    if (m_list == nullptr) return m_out("error a SmallView has no such command");
    alarmqt::HistoryViews& views = m_list->History();
    // Exactly four words take the free-selection path; any other count is read as PERIOD [KEYS].
    if (words.size() != 4) {
        int period = 0;
        QString keys;
        if (!PeriodAndKeys(words, period, keys)) return m_out("error history needs PERIOD [KEYS] or TAG SOURCE FROM TO");
        if (keys.isEmpty()) views.ShowAlarmHistory(period);
        else views.ShowTreeHistory(alarmqt::ToAnsi(keys), period);
        return m_out("ok");
    }
    const QDate from = QDate::fromString(words[2], Qt::ISODate), to = QDate::fromString(words[3], Qt::ISODate);
    // Dates are checked before the dialog opens, so bad dates leave no dialog behind.
    if (!from.isValid() || !to.isValid()) return m_out("error dates are YYYY-MM-DD");
    views.OpenFreeSelection();
    alarmqt::HistoryFreeDialog* d = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<alarmqt::HistoryFreeDialog*>(w);
        // If several visible HistoryFreeDialogs exist, the last one in the top-level list is used.
        if (candidate != nullptr && candidate->isVisible()) d = candidate;
    }
    if (d == nullptr) return m_out("error the dialog did not open");
    d->TagBox()->setText(words[0] == "-" ? QString() : words[0]);
    if (words[1] != "-") {
        // The source must match an entry's text exactly. On failure the dialog is rejected so it
        // does not stay open for later commands.
        const int index = d->SourceBox()->findText(words[1]);
        if (index < 0) {
            d->reject();
            return m_out("error no alarm source " + words[1] + " in the dialog");
        }
        d->SourceBox()->setCurrentIndex(index);
    }
    d->FromBox()->setDate(from);
    d->ToBox()->setDate(to);
    // The confirm button can be disabled by the filled values; the dialog is then rejected instead
    // of clicked.
    if (!d->ConfirmButton()->isEnabled()) {
        d->reject();
        return m_out("error button Hämta is disabled");
    }
    d->ConfirmButton()->click();
    m_out("ok");
}

void HostDriver::Statistics(const QStringList& words) {
    if (m_list == nullptr) return m_out("error a SmallView has no such command");
    int period = 0;
    QString keys;
    // Same PERIOD [KEYS] rules as history: no keys shows statistics for the selected rows, keys
    // for that area tree node.
    if (!PeriodAndKeys(words, period, keys)) return m_out("error statistics needs PERIOD [KEYS]");
    if (keys.isEmpty()) m_list->History().ShowAlarmStatistics(period);
    else m_list->History().ShowTreeStatistics(alarmqt::ToAnsi(keys), period);
    m_out("ok");
}

void HostDriver::View() {
    if (m_list == nullptr) return m_out("error a SmallView has no such command");
    // The names are indexed by HistoryViews::Showing's numeric value, so their order must match
    // that enumeration.
    static const char* names[] = {"alarms", "history", "statistics"};
    const alarmqt::HistoryViews& views = m_list->History();
    m_out(QStringLiteral("view ") + names[static_cast<int>(views.Shown())]);
    // The comment box's line breaks are escaped so the text stays on one answer line.
    m_out("comment " + views.CommentBox()->toPlainText().replace('\n', QStringLiteral("\\n")));
    m_out("ok");
}

void HostDriver::Panels() {
    QStringList texts;
    // A SmallView answers false here, giving the error; a ListView prints panels numbered from 1.
    if (!m_control->Panels(texts)) return m_out("error this control has no status bar");
    for (int n = 0; n < texts.size(); ++n) m_out(QStringLiteral("panel %1 %2").arg(n + 1).arg(texts[n]));
    m_out("ok");
}

void HostDriver::Screenshot(const QString& path) {
    if (path.isEmpty()) return m_out("error screenshot needs a file name");
    // Pending paint events are processed first. The grab covers the whole host window, not just
    // the control.
    QApplication::processEvents();
    QPixmap shot = m_window.grab();
    if (!shot.save(path, "PNG")) return m_out("error cannot write " + path);
    m_out("ok");
}

}  // namespace listviewhost
