// Ping: one ICMP echo request to a host, in a worker thread of its own, reported through a
// task slot. Results in the slot:
//   "-1"  the worker did not start (the initial value)
//   "-2"  the worker started; stays when no ICMP socket can be had or the host does not
//         resolve
//   "a.b.c.d"  a host name resolved to this address; replaced by the outcome below
//   "0"   an echo request went out (or could not be sent) and no valid reply came back
//         within the time-out
//   "1"   a valid echo reply arrived
//
// The echo goes through a datagram ICMP socket ("ping socket", allowed to the groups in
// net.ipv4.ping_group_range) and, when that is refused, through a raw socket (root or
// CAP_NET_RAW).
#pragma once

#include <cstdint>
#include <string>

#include "hostkit/task_table.h"

namespace hostkit {

// Starts the worker; the slot number, or -1 when every slot is taken or the thread could
// not be started (the slot is then free again).
int StartPing(TaskTable& table, const std::string& host, int timeoutSeconds);

// The worker itself, run on the worker's thread.
void RunPing(TaskTable& table, const TaskTable::Ticket& ticket, const std::string& host, int timeoutSeconds);

// A time-out of 0 or less counts as one second; computed in 64 bits, so no count of
// seconds overflows.
int64_t PingTimeoutMs(int timeoutSeconds);

// The 59 characters every echo request carries.
extern const char kEchoPayload[];
inline constexpr size_t kEchoPayloadSize = 59;

enum class EchoSocket { None, Datagram, Raw };
// Which kind of ICMP socket this process can open now.
EchoSocket AvailableEchoSocket();

}  // namespace hostkit
