/*
 * Exercises ListView in two ways. ListViewTest detaches the view from any server and feeds it rows
 * from a FakeSource, calling AddRow and RefreshRow as the connection would, then Populate or Tick
 * to make the changes show. ListViewSessionTest hands the view two fake TCP clients and plays the
 * server on the first one, delivering frames and driving time with Tick(50) steps. Both fixtures
 * point XDG_CONFIG_HOME at a temporary folder, so the user's store (column widths, theme) is
 * written there. LoadListSettings empties the rows, so every test loads settings before it adds
 * alarms.
 */
#include "client/qt/list_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QMenu>
#include <QPrinter>
#include <QAbstractProxyModel>
#include <QSignalSpy>
#include <QTableView>
#include <QToolBar>
#include <QTest>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "client/core/alarm_session.h"
#include "client/core/testing/fake_tcp_client.h"
#include "client/core/testing/server_packets.h"
#include "client/qt/alarm_table_model.h"
#include "client/qt/ansi_text.h"
#include "client/qt/control_theme.h"
#include "client/qt/history_views.h"
#include "client/qt/locale_times.h"
#include "client/qt/list_commands.h"
#include "protocol/client_protocol.h"
#include "tests/support/fake_row_source.h"
#include "tests/support/fake_settings.h"
#include "tests/support/qt_app.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;
using namespace alarmqt;

using testing_support::FakeAlarm;
using testing_support::FakeSource;

// The fixture's settings give four columns with Tag second and a sort that the tests expect to
// show tags ascending; state 1 alarms fall under State_ActiveUnAcked, whose StateIcon setting puts
// an icon in column 0.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQtApp();
        settings[{"General", "Columns"}] = "StateIcon,Tag,Description,Repeated";
        settings[{"General", "SortKey"}] = "1";
        settings[{"General", "SortOrder"}] = "-1";
        settings[{"General", "Sorted"}] = "-1";
        settings[{"General", "SortResetAtReload"}] = "-1";
        settings[{"State_ActiveUnAcked", "StateIcon"}] = "2";
        view = std::make_unique<ListView>();
        view->resize(800, 400);
        // Detaching after construction makes the rows come from source and stops the view from
        // connecting anywhere.
        view->DetachFromServer(&source);
    }
    SettingLookup Lookup() { return settings.Lookup(); }
    // Each call reloads from the current map, so a test changes settings first and then calls
    // Load.
    void Load() { view->LoadListSettings(Lookup()); }
    // Adds alarms as the connection does for a list, then ends the list.
    void Add(std::vector<FakeAlarm> alarms) {
        // The position passed to AddRow is the alarm's 1-based place in source.alarms (the first
        // alarm gives 1). The row it returns is used as a 0-based index matching source.alarms,
        // which is why later code calls RefreshRow(2, ...) after changing source.alarms[2].
        for (FakeAlarm& a : alarms) {
            source.alarms.push_back(a);
            int32_t row = view->AddRow(static_cast<int32_t>(source.alarms.size()), a.handle);
            view->RefreshRow(row, true);
        }
        view->Populate();
    }
    std::vector<std::string> ShownTags() {
        std::vector<std::string> out;
        // Index 1 of the cell texts is the tag because the Columns setting puts Tag second.
        for (int32_t row : view->VisibleRowsInOrder()) out.push_back(view->List().CellTexts(row)[1]);
        return out;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(view->Grid(), static_cast<Qt::Key>(key), mods);
    }

    testing_support::TempFolder folder;
    // The view is declared last, so it is destroyed first and saves its column widths while this
    // redirect and the folder still exist.
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
    testing_support::FakeSettings settings;
    // The view only keeps a pointer to source, so source must outlive it; declaring source before
    // view ensures that.
    FakeSource source;
    std::unique_ptr<ListView> view;
};

