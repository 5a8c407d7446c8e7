// The Alarm Source link and the client link against a fake context: no server object, no
// listener, no connection or writer thread. What a link sends stays in its connection's
// queue and is read from there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "server/alarms/alarm_state.h"
#include "server/net/wire.h"
#include "tests/support/fake_link_context.h"
#include "tests/support/fake_peer.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace heraldon::net;
using testing_support::FakeLinkContext;
using testing_support::Fields;
using testing_support::SentFrame;
using testing_support::TakeFrames;

std::vector<uint32_t> TypesOf(const std::vector<SentFrame>& frames) {
    std::vector<uint32_t> types;
    for (const SentFrame& f : frames) types.push_back(f.type);
    return types;
}

void Send(heraldon::SourceConnection& c, uint32_t type, const std::string& payload) {
    heraldon::HandleSourcePacket(c, type, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

void Send(heraldon::ClientConnection& c, uint32_t type, const std::string& payload) {
    heraldon::HandleClientPacket(c, type, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

struct Rig {
    testing_support::TempFolder folder;
    FakeLinkContext links{folder.Path(), {"Plant"}};
    heraldon::AlarmSource& plant = links.Source(1);
};

TEST(LinksWithoutAServer, ASourceIdentifiesSendsEventsAndLosesItsConnection) {
    Rig rig;
    heraldon::SourceConnection& source = rig.links.AddSource();
    Send(source, SOURCE_PACKET_TYPE_IDENTIFY, Fields({"12290", "12291", "Plant"}));
    EXPECT_EQ(TypesOf(TakeFrames(source)),
              (std::vector<uint32_t>{SOURCE_PACKET_TYPE_WELCOME, SOURCE_PACKET_TYPE_SOURCE_ENABLED,
                                     SOURCE_PACKET_TYPE_REFRESH_REQUEST}));
    {
        std::lock_guard<heraldon::FairRecursiveMutex> guard(rig.links.AlarmDataLock());
        EXPECT_EQ(rig.links.Sources().Of(rig.plant), &source);
    }

    Send(source, SOURCE_PACKET_TYPE_EVENT, Fields({"1", "101", "TI-101", "", "Boiler", "Too hot", "3", "2"}));
    {
        std::lock_guard<heraldon::FairRecursiveMutex> guard(rig.links.AlarmDataLock());
        heraldon::AlarmObject* o = rig.plant.inUse.FindByTag("TI-101");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->State, heraldon::kStateActiveUnacked);
    }
    ASSERT_FALSE(rig.links.textEvents.empty());
    EXPECT_EQ(rig.links.textEvents.back(), (std::pair<std::string, int32_t>{"TI-101", heraldon::kEventActive}));

    // The connection ends: the source is free again, and its connection-failed alarm is up.
    rig.links.Remove(source);
    std::lock_guard<heraldon::FairRecursiveMutex> guard(rig.links.AlarmDataLock());
    EXPECT_EQ(rig.links.Sources().Of(rig.plant), nullptr);
    heraldon::AlarmObject* failed = rig.links.Source(0).inUse.FindByTag("Plant");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->State, heraldon::kStateActiveUnacked);
}

TEST(LinksWithoutAServer, AClientGetsTheListAndLiveEventsAndItsCommandsReachTheSource) {
    Rig rig;
    heraldon::SourceConnection& source = rig.links.AddSource();
    Send(source, SOURCE_PACKET_TYPE_IDENTIFY, Fields({"12290", "12291", "Plant"}));
    Send(source, SOURCE_PACKET_TYPE_EVENT, Fields({"1", "101", "TI-101", "", "Boiler", "Too hot", "3", "2"}));
    TakeFrames(source);
    heraldon::ClientConnection& client = rig.links.AddClient();
    Send(client, PACKET_TYPE_IDENTIFY, ClientPacketBuilder().Int32(kClientListView).String("anna").Payload());

    // The list: the alarm, then its end.
    Send(client, PACKET_TYPE_GET_ALL_ALARMS,
         ClientPacketBuilder().String("").String("").Int32(-1).Int32(1).Int32(1).Payload());
    EXPECT_EQ(TypesOf(TakeFrames(client)), (std::vector<uint32_t>{PACKET_TYPE_ALARM, PACKET_TYPE_ALARMS_END}));

    // Live: an event reaches the client as the object and its status.
    Send(source, SOURCE_PACKET_TYPE_EVENT, Fields({"2", "101", "TI-101"}));
    EXPECT_EQ(TypesOf(TakeFrames(client)), (std::vector<uint32_t>{PACKET_TYPE_ALARM, PACKET_TYPE_ALARM_STATUS}));

    // A command goes to the owning source as its packet; the state waits for the source.
    int32_t handle = 0;
    {
        std::lock_guard<heraldon::FairRecursiveMutex> guard(rig.links.AlarmDataLock());
        handle = static_cast<int32_t>(rig.plant.handleBase |
                                      static_cast<uint32_t>(rig.plant.inUse.FindByTag("TI-101")->FileRecord));
    }
    Send(client, PACKET_TYPE_ACK, ClientPacketBuilder().Int32(handle).String("anna").String("seen").Payload());
    EXPECT_EQ(TypesOf(TakeFrames(source)), (std::vector<uint32_t>{SOURCE_PACKET_TYPE_ACK}));
}

}  // namespace
