/*
 * Carries out each link context's calls by forwarding them to the CHeraldon server object. The
 * settings structs are copied out of GeneralConfig on every call, so a link sees the current
 * config values. Events that concern clients go back through this object to the client helpers,
 * and comment files go on to the redundant pair.
 */
#include "server/core/server_links.h"

#include "server/core/heraldon.h"

namespace heraldon {

FairRecursiveMutex& ServerLinks::AlarmDataLock() { return server_.AlarmDataLock(); }

std::vector<std::unique_ptr<AlarmSource>>& ServerLinks::AlarmSources() { return server_.AlarmSources(); }

AlarmEnvironment& ServerLinks::Alarms() { return server_.Alarms(); }

bool ServerLinks::AlarmThreadsRunning() const { return server_.AlarmThreadsRunning(); }

// Connection threads are counted on the server's alarm thread counter, so waiting for alarm
// threads to stop also covers them.
ThreadCounter& ServerLinks::ConnectionThreads() { return server_.AlarmThreadCounter(); }

bool ServerLinks::IsActive() const { return server_.IsActive(); }

SourceLinkSettings ServerLinks::SourceSettings() const {
    const GeneralConfig& c = server_.Config();
    // Brace initialisation follows the field order of SourceLinkSettings: port, keep-alive
    // interval, reject messages, failed text.
    return {c.alarmSourcePort, c.alarmSourceKeepAliveInterval, c.disableAlarmSourceRejectMessages,
            c.alarmSourceFailedText};
}

void ServerLinks::SourceStateChanged(AlarmSource& source) { SendSourceStatusToClients(*this, source); }

ClientLinkSettings ServerLinks::ClientSettings() const {
    const GeneralConfig& c = server_.Config();
    // The field order must match ClientLinkSettings: port, keep-alive interval, keep-alive
    // timeout, historic event limit.
    return {c.clientListenPort, c.clientKeepAliveInterval, c.clientKeepAliveTimeout, c.maxReturnedHistoricEvents};
}

void ServerLinks::SourceEnabledChanged(AlarmSource& source) { SendSourceState(*this, source); }

const std::string& ServerLinks::DataPath() const { return server_.DataPath(); }

const std::string& ServerLinks::CommonFilterPath() const { return server_.CommonFilterPath(); }

// The observer is optional and sees the comment before the partner is sent the file.
void ServerLinks::CommentSaved(AlarmSource& source, AlarmObject& object, const std::string& path) {
    if (commentSavedObserver) commentSavedObserver(source, object, path);
    pair.SendCommentFile(source, object, path);
}

UserNameStore& ServerLinks::UserNames() { return server_.UserNames(); }

// The text feed listens on the tesselListenPort setting.
uint16_t ServerLinks::FeedPort() const { return server_.Config().tesselListenPort; }

int ServerLinks::FeedKeepAliveInterval() const { return server_.Config().tesselKeepAliveInterval; }

const std::string& ServerLinks::IniPath() const { return server_.IniPath(); }

uint32_t ServerLinks::InstanceId() const { return server_.InstanceId(); }

int ServerLinks::SystemAlarmCategory() const { return server_.Config().systemAlarmCategory; }

int ServerLinks::SystemAlarmArea() const { return server_.Config().systemAlarmArea; }

bool ServerLinks::IsRunning() const { return server_.IsRunning(); }

void ServerLinks::SetActive(bool active) { server_.SetActive(active); }

bool ServerLinks::AlarmThreadsStarted() const { return server_.AlarmThreadsStarted(); }

ThreadCounter& ServerLinks::RedundancyThreads() { return server_.RedundancyThreadCounter(); }

// Returns the result of sending standby to the clients, for the pair to act on.
bool ServerLinks::TellClientsStandby() { return SendStandbyToClients(*this); }

}  // namespace heraldon