TEST_F(ListViewTest, ModelPassesTheItemModelTesterThroughLoadsAddsAndClears) {
    // In Fatal mode both testers abort at the first inconsistent model signal, in the proxy or in
    // the model under it, across loads, adds, refreshes and clears.
    QAbstractItemModelTester proxyTester(view->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* proxy = qobject_cast<QAbstractProxyModel*>(view->Grid()->model());
    ASSERT_NE(proxy, nullptr);
    QAbstractItemModelTester sourceTester(proxy->sourceModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Load();
    // FakeAlarm gives handle, tag and state; state 0 counts as normal and is not shown.
    Add({{1, "B", 1}, {2, "A", 2}, {3, "N", 0}});
    source.alarms[2].state = 3;
    view->RefreshRow(2, true);
    view->Populate();
    // After ClearRows and a fresh Load, only the alarm added afterwards may be shown.
    view->ClearRows();
    Load();
    Add({{4, "C", 1}});
    EXPECT_EQ(ShownTags(), std::vector<std::string>{"C"});
}

TEST_F(ListViewTest, ShowsOnlyVisibleRowsSortedAndFollowsStateChanges) {
    Load();
    // N has state 0 and is hidden; the others show in tag order regardless of the order they were
    // added.
    Add({{1, "B", 1}, {2, "A", 2}, {3, "N", 0}, {4, "C", 3}});
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"A", "B", "C"}));
    source.alarms[2].state = 1;  // N becomes active
    view->RefreshRow(2, true);
    // The change reaches the grid through the tick, which runs Populate at most once.
    view->MarkSelectionRefreshPending();
    view->Tick(50);
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"A", "B", "C", "N"}));
    view->ShowView(Cmd_ViewAllTags);
    EXPECT_EQ(view->ViewMode(), kViewAllTags);
}

// What the grid's model shows in its tag column, top to bottom.
std::vector<std::string> GridTags(QAbstractItemModel* m) {
    std::vector<std::string> out;
    for (int i = 0; i < m->rowCount(); ++i) out.push_back(m->data(m->index(i, 1)).toString().toStdString());
    return out;
}

