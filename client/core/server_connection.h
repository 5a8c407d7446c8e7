// The control's end of the client protocol: two TCP connections (a primary and a
// secondary server of a redundant pair, whichever is up is used), identification, the four
// settings files, the alarm list, keepalives both ways, reconnecting, and every packet the
// server sends turned into calls on the model and the observer.
//
// It is fed with bytes (the ITcpClient events) and driven by a clock (Tick every 50 ms,
// CheckSession every half second), so it runs without a network or real time in tests.
//
// Each connection has its own receive buffer: when both deliver, or one closes in the
// middle of a packet, the packets of the two never mix.
//
// Not thread-safe: everything runs on the control's user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/connection_observer.h"
#include "client/core/tcp_client.h"

namespace alarmcore {

class AlarmModel;
class HostFilters;
struct SettingsTexts;

// Which control speaks: the full list or the compact one (client kinds 5 and 4).
enum class ControlKind { ListView, SmallView };

class ServerConnection {
public:
    static constexpr int kReconnectMs = 10000;
    // After the server said it became standby: try again this much sooner.
    static constexpr int kReconnectSoonMs = 5000;
    // A file of the settings larger than this is cut: the server's files are small.
    static constexpr size_t kMaxSettingsFile = 16 * 1024 * 1024;

    ServerConnection(ControlKind kind, ITcpClient& primary, ITcpClient& secondary, AlarmModel& model,
                     SettingsTexts& texts, const HostFilters& filters, IConnectionObserver& observer);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // --- properties ---
    // "primary, secondary": each part trimmed. A change closes open connections; the next
    // tick connects to the new address.
    void SetServerAddress(std::string_view value);
    // The primary address, and "," and the secondary one when there is one.
    std::string GetServerAddress() const;
    // Taken only in 0 to 65535; used at the next connect.
    void SetServerPort(int32_t port);
    int32_t GetServerPort() const { return port_; }
    void SetUserName(std::string user) { user_ = std::move(user); }
    const std::string& UserName() const { return user_; }
    // Names the second of the four settings files (may be empty).
    void SetPrimaryIniFile(std::string name) { primaryIniFile_ = std::move(name); }
    // ServerAddress and ServerPort from the machine values, as at the control's creation;
    // then the status text, whatever the values were.
    void ApplyMachineDefaults();

    // --- the clock ---
    // Connection supervision, with the time passed since the last call.
    void Tick(int elapsedMs);
    // The half-second check: a session that was up and is gone empties the model and the
    // source list (at the latest when the next connection opens, see Connected).
    void CheckSession();

    // --- sending ---
    // On connection 0 when it is open, else on 1. False when none is open or the write
    // failed; a failed write closes both connections.
    bool SendPacket(uint32_t type, std::string_view payload = {});
    // PACKET_TYPE_GET_ALARMS (or GET_ALL_ALARMS) with the host's tag and area filters,
    // source 0 and every included source.
    bool RequestAlarmList(bool allAlarmTags);

    // --- state ---
    bool SessionEstablished() const { return sessionEstablished_; }
    bool IsOpen(int which) const;
    bool AnyOpen() const { return IsOpen(0) || IsOpen(1); }
    // The remote host of connection which (0 or 1) while it is open, else "".
    std::string RemoteHost(int which) const;
    bool VersionRejected() const { return versionRejected_; }
    int32_t ProtocolVersion() const { return protocolVersion_; }
    int32_t KeepAliveInterval() const { return keepAliveInterval_; }
    // GetAlarmProperty 102 ("-1" while the session is up, else "0") and 103 ("1" when
    // connection 0 is open, "2" when only 1 is, else "0").
    std::string ConnectionStatus(int which) const;
    // Status bar panel 1 as the connection last set it; RefreshStatusText sets it anew
    // from the connection state and the host filters (after a filter property changed).
    const std::string& StatusText() const { return statusText_; }
    void RefreshStatusText();
    // The last answer of a macro command; empty once read.
    std::string TakeMacroResult();
    // The last comment answer, and whether it arrived since it was last taken.
    bool CommentArrived() const { return commentArrived_; }
    CommentReply TakeComment();

private:
    struct Link : ITcpClientEvents {
        ServerConnection* owner = nullptr;
        int which = 0;
        ITcpClient* client = nullptr;
        std::string buffer;
        size_t consumed = 0;  // bytes at the front of buffer already handled
        // Counts the times the buffer was thrown away, so that a packet loop notices when
        // a packet it handled closed the connection.
        uint64_t generation = 0;

        void OnConnected() override { owner->Connected(which); }
        void OnData(std::string_view bytes) override { owner->DataArrived(which, bytes); }
        void OnClosed() override { owner->Closed(which); }
        void OnError() override { owner->Closed(which); }
        void Reset() {
            buffer.clear();
            buffer.shrink_to_fit();
            consumed = 0;
            ++generation;
        }
    };

    void Connected(int which);
    void DataArrived(int which, std::string_view bytes);
    void Closed(int which);
    void CloseBoth();
    void ForgetFileTransfer(int which);
    // The model and the sources of a session that was up and is gone, once.
    void ClearLostSession();
    // A file packet now belongs to one of the four requested files.
    bool InFileTransfer() const;
    void SetStatusText(std::string text);

    // Each returns false for a payload shorter than its layout.
    bool Handle(uint32_t type, const uint8_t* payload, size_t size);
    bool HandleWelcome(const uint8_t* payload, size_t size);
    bool HandleServerInfo(const uint8_t* payload, size_t size);
    bool HandleSourceStatus(const uint8_t* payload, size_t size);
    bool HandleAlarm(const uint8_t* payload, size_t size);
    bool HandleAlarmStatus(const uint8_t* payload, size_t size);
    bool HandleFileData(const uint8_t* payload, size_t size);
    void HandleFileEnd();
    bool HandleComment(const uint8_t* payload, size_t size);
    bool HandleExecute(const uint8_t* payload, size_t size);
    bool Handles(uint32_t type) const;
    void LoadSettings();

    const ControlKind kind_;
    AlarmModel& model_;
    SettingsTexts& texts_;
    const HostFilters& filters_;
    IConnectionObserver& observer_;
    std::array<Link, 2> links_;

    std::string primaryAddress_, secondaryAddress_;
    int32_t port_ = 0;
    std::string user_;
    std::string primaryIniFile_;

    bool connectIssued_ = false;
    bool sessionEstablished_ = false;
    // The model holds an established session's alarms and sources: set when the session is
    // established and at each half-second step that sees it up; cleared with the model.
    bool wasConnected_ = false;
    bool reconnectSoon_ = false;
    bool versionRejected_ = false;
    bool filesRequested_ = false;
    int32_t protocolVersion_ = 0;
    int32_t keepAliveInterval_ = 0;
    int64_t keepAliveReceiveMs_ = 0;
    int64_t keepAliveSendMs_ = 0;
    int64_t reconnectMs_ = 0;
    // Which settings file the file packets fill; outside 0 to 3 they are ignored. The
    // requests go out on one connection, whose packets alone can answer them; another
    // server information while its answers are still coming adds a batch behind them
    // instead of starting the count again in the middle.
    int fileCounter_ = -1;
    int fileLink_ = -1;
    int pendingFileBatches_ = 0;
    int currentLink_ = -1;  // the connection whose packet is being handled
    std::array<std::string, 4> fileBytes_;
    uint32_t recordsSinceListStart_ = 0;
    int progressDots_ = 0;

    std::string statusText_;
    std::string macroResult_;
    CommentReply comment_;
    bool commentArrived_ = false;
};

}  // namespace alarmcore
