/*
 * Adapts AlarmModel to ListRowSource, turning the one-based positions that rows store into model
 * indexes and copying each alarm's facts into RowFacts.
 */
#include "client/core/model_row_source.h"

namespace alarmcore {

cAlarm* ModelRowSource::At(int32_t alarmPosition) {
    // Position 0, a negative one or one past Size gives null; position 1 is model index 0.
    if (alarmPosition < 1 || static_cast<size_t>(alarmPosition) > m_model.Size()) return nullptr;
    return &m_model.At(static_cast<size_t>(alarmPosition - 1));
}

RowFacts ModelRowSource::Facts(int32_t alarmPosition) {
    RowFacts f;
    const cAlarm* a = At(alarmPosition);
    if (a == nullptr) {
        f.deleted = true;  // no alarm behind the row: never shown
        return f;
    }
    f.handle = a->m_Handle;
    f.state = a->GetState();
    f.categoryRaw = a->m_CategoryRaw;
    f.areaRaw = a->m_AreaRaw;
    f.tag = a->m_Tag;
    f.lastAckedBy = a->m_LastAckedBy;
    f.repeated = a->m_RepeatedSinceLastAck;
    f.deleted = a->m_IsDeleted;
    f.sourceShown = m_model.SourceShows(*a);
    return f;
}

std::string ModelRowSource::FieldText(int32_t alarmPosition, int key) {
    cAlarm* a = At(alarmPosition);
    // A row with no alarm behind it reads as empty text for every key.
    return a == nullptr ? std::string() : m_model.FieldText(*a, key);
}

}  // namespace alarmcore
