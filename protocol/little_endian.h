// Little-endian integers, the one byte order of every Klaxora wire format and data file:
// byte 0 holds the lowest 8 bits. No alignment is assumed; a field may start at any byte.
// These are the only helpers that turn integers into bytes and back; formats say where a
// field lies, these say how its bytes read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace protocol {

// The low `size` bytes (1 to 8) of value.
inline void PutLe(uint8_t* out, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// `size` bytes (1 to 8) as an unsigned number; the caller casts to the field's type.
inline uint64_t GetLe(const uint8_t* in, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

inline uint16_t GetU16(const uint8_t* in) { return static_cast<uint16_t>(GetLe(in, 2)); }
inline uint32_t GetU32(const uint8_t* in) { return static_cast<uint32_t>(GetLe(in, 4)); }
inline int32_t GetI32(const uint8_t* in) { return static_cast<int32_t>(GetU32(in)); }

inline void PutU16(uint8_t* out, uint16_t value) { PutLe(out, value, 2); }
inline void PutU32(uint8_t* out, uint32_t value) { PutLe(out, value, 4); }
inline void PutI32(uint8_t* out, int32_t value) { PutLe(out, static_cast<uint32_t>(value), 4); }

inline void AppendLe(std::string& out, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}
inline void AppendU16(std::string& out, uint16_t value) { AppendLe(out, value, 2); }
inline void AppendU32(std::string& out, uint32_t value) { AppendLe(out, value, 4); }

}  // namespace protocol
