// The filters and the area tree of a ListView, offscreen and without a server: the rows come
// from a fake source, the settings from texts given here.

#include "client/qt/list_filters.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QKeySequence>
#include <QToolButton>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <fstream>
#include <iterator>

#include "client/core/alarm_model.h"
#include "client/core/alarm_session.h"
#include "protocol/client_protocol.h"
#include "protocol/common_filter.h"
#include "client/core/settings_text.h"
#include "client/core/user_store.h"
#include "client/qt/area_tree_view.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_view.h"
#include "tests/support/fake_row_source.h"
#include "tests/support/qt_app.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;
using namespace alarmqt;

using testing_support::FakeAlarm;
using testing_support::FakeSource;

// Each test gets a ListView with no server. SetUp only stores the settings text and opens the
// view, so a test that needs columns, shortcuts, filters or the tree must call Load itself.
// Calling Base before Load changes what Load reads.
class ListFiltersTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQtApp();
        // The text uses CRLF lines. Columns puts TAG in the second cell, which ShownTags reads.
        // TreeView=-1 shows the tree button, and TreeViewWidth is 3000 twips. [ColumnText] renames
        // Tag to Tagg. The two shortcut entries become commands 2000 and 2001; ";skipped" gives no
        // button, so 2002 stays hidden. [TreeViewItems] builds A with its child A1, and B.
        Base("[General]\r\nColumns=stateicon,TAG,Description,Repeated\r\nTreeView=-1\r\nTreeViewWidth=3000\r\n"
             "SaveFilterSettingsOnExit=-1\r\n"
             "[ColumnText]\r\nTag=Tagg\r\n"
             "[ToolbarShortCuts]\r\nLinje B,Larm B=FILTER:tag=B*:\r\n;skipped\r\nInget,Ingenting=PAGE:x\r\n"
             "[State_Normal]\r\nStateIcon=1\r\n[State_ActiveUnAcked]\r\nStateIcon=2\r\n"
             "[TreeViewItems]\r\nA=Avdelning A\r\nA1=Rum A1\r\nB=Avdelning B\r\n");
        // The view is constructed here but its settings are not loaded, which lets the toolbar
        // test see the state before Load.
        Open();
    }
    // Replaces the base text only; nothing in the view changes until the next Load.
    void Base(const std::string& text) { texts.text[SettingsTexts::kBase] = text; }
    void Open() {
        // Assigning a new view destroys any previous one first, and that destructor stores the
        // filter state, which the tests of stored state rely on.
        view = std::make_unique<ListView>();
        view->resize(900, 400);
        // Drops the view's own session, so no sockets are used, and feeds rows from the fake
        // source through the filters.
        view->DetachFromServer(&source);
    }
    // The settings load, as the session does it.
    void Load() {
        // The same steps as ListSession::OnSettingsLoaded except the command settings: list
        // settings first, then the filters, then the tree built from the same texts and the model.
        view->LoadListSettings([this](std::string_view s, std::string_view k, std::string_view d) {
            return texts.Get(s, k, d);
        });
        view->Filters().LoadSettings(texts);
        view->Tree()->Build(texts, model);
    }
    void Add(std::vector<FakeAlarm> alarms) {
        // Each alarm's position is its 1-based index in the source after the push: the first alarm
        // gets 1, the fourth gets 4.
        for (FakeAlarm& a : alarms) {
            source.alarms.push_back(a);
            int32_t row = view->AddRow(static_cast<int32_t>(source.alarms.size()), a.handle);
            view->RefreshRow(row, true);
        }
        // One Populate for the whole batch makes the added rows show in the grid.
        view->Populate(true);
    }
    std::vector<std::string> ShownTags() {
        std::vector<std::string> out;
        // Cell 1 is the TAG column under the fixture's Columns setting. The result is sorted, so
        // the grid's sort order does not matter.
        for (int32_t row : view->VisibleRowsInOrder()) out.push_back(view->List().CellTexts(row)[1]);
        std::sort(out.begin(), out.end());
        return out;
    }
    QLineEdit* ExpressionBox() { return view->findChild<QLineEdit*>("FilterExpression"); }
    std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Read as bytes, so UTF-8 names and line endings are compared exactly as written; a
        // missing file gives an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Members are built in declaration order and destroyed in reverse. The environment variables
    // point into the temp folder before any view exists, and they are still set when view,
    // declared last, is destroyed and stores its state.
    testing_support::TempFolder folder;
    testing_support::ScopedEnv config{"XDG_CONFIG_HOME", folder / "config"};
    testing_support::ScopedEnv appData{"AppData", folder / "appdata"};
    SettingsTexts texts;
    // The model takes the texts, so texts must be declared before it.
    AlarmModel model{texts};
    FakeSource source;
    std::unique_ptr<ListView> view;
};

