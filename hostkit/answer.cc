/*
 * Copies an answer into a thread_local buffer, cut at the first zero byte or at 254 characters,
 * whichever comes first.
 */
#include "hostkit/answer.h"

#include <algorithm>
#include <cstring>

namespace hostkit {

const char* Answer(std::string_view text) {
    thread_local char buffer[kAnswerBufferSize];
    text = text.substr(0, std::min(text.find('\0'), kMaxAnswerLength));
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
}

}  // namespace hostkit