// Six active alarms B, D, F, H, J, L; handle 4 is H, which is both selected and current at proxy
// row 3.
TEST_F(ListViewTest, SelectionAndCurrentRowFollowTheirAlarmsThroughMovesAndLayoutChanges) {
    QAbstractItemModelTester tester(view->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Load();
    Add({{1, "B", 1}, {2, "D", 1}, {3, "F", 1}, {4, "H", 1}, {5, "J", 1}, {6, "L", 1}});
    QAbstractItemModel* m = view->Grid()->model();
    view->SelectHandles({4});
    view->Grid()->selectionModel()->setCurrentIndex(m->index(3, 1), QItemSelectionModel::NoUpdate);
    // The current row is identified by its handle, so the check still holds when the row changes
    // position.
    auto current = [&] { return m->data(view->Grid()->currentIndex(), AlarmTableModel::HandleRole).toInt(); };
    ASSERT_EQ(current(), 4);

    // The selected row moves up, another one down past it, one appears, one goes: told
    // row by row.
    source.alarms[3].tag = "C";
    // H becomes C and moves up; then B becomes K and moves down past it; then A is added at the
    // top and L leaves by going to state 0. Expected result: A, C, D, F, J, K.
    view->RefreshRow(3, true);
    source.alarms[0].tag = "K";
    view->RefreshRow(0, true);
    Add({{7, "A", 1}});
    source.alarms[5].state = 0;
    view->RefreshRow(5, true);
    view->Populate();
    EXPECT_EQ(GridTags(m), (std::vector<std::string>{"A", "C", "D", "F", "J", "K"}));
    EXPECT_EQ(view->SelectedHandles(), std::vector<int32_t>{4});
    EXPECT_EQ(current(), 4);

    // A flood of changes in one tick: told as one layout change, with the same result.
    const char* tags[] = {"Z", "Y", "X", "W", "V"};
    for (int i = 0; i < 5; ++i) {
        // For i = 0, 1, 2, 3, 4 this touches rows 0, 1, 2, 6, 4 (K, D, F, A, J become Z, Y, X, W,
        // V), skipping row 3, the selected C; row 5 (L) then comes back, giving C, L, V, W, X, Y,
        // Z.
        const int32_t row = i == 3 ? 6 : i;  // every shown row but the selected one
        source.alarms[static_cast<size_t>(row)].tag = tags[i];
        view->RefreshRow(row, true);
    }
    source.alarms[5].state = 1;
    view->RefreshRow(5, true);
    view->Populate();
    EXPECT_EQ(GridTags(m), (std::vector<std::string>{"C", "L", "V", "W", "X", "Y", "Z"}));
    EXPECT_EQ(view->SelectedHandles(), std::vector<int32_t>{4});
    EXPECT_EQ(current(), 4);

    // With its only selected alarm gone, the selection must end up empty rather than move to a
    // neighbour.
    source.alarms[3].state = 0;  // the selected alarm leaves the list
    view->RefreshRow(3, true);
    view->Populate();
    EXPECT_TRUE(view->SelectedHandles().empty());
}

TEST_F(ListViewTest, TheGridShowsWhatAFullSortWouldAfterEveryTickOfRandomChanges) {
    QAbstractItemModelTester tester(view->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Load();
    // The fixed seed makes every run draw the same 300 alarms and changes, so a failing tick can
    // be reproduced.
    std::mt19937 random(16);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<FakeAlarm> first;
    for (int i = 0; i < 300; ++i) first.push_back({i + 1, "T" + std::to_string(pick(100)), pick(5)});
    Add(first);
    view->SelectHandles({1, 2, 3});
    for (int tick = 0; tick < 80; ++tick) {
        // From a single change to a flood, so both ways of telling the grid are taken.
        const int changes = tick % 4 == 0 ? 1 + pick(4) : 1 + pick(40);
        for (int i = 0; i < changes; ++i) {
            const int32_t row = pick(static_cast<int>(source.alarms.size()));
            FakeAlarm& a = source.alarms[static_cast<size_t>(row)];
            if (pick(2) == 0) a.state = pick(5);
            else a.tag = "T" + std::to_string(pick(100));
            view->RefreshRow(row, true);
        }
        // Emitting sectionClicked on the column already sorted reverses the order, so every check
        // from tick 40 on expects descending tags.
        if (tick == 40) view->Grid()->horizontalHeader()->sectionClicked(1);  // descending now
        view->MarkSelectionRefreshPending();
        view->Tick(50);

        const bool descending = tick >= 40;
        std::vector<std::pair<std::string, size_t>> expected;
        for (size_t i = 0; i < source.alarms.size(); ++i)
            if (source.alarms[i].state != 0) expected.push_back({source.alarms[i].tag, i});
        std::sort(expected.begin(), expected.end(), [&](const auto& x, const auto& y) {
            // When descending is true the comparison is inverted, so for two different tags x
            // comes first when it is greater.
            if (x.first != y.first) return (x.first < y.first) != descending;
            return x.second < y.second;  // ties keep their creation order
        });
        std::vector<std::string> tags;
        for (const auto& e : expected) tags.push_back(e.first);
        // ASSERT stops at the first tick that differs, and the message names that tick.
        ASSERT_EQ(GridTags(view->Grid()->model()), tags) << "tick " << tick;
        std::vector<int32_t> rows;
        for (const auto& e : expected) rows.push_back(static_cast<int32_t>(e.second));
        // The core rows have to come out in the same order as the source indices of the expected
        // entries.
        ASSERT_EQ(view->VisibleRowsInOrder(), rows) << "tick " << tick;
    }
}

TEST_F(ListViewTest, CellsColoursAndTextsReachTheGrid) {
    // This colour setting applies to state 1 alarms, so the tag cell of alarm 7 must have a (200,
    // 0, 0) background.
    settings[{"State_ActiveUnAcked", "ColorBgRed"}] = "200";
    Load();
    Add({{7, "T", 1}});
    QAbstractItemModel* m = view->Grid()->model();
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Tag");
    // The description and the padded repeat count are the texts FakeSource supplies, and the model
    // returns them unchanged.
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), QString::fromUtf8("Beskrivning av T åäö"));
    EXPECT_EQ(m->data(m->index(0, 3)).toString(), "    0");
    EXPECT_EQ(m->data(m->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(200, 0, 0));
    // Column 0 keeps the grid's default colours: no state colour for it.
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::ForegroundRole).isValid());
    EXPECT_TRUE(m->data(m->index(0, 2), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(m->data(m->index(0, 1), AlarmTableModel::HandleRole).toInt(), 7);
}

TEST_F(ListViewTest, KeysSelectCopyAndAcknowledgeOnlyVisibleRows) {
    Load();
    Add({{1, "B", 1}, {2, "A", 2}, {3, "N", 0}});
    view->show();
    // Ctrl+A selects only the rows that are shown, in display order: A (handle 2) first, then B
    // (handle 1).
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->SelectedHandles(), (std::vector<int32_t>{2, 1})) << "the normal alarm is not shown";
    Key(Qt::Key_C, Qt::ControlModifier);
    // The copy text has one line per selected row, each cell followed by a tab and each line
    // ending in CR LF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromUtf8("2\tA\tBeskrivning av A åäö\t    0\t\r\n1\tB\tBeskrivning av B åäö\t    0\t\r\n"));

    QSignalSpy acks(view->Command(Menu_PopupAlarm_Acknowledge), &QAction::triggered);
    // F9 is meant to trigger the acknowledge action, but only when AllowUserToAck is nonzero. The
    // setter accepts any nonzero value, and the getter then reports -1.
    Key(Qt::Key_F9);
    EXPECT_EQ(acks.count(), 0) << "F9 without AllowUserToAck";
    view->SetAllowUserToAck(-1);
    Key(Qt::Key_F9);
    EXPECT_EQ(acks.count(), 1);

    Key(Qt::Key_Escape);
    EXPECT_TRUE(view->SelectedHandles().empty());
    // Property 106 follows the selection: "-1" while nothing is selected, and the selected alarm's
    // handle once one is.
    EXPECT_EQ(view->GetAlarmProperty(0, 106), "-1");
    view->SelectHandles({1});
    EXPECT_EQ(view->GetAlarmProperty(0, 106), "1");
    EXPECT_EQ(view->GetAlarmProperty(0, 110), "3.0.16");
}

