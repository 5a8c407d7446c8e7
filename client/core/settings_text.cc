/*
 * Turns server files into settings texts and reads values from them. TidySettingsText rewrites
 * line ends and spaces once, and every later search relies on that form. Lookup, Section and
 * HasSection find a section by searching, without regard to case, for its whole header line, and
 * they find an entry by a line end followed by "key=". Setting layers two texts by passing the
 * base result to the primary lookup as its default, while Section takes the first text whose
 * header is found. RangeListIntoFlags and PrefixListMatch both walk comma lists through
 * ForEachListItem, which stops at the first empty item.
 */
#include "client/core/settings_text.h"

#include <cmath>
#include <limits>

#include "platform/text.h"

namespace alarmcore {

namespace {

// The searches below match this exact pair, so a text with bare "\n" ends gives no entries until
// TidySettingsText has rewritten it.
constexpr std::string_view kLineEnd = "\r\n";

// Only space and tab count here; SettingsNumber skips "\r" and "\n" on its own.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first place at or after from where needle stands in text, letters compared without
// regard to case.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
    // An empty needle matches at from itself, as long as from is not past the end of the text.
    if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (text.size() < needle.size()) return std::string_view::npos;
    // The needle's first letter is folded once, and each candidate start is checked against it
    // before the rest is compared.
    const char first = platform::text::ToUpperAnsi(needle[0]);
    // The bound i + needle.size() <= text.size() keeps text[i + j] inside the text; a from past
    // the last possible start just gives npos.
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (platform::text::ToUpperAnsi(text[i]) != first) continue;
        size_t j = 1;
        while (j < needle.size() &&
               platform::text::ToUpperAnsi(text[i + j]) == platform::text::ToUpperAnsi(needle[j])) {
            ++j;
        }
        if (j == needle.size()) return i;
    }
    return std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length check comes first, so substr never takes a prefix longer than the text; an empty
    // prefix matches any text.
    return text.size() >= prefix.size() &&
           platform::text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The closing "]" and the line end are part of the searched string, so "[General]" does not match
// "[Generally]", and a header must end its own line.
std::string Header(std::string_view section) {
    std::string header = "[";
    header += section;
    header += "]\r\n";
    return header;
}

// Calls each(item) for the items of a comma list up to the first empty one; stops early
// when each returns true, and then returns true.
template <typename Each>
bool ForEachListItem(std::string_view list, Each each) {
    // An empty item ends the walk before each sees it, whether it comes from ",,", from a leading
    // or trailing comma or from an empty list: "a,,b" visits only "a".
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string_view item =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (item.empty()) return false;
        if (each(item)) return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
}

}  // namespace

// The result is a view into the caller's text and is valid only as long as that text lives.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string TidySettingsText(std::string_view fileBytes) {
    // Conversion comes first, so line ends and spaces are reworked in the 8-bit text.
    const std::string ansi = platform::text::FileTextToAnsi(fileBytes);
    // Every line end as "\r\n", whatever the editor wrote.
    std::string lines;
    // Each lone "\n" grows by one byte; this reserves room for one added "\r" per 16 bytes, and
    // the string still grows beyond that if needed.
    lines.reserve(ansi.size() + ansi.size() / 16);
    for (size_t i = 0; i < ansi.size(); ++i) {
        char c = ansi[i];
        if (c == '\r') {
            lines += kLineEnd;
            // A "\r\n" pair is consumed as one end, and a lone "\r" (as in "a b\rc") becomes a
            // full "\r\n".
            if (i + 1 < ansi.size() && ansi[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            lines += kLineEnd;
        } else {
            lines.push_back(c);
        }
    }
    // A run of spaces before an "=" or a line end goes; elsewhere it stays.
    std::string out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size();) {
        if (lines[i] != ' ') {
            out.push_back(lines[i++]);
            continue;
        }
        // Only spaces count, so a tab before "=" stays. end is npos when the text ends in spaces.
        size_t end = lines.find_first_not_of(' ', i);
        // Example: "k  =  v   \r\n" loses the two spaces before "=" and the three before the line
        // end but keeps the two after "=". Spaces at the very end of the text, with no line end
        // after them, stay.
        bool drop = end != std::string::npos &&
                    (lines[end] == '=' || lines.compare(end, kLineEnd.size(), kLineEnd) == 0);
        if (!drop) out.append(lines, i, (end == std::string::npos ? lines.size() : end) - i);
        i = end == std::string::npos ? lines.size() : end;
    }
    return out;
}

