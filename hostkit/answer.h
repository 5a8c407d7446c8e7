// The answer of GetData and GetVersion: a 256-byte buffer per calling thread, so that a
// worker or another host thread never changes the text a script is reading. The answer
// stays valid until the next GetData or GetVersion on the same thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace hostkit {

inline constexpr size_t kAnswerBufferSize = 256;
inline constexpr size_t kMaxAnswerLength = 254;

// Copies text (cut to kMaxAnswerLength characters, and at a zero byte) into this thread's
// buffer and returns the buffer.
const char* Answer(std::string_view text);

}  // namespace hostkit
