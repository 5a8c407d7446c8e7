/*
 * Encodes and decodes the common filter packets as two count-prefixed strings each. Client and
 * server read the same layout but cut the texts at different lengths.
 */
#include "protocol/common_filter.h"

#include "protocol/client_protocol.h"

namespace protocol {

std::string EncodeSetCommonFilter(std::string_view name, std::string_view definition) {
    ClientPacketBuilder b;
    b.String(name).String(definition);
    return b.Payload();
}

std::string EncodeDeleteCommonFilter(std::string_view name) {
    ClientPacketBuilder b;
    // A delete still sends the second string, empty, so the server can decode it with the same
    // two-string reader.
    b.String(name).String("");
    return b.Payload();
}

bool DecodeCommonFilterRequest(const uint8_t* payload, size_t size, CommonFilter& out) {
    ClientPayloadReader r(payload, size);
    r.String(out.name, kCommonFilterNameMax);
    r.String(out.definition, kCommonFilterDefinitionMax);
    return r.Ok();
}

std::string EncodeCommonFilterEntry(std::string_view name, std::string_view definition) {
    ClientPacketBuilder b(kCommonFilterPacketBuffer);
    b.String(name).String(definition.substr(0, kCommonFilterServedMax));
    return b.Payload();
}

bool DecodeCommonFilterEntry(const uint8_t* payload, size_t size, CommonFilter& out) {
    ClientPayloadReader r(payload, size);
    r.String(out.name);
    r.String(out.definition);
    return r.Ok();
}

}  // namespace protocol
