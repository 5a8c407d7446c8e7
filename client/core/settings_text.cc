#include "client/core/settings_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace alarmcore {

double SettingsNumber(std::string_view text) {
    size_t i = 0;
    auto blank = [&](char c) { return c == ' ' || c == '\t'; };
    while (i < text.size() && blank(text[i])) ++i;
    double sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    double value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i] - '0');
        else if (!blank(text[i])) break;
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size(); ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                value += (text[i] - '0') * scale;
                scale /= 10;
            } else if (!blank(text[i])) {
                break;
            }
        }
    }
    return sign * value;
}

int32_t SettingsInt(std::string_view text) {
    double v = std::nearbyint(SettingsNumber(text));
    return static_cast<int32_t>(std::clamp<double>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

int16_t SettingsInt16(std::string_view text) {
    return static_cast<int16_t>(std::clamp<int32_t>(SettingsInt(text), INT16_MIN, INT16_MAX));
}

std::string FieldAt(std::string_view text, std::string_view separator, int n) {
    if (n < 0 || separator.empty()) return {};
    size_t begin = 0;
    for (int i = 0; i < n; ++i) {
        size_t at = text.find(separator, begin);
        if (at == std::string_view::npos) return {};
        begin = at + separator.size();
    }
    size_t end = text.find(separator, begin);
    return std::string(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

void RangeListIntoFlags(std::string_view list, CategoryFlags& table) {
    table.flags.fill(false);
    for (int n = 0;; ++n) {
        std::string item = FieldAt(list, ",", n);
        if (item.empty()) return;
        auto end = [](const std::string& t) { return std::clamp(SettingsInt(t), 0, CategoryFlags::kMax); };
        int low = end(FieldAt(item, "-", 0)), high = std::max(low, end(FieldAt(item, "-", 1)));
        for (int i = low; i <= high; ++i) table.flags[static_cast<size_t>(i)] = true;
    }
}

std::string_view TrimBlanks(std::string_view text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

}  // namespace alarmcore