TEST_F(ListViewTest, SignalsOfTheControl) {
    Load();
    // The fifth field is the alarm's page; alarm 2 has none.
    Add({{1, "B", 1, 1, "Page1"}, {2, "A", 2, 1, ""}});
    QSignalSpy states(view.get(), &ListView::AlarmStateChange);
    QSignalSpy pages(view.get(), &ListView::PageSelected);
    QSignalSpy entries(view.get(), &ListView::PopupMenuItemClick);
    // The signal passes the handle through unchanged.
    view->RaiseAlarmStateChange(0x01000002);
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).toInt(), 0x01000002);

    view->SelectHandles({2});
    // Go-to-page with an alarm that has an empty page emits nothing; with Page1 it emits
    // PageSelected and PageName holds the page.
    view->Command(Menu_PopupAlarm_GoToPage)->trigger();
    EXPECT_EQ(pages.count(), 0) << "an alarm without a page raises nothing";
    view->SelectHandles({1});
    view->Command(Menu_PopupAlarm_GoToPage)->trigger();
    EXPECT_EQ(pages.count(), 1);
    EXPECT_EQ(view->PageName(), "Page1");

    // The part before the slash becomes SelectedPopupMenuItem when the free entry fires; the part
    // after it becomes the entry's caption.
    view->SetPopupMenuItem("run/Kör skript");
    view->Command(Menu_PopupAlarm_Free)->trigger();
    EXPECT_EQ(entries.count(), 1);
    EXPECT_EQ(view->SelectedPopupMenuItem(), "run");
    EXPECT_EQ(view->Command(Menu_PopupAlarm_Free)->text(), QString::fromUtf8("Kör skript"));
}

