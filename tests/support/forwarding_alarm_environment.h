// An AlarmEnvironment that hands everything on to another one: a test overrides the calls
// it wants to watch and calls the base to keep the server working as before.
#pragma once

#include "server/alarms/alarm_environment.h"

namespace testing_support {

class ForwardingAlarmEnvironment : public heraldon::AlarmEnvironment {
public:
    explicit ForwardingAlarmEnvironment(heraldon::AlarmEnvironment& next) : next_(next) {}

    bool AlarmThreadsStarted() const override { return next_.AlarmThreadsStarted(); }
    heraldon::FairRecursiveMutex& AlarmDataLock() override { return next_.AlarmDataLock(); }
    std::vector<std::unique_ptr<heraldon::AlarmSource>>& AlarmSources() override { return next_.AlarmSources(); }
    heraldon::AlarmRules Rules() const override { return next_.Rules(); }
    void ObjectChanged(heraldon::AlarmSource& s, heraldon::AlarmObject& o) override { next_.ObjectChanged(s, o); }
    void TextEvent(heraldon::AlarmSource& s, heraldon::AlarmObject& o, int32_t type) override {
        next_.TextEvent(s, o, type);
    }
    void HistoricEvent(heraldon::AlarmSource& s, heraldon::AlarmObject& o, int32_t type) override {
        next_.HistoricEvent(s, o, type);
    }
    void CommandToSource(heraldon::AlarmSource& s, uint32_t packetType, std::string_view payload) override {
        next_.CommandToSource(s, packetType, payload);
    }

private:
    heraldon::AlarmEnvironment& next_;
};

}  // namespace testing_support
