/*
 * Encodes and decodes the two alarm payloads from the plain ObjectBlock and StatusBlock. Encoding
 * goes through the template appenders in the header, so these structs lay out exactly as any other
 * record encoded with them. The decoders read each field in layout order into a local copy and
 * hand it to the caller only after the reader reports no error, so a short or damaged payload
 * leaves the caller's target unchanged.
 */
#include "protocol/alarm_block.h"

#include <utility>

namespace protocol {

std::string EncodeAlarmPacket(const ObjectBlock& block) {
    ClientPacketBuilder b(kAlarmPacketBuffer);
    AppendObjectFields(b, block.Handle, block.Tag, block);
    AppendStatusBlock(b, block.Status);
    return std::move(b.Payload());
}

std::string EncodeAlarmStatusPacket(int32_t handle, const StatusBlock& status) {
    ClientPacketBuilder b(kStatusPacketBuffer);
    b.Int32(handle);
    AppendStatusBlock(b, status);
    return std::move(b.Payload());
}

bool ReadStatusBlock(ClientPayloadReader& r, StatusBlock& status) {
    StatusBlock s;
    r.Int32(s.ActiveTime);
    r.Int32(s.InActiveTime);
    r.Int32(s.AckedTime);
    r.Int32(s.DisabledTime);
    r.Int32(s.DisabledExpireTime);
    r.String(s.LastAckedBy);
    r.String(s.LastDisabledBy);
    r.Int32(s.RepeatedSinceLastAck);
    r.Int32(s.State);
    r.Int32(s.ActiveMillisecond);
    r.Int32(s.InActiveMillisecond);
    r.Int32(s.Paging);
    r.Int32(s.LastEventTime);
    r.Int32(s.LastEventMillisecond);
    // Fields are read in the order AppendStatusBlock writes them, and one Ok() check after the
    // last read decides whether s is copied out.
    if (!r.Ok()) return false;
    status = std::move(s);
    return true;
}

bool DecodeAlarmPacket(const uint8_t* payload, size_t size, ObjectBlock& block) {
    ClientPayloadReader r(payload, size);
    ObjectBlock out;
    r.Int32(out.Handle);
    r.Int32(out.Version);
    r.String(out.Tag);
    r.String(out.Name);
    r.String(out.Description);
    r.String(out.SmallComment);
    r.String(out.Help);
    r.String(out.SumState);
    r.Int32(out.Area);
    r.Int32(out.Category);
    r.Int32(out.Privilege);
    r.Int32(out.SCADAHandle);
    // The eight Custom strings come in array order, as the loop in AppendObjectFields writes them.
    for (std::string& custom : out.Custom) r.String(custom);
    r.String(out.PagingGrp);
    if (!ReadStatusBlock(r, out.Status)) return false;
    block = std::move(out);
    return true;
}

bool DecodeAlarmStatusPacket(const uint8_t* payload, size_t size, int32_t& handle, StatusBlock& status) {
    ClientPayloadReader r(payload, size);
    int32_t h = 0;
    r.Int32(h);
    StatusBlock s;
    if (!ReadStatusBlock(r, s)) return false;
    // The handle is assigned only together with the status, so a failed read leaves both
    // untouched.
    handle = h;
    status = std::move(s);
    return true;
}

}  // namespace protocol
