/*
 * Builds server frames for tests by filling a ClientPacketBuilder and wrapping its payload with
 * EncodeFrame, and takes apart what the control wrote: SplitFrames cuts the byte stream into typed
 * payloads, and ReadString and ReadInt32 walk one payload through an offset the caller keeps
 * between calls.
 */
#include "client/core/testing/server_packets.h"

#include "protocol/client_protocol.h"
#include "protocol/frame.h"
#include "protocol/little_endian.h"

namespace alarmcore::testing {

namespace P = protocol;

std::string Frame(uint32_t type, std::string_view payload) { return P::EncodeFrame(type, payload); }

std::string WelcomeFrame(const std::vector<SourceEntry>& sources, int32_t keepAliveMs, int32_t version) {
    P::ClientPacketBuilder b;
    // The text, the version, two zero fields and the keep-alive come first; then the source count
    // and, for each source, name, description, index and 0 or 1 for enabled and running.
    b.String("Welcome as client to Scadix Heraldon\n").Int32(version).Int32(0).Int32(0).Int32(keepAliveMs);
    b.Int32(static_cast<int32_t>(sources.size()));
    for (const SourceEntry& s : sources) {
        b.String(s.name).String(s.description).Int32(s.index).Int32(s.enabled ? 1 : 0).Int32(s.running ? 1 : 0);
    }
    return Frame(P::PACKET_TYPE_WELCOME, b.Payload());
}

std::string ServerInfoFrame(int32_t filesFlag) {
    P::ClientPacketBuilder b;
    b.String("/var/lib/Norvane/Heraldon/").Int32(42).Int32(filesFlag);
    return Frame(P::PACKET_TYPE_SERVER_INFO, b.Payload());
}

std::string FileFrames(std::string_view text, size_t chunk) {
    P::ClientPacketBuilder begin;
    begin.Int32(static_cast<int32_t>(text.size())).String("file");
    std::string out = Frame(P::PACKET_TYPE_FILE_BEGIN, begin.Payload());
    // Each data frame carries its piece's offset and 16-bit length: 70 bytes with chunk 32 give
    // pieces at 0, 32 and 64 of 32, 32 and 6 bytes, while an empty text gives only the begin and
    // end frames.
    for (size_t at = 0; at < text.size(); at += chunk) {
        std::string_view piece = text.substr(at, chunk);
        P::ClientPacketBuilder b;
        b.Int32(static_cast<int32_t>(at)).UInt16(static_cast<uint16_t>(piece.size())).Raw(piece);
        out += Frame(P::PACKET_TYPE_FILE_DATA, b.Payload());
    }
    return out + Frame(P::PACKET_TYPE_FILE_END);
}

std::string AlarmFrame(const P::ObjectBlock& block) {
    return Frame(P::PACKET_TYPE_ALARM, P::EncodeAlarmPacket(block));
}

std::string StatusFrame(int32_t handle, const P::StatusBlock& status) {
    return Frame(P::PACKET_TYPE_ALARM_STATUS, P::EncodeAlarmStatusPacket(handle, status));
}

P::ObjectBlock SampleAlarm(int32_t handle, const std::string& tag, int32_t state) {
    P::ObjectBlock b;
    b.Handle = handle;
    b.Version = 1;
    b.Tag = tag;
    b.Name = tag + " name";
    b.Description = "Description of " + tag;
    b.Area = 1;
    b.Category = 2;
    b.Status.State = state;
    b.Status.ActiveTime = 1700000000;
    b.Status.ActiveMillisecond = 5;
    b.Status.LastEventTime = 1700000000;
    return b;
}

std::vector<SentPacket> SplitFrames(std::string_view bytes) {
    std::vector<SentPacket> out;
    size_t at = 0;
    // The length sits at the header's start and the type four bytes on; at only moves past frames
    // that fit, so the subtraction cannot wrap, and a trailing partial frame ends the loop.
    while (bytes.size() - at >= P::kFrameHeaderSize) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        uint32_t length = P::GetU32(p);
        if (bytes.size() - at - P::kFrameHeaderSize < length) break;
        out.push_back({P::GetU32(p + 4), std::string(bytes.substr(at + P::kFrameHeaderSize, length))});
        at += P::kFrameHeaderSize + length;
    }
    return out;
}

std::string ReadString(std::string_view payload, size_t& at) {
    // Two little-endian length bytes, then the text; with fewer than two bytes left it returns
    // empty and leaves at where it was, as ReadInt32 does when it returns 0.
    if (payload.size() < at + 2) return {};
    size_t n = P::GetU16(reinterpret_cast<const uint8_t*>(payload.data()) + at);
    at += 2;
    std::string out(payload.substr(at, n));
    at += n;
    return out;
}

int32_t ReadInt32(std::string_view payload, size_t& at) {
    if (payload.size() < at + 4) return 0;
    int32_t v = P::GetI32(reinterpret_cast<const uint8_t*>(payload.data()) + at);
    at += 4;
    return v;
}

}  // namespace alarmcore::testing
