// Which server of the pair is active: start-up, the partner's status, the role evaluation
// and the tick.

#include "platform/clock.h"
#include "server/alarms/alarm_events.h"
#include "server/alarms/alarm_state.h"
#include "server/base/log.h"
#include "server/net/wire.h"
#include "server/redundancy/redundancy.h"

namespace heraldon {

using namespace redundancy;

namespace {

constexpr const char* kPrimaryTag = "Klaxora Primary Server";
constexpr const char* kSecondaryTag = "Klaxora Secondary Server";

// Sends one system alarm event for the given tag and returns true only when RaiseSystemAlarm
// yields an alarm object; callers store that result so the same event is not sent again on every
// evaluation.
bool ServerFailedAlarm(RedundancyContext& context, int32_t eventType, const char* tag) {
    // This compares pointers, not text, so only the two constants above pick the primary
    // description.
    const char* description = tag == kPrimaryTag ? "The primary server has failed" : "The secondary server has failed";
    return RaiseSystemAlarm(context.Alarms(), eventType, tag, "Server failed", description, context.SystemAlarmCategory(),
                            context.SystemAlarmArea(), "") != nullptr;
}

// "host:port", the port required.
bool SplitAddress(const std::string& text, std::string& host, uint16_t& port) {
    // Only the first colon splits: "backup:5000" gives host "backup" and port 5000, while "a:b:80"
    // leaves strtol parsing "b:80", which yields 0 and is rejected.
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    long value = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    if (value <= 0 || value > 65535 || host.empty()) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

void Redundancy::Start() {
    const RedundancyConfig& config = context_.RedundancySettings();
    // A serverType_ of 0 means stand-alone; every later step tests it, and it can still drop to 0
    // below.
    serverType_.store(config.serverType);
    Log("Redundancy threads are starting and will try to find the redundant counterpart");
    Log("Starting Redundancy Client Thread");
    // Both a malformed address and a host that resolves to nothing leave partnerAddresses_ empty,
    // which turns redundancy off.
    if (SplitAddress(config.remoteServer, partnerHost_, partnerPort_)) {
        partnerAddresses_ = platform::net::Resolve(partnerHost_);
        if (partnerAddresses_.empty()) Log("Bad address '%s', it can not be resolved", partnerHost_.c_str());
    }
    if (partnerAddresses_.empty()) {
        Log("No valid Redundancy Server address is found or could be resolved. Redundancy will be disabled.");
        serverType_.store(0);
    }
    if (ServerType() == 0) {
        Log("Running as Stand Alone Server - redundancy disabled (thread id 0x%lx)",
            static_cast<unsigned long>(pthread_self()));
        firstAttemptDone_.store(1);
        return;
    }
    ThreadCounter& counter = context_.RedundancyThreads();
    // If the client thread cannot start, redundancy is turned off and neither the keep-alive
    // thread nor the server thread is started.
    if (!StartCounted(counter, clientThread_, "redundancy client", [this] { ClientThread(); })) {
        serverType_.store(0);
        return;
    }
    StartCounted(counter, keepAliveThread_, "redundancy keep-alive", [this] { KeepAliveThread(); });
    // The loop polls in 100 ms steps until the first attempt is reported, redundancy is switched
    // off, or connectTimeout has passed; with connectTimeout 1000, waited runs 0 to 1000, so there
    // are at most 11 sleeps.
    for (int waited = 0; !firstAttemptDone_.load() && ServerType() != 0 && waited <= config.connectTimeout;
         waited += 100) {
        platform::clock::SleepMs(100);
    }
    // Forced to done after the wait, so the first attempt counts as over even when it timed out.
    firstAttemptDone_.store(1);
    if (ServerType() != 0 && databasesRequested_.load()) {
        // The loop adds 100 ms per sleep and gives up once the count reaches 30000, about 30 s. It
        // ends earlier once the databases are complete or the server stops running.
        transferIdleMs_.store(0);
        while (!databasesComplete_.load() && transferIdleMs_.load() < 30000 && context_.IsRunning()) {
            platform::clock::SleepMs(100);
            transferIdleMs_.fetch_add(100);
        }
        if (databasesComplete_.load()) {
            Log("Retrieved databases from our redundant counterpart - continuing...");
            InstallReceivedFiles();
        } else {
            Log("Did not succeed to receive databases from our redundant counterpart - continuing anyway");
        }
    } else {
        Log("Initially failed to contact our redundant counterpart - continuing...");
    }
    // The server thread starts only after the database transfer has ended or been given up.
    StartCounted(counter, serverThread_, "redundancy server", [this] { ServerThread(); });
}

void Redundancy::HandleServerStatus(const uint8_t* payload, size_t size) {
    // Fields are read in wire order: version, type, active, reserved, id. The reserved field is
    // read only to step past it.
    net::ClientPayloadReader r(payload, size);
    int32_t version = 0, type = 0, active = 0, reserved = 0, id = 0;
    r.Int32(version);
    r.Int32(type);
    r.Int32(active);
    r.Int32(reserved);
    r.Int32(id);
    bool standAlone = false;
    // A payload too short to read (Ok false) is handled like a version mismatch.
    if (!r.Ok() || version != kProtocolVersion) {
        Log("Protocol version from redundant counterpart is mismatching, different program versions? We "
            "will run as standalone server.");
        client_.closed.store(1);
        client_.socket.Shutdown();
        serverType_.store(0);
        firstAttemptDone_.store(1);
    }
    partnerType_.store(type);
    partnerActive_.store(active);
    // EvaluateRole counts the partner as alive only once this flag is set.
    statusReceived_.store(1);
    // A matching instance id means the client connection reached this very process.
    if (id == static_cast<int32_t>(context_.InstanceId())) {
        Log("The redundant counterpart seems to be this server, are the addresses really different in the "
            "INI-files? We will run as standalone server.");
        client_.closed.store(1);
        client_.socket.Shutdown();
        serverType_.store(0);
        firstAttemptDone_.store(1);
        standAlone = true;
    }
    // The type tie-break runs once per run. For example, if both servers are configured as type 1
    // with own id 7 and partner id 4, this side becomes 1 and the partner, doing the same
    // comparison, becomes 2. Equal ids were caught above.
    if (!standAlone && !typeCompared_.load() && ServerType() != 0) {
        if (type == ServerType()) {
            bool larger = static_cast<int32_t>(context_.InstanceId()) > id;
            serverType_.store(larger ? 1 : 2);
            Log(larger ? "Both servers are set as same server type (%s)! We will run as primary."
                       : "Both servers are set as same server type (%s)! We will run as secondary.",
                type == 1 ? "Primary" : "Standby");
        }
        typeCompared_.store(1);
    }
    // Before the databases are complete, the status is only recorded and no role is decided.
    if (databasesComplete_.load()) EvaluateRole();
}

void Redundancy::EvaluateRole() {
    // roleLock_ serializes evaluations from Tick and from the status handler, guarding the alarm
    // flags and loggedRole_.
    std::lock_guard<std::mutex> roles(roleLock_);
    int type = ServerType();
    // A stopping server is nobody's active server any more.
    bool active = context_.IsRunning();
    // The primary's own inactive event is retried on each evaluation until it is sent once.
    if (type == 1 && !primaryClearedAtStart_) {
        primaryClearedAtStart_ = ServerFailedAlarm(context_, kEventInActive, kPrimaryTag);
    }
    if (type != 0 && context_.IsRunning()) {
        // A connect can complete in the kernel of a frozen partner: the partner lives only
        // once it has sent its status on this connection.
        bool linked = client_.Open() && statusReceived_.load();
        if (linked) {
            // A linked secondary yields to an active partner. A linked primary that is not yet
            // active stays standby while its server link is closed. Without a link, a running
            // server is active.
            if (type == 2 && partnerActive_.load()) active = false;
            if (type == 1 && !context_.IsActive() && !server_.Open()) active = false;
        }
        int role = active ? 1 : 0;
        if (role != loggedRole_) {
            Log(active ? "We are the active server" : "We are the standby server");
            loggedRole_ = role;
        }
        const char* partnerTag = type == 1 ? kSecondaryTag : kPrimaryTag;
        const char* ownTag = type == 1 ? kPrimaryTag : kSecondaryTag;
        // failedRaised_ and failedCleared_ make each link transition send its events once. Losing
        // the link raises the partner-failed event and sends this server's own inactive event;
        // regaining it sends the partner's inactive event.
        if (!linked) {
            if (!failedRaised_ && ServerFailedAlarm(context_, kEventActive, partnerTag)) {
                failedRaised_ = true;
                ServerFailedAlarm(context_, kEventInActive, ownTag);
            }
            failedCleared_ = false;
        } else {
            if (!failedCleared_) failedCleared_ = ServerFailedAlarm(context_, kEventInActive, partnerTag);
            failedRaised_ = false;
        }
    }
    // The active flag changes under the alarm data lock, so alarm handling never sees it change
    // midway.
    std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
    bool wasActive = context_.IsActive();
    context_.SetActive(active);
    if (!active) {
        if (context_.TellClientsStandby()) platform::clock::SleepMs(100);
        // Going back to standby after having been active: the partner's data wins.
        if (wasActive && type != 0 && client_.Open() && context_.IsRunning()) RequestAllFiles();
    }
}

void Redundancy::Tick(int elapsedMs) {
    if (ServerType() == 0) return;
    // tickMs_ accumulates elapsed time. With keepAliveInterval 1000 and ticks of 300, the periodic
    // work runs on the fourth tick (1200 > 1000) and the count restarts from 0.
    tickMs_ += elapsedMs;
    if (tickMs_ > context_.RedundancySettings().keepAliveInterval) {
        tickMs_ = 0;
        // A standby has no source threads: commit what the fragments wrote, and install the
        // active partner's files once they are all here and nothing uses ours.
        std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
        if (installPending_.load() && databasesComplete_.load() && !context_.IsActive()) {
            InstallReceivedFiles();
        }
        // Object files are synced only while the alarm threads have not started. flushNeeded is
        // cleared for every source, even when its file is not open.
        if (!context_.AlarmThreadsStarted()) {
            for (auto& source : context_.AlarmSources()) {
                if (source->flushNeeded && source->objectFile.IsOpen()) source->objectFile.Sync();
                source->flushNeeded = 0;
            }
        }
    }
    // Roles are evaluated on every tick, not only when the interval has passed.
    EvaluateRole();
}

void Redundancy::Stop() {
    // Redundancy may have been turned off during the run (a partner of another version):
    // its threads still have to be woken, so the sockets are shut down in any case.
    if (ServerType() != 0 && server_.Open()) {
        // The final status is sent only while redundancy is on and the server link is open.
        SendStatus();
        // Give the last status its moment on the wire before the link closes: the partner
        // takes over at once instead of waiting for the link to break.
        platform::clock::SleepMs(100);
    }
    // Each closed flag is set before its socket is shut down, so a thread woken by the shutdown
    // already sees the link as closed.
    client_.closed.store(1);
    client_.socket.Shutdown();
    server_.closed.store(1);
    server_.socket.Shutdown();
    listener_.Stop();
}

}  // namespace heraldon