TEST_F(ListViewTest, OperatorSortReturnsToTheDefaultAfterTheResetTime) {
    // With a 1000 ms reset, 19 ticks of 50 ms (950 ms) keep the operator's descending sort, and
    // the 20th tick returns to the default order.
    settings[{"General", "SortResetTime"}] = "1000";
    Load();
    Add({{1, "B", 1}, {2, "A", 2}, {3, "C", 3}});
    view->Grid()->horizontalHeader()->sectionClicked(1);  // same column: descending
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"C", "B", "A"}));
    for (int i = 0; i < 19; ++i) view->Tick(50);
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"C", "B", "A"}));
    view->Tick(50);
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ListViewTest, BlinksRedWhileDisconnectedWithBehaviour2) {
    // While no session is up, behaviour 2 makes the grid background alternate between red and the
    // configured BackColor; 40 ticks of 50 ms (2 s) must show both colours.
    settings[{"General", "DisconnectBehaviour"}] = "2";
    settings[{"General", "BackColor"}] = std::to_string(0x00FF00);
    Load();
    auto base = [&] { return view->Grid()->palette().color(QPalette::Base); };
    std::vector<QColor> seen;
    for (int i = 0; i < 40; ++i) {
        view->Tick(50);
        seen.push_back(base());
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), QColor(255, 0, 0)), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), QColor(0, 255, 0)), seen.end());
    view->SetSessionUp(true);
    // Once the session is up, the background settles on the configured colour.
    for (int i = 0; i < 40; ++i) view->Tick(50);
    EXPECT_EQ(base(), QColor(0, 255, 0));
}

TEST_F(ListViewTest, ToolbarFollowsTheSettings) {
    // Before any load the Disabled view is hidden, the Alarms view is checked, and all seven
    // command ids have actions.
    EXPECT_FALSE(view->Command(Cmd_ViewDisabled)->isVisible());
    EXPECT_TRUE(view->Command(Cmd_ViewAlarms)->isChecked());
    for (int id : {200, 201, 207, 208, 107, 203, 204}) EXPECT_NE(view->Command(id), nullptr) << id;
    settings[{"General", "DisabledViewVisible"}] = "-1";
    settings[{"General", "ManouverCategory"}] = "5";
    settings[{"General", "ShowPrintButton"}] = "0";
    // The toolbar's visibility follows the settings that were just loaded, and panel 4 counts zero
    // active alarms because there are no rows.
    Load();
    EXPECT_TRUE(view->Command(Cmd_ViewDisabled)->isVisible());
    EXPECT_TRUE(view->Command(Cmd_ViewManoeuvres)->isVisible());
    EXPECT_FALSE(view->Command(Cmd_Print)->isVisible());
    EXPECT_EQ(view->PanelText(4), "Aktiva larm: 0");
}

TEST_F(ListViewTest, PrintsTheVisibleListToPdf) {
    Load();
    std::vector<FakeAlarm> many;
    for (int i = 0; i < 150; ++i) many.push_back({i + 1, "TAG" + std::to_string(1000 + i), 1});
    Add(many);
    EXPECT_EQ(view->PrintTitle(), "SCADA Alarm List");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string path = folder / "list.pdf";
    printer.setOutputFileName(QString::fromStdString(path));
    view->PrintTo(&printer);
    QFile pdf(QString::fromStdString(path));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The text is matched with a trailing newline or space so that "/Type /Pages" does not count;
    // at least two page objects are expected for the 150 rows.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 2) << "150 rows take more than a page";
}

TEST_F(ListViewTest, ColumnWidthsAreSavedAtShutdown) {
    Load();
    // Resetting the pointer runs the destructor, which writes the widths to the store under the
    // temporary config folder; the stored text for Tag is compared exactly as written.
    view->Grid()->setColumnWidth(1, 200);
    view.reset();
    EXPECT_EQ(store::GetSetting("AlarmListView", "ColumnWidth_ListView", "Tag", ""), "3000");
}

// === A ListView with its session, the test playing the server ===========================

namespace T = alarmcore::testing;
namespace P = protocol;

