/*
 * Decides whether a category lies in the first comma-separated "*", "a" or "a-b" range, reading
 * numbers by their leading digits.
 */
#include "watchdesk/core/category_range.h"

#include "platform/text.h"

namespace watchdesk {

bool InCategoryRange(std::string_view range, int category) {
    range = range.substr(0, range.find(','));
    size_t b = range.find_first_not_of(" \t");
    range = b == std::string_view::npos ? std::string_view() : range.substr(b);
    if (range.substr(0, range.find_last_not_of(" \t") + 1) == "*") return true;
    int low = platform::text::LeadingInt(range);
    // The dash is sought only after the first digit. A missing or zero upper end becomes low, so
    // "3-0" covers only 3.
    size_t dash = range.find('-', range.find_first_of("0123456789"));
    int high = dash == std::string_view::npos ? 0 : platform::text::LeadingInt(range.substr(dash + 1));
    if (high == 0) high = low;
    return low <= category && category <= high;
}

}  // namespace watchdesk
