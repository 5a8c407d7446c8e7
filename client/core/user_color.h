// One user colour rule: alarms of a state whose tag, category and area match get the rule's
// colours instead of the state's.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/colour.h"

namespace alarmcore {

class cUserColor {
public:
    std::string m_TagFilter;
    std::string m_AreaFilter;  // kept as the settings give it; the area flags do the matching
    Colour m_ForeColor = 0;
    Colour m_BackColor = 0;
    Colour m_BackColorFade = 0;
    Colour m_BackColorFlash = 0;

    // True when Category (0..255) and Area (0..999) have their flags set and Tag matches
    // m_TagFilter by wildcard, letter case included.
    bool IsMatching(std::string_view Tag, int32_t Category, int32_t Area) const;

    // Range lists: "3-5,7,*"; an empty item ends the list; flags are only ever set.
    void SetCategoryFilter(std::string_view CategoryFilter);
    void SetAreaFilter(std::string_view AreaFilter);

    // "r,g,b".
    void SetForeColor(std::string_view ColorCodes);
    // Also derives the faded (striping) and the flash back colours.
    void SetBackColor(std::string_view ColorCodes, int32_t ZebraFade);
    void SetTagFilter(std::string_view TagFilter);

private:
    static constexpr int kRangeEnd = 1000;
    std::bitset<kRangeEnd> m_categoryFlags;
    std::bitset<kRangeEnd> m_areaFlags;
};

// The three components of "r,g,b" (missing or non-numeric ones are 0).
struct ColourCodes {
    int red = 0, green = 0, blue = 0;
};
ColourCodes ParseColourCodes(std::string_view codes);

}  // namespace alarmcore
