// Everything of one control (a ListView or a SmallView) that is not on the screen: its
// settings texts, host filters, alarm model and server connection, wired together. A view
// owns one, gives it its two TCP connections and an observer, and reads from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/core/alarm_model.h"
#include "client/core/host_filters.h"
#include "client/core/server_connection.h"
#include "client/core/settings_text.h"

namespace alarmcore {

// What GetAlarmProperty reads from the view rather than from the model. A view fills only
// what the asked property needs: hosts read the counts twice a second and an alarm's state
// at every event, and neither must walk the selection (106) or make the control a native
// window (107).
struct ViewProperties {
    std::string commonFilterName;   // 104
    std::string privateFilterName;  // 105
    int32_t firstSelectedHandle = -1;  // 106; -1 when no row is selected
    std::string windowId = "0";     // 107
    int32_t runningSourcesShown = -1;  // 109 as panel 3 last showed it; -1: count now
};

class AlarmSession {
public:
    AlarmSession(ControlKind kind, ITcpClient& primary, ITcpClient& secondary, IConnectionObserver& observer)
        : model(texts), connection(kind, primary, secondary, model, texts, filters, observer) {}

    SettingsTexts texts;
    HostFilters filters;
    AlarmModel model;
    ServerConnection connection;

    // The host's GetAlarmProperty: below 100 the field text of key iProperty of the alarm
    // with handle iHandle; 100 to 110 the counts and states of the control.
    std::string GetAlarmProperty(int32_t iHandle, int32_t iProperty, const ViewProperties& view = {});

    // GetAlarmProperty 0 and 12 of an alarm as the numbers they are (its state and its raw
    // category), for a host that reads them at every event; none for an unknown handle.
    struct StateAndCategory {
        int32_t state = 0;
        int32_t category = 0;
    };
    std::optional<StateAndCategory> AlarmStateAndCategory(int32_t iHandle) const;
};

// The control's version, GetAlarmProperty 110.
constexpr const char* kControlVersion = "3.0.16";

}  // namespace alarmcore