std::string Lookup(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view defaultValue) {
    // The first matching header in the text is used, so a later duplicate of the section is never
    // read.
    const size_t header = FindNoCase(text, Header(section));
    if (header == std::string_view::npos) return std::string(defaultValue);
    // The section runs to the next line that begins with "[".
    size_t blockEnd = FindNoCase(text, "\r\n[", header);
    std::string_view block = text.substr(header, blockEnd == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : blockEnd - header);
    // The header's trailing "\r\n" serves as the line end before the first entry. Requiring a line
    // end means "XZebraFade=" does not match "ZebraFade". Tidying removed the spaces before "=",
    // so "key=" is matched directly.
    std::string entry = "\r\n";
    entry += key;
    entry += '=';
    size_t at = FindNoCase(block, entry);
    if (at == std::string_view::npos) return std::string(defaultValue);
    // Skips the line end to reach "key="; a last line with no line end runs to the end of the
    // block.
    std::string_view line = block.substr(at + kLineEnd.size());
    line = line.substr(0, line.find(kLineEnd));
    // The value lies between the first and the second "=": a value can not hold an "=".
    std::string_view value = line.substr(key.size() + 1);
    value = value.substr(0, value.find('='));
    return std::string(TrimBlanks(value));
}

std::string Setting(std::string_view primary, std::string_view base, std::string_view section,
                    std::string_view key, std::string_view defaultValue) {
    // The base lookup always runs, even when the primary text has the key; its result is used only
    // as the fallback.
    return Lookup(primary, section, key, Lookup(base, section, key, defaultValue));
}

std::vector<std::string> Section(std::string_view primary, std::string_view middle,
                                 std::string_view base, std::string_view section) {
    const std::string header = Header(section);
    for (std::string_view text : {primary, middle, base}) {
        size_t at = FindNoCase(text, header);
        if (at == std::string_view::npos) continue;
        std::string_view body = text.substr(at + header.size());
        // A body that opens with "[" means the next header follows at once. The section is then
        // present but empty, and the empty vector returned below stops the search of later texts.
        if (!body.empty() && body.front() == '[') body = {};
        size_t next = body.find("\r\n[");
        // The cut keeps the line end before the next header, so the last entry is followed by
        // "\r\n" like the others.
        if (next != std::string_view::npos) body = body.substr(0, next + kLineEnd.size());
        std::vector<std::string> entries;
        if (body.empty()) return entries;
        // Two line ends in a row become one, once, from the left: one empty line is passed
        // over, a second one in a row stays as an empty entry.
        std::string joined;
        joined.reserve(body.size());
        for (size_t i = 0; i < body.size();) {
            // The scan moves in steps of four. "a\r\n\r\nb" joins to "a\r\nb", while
            // "a\r\n\r\n\r\nb" joins to "a\r\n\r\nb", which the split below turns into "a", "",
            // "b".
            if (body.compare(i, 4, "\r\n\r\n") == 0) {
                joined += kLineEnd;
                i += 4;
            } else {
                joined.push_back(body[i++]);
            }
        }
        // Every line end produces an entry, so a body ending in "\r\n" leaves a final "" that
        // callers read as the end.
        size_t start = 0;
        for (;;) {
            size_t end = joined.find(kLineEnd, start);
            if (end == std::string::npos) {
                entries.push_back(joined.substr(start));
                break;
            }
            entries.push_back(joined.substr(start, end - start));
            start = end + kLineEnd.size();
        }
        return entries;
    }
    return {};
}