// The first fake client carries the whole exchange; the second is given to the view but never
// accepted or fed here.
class ListViewSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQtApp();
        view = std::make_unique<ListView>(c0, c1);
        view->resize(800, 400);
    }
    // The server at "srv": connect, welcome (System and Plant), the four files, one active
    // alarm of Plant and the end of the list.
    void StartSession(int32_t keepAliveMs = 0) {
        view->SetServerAddress("srv");
        view->SetServerPort(49877);
        view->Tick(50);
        c0.Accept();
        c0.Deliver(T::WelcomeFrame({{"System", "", 0, true, true}, {"Plant", "", 1, true, true}}, keepAliveMs) +
                   T::ServerInfoFrame() + T::FileFrames(kSettings) + T::FileFrames("") + T::FileFrames("") +
                   T::FileFrames("") + T::AlarmFrame(T::SampleAlarm((1 << 24) | 1, "P.ONE", 1)) +
                   T::Frame(P::PACKET_TYPE_ALARMS_END));
        // The view's writes so far are discarded, so later checks see only what it sends
        // afterwards.
        c0.TakeWritten();
    }
    void Run(int ms) {
        // Time advances in 50 ms ticks; a span that is not a multiple of 50 is rounded up by one
        // tick.
        for (int t = 0; t < ms; t += 50) view->Tick(50);
    }
    QAction* SourceEntry() { return view->Command(Cmd_AlarmSources); }
    std::vector<QMessageBox*> OpenBoxes() {
        std::vector<QMessageBox*> out;
        for (QMessageBox* b : view->findChildren<QMessageBox*>())
            if (b->isVisible()) out.push_back(b);
        return out;
    }

    static constexpr const char* kSettings = "[General]\nColumns=StateIcon,Tag\n";
    testing_support::TempFolder folder;
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
    // Points the machine ini variable at a file that does not exist in the temporary folder.
    testing_support::ScopedEnv machine{"KLAXORA_MACHINE_INI", folder.Path() + "/none.ini"};
    // The view keeps references to these clients, so they are declared before it and outlive it.
    T::FakeTcpClient c0, c1;
    std::unique_ptr<ListView> view;
};

// A control with no server (port 0, the default): panel 1 names where it is not connected
// and the alarm source entry shows "Klaxora server ej ansluten" from the start.
TEST_F(ListViewSessionTest, WithoutAServerPanel1AndTheSourceEntrySayNotConnectedFromCreation) {
    EXPECT_EQ(view->PanelText(1), "Disconnected from 127.0.0.1:0");
    Run(1000);
    EXPECT_TRUE(SourceEntry()->isVisible());
    EXPECT_EQ(SourceEntry()->text(), "Klaxora server ej ansluten");
    EXPECT_EQ(SourceEntry()->toolTip(), "Klaxora server ej ansluten");
}

// The session is lost (the connection closed, as when the server stops) before any
// half-second step has seen it up: at the next step the list, its counts, the sources and
// the source menu are empty, and the source entry stays to say the server is not connected.
TEST_F(ListViewSessionTest, ALostSessionEmptiesTheListTheCountsAndTheSourcesAndKeepsTheEntry) {
    StartSession();
    view->Tick(50);  // the counters; no half-second step yet
    ASSERT_EQ(view->VisibleRowsInOrder().size(), 1u);
    ASSERT_EQ(view->PanelText(4), "Aktiva larm: 1");
    // Command 3012 exists only while Plant's source menu is built; after the loss it and 3001 are
    // gone.
    ASSERT_NE(view->Command(3012), nullptr) << "Plant's menu";
    ASSERT_TRUE(SourceEntry()->isVisible());

    c0.PeerClose();
    Run(500);
    EXPECT_TRUE(view->VisibleRowsInOrder().empty());
    EXPECT_EQ(view->Grid()->model()->rowCount(), 0);
    EXPECT_EQ(view->PanelText(4), "Aktiva larm: 0");
    EXPECT_EQ(view->PanelText(5), "Okvitterade larm: 0");
    EXPECT_EQ(view->PanelText(3), "Aktiva Larmkällor: 0/0");
    EXPECT_EQ(view->PanelText(1), "Disconnected from srv:49877");
    EXPECT_EQ(view->Command(3001), nullptr);
    EXPECT_EQ(view->Command(3012), nullptr);
    EXPECT_EQ(view->GetAlarmProperty(0, 108), "0");
    EXPECT_TRUE(SourceEntry()->isVisible());
    EXPECT_EQ(SourceEntry()->text(), "Klaxora server ej ansluten");
    Run(5000);
    EXPECT_TRUE(SourceEntry()->isVisible());

    // A welcome without any source is what hides it.
    Run(6000);  // the reconnect after 10 s
    c0.Accept();
    // A welcome with no sources is what hides the entry; losing the connection alone leaves it
    // showing.
    c0.Deliver(T::WelcomeFrame({}));
    EXPECT_FALSE(SourceEntry()->isVisible());
}

