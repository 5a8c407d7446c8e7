// The history and statistics services of the client protocol, for both ends: the two
// requests a client sends and the two answers the server streams back (one packet per
// record, then an end packet without payload).
//
//   PACKET_TYPE_GET_HISTORY      int32 source index; int32 handle (-1 = none);
//                                string tag filter; string area filter; int32 with-comments
//                                flag; int32 from; int32 to
//   PACKET_TYPE_GET_STATISTICS   int32 reserved; int32 handle (-1 = all objects);
//                                string tag filter; string area filter
//   PACKET_TYPE_HISTORY          int32 handle; int32 time; int32 milliseconds; int32 event
//                                type; string user name; string comment
//   PACKET_TYPE_STATISTICS       int32 handle; int32 total; 24 x int32 hours; 90 x int32 days
//
// Times are local timestamps (local wall-clock seconds since 1970, see platform/clock.h):
// a request's from and to are compared with the stored event times as they are, so a
// client sends the wall-clock time it means, unshifted. 0 means "no limit".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace protocol {

// The filters of both requests: the server keeps at most this many bytes of each.
constexpr size_t kRequestFilterMax = 255;
// The buffer a history record is built in; a user name or comment that would not fit goes
// out empty (see ClientPacketBuilder).
constexpr size_t kHistoryPacketBuffer = 131096;

struct HistoryRequest {
    int32_t sourceIndex = -1;  // used when handle is -1; out of range = every source
    int32_t handle = -1;
    std::string tagFilter;
    std::string areaFilter;
    int32_t withComments = -1;
    int32_t from = 0;
    int32_t to = 0;
    bool operator==(const HistoryRequest&) const = default;
};
std::string EncodeHistoryRequest(const HistoryRequest& request);
bool DecodeHistoryRequest(const uint8_t* payload, size_t size, HistoryRequest& request);

struct StatisticsRequest {
    int32_t reserved = -1;
    int32_t handle = -1;
    std::string tagFilter;
    std::string areaFilter;
    bool operator==(const StatisticsRequest&) const = default;
};
std::string EncodeStatisticsRequest(const StatisticsRequest& request);
bool DecodeStatisticsRequest(const uint8_t* payload, size_t size, StatisticsRequest& request);

// The activation counters of one alarm object.
struct AlarmStatistics {
    static constexpr int kHours = 24;
    static constexpr int kDays = 90;
    int32_t handle = 0;
    int32_t total = 0;
    int32_t hours[kHours] = {};  // slot h: activations during local hour h of the last 24 hours
    int32_t days[kDays] = {};    // slot d: activations d days ago, 0 = today

    // Sums never overflow: 90 counts of int32 fit in 64 bits.
    int64_t HourSum() const;                 // the last 24 hours
    int64_t DaySum(int dayCount) const;      // slots 0 to dayCount - 1 (at most 90)
};
std::string EncodeStatistics(const AlarmStatistics& stats);
bool DecodeStatistics(const uint8_t* payload, size_t size, AlarmStatistics& stats);

// One stored event.
struct HistoryRecord {
    int32_t handle = 0;
    int32_t time = 0;  // low 32 bits of the local timestamp
    int32_t millisecond = 0;
    int32_t eventType = 0;
    std::string user;     // Windows-1252
    std::string comment;  // empty when none (or not asked for)
};
std::string EncodeHistoryRecord(const HistoryRecord& record);
bool DecodeHistoryRecord(const uint8_t* payload, size_t size, HistoryRecord& record);

}  // namespace protocol
