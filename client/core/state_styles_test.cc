/*
 * Tests colour packing and clamping, the user colour rule's category, area and tag filters and its
 * derived back colours. It also covers StateStyles loading from fake settings, rule order, reload
 * and flash timing.
 */
#include "client/core/state_styles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "client/core/settings_text.h"
#include "tests/support/fake_settings.h"

namespace {

using namespace alarmcore;

using testing_support::FakeSettings;

TEST(Colour, ComponentsAreClampedAndPacked) {
    // Red is the low byte, green is multiplied by 256, blue by 65536.
    EXPECT_EQ(MakeColour(1, 2, 3), 1 + 2 * 256 + 3 * 65536);
    // Components are clamped to 0..255: 300 gives 255, -5 gives 0, 256 gives 255.
    EXPECT_EQ(MakeColour(300, 0, 0), 255);
    EXPECT_EQ(MakeColour(-5, 0, 256), 255 * 65536);
    EXPECT_EQ(RedOf(MakeColour(10, 20, 30)), 10);
    EXPECT_EQ(GreenOf(MakeColour(10, 20, 30)), 20);
    EXPECT_EQ(BlueOf(MakeColour(10, 20, 30)), 30);
}

TEST(UserColor, RangesSetOnlyTheNamedFlags) {
    cUserColor rule;
    rule.SetTagFilter("*");
    rule.SetAreaFilter("*");
    // The descending range 3-1 matches only 3, not 1 or 2, so only 3 and 7 match across all 256
    // categories.
    rule.SetCategoryFilter("3-1,7");
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(rule.IsMatching("T", c, 0), c == 3 || c == 7) << "category " << c;
}

TEST(UserColor, AnEmptyItemEndsTheList) {
    cUserColor rule;
    rule.SetTagFilter("*");
    rule.SetAreaFilter("0");
    // Reading stops at the empty item between the commas, so category 2 is never set.
    rule.SetCategoryFilter("1,,2");
    EXPECT_TRUE(rule.IsMatching("T", 1, 0));
    EXPECT_FALSE(rule.IsMatching("T", 2, 0));
}

TEST(UserColor, CategoryAndAreaBounds) {
    cUserColor rule;
    rule.SetTagFilter("*");
    rule.SetAreaFilter("*");
    rule.SetCategoryFilter("250-999");
    // Categories stop at 255 and areas at 999. Area 1000 is refused even under a * filter, and -1
    // is refused for both.
    EXPECT_TRUE(rule.IsMatching("T", 255, 999));
    EXPECT_FALSE(rule.IsMatching("T", 256, 0)) << "category 256 has a flag but is no category";
    EXPECT_FALSE(rule.IsMatching("T", 255, 1000));
    EXPECT_FALSE(rule.IsMatching("T", -1, 0));
    EXPECT_FALSE(rule.IsMatching("T", 255, -1));
}

TEST(UserColor, TagMatchCountsLetterCase) {
    cUserColor rule;
    rule.SetCategoryFilter("*");
    rule.SetAreaFilter("*");
    // ? takes one character and * any run: "L1.P101_FLT" fits with 1 for ?, 0, then the rest.
    // "L1.P1" is too short for the 0.
    rule.SetTagFilter("L1.P?0*");
    EXPECT_TRUE(rule.IsMatching("L1.P101_FLT", 0, 0));
    EXPECT_FALSE(rule.IsMatching("l1.p101_flt", 0, 0));
    EXPECT_FALSE(rule.IsMatching("L1.P1", 0, 0));
    rule.SetTagFilter("");
    EXPECT_FALSE(rule.IsMatching("L1", 0, 0)) << "an empty filter matches no tag";
}

TEST(UserColor, BackColourDerivesFadeAndFlash) {
    cUserColor rule;
    // The fade colour is each component less 20, and the flash colour each less 40, floored at 0.
    // So 30,200,255 gives 10,180,235 and 0,160,215.
    rule.SetBackColor("30,200,255", 20);
    EXPECT_EQ(rule.m_BackColor, MakeColour(30, 200, 255));
    EXPECT_EQ(rule.m_BackColorFade, MakeColour(10, 180, 235));
    EXPECT_EQ(rule.m_BackColorFlash, MakeColour(0, 160, 215));
    rule.SetForeColor("1,x,3");
    EXPECT_EQ(rule.m_ForeColor, MakeColour(1, 0, 3)) << "a component that is no number is 0";
}

TEST(StateStyles, WithoutSettingsEveryColourIsBlackAndNoRuleExists) {
    StateStyles styles;
    FakeSettings none;
    // With no values every colour component reads 0, the font falls back to Courier New at 10
    // points, and UserColor0 is empty, so no rules exist.
    styles.Load(none.Lookup(), 20, "");
    for (int k = 0; k < kStateCount; ++k) {
        EXPECT_EQ(styles.Style(k).fore, 0);
        EXPECT_EQ(styles.Style(k).back, 0);
        EXPECT_EQ(styles.Style(k).fontName, "Courier New");
        EXPECT_EQ(styles.Style(k).fontSize, "10");
        EXPECT_TRUE(styles.Style(k).rules.empty());
    }
    EXPECT_FALSE(styles.RuleColoursFor(1, "T", 0, 0).found);
}

TEST(StateStyles, LoadsColoursFontIconAndRulesOfEachState) {
    FakeSettings s;
    s[{"State_ActiveUnAcked", "ColorFgRed"}] = "255";
    s[{"State_ActiveUnAcked", "ColorBgBlue"}] = "128";
    s[{"State_ActiveUnAcked", "FontBold"}] = "-1";
    s[{"State_ActiveUnAcked", "StateIcon"}] = "3";
    s[{"State_ActiveUnAcked", "UserColor0"}] = "pumps|L1.P*|1-3|*||||0,0,0|255,255,0";
    s[{"State_ActiveUnAcked", "UserColor1"}] = "all|*|*|*||||1,1,1|2,2,2";
    // UserColor2 is missing, so the load stops after rule 1 and this one is never read.
    s[{"State_ActiveUnAcked", "UserColor3"}] = "unreached|*|*|*||||9,9,9|9,9,9";
    StateStyles styles;
    styles.Load(s.Lookup(), 20, "");
    const StateStyle& st = styles.Style(1);
    EXPECT_EQ(st.fore, MakeColour(255, 0, 0));
    EXPECT_EQ(st.back, MakeColour(0, 0, 128));
    EXPECT_TRUE(st.fontBold);
    EXPECT_FALSE(st.fontItalic);
    EXPECT_EQ(st.icon, 3);
    ASSERT_EQ(st.rules.size(), 2u) << "the rules stop at the first missing number";

    // "L1.P101" fits L1.P*, category 2 lies in 1-3 and any area is allowed, so rule 0 gives
    // yellow. The flash colour is 40 less (215) and the stripe colour 20 less (235).
    RuleColours pump = styles.RuleColoursFor(1, "L1.P101", 2, 5);
    EXPECT_TRUE(pump.found);
    EXPECT_EQ(pump.back, MakeColour(255, 255, 0));
    EXPECT_EQ(styles.RuleColoursFor(1, "L1.P101", 2, 5, true).back, MakeColour(215, 215, 0));
    EXPECT_EQ(styles.RuleColoursFor(1, "L1.P101", 2, 5, false, true).back, MakeColour(235, 235, 0));
    // "L2.X" fails rule 0's tag filter, so the search goes on to rule 1, which takes every tag.
    EXPECT_EQ(styles.RuleColoursFor(1, "L2.X", 2, 5).back, MakeColour(2, 2, 2)) << "first match wins";
    EXPECT_FALSE(styles.RuleColoursFor(2, "L1.P101", 2, 5).found) << "rules belong to their state";

    // A reload replaces every rule.
    FakeSettings empty;
    styles.Load(empty.Lookup(), 20, "");
    EXPECT_TRUE(styles.Style(1).rules.empty());
}

TEST(StateStyles, FlashPeriodComesFromTheRateList) {
    FakeSettings s;
    s[{"State_ActiveUnAcked", "FlashSetting"}] = "1";
    s[{"State_ActiveUnAcked", "FlashRate"}] = "1";
    s[{"State_InActiveUnAcked", "FlashRate"}] = "2";
    StateStyles styles;
    styles.Load(s.Lookup(), 20, "500,1000");
    // FlashRate 1 indexes "500,1000" from 0, giving 1000.
    EXPECT_EQ(styles.Style(1).flashPeriodMs, 1000);
    EXPECT_EQ(styles.Style(3).flashPeriodMs, 0) << "position 2 of a two-item list is no period";

    // Nineteen ticks make 950 ms, short of the period; the twentieth reaches 1000 and flips the
    // phase. Twenty more flip it back.
    for (int i = 0; i < 19; ++i) styles.FlashTick(50);
    EXPECT_FALSE(styles.FlashPhase(1));
    styles.FlashTick(50);
    EXPECT_TRUE(styles.FlashPhase(1)) << "flips when the timer reaches the period";
    for (int i = 0; i < 20; ++i) styles.FlashTick(50);
    EXPECT_FALSE(styles.FlashPhase(1));
    for (int i = 0; i < 100; ++i) styles.FlashTick(50);
    // State 3's period is 0 and state 0 has no flash settings, so neither phase ever moves.
    EXPECT_FALSE(styles.FlashPhase(3)) << "a state without a period never flips";
    EXPECT_FALSE(styles.FlashPhase(0));
}

}  // namespace
