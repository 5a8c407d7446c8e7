/*
 * Gives the alarm logic access to the running server by forwarding each call to CHeraldon, or to
 * the client, text feed and historic store helpers with the server's links and user names. It
 * keeps no state of its own apart from the server reference.
 */
#include "server/core/server_alarm_environment.h"

#include "server/core/heraldon.h"
#include "server/core/server_links.h"
#include "server/store/historic_files.h"

namespace heraldon {

bool ServerAlarmEnvironment::AlarmThreadsStarted() const { return server_.AlarmThreadsStarted(); }

FairRecursiveMutex& ServerAlarmEnvironment::AlarmDataLock() { return server_.AlarmDataLock(); }

std::vector<std::unique_ptr<AlarmSource>>& ServerAlarmEnvironment::AlarmSources() {
    return server_.AlarmSources();
}

// Built anew from the general config on every call, so the caller gets the values the config holds
// at that moment.
AlarmRules ServerAlarmEnvironment::Rules() const {
    const GeneralConfig& config = server_.Config();
    AlarmRules rules;
    // The order is hour, day, month, matching the fields of storageLimits.
    rules.storageLimits = {config.maxStoredEventsPerHour, config.maxStoredEventsPerDay,
                           config.maxStoredEventsPerMonth};
    rules.resetSmallComment = config.resetSmallCommentBehaviour;
    return rules;
}

void ServerAlarmEnvironment::ObjectChanged(AlarmSource& source, AlarmObject& object) {
    SendObjectToClients(server_.Links(), source, object, true);
}

void ServerAlarmEnvironment::TextEvent(AlarmSource& source, AlarmObject& object, int32_t eventType) {
    SendTextEvent(server_.Links(), source, object, eventType);
}

void ServerAlarmEnvironment::HistoricEvent(AlarmSource& source, AlarmObject& object, int32_t eventType) {
    // Historic events go to the store with the server's user names, not through the network links.
    StoreHistoricEvent(source, object, eventType, server_.UserNames());
}

void ServerAlarmEnvironment::CommandToSource(AlarmSource& source, uint32_t packetType,
                                             std::string_view payload) {
    // The command goes to the connection the server holds for this source.
    SendToSource(server_.ConnectionOf(source), packetType, payload);
}

}  // namespace heraldon