// === The toolbar ========================================================================

TEST_F(ListFiltersTest, TheToolbarHoldsEveryCommandInItsOrderAndState) {
    // Only actions with an id in their data count, so separators and the expression box are left
    // out.
    std::vector<int> order;
    for (QAction* a : view->ToolBar()->actions())
        if (!a->isSeparator() && a->data().isValid()) order.push_back(a->data().toInt());
    std::vector<int> expected = {203, 200, 207, 208, 201, 205, 206, 202};
    // All twenty shortcut slots are on the toolbar from the start, in order, even while settings
    // have not filled them.
    for (int id = 2000; id <= 2019; ++id) expected.push_back(id);
    for (int id : {107, 300, 204}) expected.push_back(id);
    EXPECT_EQ(order, expected);

    // These commands exist without being toolbar buttons.
    for (int id : {480, 481, 482, 483, 484, 485, 486}) EXPECT_NE(view->Command(id), nullptr) << id;
    EXPECT_EQ(ExpressionBox()->placeholderText(), "filter uttryck, ex O0902*GT81");
    EXPECT_EQ(ExpressionBox()->width(), 200);
    struct State {
        int id;
        bool visible;
    };
    // 300 shows from the start: without a server it says "Klaxora server ej ansluten".
    for (State s : {State{203, false}, State{2000, false}, State{300, true}, State{202, true}, State{205, true}})
        EXPECT_EQ(view->Command(s.id)->isVisible(), s.visible) << s.id;

    // After Load, 2000 takes "Linje B,Larm B": the caption is the part before the comma and the
    // tooltip the part after it. 2001 is the PAGE entry, and no third entry exists, so 2002 stays
    // hidden.
    Load();
    EXPECT_TRUE(view->Command(203)->isVisible()) << "TreeView=-1";
    EXPECT_TRUE(view->Command(2000)->isVisible());
    EXPECT_EQ(view->Command(2000)->text(), "Linje B");
    EXPECT_EQ(view->Command(2000)->toolTip(), "Larm B");
    EXPECT_TRUE(view->Command(2001)->isVisible());
    EXPECT_FALSE(view->Command(2002)->isVisible());
    // Field 6 is the tag field; the field list names it by the caption after the [ColumnText]
    // rename.
    view->SetFilterField(6);
    EXPECT_EQ(view->Filters().FieldText(), "Tagg") << "the field list shows the column captions";
}

// === The operator filter ================================================================

TEST_F(ListFiltersTest, ToggleShowsMatchingRowsAndTheButtonBlinksWhileOn) {
    Load();
    // Each entry is handle, tag and state. BN has state 0, the normal state, which the default
    // view mode hides.
    Add({{1, "A1", 1}, {2, "B1", 1}, {3, "B2", 2}, {4, "BN", 0}});
    view->SetFilterField(6);
    // A lowercase "b" still matches B1 and B2 but not A1.
    view->SetFilterExpression("b");
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"A1", "B1", "B2"})) << "setting them does not rebuild";
    view->ToggleFilter();
    EXPECT_EQ(view->FilterIsActive(), -1);
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"B1", "B2"})) << "the normal alarm stays hidden in mode 0";

    std::vector<bool> checks;
    // Forty ticks of 50 ms span two seconds, several half-second steps, so the checked state must
    // be seen both on and off.
    for (int i = 0; i < 40; ++i) {
        view->Tick(50);
        checks.push_back(view->Command(Cmd_Filter)->isChecked());
    }
    EXPECT_NE(std::find(checks.begin(), checks.end(), true), checks.end());
    EXPECT_NE(std::find(checks.begin(), checks.end(), false), checks.end());

    view->SetFilterIsActive(0);
    EXPECT_FALSE(view->Command(Cmd_Filter)->isChecked());
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"A1", "B1", "B2"}));

    // An empty box becomes "*"; field 0 shows nothing.
    view->SetFilterExpression("  ");
    // A box holding only spaces counts as empty. Applying the filter stores "*", which lets all
    // three shown rows through.
    view->SetFilterIsActive(-1);
    EXPECT_EQ(view->FilterExpression(), "*");
    EXPECT_EQ(ShownTags().size(), 3u);
    // Field 0 matches no row, so the filter hides everything.
    view->SetFilterField(0);
    view->SetFilterIsActive(-1);
    EXPECT_TRUE(ShownTags().empty());
    view->SetFilterField(31);
    EXPECT_EQ(view->FilterField(), 0) << "a value the list box rejects is ignored";
}

