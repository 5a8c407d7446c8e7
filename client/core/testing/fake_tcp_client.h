// An ITcpClient for tests: nothing goes on the network. The test plays the server: it
// accepts or refuses the attempt, delivers bytes, closes, and reads what was written.
//
// ManualClock drives a connection's timers in fixed steps, so timing tests say exactly how
// much time passed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/core/tcp_client.h"

namespace alarmcore::testing {

class FakeTcpClient : public ITcpClient {
public:
    void Connect(const std::string& host, int port) override;
    void Close() override { open_ = false; connecting_ = false; }
    bool Write(std::string_view bytes) override;
    bool IsOpen() const override { return open_; }

    // The test's side of the connection.
    bool Connecting() const { return connecting_; }
    int ConnectAttempts() const { return attempts_; }
    void Accept();           // the pending attempt succeeds: Connected
    void Refuse();           // the pending attempt fails: Error
    void Deliver(std::string_view bytes);
    void PeerClose();        // Closed
    void FailWrites(bool fail) { failWrites_ = fail; }
    // Everything written since the last call.
    std::string TakeWritten();
    // Writes tried while the connection was not open: they reach nobody, and the code
    // under test should not have tried them.
    int WritesWhileClosed() const { return writesWhileClosed_; }

private:
    bool open_ = false;
    bool connecting_ = false;
    bool failWrites_ = false;
    int attempts_ = 0;
    int writesWhileClosed_ = 0;
    std::string written_;
};

// Calls tick(step) as often as the time given needs: tick(50) is the control's timer.
class ManualClock {
public:
    ManualClock(std::function<void(int)> tick, int stepMs = 50)
        : tick_(std::move(tick)), step_(stepMs) {}
    void Advance(int ms) {
        for (int t = 0; t < ms; t += step_) {
            tick_(step_);
            now_ += step_;
        }
    }
    int64_t NowMs() const { return now_; }

private:
    std::function<void(int)> tick_;
    int step_;
    int64_t now_ = 0;
};

}  // namespace alarmcore::testing
