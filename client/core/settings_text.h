// The control's settings texts and the lookups every settings key goes through (the number
// and list helpers the alarm list uses).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace alarmcore {

// A settings value read as a number: an optional sign, digits, an optional decimal point
// with digits; blanks anywhere are skipped; reading stops at the first other character; a
// value that does not start with a number is 0.
double SettingsNumber(std::string_view value);
// Rounded to the nearest integer, halves to the even neighbour, clamped to the type.
int32_t SettingsInt(std::string_view value);
int16_t SettingsInt16(std::string_view value);
inline bool SettingsFlag(std::string_view value) { return SettingsNumber(value) != 0; }

struct CategoryFlags {
    static constexpr int kMax = 256;
    std::array<bool, kMax + 1> flags{};
    bool Has(int32_t category) const {
        return category >= 0 && category <= kMax && flags[static_cast<size_t>(category)];
    }
};

void RangeListIntoFlags(std::string_view list, CategoryFlags& table);

std::string FieldAt(std::string_view text, std::string_view separator, int n);

std::string_view TrimBlanks(std::string_view text);

}  // namespace alarmcore
