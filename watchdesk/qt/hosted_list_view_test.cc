/*
 * Checks that HostedListView gives a real alarmqt::ListView its properties in the form the control
 * keeps them. It also checks that the polled queries leave the list without a native window, and
 * that the list fills the widget and its event is re-emitted. Each test gets a fresh widget, a
 * temp folder and an environment pointed into that folder.
 */
#include "watchdesk/qt/hosted_list_view.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "client/core/alarm_session.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace watchdesk {
namespace {

class HostedListViewTest : public ::testing::Test {
protected:
    // Declared first, so the folder exists before the variables that point into it and is removed
    // after them.
    testing_support::TempFolder folder_;
    // The control keeps the user's column widths; not in the real user's folder.
    testing_support::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.Path()};
    // Points the machine settings at a file the tests never write.
    testing_support::ScopedEnv machine_{"KLAXORA_MACHINE_INI", folder_ / "none.ini"};
    // Declared last, so it is built after the environment above is in place.
    HostedListView view_;
};

TEST_F(HostedListViewTest, PropertiesReachTheControlAsItTakesThem) {
    alarmqt::ListView& list = view_.List();
    view_.SetUserName("\xC5sa");  // Windows-1252 "Åsa"
    EXPECT_EQ(list.UserName(), QStringLiteral("Åsa"));
    // Pairs each setter with the control's getter for the same property, so one loop checks true
    // as -1 and false as 0 for all six.
    struct Right {
        void (HostedListView::*put)(bool);
        int (alarmqt::ListView::*get)() const;
    };
    for (Right r : {Right{&HostedListView::SetAllowUserToAck, &alarmqt::ListView::AllowUserToAck},
                    Right{&HostedListView::SetAllowUserToBlock, &alarmqt::ListView::AllowUserToBlock},
                    Right{&HostedListView::SetAllowUserToManage, &alarmqt::ListView::AllowUserToManage},
                    Right{&HostedListView::SetAllowUserToDisableAlarmSource,
                          &alarmqt::ListView::AllowUserToDisableAlarmSource},
                    Right{&HostedListView::SetAllowUserToGoToPage, &alarmqt::ListView::AllowUserToGoToPage},
                    Right{&HostedListView::SetSorted, &alarmqt::ListView::Sorted}}) {
        (view_.*r.put)(true);
        EXPECT_EQ((list.*r.get)(), -1);
        (view_.*r.put)(false);
        EXPECT_EQ((list.*r.get)(), 0);
    }
    view_.SetAreaFilter("1-39,200-255/Region Nord,Region Syd");
    EXPECT_EQ(list.AreaFilter(), QStringLiteral("1-39,200-255/Region Nord,Region Syd"));
    view_.SetAlarmSourceFilter("ARN_*,SA_*");
    EXPECT_EQ(list.AlarmSourceFilter(), QStringLiteral("ARN_*,SA_*"));
    view_.SetSortResetTime(30000);
    EXPECT_EQ(list.SortResetTime(), 30000);
    view_.SetServerAddress("127.0.0.2");
    view_.SetServerPort(2071);
    EXPECT_EQ(list.ServerAddress(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(list.ServerPort(), 2071);
    // With handle -1 the question is about the control rather than an alarm. Property 110 gives
    // its version, and 103 gives "0" while no server is connected.
    EXPECT_EQ(view_.GetAlarmProperty(-1, 110), alarmcore::kControlVersion);
    EXPECT_EQ(view_.GetAlarmProperty(-1, 103), "0") << "not connected";
    // Nothing came back for a Macrol command, and no server tells of its sources yet.
    EXPECT_EQ(view_.ExecuteMacrol(), "");
    EXPECT_EQ(view_.VisibleSourceFaults(), 0);
}

// What Watchdesk asks at every event and every half second (the counts, an alarm's state and
// category) builds nothing else: no window id, which would make the control a native window
// of its own. Only GetAlarmProperty(-1, 107) does that.
TEST_F(HostedListViewTest, TheCountsAndAnAlarmsStateAskForNoWindowIdAndComeAsNumbers) {
    view_.resize(400, 300);
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    alarmqt::ListView& list = view_.List();
    ASSERT_NE(list.Session(), nullptr);
    protocol::ObjectBlock alarm;
    alarm.Handle = 0x01000007;
    alarm.Tag = "P7";
    alarm.Status.State = 1;
    alarm.Category = 5;
    bool added = false;
    // Puts the record straight into the session's model, with no server involved; the test does
    // not check added.
    list.Session()->model.ApplyFullRecord(alarm, added);

    // The control-wide properties the core polls, each asked once; only their side effect matters
    // here.
    for (int property : {100, 101, 102, 103, 108, 109, 110}) view_.GetAlarmProperty(-1, property);
    const std::optional<AlarmControl::AlarmFacts> facts = view_.StateAndCategory(0x01000007);
    ASSERT_TRUE(facts.has_value());
    // The numbers must match the text answers for property 0 and property 12 of the same alarm.
    EXPECT_EQ(std::to_string(facts->state), view_.GetAlarmProperty(0x01000007, 0));
    EXPECT_EQ(std::to_string(facts->category), view_.GetAlarmProperty(0x01000007, 12));
    EXPECT_EQ(facts->state, 1);
    EXPECT_EQ(facts->category, 5);
    EXPECT_FALSE(view_.StateAndCategory(0x01000008).has_value()) << "unknown handle";
    EXPECT_FALSE(list.testAttribute(Qt::WA_NativeWindow));

    // Property 107 answers and, in doing so, makes the list a native window; it must stay after
    // the check above.
    EXPECT_NE(view_.GetAlarmProperty(-1, 107), "0");
    EXPECT_TRUE(list.testAttribute(Qt::WA_NativeWindow));
}

TEST_F(HostedListViewTest, TheControlFillsTheWidgetAndItsEventIsPassedOn) {
    QSignalSpy changes(&view_, &AlarmView::AlarmStateChange);
    // Raised on the list directly; the spy must see it arrive on the view.
    view_.List().RaiseAlarmStateChange(0x01000007);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 0x01000007);

    view_.resize(800, 500);
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    // Geometry is in the view's coordinates, so filling with no margins means it equals rect().
    EXPECT_EQ(view_.List().geometry(), view_.rect());
}

}  // namespace
}  // namespace watchdesk
