/*
 * Simulates the network side in memory: Connect only records a pending attempt, and the test's
 * Accept, Refuse, Deliver and PeerClose then raise the owner's events at once, each doing nothing
 * unless the connection is in the state that event needs.
 */
#include "client/core/testing/fake_tcp_client.h"

namespace alarmcore::testing {

void FakeTcpClient::Connect(const std::string& host, int port) {
    SetRemote(host, port);
    open_ = false;
    connecting_ = true;
    ++attempts_;
}

bool FakeTcpClient::Write(std::string_view bytes) {
    // Counted before the failWrites_ check, so a write on a closed connection is counted even
    // while writes are set to fail.
    if (!open_) ++writesWhileClosed_;
    if (!open_ || failWrites_) return false;
    written_.append(bytes);
    return true;
}

void FakeTcpClient::Accept() {
    if (!connecting_) return;
    connecting_ = false;
    open_ = true;
    if (events_ != nullptr) events_->OnConnected();
}

void FakeTcpClient::Refuse() {
    if (!connecting_) return;
    connecting_ = false;
    if (events_ != nullptr) events_->OnError();
}

void FakeTcpClient::Deliver(std::string_view bytes) {
    if (open_ && events_ != nullptr) events_->OnData(bytes);
}

void FakeTcpClient::PeerClose() {
    if (!open_) return;
    open_ = false;
    if (events_ != nullptr) events_->OnClosed();
}

std::string FakeTcpClient::TakeWritten() {
    std::string out;
    out.swap(written_);
    return out;
}

}  // namespace alarmcore::testing
