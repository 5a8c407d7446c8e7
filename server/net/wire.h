// The shared wire formats (protocol/) as the server uses them: inside heraldon::net (and
// as net:: from the rest of the server) and inside heraldon::redundancy their names need no
// prefix of their own.
#pragma once

#include "protocol/alarm_block.h"
#include "protocol/client_protocol.h"
#include "protocol/common_filter.h"
#include "protocol/frame.h"
#include "protocol/history_protocol.h"
#include "protocol/redundancy_protocol.h"
#include "protocol/source_protocol.h"

namespace heraldon::net {
using namespace ::protocol;
}  // namespace heraldon::net

namespace heraldon::redundancy {
using namespace ::protocol::redundancy;
}  // namespace heraldon::redundancy