std::vector<std::string> FirstNonEmptySection(std::string_view primary, std::string_view middle,
                                              std::string_view base, std::string_view section) {
    for (std::string_view text : {primary, middle, base}) {
        // Each text is searched alone, so an empty or blank-only section moves on to the next text
        // instead of ending the search. Every entry is checked, including those after an empty
        // one.
        std::vector<std::string> entries = Section(text, {}, {}, section);
        for (const std::string& e : entries)
            if (!TrimBlanks(e).empty()) return entries;
    }
    return {};
}

bool HasSection(std::string_view text, std::string_view section) {
    return FindNoCase(text, Header(section)) != std::string_view::npos;
}

double SettingsNumber(std::string_view value) {
    std::string digits;
    bool signSeen = false, pointSeen = false, digitSeen = false;
    for (char c : value) {
        // Blanks and line-end characters are skipped wherever they stand, so " 4 2 " reads as 42.
        if (IsBlank(c) || c == '\n' || c == '\r') continue;
        // A sign counts only before any digit or point: in "1-2" the "-" ends the reading at 1,
        // and a second sign ends it too.
        if ((c == '-' || c == '+') && !signSeen && !digitSeen && !pointSeen) {
            signSeen = true;
            digits.push_back(c);
        } else if (c >= '0' && c <= '9') {
            digitSeen = true;
            digits.push_back(c);
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
            digits.push_back(c);
        } else {
            break;
        }
    }
    // A value with only a sign or a point, such as "-" or ".", reads as 0. Otherwise strtod parses
    // the collected characters, which hold only what the checks above let in.
    if (!digitSeen) return 0;
    return std::strtod(digits.c_str(), nullptr);
}

int32_t SettingsInt(std::string_view value) {
    // nearbyint rounds in the default mode: halves to the even neighbour.
    double n = std::nearbyint(SettingsNumber(value));
    // The <= and >= checks catch out-of-range values, infinities included, before the cast:
    // "99999999999" gives INT32_MAX.
    if (n <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (n >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

int16_t SettingsInt16(std::string_view value) {
    // Rounding happens once, in SettingsInt; this function only narrows the result, so "40000"
    // gives INT16_MAX.
    int32_t n = SettingsInt(value);
    if (n < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    if (n > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(n);
}

void RangeListIntoFlags(std::string_view list, CategoryFlags& table) {
    // The table is cleared first, so flags from an earlier list never survive.
    table.flags.fill(false);
    ForEachListItem(list, [&](std::string_view item) {
        // Both ends are clamped to 0..kMax, so "300-999" sets flag 256 alone.
        auto clamp = [](int32_t n) { return n < 0 ? 0 : n > CategoryFlags::kMax ? CategoryFlags::kMax : n; };
        // A leading "-" is taken as the separator, not as a sign: "-5" reads as the range 0 to 5.
        int32_t low = clamp(SettingsInt(FieldAt(item, "-", 0)));
        // A single number has an empty second part, which reads as 0: the range is then
        // the number itself.
        int32_t high = clamp(SettingsInt(FieldAt(item, "-", 1)));
        // A reversed range such as "5-2" sets only its lower end, 5.
        if (high < low) high = low;
        for (int32_t n = low; n <= high; ++n) table.flags[static_cast<size_t>(n)] = true;
        // Returning false keeps the walk going to the next item.
        return false;
    });
}

std::string FieldAt(std::string_view text, std::string_view separator, int n) {
    // Without a separator the whole text is part 0, and a negative n always gives "".
    if (separator.empty() || n < 0) return n == 0 ? std::string(text) : std::string();
    size_t start = 0;
    // Each step skips one separator, so the text must hold at least n of them.
    for (int i = 0; i < n; ++i) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) return {};
        start = at + separator.size();
    }
    size_t end = text.find(separator, start);
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                         : end - start));
}

bool PrefixListMatch(std::string_view list, std::string_view text) {
    // Stopping at the first empty item matters because an empty prefix would match every text;
    // with "K1,,K2" the item "K2" is never reached.
    return ForEachListItem(list, [&](std::string_view item) { return StartsWithNoCase(text, item); });
}

}  // namespace alarmcore
