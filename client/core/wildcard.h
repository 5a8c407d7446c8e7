// Wildcard match of the operator filter, the alarm source filter and the user colour rules:
// "*" stands for any run of characters (also none), "?" for exactly one. Letter case counts.
#pragma once

#include <string_view>

namespace alarmcore {

bool WildcardMatch(std::string_view text, std::string_view pattern);

}  // namespace alarmcore
