// What a server sends to the control, built by hand for tests: whole frames, ready to be
// delivered on a FakeTcpClient. And the frames the control wrote, taken apart again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/alarm_model.h"
#include "protocol/alarm_block.h"

namespace alarmcore::testing {

std::string Frame(uint32_t type, std::string_view payload = {});

std::string WelcomeFrame(const std::vector<SourceEntry>& sources, int32_t keepAliveMs = 0,
                         int32_t version = 11);
std::string ServerInfoFrame(int32_t filesFlag = 1);
// FILE_BEGIN, the text in chunks of at most chunk bytes, FILE_END.
std::string FileFrames(std::string_view text, size_t chunk = 32767);
std::string AlarmFrame(const protocol::ObjectBlock& block);
std::string StatusFrame(int32_t handle, const protocol::StatusBlock& status);

// A plain alarm for tests: handle, tag, state; the rest fixed.
protocol::ObjectBlock SampleAlarm(int32_t handle, const std::string& tag, int32_t state);

struct SentPacket {
    uint32_t type = 0;
    std::string payload;
};
// Every whole frame in bytes; the rest is ignored.
std::vector<SentPacket> SplitFrames(std::string_view bytes);
// The texts and numbers of a payload, read as the catalogue lays them out.
std::string ReadString(std::string_view payload, size_t& at);
int32_t ReadInt32(std::string_view payload, size_t& at);

}  // namespace alarmcore::testing
