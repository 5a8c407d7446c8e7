// The client link: the framing of the receive loop, the identification by the first
// packet, and every request a client may send, against a plant with alarms in every
// state, day files with comments, user names, comment files and common filters.
//
// Against the links' fake server (no listener, no connection or writer thread).
//
// Input: a stream of frames (uint32 length, uint32 type, payload) from one fresh client
// connection, handled in order as its connection thread would; then the whole input once
// more as a single payload, of the packet type its first byte picks. The plant, its files
// and the connection are put back before every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "server/alarms/alarm_events.h"
#include "server/alarms/alarm_state.h"
#include "server/net/client_connection.h"
#include "server/net/wire.h"
#include "server/net/source_connection.h"
#include "server/store/historic_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace heraldon;

fuzzing::LinkInstallation* g_installation = nullptr;
ClientConnection* g_client = nullptr;
SourceConnection* g_source = nullptr;
std::vector<fuzzing::SourceState> g_sourceStates;  // by source index
std::string g_commonFilters;
uint64_t g_inputs = 0;

constexpr uint32_t kPacketTypes[] = {
    net::PACKET_TYPE_KEEPALIVE,         net::PACKET_TYPE_IDENTIFY,
    net::PACKET_TYPE_ALARMSOURCE_ENABLE, net::PACKET_TYPE_GET_ALL_ALARMS,
    net::PACKET_TYPE_GET_ALARMS,        net::PACKET_TYPE_ACK,
    net::PACKET_TYPE_DISABLE,           net::PACKET_TYPE_ENABLE,
    net::PACKET_TYPE_INACTIVATE,        net::PACKET_TYPE_ACTIVATE,
    net::PACKET_TYPE_REMOVE,            net::PACKET_TYPE_GET_STATISTICS,
    net::PACKET_TYPE_CLEAR_STATISTICS,  net::PACKET_TYPE_GET_HISTORY,
    net::PACKET_TYPE_GET_FILE,          net::PACKET_TYPE_GET_COMMONFILTERS,
    net::PACKET_TYPE_SET_COMMONFILTER,  net::PACKET_TYPE_DELETE_COMMONFILTER,
    net::PACKET_TYPE_GET_COMMENT,       net::PACKET_TYPE_SET_COMMENT,
    net::PACKET_TYPE_SET_SMALLCOMMENT,  net::PACKET_TYPE_EXECUTE,
    net::PACKET_TYPE_SUBSCRIBE,         net::PACKET_TYPE_UNSUBSCRIBE,
};

testing_support::FakeLinkContext& Links() { return g_installation->Context(); }

// The plant's source is connected, so commands on its alarms reach a source.
void ConnectSource() {
    g_source = &Links().AddSource();
    static const char kIdentify[] = "12290\0" "12291\0" "Plant";
    HandleSourcePacket(*g_source, net::SOURCE_PACKET_TYPE_IDENTIFY,
                       reinterpret_cast<const uint8_t*>(kIdentify), sizeof kIdentify);
    g_source->queue.TakeAll();
}

AlarmObject* Place(AlarmSource& source, const char* tag, uint32_t handle, int32_t state, int32_t area) {
    auto object = std::make_unique<AlarmObject>(AlarmObject::New());
    SetText(object->Tag, tag);
    SetText(object->Name, std::string("Name of ") + tag);
    SetText(object->Description, "Description");
    SetText(object->SumState, "on");
    object->SCADAHandle = handle;
    object->State = state;
    object->Area = area;
    object->Category = 2;
    object->ActiveTime = platform::clock::LocalNow() - 60;
    object->InActiveTime = platform::clock::LocalNow() - 30;
    object->StatHours[3] = 4;
    object->StatDays[0] = 7;
    object->StatTotal = 11;
    AlarmObject* placed = source.PlaceNewObject(std::move(object));
    placed->MarkChanged();
    return placed;
}

