// The bytes of a stored file as a test builds and reads them: a field at its offset of the
// format's byte map, little-endian. Only the byte order is shared with the store (the one in
// protocol/little_endian.h, tested on its own); each test names its fields' offsets itself,
// so it checks the store against the byte map, not against the store's own offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/little_endian.h"

namespace testing_support {

using Bytes = std::string;

// The low size bytes of value at offset; a short b grows with zero bytes.
inline void PutLe(Bytes& b, size_t offset, uint64_t value, size_t size) {
    if (b.size() < offset + size) b.resize(offset + size, '\0');
    protocol::PutLe(reinterpret_cast<uint8_t*>(b.data()) + offset, value, size);
}

// size bytes at offset as an unsigned number; the caller checks that b holds them.
inline uint64_t GetLe(const Bytes& b, size_t offset, size_t size) {
    return protocol::GetLe(reinterpret_cast<const uint8_t*>(b.data()) + offset, size);
}

}  // namespace testing_support
