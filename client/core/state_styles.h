// How each display state looks: colours, font, icon, flash period and the user colour rules
// of the state, filled from the settings at each settings load; and the flash phases the
// 50 ms tick drives.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/colour.h"
#include "client/core/user_color.h"

namespace alarmcore {

inline constexpr int kStateCount = 5;

// Settings sections of the display states 0..4.
inline constexpr std::array<const char*, kStateCount> kStateSections = {
    "State_Normal", "State_ActiveUnAcked", "State_ActiveAcked", "State_InActiveUnAcked",
    "State_Disabled"};

// The two-text settings lookup (primary over base): section, key, default → value.
using SettingLookup =
    std::function<std::string(std::string_view section, std::string_view key, std::string_view def)>;

struct StateStyle {
    int16_t icon = 0;  // image number; the list shows image icon - 1
    bool flashOn = false;
    int32_t flashPeriodMs = 0;
    std::string fontName;
    bool fontBold = false;
    bool fontItalic = false;
    std::string fontSize;  // points, as the settings write it
    Colour fore = 0;
    Colour back = 0;
    std::vector<cUserColor> rules;
};

struct RuleColours {
    bool found = false;
    Colour fore = 0;
    Colour back = 0;
};

// Not thread-safe; lives on the user-interface thread with the control.
class StateStyles {
public:
    // Replaces every table: the styles of the five states, then their rules. zebraFade and
    // flashRates are the "General" values already read by the settings load.
    void Load(const SettingLookup& setting, int32_t zebraFade, std::string_view flashRates);

    // States outside 0..4 read as 0, the way GetState does.
    const StateStyle& Style(int state) const;

    // The first rule of the state that matches wins. flash and striping pick the derived
    // back colours; the list passes false for both.
    RuleColours RuleColoursFor(int state, std::string_view tag, int32_t category, int32_t area,
                               bool flash = false, bool striping = false) const;

    // Every 50 ms: each state's timer runs; at its period a state with a period flips its
    // phase, and the timer starts again.
    void FlashTick(int elapsedMs);
    bool FlashPhase(int state) const;

private:
    std::array<StateStyle, kStateCount> m_styles{};
    std::array<int32_t, kStateCount> m_flashTimer{};
    std::array<bool, kStateCount> m_flashPhase{};
};

// The number at position index of a comma list of milliseconds; 0 when there is none.
int32_t FlashPeriodAt(std::string_view flashRates, int index);

}  // namespace alarmcore
