// The category range of the relay, the sounds and the window restore: "*" for every
// category, "a" for one, "a-b" for a to b. Only the text before the first "," counts, so
// "5-7,9" means 5 to 7; an empty range means category 0.
#pragma once

#include <string_view>

namespace watchdesk {

bool InCategoryRange(std::string_view range, int category);

}  // namespace watchdesk
