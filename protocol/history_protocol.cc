/*
 * Encodes and decodes the history request, statistics request, statistics and history record
 * payloads. Each decoder reads all fields into a local value with one ClientPayloadReader and
 * checks Ok() once. Only then does it store the result in the caller's object, so a failed decode
 * leaves the caller's data as it was. The server side cuts request filters to kRequestFilterMax.
 */
#include "protocol/history_protocol.h"

#include <algorithm>

#include "protocol/client_protocol.h"

namespace protocol {

std::string EncodeHistoryRequest(const HistoryRequest& q) {
    ClientPacketBuilder b;
    b.Int32(q.sourceIndex).Int32(q.handle).String(q.tagFilter).String(q.areaFilter);
    b.Int32(q.withComments).Int32(q.from).Int32(q.to);
    return b.Payload();
}

bool DecodeHistoryRequest(const uint8_t* payload, size_t size, HistoryRequest& request) {
    ClientPayloadReader r(payload, size);
    HistoryRequest q;
    r.Int32(q.sourceIndex);
    r.Int32(q.handle);
    r.String(q.tagFilter, kRequestFilterMax);
    r.String(q.areaFilter, kRequestFilterMax);
    r.Int32(q.withComments);
    r.Int32(q.from);
    r.Int32(q.to);
    if (!r.Ok()) return false;
    request = std::move(q);
    return true;
}

std::string EncodeStatisticsRequest(const StatisticsRequest& q) {
    ClientPacketBuilder b;
    b.Int32(q.reserved).Int32(q.handle).String(q.tagFilter).String(q.areaFilter);
    return b.Payload();
}

bool DecodeStatisticsRequest(const uint8_t* payload, size_t size, StatisticsRequest& request) {
    ClientPayloadReader r(payload, size);
    StatisticsRequest q;
    r.Int32(q.reserved);
    r.Int32(q.handle);
    r.String(q.tagFilter, kRequestFilterMax);
    r.String(q.areaFilter, kRequestFilterMax);
    if (!r.Ok()) return false;
    request = std::move(q);
    return true;
}

int64_t AlarmStatistics::HourSum() const {
    int64_t sum = 0;
    // Summed in 64 bits so that many large int32 counts cannot overflow the total.
    for (int32_t n : hours) sum += n;
    return sum;
}

int64_t AlarmStatistics::DaySum(int dayCount) const {
    int64_t sum = 0;
    // Only the first dayCount days are added, capped at kDays. For example, dayCount 3 adds
    // days[0..2], and zero or a negative count returns 0.
    for (int d = 0; d < std::min(dayCount, kDays); ++d) sum += days[d];
    return sum;
}

std::string EncodeStatistics(const AlarmStatistics& s) {
    ClientPacketBuilder b;
    b.Int32(s.handle).Int32(s.total);
    // The arrays go out element by element with no count, so both ends must agree on their sizes;
    // DecodeStatistics reads them back in the same order.
    for (int32_t n : s.hours) b.Int32(n);
    for (int32_t n : s.days) b.Int32(n);
    return b.Payload();
}

bool DecodeStatistics(const uint8_t* payload, size_t size, AlarmStatistics& stats) {
    ClientPayloadReader r(payload, size);
    AlarmStatistics out;
    r.Int32(out.handle);
    r.Int32(out.total);
    for (int32_t& n : out.hours) r.Int32(n);
    for (int32_t& n : out.days) r.Int32(n);
    if (!r.Ok()) return false;
    stats = out;
    return true;
}

std::string EncodeHistoryRecord(const HistoryRecord& h) {
    // Built in the history packet buffer, so a user or comment too long for the space left goes
    // out with count 0 and is dropped, not cut.
    ClientPacketBuilder b(kHistoryPacketBuffer);
    b.Int32(h.handle).Int32(h.time).Int32(h.millisecond).Int32(h.eventType);
    b.String(h.user).String(h.comment);
    return b.Payload();
}

bool DecodeHistoryRecord(const uint8_t* payload, size_t size, HistoryRecord& record) {
    ClientPayloadReader r(payload, size);
    HistoryRecord out;
    r.Int32(out.handle);
    r.Int32(out.time);
    r.Int32(out.millisecond);
    r.Int32(out.eventType);
    r.String(out.user);
    r.String(out.comment);
    if (!r.Ok()) return false;
    record = std::move(out);
    return true;
}

}  // namespace protocol
