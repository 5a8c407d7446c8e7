// The alarm model as the alarm list sees it, for tests of the list and its views without a
// connection: alarms by position (from 1), with the facts and field texts a row reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/core/field_keys.h"
#include "client/core/list_row_source.h"

namespace testing_support {

// Every member has its default, so a test names only the first few or, by name, the ones it needs.
struct FakeAlarm {
    int32_t handle = 0;
    std::string tag = {};
    int state = 0;
    int32_t category = 1;
    std::string help = {};
    int32_t repeated = 0;
};

class FakeSource : public alarmcore::ListRowSource {
public:
    std::vector<FakeAlarm> alarms;

    alarmcore::RowFacts Facts(int32_t position) override {
        const FakeAlarm& a = At(position);
        alarmcore::RowFacts f;
        f.handle = a.handle;
        f.state = a.state;
        f.categoryRaw = a.category;
        f.tag = a.tag;
        f.repeated = a.repeated;
        return f;
    }
    std::string FieldText(int32_t position, int key) override {
        const FakeAlarm& a = At(position);
        if (key == alarmcore::Field_Tag) return a.tag;
        if (key == alarmcore::Field_Help) return a.help;
        // Windows-1252 "åäö": the list must turn the model's 8-bit texts into the grid's.
        if (key == alarmcore::Field_Description) return "Beskrivning av " + a.tag + " \xE5\xE4\xF6";
        return {};
    }

private:
    const FakeAlarm& At(int32_t position) const { return alarms.at(static_cast<size_t>(position - 1)); }
};

}  // namespace testing_support
