// SmallView on the offscreen platform, with the test playing the server on fake connections:
// the whole road from the packets through the real connection and model to the rows, the
// label and the menu's requests.

#include "client/qt/small_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/core/alarm_session.h"
#include "client/core/testing/fake_tcp_client.h"
#include "client/core/testing/server_packets.h"
#include "client/qt/ansi_text.h"
#include "client/core/user_store.h"
#include "client/qt/comment_dialogs.h"
#include "client/qt/control_theme.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_view.h"
#include "protocol/client_protocol.h"
#include "tests/support/qt_app.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;
using namespace alarmcore::testing;
using namespace alarmqt;
namespace P = protocol;

constexpr const char* kSettings =
    "[General]\r\nColumns=Tag,Name\r\nSmallViewColumns=StateIcon,Tag,OnTimeStamp,SmallComment\r\n"
    "SmallViewHeaders=1\r\nRequireDisableComment=-1\r\nManouverCategory=2\r\n"
    "[Disabled]\r\n600=10 minuter\r\n0=Permanent\r\n";

P::ObjectBlock Alarm(int32_t handle, const std::string& tag, int32_t state, int32_t activeTime) {
    P::ObjectBlock b = SampleAlarm(handle, tag, state);
    b.Status.ActiveTime = activeTime;
    return b;
}

class SmallViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        view = std::make_unique<SmallView>(c0, c1);
        view->resize(500, 200);
        view->SetUserName("anna");
        view->SetServerAddress("srv");
        view->SetServerPort(49877);
    }
    static void EnsureQtApp() { testing_support::EnsureQtApp(); }

    // Connect, the settings files, the list of alarms, its end.
    void StartSession(const std::string& settings, const std::vector<P::ObjectBlock>& alarms) {
        if (!c0.IsOpen()) {
            view->Tick(50);
            c0.Accept();
        }
        std::string bytes = WelcomeFrame({{"System", "", 0, true, true}, {"Plant", "", 1, true, true}}) +
                            ServerInfoFrame() + FileFrames(settings) + FileFrames("") + FileFrames("") + FileFrames("");
        for (const P::ObjectBlock& a : alarms) bytes += AlarmFrame(a);
        bytes += Frame(P::PACKET_TYPE_ALARMS_END);
        c0.Deliver(bytes);
        view->Tick(50);
    }
    std::vector<std::string> ShownTags() {
        std::vector<std::string> tags;
        for (int32_t row : view->VisibleRowsInOrder()) tags.push_back(view->List().CellTexts(row)[1]);
        return tags;
    }
    // The handles of the packets of one type the control wrote since the last look.
    std::vector<int32_t> Sent(uint32_t type) {
        std::vector<int32_t> handles;
        for (const SentPacket& p : SplitFrames(c0.TakeWritten())) {
            size_t at = 0;
            if (p.type == type) handles.push_back(ReadInt32(p.payload, at));
        }
        return handles;
    }
    QPoint RowCentre(int row) {
        QTableView* grid = view->Grid();
        return grid->visualRect(grid->model()->index(row, 1)).center();
    }

    testing_support::TempFolder folder;
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
    testing_support::ScopedEnv machine{"KLAXORA_MACHINE_INI", folder.Path() + "/none.ini"};
    FakeTcpClient c0, c1;
    std::unique_ptr<SmallView> view;
};