TEST_F(ListFiltersTest, EnterInTheExpressionBoxAppliesTheFilter) {
    Load();
    Add({{1, "A1", 1}, {2, "B1", 1}});
    view->SetFilterField(6);
    // Setting the text alone does nothing; the Return key applies it.
    ExpressionBox()->setText("A");
    QTest::keyClick(ExpressionBox(), Qt::Key_Return);
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"A1"});
    // A second Return replaces the first expression rather than adding to it.
    ExpressionBox()->setText("B");
    QTest::keyClick(ExpressionBox(), Qt::Key_Return);
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"B1"});
}

// The operator right-clicks a cell of one of several selected rows: the filter takes that
// row's cell, and the column's key counts whatever its letter case in the settings.
TEST_F(ListFiltersTest, FiltreraTakesTheClickedCellOfTheClickedRow) {
    Load();
    // A1 repeats 7 times and B1 12 times. Both rows are selected, so the click must pick its own
    // row, not the first selected one.
    Add({{.handle = 1, .tag = "A1", .state = 1, .repeated = 7}, {.handle = 2, .tag = "B1", .state = 1, .repeated = 12}});
    view->show();
    view->SelectHandles({1, 2});
    QTableView* grid = view->Grid();
    // Finds a handle's grid row by walking the proxy rows, so the lookup holds whatever the sort
    // order.
    auto cell = [&](int32_t handle, int column) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (view->List().Row(view->VisibleRowsInOrder()[static_cast<size_t>(r)])->handle == handle)
                return grid->model()->index(r, column);
        return QModelIndex();
    };
    // Emitting the signal runs OnContextMenu directly. It records the clicked row and column and,
    // since that row is already selected, keeps both rows selected.
    emit grid->customContextMenuRequested(grid->visualRect(cell(2, 1)).center());
    // The popup is hidden again so that it does not stay open for the rest of the test.
    view->PopupMenu()->hide();
    view->Command(Menu_PopupAlarm_Filter)->trigger();
    EXPECT_EQ(view->FilterField(), 6);
    EXPECT_EQ(view->FilterExpression(), "B1");
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"B1"});

    // The repeat count is shown padded; the filter takes the number.
    view->SetFilterIsActive(0);
    // Column 3 is Repeated, which maps to filter field 12.
    emit grid->customContextMenuRequested(grid->visualRect(cell(1, 3)).center());
    view->PopupMenu()->hide();
    view->Command(Menu_PopupAlarm_Filter)->trigger();
    EXPECT_EQ(view->FilterField(), 12);
    EXPECT_EQ(view->FilterExpression(), "7");
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"A1"});
}

// === Stored filters =====================================================================

