// What the Alarm Source link needs of the rest of the server, given to it when it is made
// (the listener thread, each connection): the alarm data lock and the sources, the alarm
// logic, the few settings it reads, the run flag and the thread counter, and the one thing
// it tells the client side. It reaches nothing else: no global, no server object.
// server/core implements it; tests give a fake (tests/support/fake_link_context.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/alarms/alarm_environment.h"
#include "server/base/fair_mutex.h"
#include "server/base/thread_counter.h"
#include "server/net/listener.h"
#include "server/store/alarm_source.h"

namespace heraldon {

struct SourceConnection;

struct SourceLinkSettings {
    uint16_t port = 0;
    int keepAliveInterval = 0;     // AlarmSourceKeepAliveInterval, ms
    int rejectMessagesOff = 0;     // DisableAlarmSourceRejectMessages
    std::string failedText;        // AlarmSourceFailedText
};

// The connections of the link and which of them speaks for which source. The store knows
// nothing of connections: a source's identified connection is found here, by the
// source's index. Guarded by the alarm data lock, like the sources.
struct SourceLinks {
    SourceLinks();
    ~SourceLinks();

    std::vector<std::unique_ptr<SourceConnection>> connections;
    net::ListenerSlot listener;

    SourceConnection* Of(const AlarmSource& source) const;
    void Set(const AlarmSource& source, SourceConnection* connection);

private:
    std::array<SourceConnection*, kMaxAlarmSources> identified_{};
};

class SourceLinkContext {
public:
    virtual ~SourceLinkContext() = default;

    virtual FairRecursiveMutex& AlarmDataLock() = 0;
    // Index 0 is the system alarm source; the list never changes while the link runs.
    virtual std::vector<std::unique_ptr<AlarmSource>>& AlarmSources() = 0;
    virtual AlarmEnvironment& Alarms() = 0;
    virtual SourceLinkSettings SourceSettings() const = 0;
    // Connections are taken and kept only while the alarm threads run.
    virtual bool AlarmThreadsRunning() const = 0;
    virtual ThreadCounter& ConnectionThreads() = 0;
    virtual SourceLinks& Sources() = 0;
    // Under the alarm data lock: a source's enabled or running flag changed, the clients
    // must show it.
    virtual void SourceStateChanged(AlarmSource& source) = 0;
};

}  // namespace heraldon
