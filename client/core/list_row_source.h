// What the alarm list reads of the alarm model for one row: the alarm list core and the Qt
// grid depend on this, not on how the model keeps its alarms.
#pragma once

#include <cstdint>
#include <string>

#include "client/core/alarm_list.h"

namespace alarmcore {

class ListRowSource {
public:
    virtual ~ListRowSource() = default;
    // alarmPosition as the row stores it (in the alarm collection, from 1). The views in
    // RowFacts stay valid until the model changes.
    virtual RowFacts Facts(int32_t alarmPosition) = 0;
    virtual std::string FieldText(int32_t alarmPosition, int key) = 0;
};

// RefreshRow of the list with what the source says of the row's alarm.
void RefreshListRow(AlarmList& list, ListRowSource& source, int32_t row, bool withContent);

}  // namespace alarmcore
