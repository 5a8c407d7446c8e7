// The control's settings texts: the four files fetched from the server at every session
// start, and the lookups every settings key goes through.
//
// A settings text is 8-bit text (Windows-1252) made of lines ending in "\r\n"; sections
// begin with a line "[name]", entries are "key=value" lines. Lookups ignore letter case and
// search the whole text, whatever its length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace alarmcore {

// A file as it arrived from the server, made into a settings text: UTF-8 (how files are
// edited on Linux) becomes Windows-1252, every line end becomes "\r\n", and blanks before an
// "=" or at the end of a line disappear.
std::string TidySettingsText(std::string_view fileBytes);

// The value of key in section of one text, or defaultValue when the section or the key is
// missing. The value is what stands between the first and the second "=" of the entry
// line, without blanks at either end; a key present with nothing after its "=" gives "".
std::string Lookup(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view defaultValue);

// The primary text overrides the base text key by key; the default applies only when
// neither has the key.
std::string Setting(std::string_view primary, std::string_view base, std::string_view section,
                    std::string_view key, std::string_view defaultValue);

// A whole section, from the first of the three texts that has it, as its lines (without line
// ends). One empty line between entries is passed over; two in a row give an empty entry,
// where callers stop. A section that is present but empty hides the later texts' section.
std::vector<std::string> Section(std::string_view primary, std::string_view middle,
                                 std::string_view base, std::string_view section);

// The same section from the first of the three texts in which it holds at least one line
// that is not blank: an empty header in the primary text does not hide the section of the
// files after it. The area tree reads its "TreeViewItems" this way, so a site's primary
// file may carry the header without emptying the tree.
std::vector<std::string> FirstNonEmptySection(std::string_view primary, std::string_view middle,
                                              std::string_view base, std::string_view section);

// Whether the text has the section's header (as Section() finds it), empty or not.
bool HasSection(std::string_view text, std::string_view section);

// A settings value read as a number: an optional sign, digits, an optional decimal point
// with digits; blanks anywhere are skipped; reading stops at the first other character; a
// value that does not start with a number is 0.
double SettingsNumber(std::string_view value);
// Rounded to the nearest integer, halves to the even neighbour, clamped to the type.
int32_t SettingsInt(std::string_view value);
int16_t SettingsInt16(std::string_view value);
// A flag is on when its number is not 0.
inline bool SettingsFlag(std::string_view value) { return SettingsNumber(value) != 0; }

// Numbers 0 to 256 with one flag each: the per-category tables of the settings.
struct CategoryFlags {
    static constexpr int kMax = 256;
    std::array<bool, kMax + 1> flags{};
    bool Has(int32_t category) const {
        return category >= 0 && category <= kMax && flags[static_cast<size_t>(category)];
    }
};

// "1-5,7": every flag cleared, then each item (a number, or two joined by "-") sets the
// flags from its lower to its upper end, clamped to the table. An empty item ends the list.
void RangeListIntoFlags(std::string_view list, CategoryFlags& table);

// The n-th part (from 0) of text between separators; the last part runs to the end; empty
// when the text has fewer than n separators.
std::string FieldAt(std::string_view text, std::string_view separator, int n);

// True when text begins, without regard to case, with one of the comma-separated items
// before the first empty item.
bool PrefixListMatch(std::string_view list, std::string_view text);

// Blanks (spaces and tabs) off both ends.
std::string_view TrimBlanks(std::string_view text);

// The four texts of one session, as the connection fills them and the settings load and
// the model read them.
struct SettingsTexts {
    enum File { kBase = 0, kPrimary = 1, kAreas = 2, kTreeViewItems = 3, kCount = 4 };
    std::array<std::string, kCount> text;

    const std::string& Base() const { return text[kBase]; }
    const std::string& Primary() const { return text[kPrimary]; }
    const std::string& Areas() const { return text[kAreas]; }
    const std::string& TreeViewItems() const { return text[kTreeViewItems]; }

    // Setting() over the primary and the base text: what every key of the control uses.
    std::string Get(std::string_view section, std::string_view key,
                    std::string_view defaultValue) const {
        return Setting(Primary(), Base(), section, key, defaultValue);
    }
};

}  // namespace alarmcore
