// The object block and the status block: how one alarm object travels from the server to
// a client (PACKET_TYPE_ALARM, PACKET_TYPE_ALARM_STATUS). Field encoding as in
// client_protocol.h; times are the low 32 bits of the stored 64-bit values.
//
//   object block   int32 handle; int32 Version; string Tag (as shown: the source's tag
//                  prefix, then the tag); strings Name, Description, SmallComment, Help,
//                  SumState; int32 Area, Category, Privilege, SCADAHandle; strings
//                  Custom1..Custom8; string PagingGrp; then the status block
//   status block   int32 ActiveTime, InActiveTime, AckedTime, DisabledTime,
//                  DisabledExpireTime; strings LastAckedBy, LastDisabledBy; int32
//                  RepeatedSinceLastAck, State, ActiveMillisecond, InActiveMillisecond, Paging,
//                  LastEventTime, LastEventMillisecond
//   PACKET_TYPE_ALARM         the object block
//   PACKET_TYPE_ALARM_STATUS  int32 handle; the status block
//
// The encoders are templates over any record with these field names, so the server encodes
// its AlarmObject directly and a test or fake server encodes the plain structs below; there
// is one encoding either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/client_protocol.h"

namespace protocol {

struct StatusBlock {
    int32_t ActiveTime = 0;  // local wall-clock seconds, low 32 bits
    int32_t InActiveTime = 0;
    int32_t AckedTime = 0;
    int32_t DisabledTime = 0;
    int32_t DisabledExpireTime = 0;  // UTC seconds
    std::string LastAckedBy;         // 8-bit text as sent
    std::string LastDisabledBy;
    int32_t RepeatedSinceLastAck = 0;
    int32_t State = 0;
    int32_t ActiveMillisecond = 0;
    int32_t InActiveMillisecond = 0;
    int32_t Paging = 0;
    int32_t LastEventTime = 0;
    int32_t LastEventMillisecond = 0;

    bool operator==(const StatusBlock&) const = default;
};

struct ObjectBlock {
    int32_t Handle = 0;
    int32_t Version = 0;
    std::string Tag;  // with the source's tag prefix
    std::string Name;
    std::string Description;
    std::string SmallComment;
    std::string Help;
    std::string SumState;
    int32_t Area = 0;
    int32_t Category = 0;
    int32_t Privilege = 0;
    int32_t SCADAHandle = 0;
    std::string Custom[8];
    std::string PagingGrp;
    StatusBlock Status;

    bool operator==(const ObjectBlock&) const = default;
};

// The text of a field: a zero-terminated fixed-size record field or a string.
template <size_t N>
std::string_view BlockText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}
inline std::string_view BlockText(std::string_view text) { return text; }

template <class T>
int32_t BlockLow32(T value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

template <class Status>
void AppendStatusBlock(ClientPacketBuilder& b, const Status& s) {
    b.Int32(BlockLow32(s.ActiveTime)).Int32(BlockLow32(s.InActiveTime)).Int32(BlockLow32(s.AckedTime));
    b.Int32(BlockLow32(s.DisabledTime)).Int32(BlockLow32(s.DisabledExpireTime));
    b.String(BlockText(s.LastAckedBy)).String(BlockText(s.LastDisabledBy));
    b.Int32(s.RepeatedSinceLastAck).Int32(s.State).Int32(s.ActiveMillisecond);
    b.Int32(s.InActiveMillisecond).Int32(s.Paging).Int32(BlockLow32(s.LastEventTime));
    b.Int32(s.LastEventMillisecond);
}

// The object block's fields before its status block; shownTag is the tag with the
// source's prefix.
template <class Alarm>
void AppendObjectFields(ClientPacketBuilder& b, int32_t handle, std::string_view shownTag,
                        const Alarm& a) {
    b.Int32(handle).Int32(a.Version).String(shownTag);
    b.String(BlockText(a.Name)).String(BlockText(a.Description)).String(BlockText(a.SmallComment));
    b.String(BlockText(a.Help)).String(BlockText(a.SumState));
    b.Int32(a.Area).Int32(a.Category).Int32(a.Privilege).Int32(static_cast<int32_t>(a.SCADAHandle));
    for (const auto& custom : a.Custom) b.String(BlockText(custom));
    b.String(BlockText(a.PagingGrp));
}

// Payloads of PACKET_TYPE_ALARM and PACKET_TYPE_ALARM_STATUS, built in the buffer sizes
// the server has always used (kAlarmPacketBuffer, kStatusPacketBuffer).
std::string EncodeAlarmPacket(const ObjectBlock& block);
std::string EncodeAlarmStatusPacket(int32_t handle, const StatusBlock& status);

// Each reads its fields in order and returns false, leaving the target unchanged, for a
// payload that is too short or whose counts run past its end. Bytes after the block are
// left for the caller.
bool ReadStatusBlock(ClientPayloadReader& reader, StatusBlock& status);
bool DecodeAlarmPacket(const uint8_t* payload, size_t size, ObjectBlock& block);
bool DecodeAlarmStatusPacket(const uint8_t* payload, size_t size, int32_t& handle, StatusBlock& status);

}  // namespace protocol
