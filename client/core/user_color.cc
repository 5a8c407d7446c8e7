/*
 * Turns settings texts into one colour rule: range lists such as "3-5,7" set bits in the category
 * and area bitsets, "r,g,b" texts become colours, and IsMatching tests the category bit, then the
 * area bit, then the tag wildcard.
 */
#include "client/core/user_color.h"

#include <algorithm>

#include "client/core/settings_text.h"
#include "client/core/settings_text.h"
#include "client/core/wildcard.h"

namespace alarmcore {

namespace {

int ClampToRange(double v, int end) {
    // Negative values and NaN fail the test and give 0; anything past the last index is cut to it,
    // so 1500 with an end of 1000 gives 999.
    if (!(v >= 0)) return 0;  // also NaN
    if (v > end - 1) return end - 1;
    return static_cast<int>(v);
}

template <size_t N>
void SetRangeFlags(std::bitset<N>& flags, std::string_view list) {
    for (int n = 0;; ++n) {
        std::string item = FieldAt(list, ",", n);
        if (item.empty()) return;
        int low = 0, high = 0;
        // A star sets every flag; otherwise the texts before and after the dash are the bounds,
        // and a high bound below the low one, as a single number like "7" can give, is raised to
        // it so that exactly one flag is set.
        if (item == "*") {
            low = 0;
            high = static_cast<int>(N) - 1;
        } else {
            std::string lowText = FieldAt(item, "-", 0);
            std::string highText = FieldAt(item, "-", 1);
            low = ClampToRange(SettingsInt(lowText), N);
            high = ClampToRange(SettingsInt(highText), N);
            if (high < low) high = low;
        }
        for (int i = low; i <= high; ++i) flags.set(static_cast<size_t>(i));
    }
}

}  // namespace

ColourCodes ParseColourCodes(std::string_view codes) {
    return {SettingsInt(FieldAt(codes, ",", 0)), SettingsInt(FieldAt(codes, ",", 1)),
            SettingsInt(FieldAt(codes, ",", 2))};
}

bool cUserColor::IsMatching(std::string_view Tag, int32_t Category, int32_t Area) const {
    // The category is checked against 0..255 before its bit is tested, so values outside that
    // range never match.
    if (Category < 0 || Category > 255 || !m_categoryFlags.test(static_cast<size_t>(Category)))
        return false;
    if (Area < 0 || Area >= kRangeEnd || !m_areaFlags.test(static_cast<size_t>(Area))) return false;
    return WildcardMatch(Tag, m_TagFilter);
}

void cUserColor::SetCategoryFilter(std::string_view CategoryFilter) {
    SetRangeFlags(m_categoryFlags, CategoryFilter);
}

void cUserColor::SetAreaFilter(std::string_view AreaFilter) {
    m_AreaFilter = std::string(AreaFilter);
    SetRangeFlags(m_areaFlags, AreaFilter);
}

void cUserColor::SetForeColor(std::string_view ColorCodes) {
    ColourCodes c = ParseColourCodes(ColorCodes);
    m_ForeColor = MakeColour(c.red, c.green, c.blue);
}

void cUserColor::SetBackColor(std::string_view ColorCodes, int32_t ZebraFade) {
    ColourCodes c = ParseColourCodes(ColorCodes);
    m_BackColor = MakeColour(c.red, c.green, c.blue);
    // Each component drops by the amount and stops at 0, worked in 64 bits so a large ZebraFade
    // cannot overflow: "200,100,30" with a fade of 50 gives 150,50,0 and a flash of 160,60,0.
    auto less = [](int component, int32_t by) {
        return static_cast<int>(std::max<int64_t>(0, int64_t{component} - by));
    };
    m_BackColorFade = MakeColour(less(c.red, ZebraFade), less(c.green, ZebraFade), less(c.blue, ZebraFade));
    m_BackColorFlash = MakeColour(less(c.red, 40), less(c.green, 40), less(c.blue, 40));
}

void cUserColor::SetTagFilter(std::string_view TagFilter) {
    m_TagFilter = std::string(TagFilter);
}

}  // namespace alarmcore
