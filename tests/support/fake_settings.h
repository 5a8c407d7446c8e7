// Settings for tests of the alarm list: values by (section, key); a key that is not there
// gives the caller's default, as the settings lookup does.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "client/core/state_styles.h"

namespace testing_support {

struct FakeSettings {
    std::map<std::pair<std::string, std::string>, std::string> values;

    std::string& operator[](std::pair<std::string, std::string> sectionKey) { return values[sectionKey]; }

    alarmcore::SettingLookup Lookup() const {
        return [this](std::string_view section, std::string_view key, std::string_view def) {
            auto it = values.find({std::string(section), std::string(key)});
            return it == values.end() ? std::string(def) : it->second;
        };
    }
};

}  // namespace testing_support