// The plant every input starts from, made once with the server's own code and kept as
// files: objects in use in every state and one removed, a day file with comments and user
// names, a comment file and two common filters.
void BuildPlant() {
    std::lock_guard<heraldon::FairRecursiveMutex> guard(Links().AlarmDataLock());
    auto& sources = Links().AlarmSources();
    AlarmSource& plant = *sources[1];
    AlarmObject* active = Place(plant, "TI-101", 101, kStateActiveUnacked, 1);
    Place(plant, "PT-202", 202, kStateActiveAcked, 2);
    Place(plant, "LS-303", 0, kStateNormal, 1);
    AlarmObject* disabled = Place(plant, "FV-404", 404, kStateDisabled, 3);
    disabled->DisabledExpireTime = platform::clock::UtcNow() + 3600;
    AlarmObject* old = Place(plant, "OLD-505", 505, kStateNormal, 1);
    RemoveAlarmObject(Links().Alarms(), plant, *old);
    plant.Save(true, 0);

    SetText(active->LastAckedBy, "operator");
    active->AckedTime = platform::clock::LocalNow() - 10;
    SetText(disabled->LastDisabledBy, "supervisor");
    UserNameStore& users = Links().UserNames();
    std::string comment = "checked the sensor";
    StoreHistoricEvent(plant, *active, kEventActive, users);
    StoreHistoricEvent(plant, *active, kEventAcked, users, "operator", &comment);
    StoreHistoricEvent(plant, *disabled, kEventDisable, users, "supervisor", &comment);
    CloseHistoricFiles(plant);
    platform::fs::ReplaceFileAtomically(CommentFilePath(plant, "TI-101"), "Calibrated in March.\r\n");

    // A system alarm, so commands on the system source find one.
    RaiseSystemAlarm(Links().Alarms(), kEventActive, "Disk space", "Disk space", "Data disk almost full", 0, 0, "");
    for (auto& source : sources) {
        CloseHistoricFiles(*source);
        source->Save(true, 0);
        g_sourceStates.push_back(fuzzing::SourceState::Of(*source));
    }
    g_commonFilters = "[General]\r\nBoilers=TI-*\r\nArea 2=|2|\r\n";
}

void StopEverything() { g_installation->Stop(); }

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
    // The client connection is made anew only when an input closed it; otherwise it is put back to what the listener makes: not
    // identified, no filters, no subscriptions, so the first packet decides what it is.
    if (reconnectClient) {
        Links().Remove(*g_client);
        g_client = &Links().AddClient();
    }
    {
        std::lock_guard<heraldon::FairRecursiveMutex> guard(Links().AlarmDataLock());
        auto& sources = Links().AlarmSources();
        for (size_t i = 0; i < sources.size(); ++i) fuzzing::ResetSource(*sources[i], g_sourceStates[i]);
        Links().UserNames().Load(sources[0]->folder + "UserNames.dat");
        fuzzing::WriteWholeFile(Links().CommonFilterPath(), g_commonFilters);
        Links().textEvents.clear();
        Links().commentsSaved.clear();
        ClientConnection& c = *g_client;
        c.receiveCountdown = 0;
        c.keepAliveCountdown = 0;
        c.tagFilter.clear();
        c.areaFilter.clear();
        c.identified = 0;
        c.clientKind = 0;
        c.userName.clear();
        c.subscriptions.clear();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::SilenceStdout();
    g_installation = new fuzzing::LinkInstallation("client", {"Plant", "Line2"});
    Links().rules.storageLimits.perHour = -1;  // everything goes into history
    ConnectSource();
    BuildPlant();
    g_client = &Links().AddClient();
    std::atexit(StopEverything);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ++g_inputs;
    ResetState();
    ClientConnection& connection = *g_client;

    size_t at = 0;
    for (;;) {
        net::Frame frame;
        if (net::NextFrame(data + at, size - at, net::kClientMaxPayload, frame) != net::FrameStatus::Ok) break;
        HandleClientPacket(connection, frame.type, frame.payload, frame.payloadSize);
        at += frame.totalSize;
    }
    if (size >= 1) {
        uint32_t type = kPacketTypes[data[0] % std::size(kPacketTypes)];
        HandleClientPacket(connection, type, data + 1, size - 1);
    }
    // What the supervisory pass does with the subscriptions the packets made.
    RecalculateSubscriptions(Links());
    // No writer thread runs (an input's writer once outlived it, holding its buffer, and
    // LeakSanitizer stopped the run); what one input queued never counts against the next.
    connection.queue.TakeAll();
    g_source->queue.TakeAll();
    return 0;
}
