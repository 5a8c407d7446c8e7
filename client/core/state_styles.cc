/*
 * Load reads each display state's icon, flash flag and period, font, colours and numbered
 * UserColor rules from that state's section, and replaces its stored style. Style and
 * RuleColoursFor read these styles, with states out of range read as state 0. FlashTick advances
 * one timer per state and flips that state's phase each time its timer reaches the period.
 */
#include "client/core/state_styles.h"

#include "client/core/settings_text.h"
#include "client/core/settings_text.h"

namespace alarmcore {

namespace {

// Keeps any index into the per-state arrays in range: -1 or 7 both read as 0.
int StateIndex(int state) { return state >= 0 && state < kStateCount ? state : 0; }

// A rule value is "name|tag|categories|areas|||...|fore|back"; fields 0 and 4 to 6 are free.
cUserColor RuleFromValue(std::string_view value, int32_t zebraFade) {
    // "pumps|L1.P*|1-3|*||||0,0,0|255,255,0" gives tag filter L1.P*, categories 1-3, any area,
    // black foreground and a yellow back.
    cUserColor rule;
    rule.SetTagFilter(FieldAt(value, "|", 1));
    rule.SetCategoryFilter(FieldAt(value, "|", 2));
    rule.SetAreaFilter(FieldAt(value, "|", 3));
    rule.SetForeColor(FieldAt(value, "|", 7));
    // zebraFade also sets the fade and flash back colours the rule derives from this back colour.
    rule.SetBackColor(FieldAt(value, "|", 8), zebraFade);
    return rule;
}

constexpr int kMaxRules = 256;

}  // namespace

int32_t FlashPeriodAt(std::string_view flashRates, int index) {
    // Index 0 is the first item. FlashRate 1 over "500,1000" gives 1000, while index 2 finds no
    // item and yields 0.
    if (index < 0) return 0;
    return SettingsInt(FieldAt(flashRates, ",", index));
}

void StateStyles::Load(const SettingLookup& setting, int32_t zebraFade,
                       std::string_view flashRates) {
    for (int k = 0; k < kStateCount; ++k) {
        const std::string section = kStateSections[k];
        auto read = [&](std::string_view key, std::string_view def) { return setting(section, key, def); };
        auto component = [&](std::string_view key) { return SettingsInt(read(key, "0")); };
        StateStyle s;
        s.icon = static_cast<int16_t>(SettingsInt(read("StateIcon", "")));
        s.flashOn = SettingsInt(read("FlashSetting", "")) != 0;
        s.flashPeriodMs = FlashPeriodAt(flashRates, SettingsInt(read("FlashRate", "")));
        s.fontName = read("FontName", "Courier New");
        s.fontBold = SettingsFlag(read("FontBold", "0"));
        s.fontItalic = SettingsFlag(read("FontItalic", "0"));
        s.fontSize = read("FontSize", "10");
        s.fore = MakeColour(component("ColorFgRed"), component("ColorFgGreen"), component("ColorFgBlue"));
        s.back = MakeColour(component("ColorBgRed"), component("ColorBgGreen"), component("ColorBgBlue"));
        // Reads UserColor0, UserColor1 and so on, stopping at the first empty value or at 256
        // rules. With 0, 1 and 3 set, 3 is never read.
        for (int n = 0; n < kMaxRules; ++n) {
            std::string value = read("UserColor" + std::to_string(n), "");
            if (value.empty()) break;
            s.rules.push_back(RuleFromValue(value, zebraFade));
        }
        // The whole style is replaced, so a reload drops every rule of the previous load.
        m_styles[k] = std::move(s);
    }
}

const StateStyle& StateStyles::Style(int state) const { return m_styles[StateIndex(state)]; }

RuleColours StateStyles::RuleColoursFor(int state, std::string_view tag, int32_t category,
                                        int32_t area, bool flash, bool striping) const {
    for (const cUserColor& rule : Style(state).rules) {
        if (!rule.IsMatching(tag, category, area)) continue;
        // flash is tested before striping, so with both true the flash colour wins.
        Colour back = flash ? rule.m_BackColorFlash : striping ? rule.m_BackColorFade : rule.m_BackColor;
        return {true, rule.m_ForeColor, back};
    }
    return {};
}

void StateStyles::FlashTick(int elapsedMs) {
    for (int k = 0; k < kStateCount; ++k) {
        m_flashTimer[k] += elapsedMs;
        // A period of 0 resets the timer on every tick and never flips. With 1000 ms and 50 ms
        // ticks, the twentieth tick flips the phase and restarts the count.
        if (m_flashTimer[k] >= m_styles[k].flashPeriodMs) {
            if (m_styles[k].flashPeriodMs > 0) m_flashPhase[k] = !m_flashPhase[k];
            m_flashTimer[k] = 0;
        }
    }
}

bool StateStyles::FlashPhase(int state) const { return m_flashPhase[StateIndex(state)]; }

}  // namespace alarmcore
