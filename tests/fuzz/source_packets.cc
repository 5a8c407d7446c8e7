// The Alarm Source link as a connected, identified source drives it: the framing of the
// receive loop and every packet an Alarm Source may send, with a client connected that is
// sent every object the packets produce.
//
// Input: a stream of frames (uint32 length, uint32 type, payload), handled in order as the
// connection thread would; then the whole input once more as a single payload, of the
// packet type its first byte picks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "server/net/client_connection.h"
#include "server/net/wire.h"
#include "server/net/source_connection.h"
#include "server/store/historic_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace heraldon;

fuzzing::LinkInstallation* g_installation = nullptr;
SourceConnection* g_source = nullptr;
ClientConnection* g_client = nullptr;
std::vector<fuzzing::SourceState> g_sourceStates;  // by source index
uint64_t g_inputs = 0;

constexpr uint32_t kPacketTypes[] = {
    net::SOURCE_PACKET_TYPE_IDENTIFY,    net::SOURCE_PACKET_TYPE_REFRESH_BEGIN,
    net::SOURCE_PACKET_TYPE_OBJECT,      net::SOURCE_PACKET_TYPE_REFRESH_END,
    net::SOURCE_PACKET_TYPE_OBJECT_REMOVED, net::SOURCE_PACKET_TYPE_EVENT,
    net::SOURCE_PACKET_TYPE_STATUS,      net::SOURCE_PACKET_TYPE_KEEPALIVE,
};

testing_support::FakeLinkContext& Links() { return g_installation->Context(); }

// A source connection identified as "Plant", as a real source opens every session.
void ConnectSource() {
    g_source = &Links().AddSource();
    static const char kIdentify[] = "12290\0" "12291\0" "Plant";
    HandleSourcePacket(*g_source, net::SOURCE_PACKET_TYPE_IDENTIFY,
                       reinterpret_cast<const uint8_t*>(kIdentify), sizeof kIdentify);
    g_source->queue.TakeAll();
    std::lock_guard<heraldon::FairRecursiveMutex> guard(Links().AlarmDataLock());
    if (g_source->source == nullptr) {
        std::fprintf(stderr, "the fuzz source was not accepted as 'Plant'\n");
        std::abort();
    }
}

// An identified list client without filters: it is sent every object.
void ConnectClient() {
    g_client = &Links().AddClient();
    std::lock_guard<heraldon::FairRecursiveMutex> guard(Links().AlarmDataLock());
    g_client->identified = 1;
    g_client->clientKind = net::kClientListView;
}

void StopEverything() { g_installation->Stop(); }

// Every input starts from the same server: empty sources, no day files, no user names,
// and connections that are open (a packet may have had one closed).
void ResetState() {
    bool reconnectSource = false, reconnectClient = false;
    {
        std::lock_guard<heraldon::FairRecursiveMutex> guard(Links().AlarmDataLock());
        reconnectSource = !g_source->SocketOpen() || g_source->source == nullptr;
        reconnectClient = !g_client->SocketOpen();
    }
    if (reconnectSource) {
        Links().Remove(*g_source);
        ConnectSource();
    }
    if (reconnectClient) {
        Links().Remove(*g_client);
        ConnectClient();
    }
    std::lock_guard<heraldon::FairRecursiveMutex> guard(Links().AlarmDataLock());
    auto& sources = Links().AlarmSources();
    for (size_t i = 0; i < sources.size(); ++i) fuzzing::ResetSource(*sources[i], g_sourceStates[i]);
    Links().UserNames().Load(sources[0]->folder + "UserNames.dat");
    Links().textEvents.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::SilenceStdout();
    g_installation = new fuzzing::LinkInstallation("source", {"Plant"});
    Links().rules.storageLimits.perHour = -1;  // everything goes into history
    ConnectSource();
    ConnectClient();
    {
        // The state every input starts from: the sources as the server made them.
        std::lock_guard<heraldon::FairRecursiveMutex> guard(Links().AlarmDataLock());
        for (auto& source : Links().AlarmSources()) {
            CloseHistoricFiles(*source);
            source->Save(true, 0);
            g_sourceStates.push_back(fuzzing::SourceState::Of(*source));
        }
    }
    std::atexit(StopEverything);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ++g_inputs;
    ResetState();
    SourceConnection& connection = *g_source;

    size_t at = 0;
    for (;;) {
        net::Frame frame;
        if (net::NextFrame(data + at, size - at, net::kSourceMaxPayload, frame) != net::FrameStatus::Ok) break;
        HandleSourcePacket(connection, frame.type, frame.payload, frame.payloadSize);
        at += frame.totalSize;
    }

    if (size >= 1) {
        uint32_t type = kPacketTypes[data[0] % std::size(kPacketTypes)];
        HandleSourcePacket(connection, type, data + 1, size - 1);
    }
    // What one input queued never counts against the next.
    connection.queue.TakeAll();
    g_client->queue.TakeAll();
    return 0;
}
