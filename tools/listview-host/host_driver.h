// The command language of listview-host: one command a line in, one or more answer lines
// out, so tests, scripts and screenshots drive a ListView without a mouse.
//
//   set NAME VALUE      put a property                       → ok
//   get NAME            read a property                      → value NAME TEXT
//   call METHOD ARGS…   call a public method                 → result TEXT
//   key SEQUENCE        keys to the list on screen (F9, Ctrl+A, Esc) → ok
//   select TAG…         select the shown rows of these tags  → ok
//   menu ID             run a toolbar or pop-up command, as the menu would: the pop-up's
//                       opening rules first (a SmallView takes the rows its command acts
//                       on then, as at a right-click); hidden or disabled entries fail → ok
//   doubleclick COLUMN  double-click the first selected row's cell in column COLUMN
//                       (from 0): the short comment on a SmallComment column → ok
//   filter FIELD=EXPR   the filter field (a column key, any letter case, or its number)
//                       and expression, then Enter in the expression box → ok
//   filter off          "&Inget filter" (480)                → ok
//   filters             the stored filters and the filter state → common N NAME=DEFINITION,
//                       private N NAME=DEFINITION, state ACTIVE FIELD EXPRESSION, then ok
//   tree                the area tree's nodes in order       → node DEPTH KEYLIST STATE CAPTION…
//   tree click|rightclick|doubleclick KEYLIST  a click on the node with that key list → ok
//   dialog              the open dialog                      → dialog NAME TITLE, text TEXT,
//                                                              button NAME on|off…, then ok
//   dialog TEXT         the open dialog's text box := TEXT ("\n" is a line break) → ok
//   dialog-button NAME  click a button of the open dialog (Avbryt, Spara, Blockera, OK), or
//                       "close" for the window's close box   → ok
//   rows                the shown rows of the list on screen (alarms, history or
//                       statistics) in display order         → row CELL<TAB>CELL…, then ok
//   history TAG SOURCE FROM TO   the free selection through the dialog "Larmhistorik":
//                       tag text ("-" for empty), source name ("-" keeps the preselected
//                       one), dates YYYY-MM-DD, then "Hämta"  → ok
//   history PERIOD [KEYS]   the history menu entry PERIOD (0 to 3) for the selected rows,
//                       or for an area tree node's key list KEYS → ok
//   statistics PERIOD [KEYS]  the same for the statistics     → ok
//   view                which list is on screen and the history's comment box
//                                                            → view alarms|history|statistics,
//                                                              comment TEXT, then ok
//   panels              the status bar                       → panel N TEXT (1 to 5), then ok
//   screenshot PATH     a PNG of the window                  → ok
//   dialog-screenshot PATH  a PNG of the open dialog         → ok
//   wait MS             let the control run for MS ms        → ok
//   quit                end the program                      → ok
//
// The same language drives a SmallView (listview-host --small); what it does not have (the
// toolbar, the status bar) answers "error TEXT".
//
// A command that fails answers "error TEXT" and the next one runs. Signals of the control
// are printed as they happen: "event AlarmStateChange HANDLE", "event PageSelected",
// "event PopupMenuItemClick", "event AreaHistoryRequested KEYLIST INDEX",
// "event AreaStatisticsRequested KEYLIST INDEX".
#pragma once

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QTableView;
class QTimer;

namespace alarmqt {
class ListView;
class SmallView;
}  // namespace alarmqt

namespace listviewhost {

// What the command language needs of the control it drives beyond its properties, methods
// and signals (which it reaches by name).
class HostedControl {
public:
    virtual ~HostedControl() = default;
    virtual QTableView* Grid() const = 0;
    virtual QAction* Command(int id) const = 0;
    // Before a pop-up entry runs: the menu's opening rules; after it: the menu is gone.
    virtual void MenuOpening() = 0;
    virtual void MenuDone() {}
    // Selects exactly the shown rows of these tags; returns how many.
    virtual int SelectTags(const std::vector<std::string>& tags) = 0;
    // The cells of the shown rows, in display order.
    virtual std::vector<QStringList> Rows() const = 0;
    // The status bar's panels; false for a control without one.
    virtual bool Panels(QStringList& texts) const = 0;
};

class HostDriver : public QObject {
    Q_OBJECT
public:
    // Answers go to out (one line each, without the line end).
    HostDriver(alarmqt::ListView& view, QWidget& window, std::function<void(const QString&)> out,
               QObject* parent = nullptr);
    HostDriver(alarmqt::SmallView& view, QWidget& window, std::function<void(const QString&)> out,
               QObject* parent = nullptr);
    ~HostDriver() override;

    // Queues one input line; commands run in order, a wait holds back the ones behind it.
    void Enqueue(const QString& line);
    void EndOfInput();

signals:
    void QuitRequested();

private:
    HostDriver(QWidget& view, std::unique_ptr<HostedControl> control, QWidget& window,
               std::function<void(const QString&)> out, QObject* parent);
    template <class Control>
    void ConnectEvents(Control& control);
    void RunQueued();
    // Returns false when the command holds the queue (wait).
    bool Run(const QString& line);
    void Set(const QStringList& words, const QString& rest);
    void Get(const QStringList& words);
    void Call(const QStringList& words);
    void Key(const QString& sequence);
    void Select(const QStringList& tags);
    void Menu(const QString& id);
    void Dialog(const QString& text, bool set);
    void DialogButton(const QString& name);
    void DialogScreenshot(const QString& path);
    void DoubleClick(const QString& column);
    void Filter(const QString& text);
    void Filters();
    void Tree(const QStringList& words);
    void Rows();
    void History(const QStringList& words);
    void Statistics(const QStringList& words);
    void View();
    QTableView* ShownGrid() const;
    void Panels();
    void Screenshot(const QString& path);

    QWidget& m_view;
    std::unique_ptr<HostedControl> m_control;
    alarmqt::ListView* m_list = nullptr;  // null while a SmallView is hosted
    QWidget& m_window;
    std::function<void(const QString&)> m_out;
    std::deque<QString> m_queue;
    QTimer* m_wait = nullptr;
    bool m_ended = false;
};

// Splits a command line at blanks; the rest after the first n words is kept as it stands.
QStringList SplitWords(const QString& line, int n, QString& rest);

}  // namespace listviewhost
