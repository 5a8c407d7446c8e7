#include "watchdesk/core/command_line.h"

#include "platform/text.h"

namespace watchdesk {

namespace {

// Double quotes are dropped and an opening quote throws away what was collected before it,
// so /IniFile:"/my dir/W.ini" and /IniFile:/my dir/W.ini give the same path; blanks
// outside quotes are trimmed, blanks inside them kept.
std::string Unquote(std::string_view raw) {
    std::string value;
    size_t kept = 0;  // what remains when trailing blanks outside quotes are cut
    bool quoted = false;
    for (char c : raw) {
        if (c == '"') {
            if (!quoted) value.clear();
            quoted = !quoted;
        } else if (quoted || (c != ' ' && c != '\t')) {
            value += c;
        } else if (!value.empty()) {
            value += c;
            continue;
        } else {
            continue;
        }
        kept = value.size();
    }
    value.resize(kept);
    return value;
}

}  // namespace

CommandLine::CommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

bool CommandLine::Flag(std::string_view name) const {
    for (const std::string& a : arguments_) {
        if (a.size() == name.size() + 1 && a[0] == '/' &&
            platform::text::EqualsNoCase(std::string_view(a).substr(1), name)) {
            return true;
        }
    }
    return false;
}

std::string CommandLine::Value(std::string_view name) const {
    for (const std::string& a : arguments_) {
        std::string_view arg = a;
        if (arg.size() >= name.size() + 2 && arg[0] == '/' && arg[name.size() + 1] == ':' &&
            platform::text::EqualsNoCase(arg.substr(1, name.size()), name)) {
            return Unquote(arg.substr(name.size() + 2));
        }
    }
    return {};
}

}  // namespace watchdesk
