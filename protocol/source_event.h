// An object or event packet of an Alarm Source (SOURCE_PACKET_TYPE_OBJECT 0x7210,
// SOURCE_PACKET_TYPE_EVENT 0x7280) decoded into a plain record. Byte layout: zero-terminated
// text fields (source_protocol.h) in this order:
//
//    1 event type (signed; absent: none)   2 SCADAHandle (unsigned; absent: 0)
//    3 Tag (text 79; absent: empty)        4 forced state (signed; absent: none)
//    5 Name  6 Description  7 Area  8 Category  9 Privilege  10 SmallComment  11 Help
//   12 SumState  13 InActiveTime  14 InActiveMillisecond  15 ActiveTime
//   16 ActiveMillisecond  17 AckedTime  18 AckedMillisecond  19 DisabledTime
//   20 DisabledMillisecond  21 DisabledExpireTime  22-29 Custom1..Custom8  30 Paging
//   31 PagingGrp  32 LastAckedBy  33 LastDisabledBy  34 LastEnabledBy
//
// Fields 5 to 34 overlay the alarm object: one that is absent or empty is left out (an
// empty optional) and leaves the object's value as it is; "null" is an empty text and no
// number. Times carry their low 32 bits; the object keeps its high 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/alarm_vocabulary.h"

namespace protocol {

// Texts are views into the payload: the record lives no longer than the packet's bytes.
struct SourceEvent {
    using Text = std::optional<std::string_view>;
    using Signed = std::optional<int32_t>;
    using Unsigned = std::optional<uint32_t>;

    int32_t eventType = kEventNone;
    uint32_t SCADAHandle = 0;
    std::string_view Tag;  // at most 79 characters
    int32_t forcedState = -1;  // -1: the state follows from the event

    Text Name, Description;
    Signed Area, Category, Privilege;
    Text SmallComment, Help, SumState;
    Unsigned InActiveTime, InActiveMillisecond, ActiveTime, ActiveMillisecond;
    Unsigned AckedTime, AckedMillisecond, DisabledTime, DisabledMillisecond;
    Unsigned DisabledExpireTime;
    Text Custom[8];
    Signed Paging;
    Text PagingGrp, LastAckedBy, LastDisabledBy, LastEnabledBy;
};

constexpr size_t kSourceTagChars = 79;

// Never fails: the reading rules of source_protocol.h give every field a meaning.
SourceEvent DecodeSourceEvent(const uint8_t* payload, size_t size);

}  // namespace protocol
