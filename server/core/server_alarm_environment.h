// The alarm logic's view of the running server: the alarm data lock, the sources and the
// rules from CHeraldon; clients, text feed, day files and source connections from
// server/net and server/store. Owned by CHeraldon; stateless apart from the server it
// stands for.
#pragma once

#include "server/alarms/alarm_environment.h"

namespace heraldon {

class CHeraldon;

class ServerAlarmEnvironment final : public AlarmEnvironment {
public:
    explicit ServerAlarmEnvironment(CHeraldon& server) : server_(server) {}

    bool AlarmThreadsStarted() const override;
    FairRecursiveMutex& AlarmDataLock() override;
    std::vector<std::unique_ptr<AlarmSource>>& AlarmSources() override;
    AlarmRules Rules() const override;

    void ObjectChanged(AlarmSource& source, AlarmObject& object) override;
    void TextEvent(AlarmSource& source, AlarmObject& object, int32_t eventType) override;
    void HistoricEvent(AlarmSource& source, AlarmObject& object, int32_t eventType) override;
    void CommandToSource(AlarmSource& source, uint32_t packetType, std::string_view payload) override;

private:
    CHeraldon& server_;
};

}  // namespace heraldon
