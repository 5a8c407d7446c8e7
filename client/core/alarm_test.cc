#include "client/core/alarm.h"

#include <gtest/gtest.h>

namespace alarmcore {
namespace {

TEST(cAlarm, SetStateWithTheTreeLink) {
    cTreeViewLink link("K1");
    cAlarm a;
    a.m_ListViewItemLink = &link;
    EXPECT_EQ(a.GetState(), 0);  // -1 before the first state reads as normal
    a.SetState(2);
    EXPECT_EQ(link.Count(2), 1);
    EXPECT_EQ(link.Count(0), 0);  // nothing taken from the "no state yet"

    a.SetState(kStateRemoved);
    EXPECT_TRUE(a.m_IsDeleted);
    EXPECT_EQ(a.m_Status, 0);
    EXPECT_EQ(link.Count(2), 0);
    EXPECT_EQ(link.Count(0), 1);

    a.SetState(7);  // not a state: only the deleted mark goes
    EXPECT_FALSE(a.m_IsDeleted);
    EXPECT_EQ(a.m_Status, 0);
    EXPECT_EQ(link.Count(0), 1);

    a.SetState(0);  // the same state: nothing counted twice
    EXPECT_EQ(link.Count(0), 1);
}

TEST(cAlarm, CustomSlots) {
    cAlarm a;
    EXPECT_TRUE(a.SetCustom(8, "nine"));
    EXPECT_EQ(a.GetCustom(8), "nine");
    EXPECT_FALSE(a.SetCustom(9, "x"));
    EXPECT_FALSE(a.SetCustom(-1, "x"));
    EXPECT_EQ(a.GetCustom(9), "");
}

TEST(cAlarmSource, CalcIcon) {
    cAlarmSource s;
    EXPECT_EQ(s.CalcIcon(), 123);
    s.m_Enabled = s.m_UpAndRunning = true;
    EXPECT_EQ(s.CalcIcon(), 302);
    s.m_Visible = false;
    EXPECT_EQ(s.CalcIcon(), 301);
    s.m_Enabled = false;
    EXPECT_EQ(s.CalcIcon(), 123);
}

TEST(AlarmKey, HandleTextWithK) {
    EXPECT_EQ(AlarmKey(16777217), "16777217K");
    EXPECT_EQ(AlarmKey(-1), "-1K");
    EXPECT_EQ(SourceIndexOfHandle(-1), 255);
    EXPECT_EQ(SourceIndexOfHandle(16777217), 1);
}

}  // namespace
}  // namespace alarmcore