TEST_F(ListFiltersTest, PrivateFiltersRoundTripThroughTheFileAndTheMenu) {
    Load();
    Add({{1, "A1", 1}, {2, "B1", 1}});
    const std::string path = store::DataFolder() + "LocalFilters.ini";
    view->SetFilterField(6);
    view->SetFilterExpression("B");
    // Saving while the filter is off opens no dialog.
    view->Command(Cmd_FilterSavePrivate)->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog while the filter is off";
    view->ToggleFilter();

    view->Command(Cmd_FilterSavePrivate)->trigger();
    auto* dialog = view->findChild<QInputDialog*>("FilterNameDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Spara privat filter");
    EXPECT_EQ(dialog->labelText(), "Ange filternamn");
    // A name with non-ASCII letters checks that the file receives UTF-8.
    dialog->setTextValue(QString::fromUtf8("Natt åäö"));
    dialog->accept();
    // Each entry is name=field=expression; here the field is 6 and the expression is B.
    EXPECT_NE(FileText(path).find("Natt \xC3\xA5\xC3\xA4\xC3\xB6=6=B"), std::string::npos) << FileText(path);
    ASSERT_NE(view->Command(Cmd_PrivateFilterFirst), nullptr);
    EXPECT_EQ(view->Command(Cmd_PrivateFilterFirst)->text(), QString::fromUtf8("Natt åäö"));
    // Property 105 is the private filter name, which the view answers by itself without a server.
    EXPECT_EQ(view->GetAlarmProperty(0, 105), QString::fromUtf8("Natt åäö"));

    // Off, then chosen from the menu: field, expression and the name come back.
    view->Command(Cmd_FilterOff)->trigger();
    EXPECT_EQ(view->FilterIsActive(), 0);
    // Changing the expression first shows that choosing the stored filter brings "B" back.
    view->SetFilterExpression("A");
    view->Command(Cmd_PrivateFilterFirst)->trigger();
    EXPECT_EQ(view->FilterIsActive(), -1);
    EXPECT_EQ(view->FilterExpression(), "B");
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"B1"});
    EXPECT_EQ(view->PanelText(2), QString::fromUtf8("Filter: Natt åäö"));

    // A name that would break the file is refused with a message, and nothing is written.
    const std::string before = FileText(path);
    // A name that begins with "[" is refused.
    view->Filters().SaveAs(Cmd_FilterSavePrivate, "[Natt");
    auto* box = view->findChild<QMessageBox*>("FilterMessage");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("Filternamnet kan inte sparas"));
    EXPECT_EQ(FileText(path), before);

    // Deleted: the key stays with an empty value and the entry leaves the menu.
    view->Command(Cmd_FilterDelete)->trigger();
    EXPECT_NE(FileText(path).find("Natt \xC3\xA5\xC3\xA4\xC3\xB6=\n"), std::string::npos) << FileText(path);
    EXPECT_EQ(view->Command(Cmd_PrivateFilterFirst), nullptr);
    // The status panel loses the deleted filter's name.
    EXPECT_EQ(view->PanelText(2), "");
    EXPECT_EQ(view->FilterIsActive(), -1) << "the filter itself stays on";
}

TEST_F(ListFiltersTest, TheHundredthPrivateFilterCanBeChosenAndMoreAreDropped) {
    std::string file = "[General]\n";
    // 120 entries, F0 to F119, each on field 6 with expression K followed by its number.
    for (int i = 0; i < 120; ++i) file += "F" + std::to_string(i) + "=6=K" + std::to_string(i) + "\n";
    // The data folder may not exist yet inside the fresh temp folder.
    std::filesystem::create_directories(store::DataFolder());
    std::ofstream(store::DataFolder() + "LocalFilters.ini") << file;
    // A fresh view reads the file when it is constructed, without Load.
    Open();
    // Entry i gets command 1001 + i, so 1100 carries F99. F100 onward get no command, which keeps
    // a hundred entries.
    ASSERT_NE(view->Command(1100), nullptr);
    EXPECT_EQ(view->Command(1101), nullptr);
    view->Command(1100)->trigger();
    EXPECT_EQ(view->FilterExpression(), "K99");
    EXPECT_EQ(view->PanelText(2), "Filter: F99");
}

TEST_F(ListFiltersTest, TheFilterStateIsKeptAcrossRunsButNotWipedBeforeTheFirstSession) {
    Load();
    view->SetFilterField(6);
    view->SetFilterExpression("K1");
    view->ToggleFilter();
    // Destroying the view stores the filter state through its destructor.
    view.reset();
    EXPECT_EQ(store::GetSetting("AlarmListView", "Filter", "IsFiltered", ""), "-1");

    Open();  // a control closed before its settings came: nothing is wiped
    EXPECT_EQ(view->FilterIsActive(), -1);
    EXPECT_EQ(view->FilterField(), 6);
    EXPECT_EQ(view->FilterExpression(), "K1");
    // Destroying a view that never loaded settings stores its state again instead of wiping it.
    view.reset();
    EXPECT_EQ(store::GetSetting("AlarmListView", "Filter", "IsFiltered", ""), "-1");

    Base("[General]\r\nColumns=Tag\r\n");  // SaveFilterSettingsOnExit off
    Open();
    // The loaded settings now lack SaveFilterSettingsOnExit, so destruction removes the stored
    // state and GetSetting returns its default.
    Load();
    view.reset();
    EXPECT_EQ(store::GetSetting("AlarmListView", "Filter", "IsFiltered", "gone"), "gone");
}

