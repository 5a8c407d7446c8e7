/*
 * Works out the look of the toolbar's alarm source entry, the panel 3 text and the sub-menu
 * captions from the sources, and sends the enable packets. SourceMenuIndicator is called at each
 * half-second step with the flash phase. ClearAndRestartSource uses SendCommand and
 * SendSourceEnable in a fixed order.
 */
#include "client/core/alarm_source_menu.h"

#include "client/core/alarm_model.h"
#include "client/core/operator_commands.h"
#include "client/core/server_connection.h"
#include "protocol/client_protocol.h"

namespace alarmcore {

SourceMenuLook SourceMenuIndicator(bool loggedIn, const std::string& primaryHost, const std::string& secondaryHost,
                                   const std::vector<cAlarmSource>& sources, bool phase) {
    SourceMenuLook look;
    // Without a login the entry blinks with the not-connected icon, whatever the sources say.
    if (!loggedIn) {
        look.caption = "Klaxora server ej ansluten";
        look.icon = kIconNotConnected;
        look.checked = phase;
        return look;
    }
    look.caption = "Larmk\xE4llor fr\xE5n server ";
    if (!primaryHost.empty()) look.caption += primaryHost + " (prim\xE4r)";
    if (!secondaryHost.empty()) look.caption += secondaryHost + " (sekund\xE4r)";
    // Only sources the filter includes count; a stopped or disabled one outranks a hidden one, and
    // only those two cases blink with the phase, while all running and visible stays unchecked.
    bool stopped = false, hidden = false;
    for (const cAlarmSource& s : sources) {
        if (!s.m_IsIncludedInAlarmSourceFilter) continue;
        if (!s.m_UpAndRunning || !s.m_Enabled) stopped = true;
        if (!s.m_Visible) hidden = true;
    }
    if (stopped) {
        look.icon = cAlarmSource::kIconStopped;
        look.checked = phase;
    } else if (hidden) {
        look.icon = cAlarmSource::kIconRunningHidden;
        look.checked = phase;
    } else {
        look.icon = cAlarmSource::kIconRunningVisible;
    }
    return look;
}

std::string ActiveSourcesPanelText(const IncludedSources& counts) {
    return "Aktiva Larmk\xE4llor: " + std::to_string(counts.healthy) + "/" + std::to_string(counts.all);
}

std::string ShowHideCaption(const cAlarmSource& s) { return s.m_Visible ? "&D\xF6lj" : "&Visa"; }
std::string StartStopCaption(const cAlarmSource& s) { return s.m_Enabled ? "&Stoppa" : "&Starta"; }

bool SendSourceEnable(ServerConnection& connection, int32_t index, bool enable) {
    protocol::ClientPacketBuilder b;
    // The payload is the source index followed by -1 to start or 0 to stop.
    b.Int32(index).Int32(enable ? -1 : 0);
    return connection.SendPacket(protocol::PACKET_TYPE_ALARMSOURCE_ENABLE, b.Payload());
}

void ClearAndRestartSource(ServerConnection& connection, const AlarmModel& model, int32_t index,
                           const std::string& userName) {
    CommandOptions options;
    options.userName = userName;
    // Each of the source's alarms that is not normal gets its own commands, one handle at a time;
    // states 1 and 3 are acknowledged before being set inactive.
    for (size_t p = 0; p < model.Size(); ++p) {
        const cAlarm& a = model.At(p);
        if (a.m_AlarmSourceIndex != index || a.GetState() == State_Normal) continue;
        const std::vector<int32_t> one{a.m_Handle};
        if (a.GetState() == State_ActiveUnAcked || a.GetState() == State_InActiveUnAcked)
            SendCommand(connection, model, one, AlarmCommand::Acknowledge, options);
        SendCommand(connection, model, one, AlarmCommand::Inactivate, options);
    }
    // The stop and start are sent only after every alarm command has gone out.
    SendSourceEnable(connection, index, false);
    SendSourceEnable(connection, index, true);
}

}  // namespace alarmcore
