/*
 * Answers a host's property queries for one control from its alarm model, its connection and
 * values the view hands in. Properties below 100 are field keys of one alarm; 100 and up are
 * values of the whole control.
 */
#include "client/core/alarm_session.h"

#include "client/core/field_keys.h"

namespace alarmcore {

std::string AlarmSession::GetAlarmProperty(int32_t iHandle, int32_t iProperty, const ViewProperties& view) {
    // Any value below 100, negative ones included, takes this branch; an unknown handle or a key
    // outside 0 to kFieldKeyCount - 1 gives "".
    if (iProperty < 100) {
        cAlarm* alarm = model.Find(iHandle);
        if (alarm == nullptr || iProperty < 0 || iProperty >= kFieldKeyCount) return {};
        return model.FieldText(*alarm, iProperty);
    }
    switch (iProperty) {
        case 100: return std::to_string(model.ActiveCount());
        case 101: return std::to_string(model.UnackedCount());
        case 102:
        case 103: return connection.ConnectionStatus(iProperty);
        case 104: return view.commonFilterName;
        case 105: return view.privateFilterName;
        case 106: return std::to_string(view.firstSelectedHandle);
        case 107: return view.windowId;
        case 108: return std::to_string(model.Sources().size());
        case 109:
            // A count the panel already shows is returned as it is; -1 means counting the included
            // healthy sources now.
            if (view.runningSourcesShown >= 0) return std::to_string(view.runningSourcesShown);
            return std::to_string(model.CountIncludedSources().healthy);
        case 110: return kControlVersion;
        default: return {};
    }
}

std::optional<AlarmSession::StateAndCategory> AlarmSession::AlarmStateAndCategory(int32_t iHandle) const {
    const cAlarm* alarm = model.Find(iHandle);
    if (alarm == nullptr) return std::nullopt;
    // The numbers are returned as they are, without building texts.
    return StateAndCategory{alarm->GetState(), alarm->m_CategoryRaw};
}

}  // namespace alarmcore