TEST_F(ListFiltersTest, AShortcutSetsTheFilterAndChecksItsButton) {
    Load();
    Add({{1, "A1", 1}, {2, "B1", 1}});
    // "FILTER:tag=B*:" turns the filter on with the tag field and B* as the expression, so only B1
    // shows.
    view->Command(2000)->trigger();
    EXPECT_EQ(view->FilterIsActive(), -1);
    EXPECT_EQ(view->FilterField(), 6);
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"B1"});
    EXPECT_TRUE(view->Command(2000)->isChecked());
    view->Command(2001)->trigger();  // not a filter: clears the marks and stops
    EXPECT_FALSE(view->Command(2000)->isChecked());
    // The filter itself is left as the first shortcut set it.
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"B1"});
    view->Command(2000)->trigger();
    // Turning the filter off clears the shortcut's check as well.
    view->Command(Cmd_FilterOff)->trigger();
    EXPECT_FALSE(view->Command(2000)->isChecked());
}

// [ToolbarShortCuts] "&Pumpar,Alla pumpar=FILTER:tag=P*:": the button shows "Pumpar" with P
// as its access key, as "Alla &larm" shows "Alla larm" with L; "&&" stays one "&".
TEST_F(ListFiltersTest, AShortcutCaptionKeepsItsAccessKey) {
    // Two shortcuts: one with an access key and one with a literal ampersand.
    Base("[General]\r\nColumns=Tag\r\n[ToolbarShortCuts]\r\n&Pumpar,Alla pumpar=FILTER:tag=P*:\r\n"
         "R&&D,Labb=FILTER:tag=R*:\r\n");
    Load();
    QAction* pumps = view->Command(2000);
    // The action keeps the "&"; the tool button hides it and shows the access key instead.
    EXPECT_EQ(pumps->text(), "&Pumpar");
    EXPECT_EQ(QKeySequence::mnemonic(pumps->text()), QKeySequence(Qt::ALT | Qt::Key_P));
    EXPECT_EQ(pumps->toolTip(), "Alla pumpar");
    auto* button = qobject_cast<QToolButton*>(view->ToolBar()->widgetForAction(pumps));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Pumpar");
    auto* views = qobject_cast<QToolButton*>(view->ToolBar()->widgetForAction(view->Command(Cmd_ViewAlarms)));
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->text(), "Alla larm") << "the same as the control's own buttons";
    // "&&" is a literal ampersand, so no access key is made from it.
    EXPECT_EQ(view->Command(2001)->text(), "R&&D");
    EXPECT_TRUE(QKeySequence::mnemonic(view->Command(2001)->text()).isEmpty());
}

TEST_F(ListFiltersTest, HostFiltersAreStoredAsTheHostMeansThem) {
    // A trailing comma is dropped.
    view->SetTagFilter("K1,K2,");
    EXPECT_EQ(view->TagFilter(), "K1,K2");
    // The area filter is split at "/": the ranges come before it and the tree root name after it,
    // both trimmed of spaces.
    view->SetAreaFilter("1-39,40-99/ Region Nord ");
    EXPECT_EQ(view->Filters().Host().areaFilter, "1-39,40-99");
    EXPECT_EQ(view->Filters().Host().treeRootFilter, "Region Nord");
    EXPECT_EQ(view->Filters().Host().StatusText(), "TagFilter: K1,K2 AreaFilter: 1-39,40-99 (Region Nord)");
    view->SetAlarmSourceFilter("  SRC* ");
    EXPECT_EQ(view->AlarmSourceFilter(), "SRC*");

    // With a server they are what the alarm list requests carry.
    ListView connected;
    ASSERT_NE(connected.Session(), nullptr);
    connected.SetTagFilter("K1,");
    connected.SetAreaFilter("3/Nord");
    connected.SetAlarmSourceFilter(" Src* ");
    EXPECT_EQ(connected.Session()->filters.tagFilter, "K1");
    EXPECT_EQ(connected.Session()->filters.areaFilter, "3");
    EXPECT_EQ(connected.Session()->filters.treeRootFilter, "Nord");
    EXPECT_EQ(connected.Session()->filters.alarmSourceFilter, "Src*");
}

