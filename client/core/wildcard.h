// The wildcard match of the control's filters: "*" stands for any run of characters, "?"
// for any one character. Characters compare exactly; callers that want letter case ignored
// upper-case both sides first.
//
// The pattern is cut into at most 31 tokens and walked once from the left: a "*" takes
// the text up to the first place its literal stands and never goes back to a later one.
// So "*AB" does not match "XABYAB". The walk is linear in the text: no pattern can make
// it slow.
#pragma once

#include <string_view>

namespace alarmcore {

bool WildcardMatch(std::string_view text, std::string_view pattern);

}  // namespace alarmcore
