/*
 * Refreshes one list row from what a ListRowSource says of the alarm at the row's stored position;
 * an unknown row index is ignored.
 */
#include "client/core/list_row_source.h"

namespace alarmcore {

void RefreshListRow(AlarmList& list, ListRowSource& source, int32_t row, bool withContent) {
    const ListRow* r = list.Row(row);
    if (r == nullptr) return;
    const int32_t position = r->alarmPosition;
    list.RefreshRow(row, source.Facts(position), withContent,
                    [&](int key) { return source.FieldText(position, key); });
}

}  // namespace alarmcore