TEST_F(SmallViewTest, IdentifiesAsKindFourListsNewestFirstAndFollowsLiveChanges) {
    QAbstractItemModelTester tester(view->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changes(view.get(), &SmallView::AlarmStateChange);
    view->Tick(50);
    c0.Accept();
    std::vector<SentPacket> sent = SplitFrames(c0.TakeWritten());
    ASSERT_FALSE(sent.empty());
    size_t at = 0;
    EXPECT_EQ(sent[0].type, P::PACKET_TYPE_IDENTIFY);
    EXPECT_EQ(ReadInt32(sent[0].payload, at), 4);
    EXPECT_EQ(ReadString(sent[0].payload, at), "anna");

    StartSession(kSettings, {Alarm(1, "OLD", 1, 1000), Alarm(2, "NORMAL", 0, 5000), Alarm(3, "NEW", 3, 3000),
                             Alarm(4, "MID", 2, 2000), Alarm(5, "MANOEUVRE", 1, 1500)});
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"NEW", "MID", "MANOEUVRE", "OLD"}));
    EXPECT_EQ(view->Grid()->model()->columnCount(), 4);
    // The view itself is never shown here: what counts is that it would show the header.
    EXPECT_TRUE(view->Grid()->horizontalHeader()->isVisibleTo(view.get())) << "SmallViewHeaders=1";

    // OLD becomes active again: the newest activation goes to the top. MID goes normal.
    P::StatusBlock again = Alarm(1, "OLD", 1, 9000).Status;
    P::StatusBlock normal = Alarm(4, "MID", 0, 2000).Status;
    c0.Deliver(StatusFrame(1, again) + StatusFrame(4, normal));
    view->Tick(50);
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"OLD", "NEW", "MANOEUVRE"}));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(view->GetAlarmProperty(0, 100), "2") << "OLD and MANOEUVRE are active";
    EXPECT_EQ(view->GetAlarmProperty(0, 104), "");
    EXPECT_EQ(view->GetAlarmProperty(0, 105), "");
    EXPECT_EQ(view->GetAlarmProperty(0, 108), "2");
    EXPECT_EQ(view->GetAlarmProperty(0, 110), "3.0.16");
}

TEST_F(SmallViewTest, HeaderRowAndColumnsFollowTheSettingsAndAnOperatorSortIsNotKept) {
    StartSession("[General]\r\nColumns=Tag\r\n", {Alarm(1, "A", 1, 1000)});
    EXPECT_EQ(view->Grid()->model()->columnCount(), 0) << "no SmallViewColumns: no columns";
    EXPECT_TRUE(view->Grid()->horizontalHeader()->isHidden());

    c0.PeerClose();
    for (int t = 0; t < 10100; t += 50) view->Tick(50);  // the reconnect comes after 10 s
    StartSession(kSettings, {Alarm(1, "A", 1, 1000), Alarm(2, "B", 1, 2000)});
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"B", "A"}));
    view->Grid()->horizontalHeader()->sectionClicked(1);  // by tag, A first
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"A", "B"}));
    c0.Deliver(ServerInfoFrame() + FileFrames(kSettings) + FileFrames("") + FileFrames("") + FileFrames("") +
               AlarmFrame(Alarm(1, "A", 1, 1000)) + AlarmFrame(Alarm(2, "B", 1, 2000)) + Frame(P::PACKET_TYPE_ALARMS_END));
    EXPECT_EQ(ShownTags(), (std::vector<std::string>{"B", "A"})) << "every settings load sorts newest first again";
}

// The theme as ListView takes it: the user's at creation ("6" when none), the settings'
// Theme at each load, stored when it changes and so in force at the next creation.
TEST_F(SmallViewTest, TheGridTakesTheThemeOfTheUserAndThenOfTheSettings) {
    EXPECT_EQ(view->Grid()->style(), ThemeStyle(6));
    StartSession("[General]\r\nTheme=2\r\n", {});
    EXPECT_EQ(view->Grid()->style(), ThemeStyle(2));
    EXPECT_EQ(view->Grid()->verticalScrollBar()->style(), ThemeStyle(2));
    EXPECT_EQ(store::GetSetting("AlarmListView", "Parameters", "Theme", ""), "2");
    FakeTcpClient primary, secondary;
    SmallView next(primary, secondary);
    EXPECT_EQ(next.Grid()->style(), ThemeStyle(2));
}

