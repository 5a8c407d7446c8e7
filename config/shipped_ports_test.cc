// The configuration files we ship agree on one set of ports with the clients' and tools'
// defaults, so that an installation, the demo and the pair work without editing a port.
#include <gtest/gtest.h>

#include <string>

#include "platform/ini.h"
#include "protocol/default_ports.h"

namespace {

using platform::ini::ReadInt;
using platform::ini::ReadString;

const std::string kConfig = KLAXORA_SOURCE_DIR "/config/";

TEST(ShippedConfiguration, ServerFilesOpenTheDefaultPorts) {
    for (const char* file : {"Heraldon.ini", "demo/Heraldon.ini", "pair/primary.ini", "pair/secondary.ini"}) {
        std::string path = kConfig + file;
        EXPECT_EQ(ReadInt(path, "General", "ClientListenPort", 0), protocol::kDefaultClientPort) << file;
        EXPECT_EQ(ReadInt(path, "General", "TesselListenPort", 0), protocol::kDefaultFeedPort) << file;
        EXPECT_EQ(ReadInt(path, "General", "AlarmSourcePort", 49876), protocol::kDefaultSourcePort) << file;
    }
}

TEST(ShippedConfiguration, ClientFilesUseTheDefaultClientPort) {
    EXPECT_EQ(ReadInt(kConfig + "Watchdesk.ini", "General", "ServerPort", 0), protocol::kDefaultClientPort);
    EXPECT_EQ(ReadInt(kConfig + "demo/Watchdesk.ini", "General", "ServerPort", 0), protocol::kDefaultClientPort);
    EXPECT_EQ(ReadInt(kConfig + "KlaxoraClient.ini", "Version 3", "ServerPort", 0), protocol::kDefaultClientPort);
}

// Each server of the pair listens on its own address and finds its partner on the other's.
TEST(ShippedConfiguration, PairServersListenApartAndPointAtEachOther) {
    const std::string primary = kConfig + "pair/primary.ini", secondary = kConfig + "pair/secondary.ini";
    std::string primaryAddress = ReadString(primary, "General", "ListenAddress", "");
    std::string secondaryAddress = ReadString(secondary, "General", "ListenAddress", "");
    ASSERT_FALSE(primaryAddress.empty());
    EXPECT_NE(primaryAddress, secondaryAddress);
    EXPECT_EQ(ReadInt(primary, "Redundancy", "ServerType", 0), 1);
    EXPECT_EQ(ReadInt(secondary, "Redundancy", "ServerType", 0), 2);
    std::string primaryLink = std::to_string(ReadInt(primary, "Redundancy", "ServerPort", 0));
    std::string secondaryLink = std::to_string(ReadInt(secondary, "Redundancy", "ServerPort", 0));
    EXPECT_EQ(ReadString(primary, "Redundancy", "RemoteServer", ""), secondaryAddress + ":" + secondaryLink);
    EXPECT_EQ(ReadString(secondary, "Redundancy", "RemoteServer", ""), primaryAddress + ":" + primaryLink);
    // The same folder name beside each server's own program.
    EXPECT_EQ(ReadString(primary, "General", "DataPath", ""), ReadString(secondary, "General", "DataPath", ""));
}

}  // namespace
