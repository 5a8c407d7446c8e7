// An Alarm Source's object event payload by field number, for tests that play the source.
#pragma once

#include <map>
#include <string>

namespace testing_support {

// Object fields by their numbers in the source protocol (1 = event type), each text ended
// by a zero byte; the ones not given are empty, up to the highest number given.
inline std::string ObjectFields(const std::map<int, std::string>& fields) {
    std::string payload;
    int last = fields.empty() ? 0 : fields.rbegin()->first;
    for (int number = 1; number <= last; ++number) {
        auto it = fields.find(number);
        if (it != fields.end()) payload += it->second;
        payload.push_back('\0');
    }
    return payload;
}

}  // namespace testing_support
