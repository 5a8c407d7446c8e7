#include "watchdesk/qt/serial_relay.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace watchdesk {
namespace {

// A pseudo-terminal stands in for the port: it opens and closes like one, but has no DTR
// to raise (the relay's timing is tested through a fake port).
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) name_ = ptsname(master_);
    }
    ~PseudoTerminal() {
        if (master_ >= 0) close(master_);
    }
    const std::string& Name() const { return name_; }

private:
    int master_ = -1;
    std::string name_;
};

TEST(SerialRelayPortTest, OpensWhileOnAndClosesWhenOff) {
    PseudoTerminal pty;
    ASSERT_FALSE(pty.Name().empty());
    SerialRelayPort port;
    port.SwitchOn(pty.Name());
    EXPECT_TRUE(port.IsOpen());
    port.SwitchOn(pty.Name());  // a second alarm while on
    EXPECT_TRUE(port.IsOpen());
    port.SwitchOff();
    EXPECT_FALSE(port.IsOpen());
    port.SwitchOff();
    port.SwitchOn(pty.Name());
    EXPECT_TRUE(port.IsOpen());
}

TEST(SerialRelayPortTest, APortThatIsNotThereIsIgnored) {
    SerialRelayPort port;
    port.SwitchOn("/dev/klaxora-no-such-port");
    EXPECT_FALSE(port.IsOpen());
    port.SwitchOff();
}

}  // namespace
}  // namespace watchdesk