// === The area tree ======================================================================

TEST_F(ListFiltersTest, TheTreeStandsBesideTheListAndItsButtonShowsAndHidesIt) {
    // Stored before Open, because the tree button reads this setting when the toolbar is built.
    store::SaveSetting("AlarmListView", "Parameters", "TreeViewArea", "-1");
    Open();
    Load();
    view->show();
    AreaTreeView* tree = view->Tree();
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->width(), 200) << "3000 twips";
    // The grid may sit in a container of its own: both in the view's coordinates.
    EXPECT_LT(tree->mapTo(view.get(), QPoint(tree->width() - 1, 0)).x(), view->Grid()->mapTo(view.get(), QPoint(0, 0)).x());
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Avdelning A");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Rum A1");

    // Hiding the tree stores "0" back into the setting.
    view->Command(Cmd_TreeView)->trigger();
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(store::GetSetting("AlarmListView", "Parameters", "TreeViewArea", ""), "0");
    view->Grid()->hide();  // another list is showing: the button does nothing
    view->Command(Cmd_TreeView)->trigger();
    EXPECT_FALSE(view->Command(Cmd_TreeView)->isChecked());
    EXPECT_FALSE(tree->isVisible());
}

// A click selects the node's alarms that are shown; an alarm hidden by the view mode or a
// filter is never selected, so an acknowledge after the click cannot reach it.
TEST_F(ListFiltersTest, ANodeClickSelectsOnlyTheShownAlarmsOfTheNode) {
    Load();
    // A1.P1 and A2 are active, A1.N is normal, and B7 lies in another area.
    Add({{1, "A1.P1", 1}, {2, "A2", 2}, {3, "A1.N", 0}, {4, "B7", 1}});
    view->show();
    AreaTreeView* tree = view->Tree();
    tree->ClickNode(0, Qt::LeftButton);  // "A": A1.P1, A2; A1.N is normal and hidden
    std::vector<int32_t> selected = view->SelectedHandles();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(tree->toolTip(), "A");

    // The all-tags view would show the normal alarm. The filter on A2 then hides every alarm under
    // A1.
    view->ShowView(Cmd_ViewAllTags);
    view->SetFilterField(6);
    view->SetFilterExpression("A2");
    view->ToggleFilter();
    tree->ClickNode(1, Qt::LeftButton);  // "A1": its alarms are filtered away
    EXPECT_TRUE(view->SelectedHandles().empty());

    // The right button opens the area menu and leaves the selection alone.
    view->SelectHandles({2});
    // The right click must leave this selection as it is.
    tree->ClickNode(1, Qt::RightButton);
    EXPECT_TRUE(tree->AreaMenu()->isVisible());
    tree->AreaMenu()->hide();
    EXPECT_EQ(view->SelectedHandles(), std::vector<int32_t>{2});
}

TEST_F(ListFiltersTest, DoubleClickAndTheAreaMenuFilterOrAskForHistory) {
    Load();
    Add({{1, "A1.P1", 1}, {2, "B7", 1}});
    AreaTreeView* tree = view->Tree();
    // Node 1 is Rum A1, whose key is A1.
    tree->setCurrentItem(tree->ItemOf(1));
    // A double-click filters on the tag field, with the node's key as the expression.
    emit tree->itemDoubleClicked(tree->ItemOf(1), 0);
    EXPECT_EQ(view->FilterIsActive(), -1);
    EXPECT_EQ(view->FilterField(), 6);
    EXPECT_EQ(view->FilterExpression(), "A1");
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"A1.P1"});

    QSignalSpy history(tree, &AreaTreeView::AreaHistoryRequested);
    QSignalSpy statistics(tree, &AreaTreeView::AreaStatisticsRequested);
    // Offsets 2 and 3 arrive as the period argument of each signal, with the node's key as the
    // first argument.
    view->Command(Menu_PopupArea_Historys + 2)->trigger();
    view->Command(Menu_PopupArea_Statistics + 3)->trigger();
    ASSERT_EQ(history.count(), 1);
    EXPECT_EQ(history.at(0).at(0).toString(), "A1");
    EXPECT_EQ(history.at(0).at(1).toInt(), 2);
    ASSERT_EQ(statistics.count(), 1);
    EXPECT_EQ(statistics.at(0).at(1).toInt(), 3);
    EXPECT_EQ(view->Command(Menu_PopupArea_Statistics + 2)->text(), QString::fromUtf8("Sist&a 30 dagarna"));
    EXPECT_EQ(view->Command(Menu_PopupArea_Statistics + 3)->text(), QString::fromUtf8("Sista 3 &månaderna"));
}

