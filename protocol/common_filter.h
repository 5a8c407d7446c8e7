// The common filter packets of the client protocol, for both ends:
//   PACKET_TYPE_SET_COMMONFILTER     string name (255), string definition (255)
//   PACKET_TYPE_DELETE_COMMONFILTER  string name (255), string (ignored; sent empty)
//   PACKET_TYPE_COMMONFILTER         string name, string definition (the server serves at
//                                    most 511 characters, in a 1 024-byte packet buffer)
// A definition is "<field>=<expression>" (client/core/operator_filter.h); the server stores
// it without looking inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace protocol {

constexpr size_t kCommonFilterNameMax = 255;
constexpr size_t kCommonFilterDefinitionMax = 255;
constexpr size_t kCommonFilterServedMax = 511;
constexpr size_t kCommonFilterPacketBuffer = 1024;

struct CommonFilter {
    std::string name;
    std::string definition;
};

// Client to server.
std::string EncodeSetCommonFilter(std::string_view name, std::string_view definition);
std::string EncodeDeleteCommonFilter(std::string_view name);
// Either request, as the server reads it: texts beyond their limits are cut. False for a
// payload without both strings.
bool DecodeCommonFilterRequest(const uint8_t* payload, size_t size, CommonFilter& out);

// Server to client: one entry of the list.
std::string EncodeCommonFilterEntry(std::string_view name, std::string_view definition);
bool DecodeCommonFilterEntry(const uint8_t* payload, size_t size, CommonFilter& out);

}  // namespace protocol
