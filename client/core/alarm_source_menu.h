// The alarm source menu of the toolbar (entry 300) without a toolkit: the ids of each
// source's entries, the entry's caption, icon and blink, status panel 3, and what "Töm och
// starta om" sends.
//
// Ids: source i has base 3001 + 10 i; base + 1 shows or hides its alarms, base + 2 starts or
// stops it (PACKET_TYPE_ALARMSOURCE_ENABLE), base + 3 clears and restarts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/core/alarm.h"
#include "client/core/alarm_model.h"

namespace alarmcore {

class AlarmModel;
class ServerConnection;

constexpr int kSourceMenuFirstId = 3001;
constexpr int kSourceMenuStep = 10;
inline int SourceMenuBaseId(int index) { return kSourceMenuFirstId + kSourceMenuStep * index; }
inline int SourceIndexOfMenuId(int id) { return (id - kSourceMenuFirstId) / kSourceMenuStep; }

enum SourceMenuItem { kSourceShowHide = 1, kSourceStartStop = 2, kSourceClearRestart = 3 };

// Icons of the entry 300 (the control's image set).
constexpr int kIconNotConnected = 98;

struct SourceMenuLook {
    std::string caption;  // also the tooltip
    int icon = 0;
    bool checked = false;
};

// The look at a half-second step. hosts are the remote hosts of the two connections, empty
// for a connection that is not open; phase is the half-second flash phase.
SourceMenuLook SourceMenuIndicator(bool loggedIn, const std::string& primaryHost, const std::string& secondaryHost,
                                   const std::vector<cAlarmSource>& sources, bool phase);

// "Aktiva Larmkällor: n/m": the included sources up, running and enabled, of all included.
std::string ActiveSourcesPanelText(const IncludedSources& counts);

// The relabelled captions of a source's sub-menu as it opens.
std::string ShowHideCaption(const cAlarmSource& s);
std::string StartStopCaption(const cAlarmSource& s);

// Start (-1) or stop (0) a source: PACKET_TYPE_ALARMSOURCE_ENABLE.
bool SendSourceEnable(ServerConnection& connection, int32_t index, bool enable);
// "Töm och starta om": every alarm of the source not in the normal state is acknowledged
// (when unacknowledged) and set inactive, then the source is stopped and started.
void ClearAndRestartSource(ServerConnection& connection, const AlarmModel& model, int32_t index,
                           const std::string& userName);

}  // namespace alarmcore