TEST_F(SmallViewTest, TheLabelSaysWhyWhileTheGridIsHiddenAndTheModelIsKept) {
    view->show();
    EXPECT_TRUE(view->Grid()->isHidden());
    EXPECT_TRUE(view->ConnectionLabel()->isVisible());
    EXPECT_EQ(view->ConnectionLabel()->text(), "(not connected...)");
    const QRect label = view->ConnectionLabel()->geometry();
    EXPECT_NEAR(label.center().x(), view->width() / 2, 2);
    EXPECT_NEAR(label.center().y(), view->height() / 2, 2);

    StartSession(kSettings, {Alarm(1, "A", 1, 1000)});
    EXPECT_TRUE(view->Grid()->isVisible());
    EXPECT_FALSE(view->ConnectionLabel()->isVisible());

    c0.PeerClose();
    view->Tick(600);
    EXPECT_TRUE(view->Grid()->isHidden());
    EXPECT_EQ(view->ConnectionLabel()->text(), "(not connected...)");
    EXPECT_EQ(view->GetAlarmProperty(1, 5), "A") << "the model keeps what it held";
    EXPECT_EQ(view->GetAlarmProperty(0, 100), "1");
}

// The server speaks another protocol version: the grid goes at once (an empty grid would read
// as "no alarms"), and the label names both versions.
TEST_F(SmallViewTest, ARejectedProtocolVersionHidesTheGridAndSaysSo) {
    view->show();
    view->Tick(50);
    c0.Accept();
    EXPECT_TRUE(view->Grid()->isVisible());
    c0.Deliver(WelcomeFrame({{"System", "", 0, true, true}}, 0, 10));
    EXPECT_TRUE(view->Grid()->isHidden());
    EXPECT_EQ(view->ConnectionLabel()->text(),
              "Alarm Client protocol version failed (server version 10, client allows version 11)");
    EXPECT_TRUE(view->ConnectionLabel()->isVisible());
}

TEST_F(SmallViewTest, AreaFilterTakesThePartBeforeTheSlash) {
    view->setProperty("AreaFilter", QStringLiteral("1-39,/Region Nord"));
    view->setProperty("TagFilter", QStringLiteral("K1,"));
    StartSession(kSettings, {});
    std::vector<SentPacket> sent = SplitFrames(c0.TakeWritten());
    auto list = std::find_if(sent.begin(), sent.end(), [](const SentPacket& p) { return p.type == P::PACKET_TYPE_GET_ALARMS; });
    ASSERT_NE(list, sent.end());
    size_t at = 0;
    EXPECT_EQ(ReadString(list->payload, at), "K1");
    EXPECT_EQ(ReadString(list->payload, at), "1-39");
}

// The focus fault: the pop-up menu takes the focus as it opens, and the control unselects
// its rows when the grid loses the focus. The menu's commands act on the rows selected at
// the right-click, and the menu's own focus change does not unselect them.
TEST_F(SmallViewTest, MenuCommandsActOnTheRowsSelectedAtTheRightClick) {
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->SetAllowUserToAck(-1);
    view->SetAllowUserToBlock(-1);
    StartSession(kSettings, {Alarm(1, "A", 1, 1000), Alarm(2, "B", 1, 2000), Alarm(3, "C", 3, 3000)});
    QTableView* grid = view->Grid();
    grid->setFocus();
    ASSERT_EQ(view->SelectTags({"A", "C"}), 2);
    c0.TakeWritten();

    // Acknowledge from the menu: right-click on a selected row, the menu opens (the grid
    // loses the focus to it), the entry is chosen, the menu goes.
    auto choose = [&](int id, int row) {
        emit grid->customContextMenuRequested(RowCentre(row));
        ASSERT_TRUE(view->PopupMenu()->isVisible());
        view->PopupMenu()->hide();
        view->Command(id)->trigger();
        QApplication::processEvents();
    };
    choose(Menu_PopupAlarm_Acknowledge, 0);
    EXPECT_EQ(Sent(P::PACKET_TYPE_ACK), (std::vector<int32_t>{3, 1}));

    // The disable asks for a reason first: the dialog takes the focus (the selection goes,
    // as the rule says), and the disable still goes to the rows of the right-click.
    ASSERT_EQ(view->SelectTags({"B"}), 1);
    grid->setFocus();
    choose(Menu_PopupAlarm_Disable_Delays, 1);
    DisableCommentDialog* dialog = view->findChild<DisableCommentDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->TextBox()->setPlainText("Pump B in service");
    dialog->accept();
    QApplication::processEvents();
    std::vector<SentPacket> sent = SplitFrames(c0.TakeWritten());
    ASSERT_EQ(sent.size(), 1u);
    size_t at = 0;
    EXPECT_EQ(sent[0].type, P::PACKET_TYPE_DISABLE);
    EXPECT_EQ(ReadInt32(sent[0].payload, at), 2);
    EXPECT_EQ(ReadString(sent[0].payload, at), "anna");
    EXPECT_EQ(ReadString(sent[0].payload, at), "Pump B in service");
    EXPECT_EQ(ReadInt32(sent[0].payload, at), 600);

    // A focus loss anywhere else unselects every row; F9 then acknowledges nothing.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    ASSERT_EQ(view->SelectTags({"A"}), 1);
    QLineEdit elsewhere(view.get());
    elsewhere.show();
    elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(view->SelectedHandles().empty());
    QTest::keyClick(grid, Qt::Key_F9);
    EXPECT_TRUE(Sent(P::PACKET_TYPE_ACK).empty());
}