TEST_F(ListFiltersTest, NodesShowTheirStateAndThePruneFollowsAreaFilter) {
    Load();
    AreaTreeView* tree = view->Tree();
    // Raises the state on link 1, Rum A1. RefreshStates then shows that state on its parent A as
    // well.
    tree->Tree().Links()[1]->IncreaseAlarmState(State_ActiveUnAcked);
    tree->RefreshStates();
    EXPECT_FALSE(tree->ItemOf(0)->icon(0).isNull());
    EXPECT_EQ(tree->ItemOf(0)->data(0, Qt::UserRole + 1).toString(), "1") << "rolled up from Rum A1";
    EXPECT_EQ(tree->ItemOf(2)->data(0, Qt::UserRole + 1).toString(), "0");

    // The root name is matched whatever its case, and only Avdelning B stays; node 0 has no item
    // any more.
    view->SetAreaFilter("1-9/avdelning b");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Avdelning B");
    EXPECT_EQ(tree->ItemOf(0), nullptr);
}

TEST_F(ListFiltersTest, TheServersCommonFilterListFillsTheMenuUpToAHundred) {
    Load();
    Add({{1, "A1", 1}, {2, "B1", 1}});
    ListFilters& f = view->Filters();
    f.OnFilterPacket(protocol::PACKET_TYPE_COMMONFILTER_BEGIN, {});
    // 101 entries, C&0 to C&100, alternating between the expressions B0 and B1 on field 6.
    for (int i = 0; i < 101; ++i)
        f.OnFilterPacket(protocol::PACKET_TYPE_COMMONFILTER,
                         protocol::EncodeCommonFilterEntry("C&" + std::to_string(i), "6=B" + std::to_string(i % 2)));
    f.OnFilterPacket(protocol::PACKET_TYPE_COMMONFILTER, "\x05");  // cut short: ignored
    f.OnFilterPacket(protocol::PACKET_TYPE_COMMONFILTER_END, {});
    // Entry i gets command 501 + i: 502 is C&1 and 600 is C&99. There is no 601, so a hundred
    // entries are kept.
    ASSERT_NE(view->Command(600), nullptr);
    EXPECT_EQ(view->Command(601), nullptr);
    EXPECT_EQ(view->Command(502)->text(), "C&&1") << "an & in a name is shown, not an access key";
    view->Command(502)->trigger();
    EXPECT_EQ(view->FilterExpression(), "B1");
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"B1"});
    // The panel and property 104 show the name with its single "&".
    EXPECT_EQ(view->PanelText(2), "Filter: C&1");
    EXPECT_EQ(view->GetAlarmProperty(0, 104), "C&1");

    f.OnFilterPacket(protocol::PACKET_TYPE_COMMONFILTER_BEGIN, {});
    EXPECT_EQ(view->Command(501), nullptr) << "a new list replaces the old";
}

TEST_F(ListFiltersTest, ARowDoubleClickShowsItsNodeInTheTree) {
    Load();
    AreaTreeView* tree = view->Tree();
    tree->collapseAll();
    // Showing link 1 makes its item current and expands its parent.
    tree->ShowNodeOf(tree->Tree().Links()[1]);
    EXPECT_EQ(tree->currentItem(), tree->ItemOf(1));
    EXPECT_TRUE(tree->ItemOf(0)->isExpanded());
    tree->ShowNodeOf(nullptr);
    EXPECT_FALSE(tree->ItemOf(0)->isExpanded()) << "everything collapses first";
}

}  // namespace
