// What the redundant pair needs of the rest of the server, given to it when it is made:
// its settings and the server's instance id, the alarm data lock, the sources and the
// alarm logic (for the server-failure alarms), the run and active flags (the pair decides
// the active one), the thread counter, and the standby notice to the clients. It reaches
// nothing else. server/core implements it; tests give a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/alarms/alarm_environment.h"
#include "server/base/fair_mutex.h"
#include "server/base/thread_counter.h"
#include "server/store/alarm_source.h"

namespace heraldon {

// The [Redundancy] section of Heraldon.ini.
struct RedundancyConfig {
    int serverType = 0;
    uint16_t serverPort = 0;
    std::string remoteServer;
    int connectTimeout = 5000;
    int reconnectInterval = 5000;
    int keepAliveInterval = 1000;
};

class RedundancyContext {
public:
    virtual ~RedundancyContext() = default;

    virtual const RedundancyConfig& RedundancySettings() const = 0;
    // Tells this server from its partner, and from itself reached through a wrong address.
    virtual uint32_t InstanceId() const = 0;
    // Where the server-failure alarms go (SystemAlarmCategory, SystemAlarmArea).
    virtual int SystemAlarmCategory() const = 0;
    virtual int SystemAlarmArea() const = 0;

    virtual FairRecursiveMutex& AlarmDataLock() = 0;
    // Index 0 is the system alarm source, whose folder holds UserNames.dat.
    virtual std::vector<std::unique_ptr<AlarmSource>>& AlarmSources() = 0;
    virtual AlarmEnvironment& Alarms() = 0;

    virtual bool IsRunning() const = 0;
    virtual bool IsActive() const = 0;
    virtual void SetActive(bool active) = 0;
    // The objects are loaded (only then may a save run; a standby's lists are empty).
    virtual bool AlarmThreadsStarted() const = 0;
    virtual ThreadCounter& RedundancyThreads() = 0;
    // Under the alarm data lock: every client hears that this server is standby; true when
    // there was anybody to tell.
    virtual bool TellClientsStandby() = 0;
};

}  // namespace heraldon