// A short comment edited in a SmallView is sent by the SmallView's own tick and connection
// (owner 2), never by another control's, though a ListView of the same host ticks too.
TEST_F(SmallViewTest, AShortCommentIsSentByTheSmallViewThatOpenedIt) {
    view->SetAllowUserToAck(-1);
    StartSession(kSettings, {Alarm(7, "X", 1, 1000)});
    c0.TakeWritten();
    ASSERT_EQ(view->SelectTags({"X"}), 1);
    QTableView* grid = view->Grid();
    emit grid->doubleClicked(grid->model()->index(0, 3));  // the SmallComment column
    SmallCommentDialog* dialog = view->findChild<SmallCommentDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->TextBox()->setText("Bypassed until Friday");
    dialog->accept();
    QApplication::processEvents();
    ListView list;  // a ListView in the same host ticks first and leaves it alone
    list.Tick(50);
    view->Tick(50);
    EXPECT_EQ(Sent(P::PACKET_TYPE_SET_SMALLCOMMENT), std::vector<int32_t>{7});
}

// The reduced menu: ListView's entries without filter, history and statistics, the rights
// governing them the same way, and the host's entries at the end.
TEST_F(SmallViewTest, TheMenuHasTheReducedEntriesInTheirOrder) {
    auto shown = [&] {
        QStringList texts;
        for (QAction* a : view->PopupMenu()->actions())
            if (a->isVisible()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    };
    EXPECT_EQ(shown(), (QStringList{"&Kvittera valda larm", "-", "&Blockera valda larm", "&Avblockera valda larm", "-",
                                    "&Gå till sida..."}));
    EXPECT_FALSE(view->Command(Menu_PopupAlarm_Disable)->isEnabled());
    EXPECT_EQ(view->Command(Menu_PopupAlarm_Filter), nullptr);
    EXPECT_EQ(view->Command(Menu_PopupAlarm_History), nullptr);
    EXPECT_EQ(view->Command(Menu_PopupAlarm_Statistic_Clear), nullptr);

    view->SetAllowUserToManage(-1);
    view->SetAllowUserToGoToPage(0);
    view->SetAllowUserToBlock(-1);
    view->SetPopupMenuItem(QStringLiteral("TREND/Visa &trend"));
    StartSession("[General]\r\nEnableAlarmComment=-1\r\n[Disabled]\r\n60=1 minut\r\n0=Permanent\r\n", {});
    EXPECT_EQ(shown(), (QStringList{"&Kvittera valda larm", "&Larmkommentar", "-", "&Blockera valda larm",
                                    "&Avblockera valda larm", "-", "&Ändra status/radera", "-", "Visa &trend"}));
    EXPECT_TRUE(view->Command(Menu_PopupAlarm_Disable)->isEnabled());
    QStringList delays;
    for (QAction* a : view->Command(Menu_PopupAlarm_Disable)->menu()->actions()) delays << a->text();
    EXPECT_EQ(delays, (QStringList{"1 minut", "Permanent"}));
    QStringList manage;
    for (QAction* a : view->Command(Menu_PopupAlarm_Manage)->menu()->actions())
        manage << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(manage, (QStringList{"&Sätt larm från (normal/inactive)", "&Sätt larm till (larm/active)", "-",
                                   "&Radera larm från databasen"}));
}

}  // namespace
