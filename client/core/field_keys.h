// The 30 keys through which the alarm list's columns, the operator filter and the host's
// GetAlarmProperty address an alarm's fields. The numbers are part of the public
// interface: never reorder them.
#pragma once

#include <array>
#include <string_view>

namespace alarmcore {

enum FieldKey : int {
    Field_StateIcon = 0,
    Field_StateText,
    Field_OnTimeStamp,
    Field_OffTimeStamp,
    Field_AckTimeStamp,
    Field_Tag,
    Field_Name,
    Field_Description,
    Field_Category,
    Field_Area,
    Field_AckedBy,
    Field_Repeated,
    Field_CategoryRaw,
    Field_AreaRaw,
    Field_SCADAHandle,
    Field_Help,
    Field_Custom1,  // to Field_Custom1 + 7
    Field_Paging = 24,
    Field_PagingGrp,
    Field_AlarmSourceName,
    Field_AlarmSourceDescription,
    Field_LastEventTime,
    Field_SmallComment,
};
constexpr int kFieldKeyCount = 30;

inline constexpr std::array<std::string_view, kFieldKeyCount> kFieldKeyNames = {
    "StateIcon",    "StateText",   "OnTimeStamp",  "OffTimeStamp",     "AckTimeStamp",
    "Tag",          "Name",        "Description",  "Category",         "Area",
    "AckedBy",      "Repeated",    "CategoryRaw",  "AreaRaw",          "SCADAHandle",
    "Help",         "Custom1",     "Custom2",      "Custom3",          "Custom4",
    "Custom5",      "Custom6",     "Custom7",      "Custom8",          "Paging",
    "PagingGrp",    "AlarmSourceName", "AlarmSourceDescription", "LastEventTime", "SmallComment",
};

// The key number of a column key, compared exactly; -1 when it is none of the 30.
inline int FieldKeyOf(std::string_view name) {
    for (int i = 0; i < kFieldKeyCount; ++i) {
        if (kFieldKeyNames[static_cast<size_t>(i)] == name) return i;
    }
    return -1;
}

}  // namespace alarmcore