// A server that accepts and never sends a keepalive: every 5 x 1000 + 20 ms the control
// gives up and reconnects, and the server accepts again. One box says so, however many
// times it happens while the box is open; once it is closed the next failure shows one again.
TEST_F(ListViewSessionTest, KeepAliveFailuresOpenOneBoxAtATime) {
    // With a 1000 ms keepalive that never arrives, the view gives up after about 5020 ms and
    // reconnects; each cycle waits up to 200 ticks (10 s) for the new connect.
    StartSession(1000);
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (int i = 0; i < 200 && !c0.Connecting(); ++i) view->Tick(50);
        ASSERT_TRUE(c0.Connecting()) << "cycle " << cycle;
        c0.Accept();
        c0.Deliver(T::WelcomeFrame({{"System", "", 0, true, true}}, 1000));
    }
    // Three failures while the box is open still leave exactly one box.
    ASSERT_EQ(OpenBoxes().size(), 1u);
    EXPECT_EQ(OpenBoxes()[0]->text(), "KeepAlive has not arrived in proper timing -> Klaxora Server seems to be dead.");
    OpenBoxes()[0]->close();
    // After the box is closed, the next failure must open a new one.
    for (int i = 0; i < 200 && !c0.Connecting(); ++i) view->Tick(50);
    EXPECT_EQ(OpenBoxes().size(), 1u) << "a new failure after the box was closed";
}

// "&Alla larmtaggar" (201) the first time in a session: the grid is hidden while the server
// sends every tag, and shows again at the end of the list; the second time nothing is asked.
TEST_F(ListViewSessionTest, TheFirstAllAlarmTagsHidesTheGridUntilTheListHasCome) {
    StartSession();
    EXPECT_FALSE(view->Grid()->isHidden());
    view->Command(Cmd_ViewAllTags)->trigger();
    // The first trigger in a session hides the grid and sends exactly one packet: the all-alarms
    // request.
    EXPECT_TRUE(view->Grid()->isHidden());
    std::vector<T::SentPacket> sent = T::SplitFrames(c0.TakeWritten());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, P::PACKET_TYPE_GET_ALL_ALARMS);
    // This state 0 alarm arrives before the end frame, so the grid is still filling and must stay
    // hidden.
    c0.Deliver(T::AlarmFrame(T::SampleAlarm((1 << 24) | 2, "P.TWO", 0)));
    EXPECT_TRUE(view->Grid()->isHidden()) << "still filling";
    c0.Deliver(T::Frame(P::PACKET_TYPE_ALARMS_END));
    EXPECT_FALSE(view->Grid()->isHidden());
    // In the all-tags mode the normal alarm counts too, giving two rows.
    EXPECT_EQ(view->VisibleRowsInOrder().size(), 2u);

    view->Command(Cmd_ViewAlarms)->trigger();
    view->Command(Cmd_ViewAllTags)->trigger();
    // The request was already made in this session, so a second trigger neither hides the grid nor
    // writes anything.
    EXPECT_FALSE(view->Grid()->isHidden());
    EXPECT_TRUE(c0.TakeWritten().empty());
}

