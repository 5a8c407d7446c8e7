// Watchdesk's command line: options start with "/", names are compared without regard to
// case. "/NAME:value" gives a value, "/NAME" switches a flag on.
//
// Each argument is one option. A flag is on only when an argument is exactly "/NAME", and a
// value is the rest of the argument that begins with "/NAME:": on Linux the shell has
// already split the line into words, and paths contain "/", so looking for an option's
// text anywhere in the line would let a path or another option's value switch it on.
//
// Texts are kept as given (UTF-8); callers convert what goes to the control.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace watchdesk {

class CommandLine {
public:
    CommandLine() = default;
    explicit CommandLine(std::vector<std::string> arguments);

    bool Flag(std::string_view name) const;
    // The value of the first "/NAME:" argument; empty when absent or given without value.
    std::string Value(std::string_view name) const;

private:
    std::vector<std::string> arguments_;
};

}  // namespace watchdesk
