// The alarm list's rows read from the control's alarm model.
#pragma once

#include "client/core/alarm_model.h"
#include "client/core/list_row_source.h"

namespace alarmcore {

class ModelRowSource : public ListRowSource {
public:
    explicit ModelRowSource(AlarmModel& model) : m_model(model) {}
    // Positions count from 1: the row of the model's first alarm stores 1.
    RowFacts Facts(int32_t alarmPosition) override;
    std::string FieldText(int32_t alarmPosition, int key) override;

private:
    cAlarm* At(int32_t alarmPosition);
    AlarmModel& m_model;
};

}  // namespace alarmcore