// A "Disabled" section of 150 delays, loaded twice: delay 101 would have had the id of the
// first history entry (10100 + 100), and the second load's removal of the old delays would
// then have taken the history entries with it.
TEST_F(ListViewTest, AHundredAndFiftyDisableDelaysLeaveTheHistoryEntriesAlone) {
    SettingsTexts texts;
    texts.text[SettingsTexts::kBase] = "[Disabled]\r\n";
    // The text is "[Disabled]" followed by lines "1=d1" through "150=d150", each ending in CR LF.
    for (int i = 1; i <= 150; ++i) texts.text[SettingsTexts::kBase] += std::to_string(i) + "=d" + std::to_string(i) + "\r\n";
    view->LoadCommandSettings(texts);
    view->LoadCommandSettings(texts);
    const QList<QAction*> delays = view->Command(Menu_PopupAlarm_Disable)->menu()->actions();
    // Only the first 100 delays are kept, even after loading twice.
    EXPECT_EQ(delays.size(), 100);
    EXPECT_EQ(delays.back()->text(), "d100");
    QMenu* history = view->Command(Menu_PopupAlarm_History)->menu();
    for (int i = 0; i < 4; ++i) {
        // The four history entries and the free history entry must still be in the history menu
        // after the second load removed the old delays.
        QAction* entry = view->Command(Menu_PopupAlarm_Historys + i);
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_TRUE(history->actions().contains(entry)) << "history entry " << i;
    }
    EXPECT_TRUE(history->actions().contains(view->Command(Menu_PopupAlarm_HistoryFree)));
}

// Theme: the user's value at creation ("6" when none), the settings' at each load (0
// without the key), stored when it changes; on the toolbar and the three lists.
TEST_F(ListViewTest, TheThemeComesFromTheUserAtCreationAndFromTheSettingsAtEachLoad) {
    auto themed = [&](int theme) {
        // Theme 0 means the application's own style; any other theme uses ThemeStyle. The toolbar,
        // the header and the three grids must all carry the same style.
        QStyle* style = theme > 0 ? ThemeStyle(theme) : QApplication::style();
        return view->Grid()->style() == style && view->ToolBar()->style() == style &&
               view->Grid()->horizontalHeader()->style() == style && view->History().HistoryGrid()->style() == style &&
               view->History().StatisticsGrid()->style() == style;
    };
    ASSERT_NE(ThemeStyle(6), nullptr);
    EXPECT_EQ(ThemeStyle(6)->name().toLower(), "fusion");
    EXPECT_EQ(ThemeStyle(1)->name().toLower(), "windows");
    EXPECT_EQ(ThemeStyle(0), nullptr) << "the host's own style";
    EXPECT_TRUE(themed(6)) << "nothing stored: 6";

    settings[{"General", "Theme"}] = "3";
    Load();
    EXPECT_TRUE(themed(3));
    // Loading a theme also writes it to the user's store.
    EXPECT_EQ(store::GetSetting("AlarmListView", "Parameters", "Theme", ""), "3");
    // The new view is not loaded, so its theme can only come from the store.
    view = std::make_unique<ListView>();
    EXPECT_TRUE(themed(3)) << "the stored theme at the next creation";

    settings.values.erase({"General", "Theme"});
    // The replacement view has to be detached before Load, because the one detached in SetUp is
    // gone.
    view->DetachFromServer(&source);
    Load();
    EXPECT_TRUE(themed(0)) << "no Theme key: 0";
    // A load without the key applies theme 0 and stores "0".
    EXPECT_EQ(store::GetSetting("AlarmListView", "Parameters", "Theme", ""), "0");
}

// Times in the locale's short date and long time; C and POSIX keep the fixed form.
TEST_F(ListViewTest, TimesFollowTheLocaleAndTheCLocaleKeepsTheFixedForm) {
    const struct {
        QLocale locale;
        const char* text;  // of 1970-01-01 23:59:59
    } cases[] = {
        {QLocale::c(), "1970-01-01 23:59:59"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "1970-01-01 23:59:59"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/1/70 11:59:59 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "01.01.70 23:59:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromAnsi(LocaleTimeFormat(c.locale).Local(86400 - 1)), QString::fromUtf8(c.text)) << c.locale.name().toStdString();

    const QLocale before;
    // The default locale is set only around the construction, so it is the session's time format
    // captured at creation that has to be German, even after the default is restored.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ListView german;
    QLocale::setDefault(before);
    // A view constructed without detaching always has a session, so this pointer must not be null.
    ASSERT_NE(german.Session(), nullptr);
    EXPECT_EQ(german.Session()->model.GetTimeDisplay().format.Local(86400 - 1), "01.01.70 23:59:59");
}

}  // namespace
