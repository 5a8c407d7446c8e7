/*
 * Runs the client side of the alarm protocol over two TCP clients, a primary and a secondary, and
 * sends on connection 0 whenever it is open, otherwise on connection 1. Bytes from each client's
 * events are framed per connection in DataArrived. Handle then passes each frame to a handler that
 * updates the alarm model or the settings texts and reports to the observer. Tick uses elapsed
 * time to drive connecting, reconnect delays and keepalives, while CheckSession and
 * ClearLostSession empty the model once an established session is gone. A session becomes
 * established only after the server information has requested the four settings files and the last
 * of them has ended; the alarm list is requested at that point.
 */
#include "client/core/server_connection.h"

#include "client/core/alarm_model.h"
#include "client/core/host_filters.h"
#include "client/core/settings_text.h"
#include "client/core/user_store.h"
#include "protocol/alarm_block.h"
#include "protocol/client_protocol.h"
#include "protocol/frame.h"

namespace alarmcore {

namespace P = protocol;

namespace {

// Passed to the observer when no keepalive has arrived in time; see Tick.
constexpr const char* kKeepAliveFailure =
    "KeepAlive has not arrived in proper timing -> Klaxora Server seems to be dead.";
// Windows-1252, as every text of the control.
constexpr const char* kProgressText = "H\xE4mtar taggar: ";
// The progress text is redrawn once per this many alarm records of a list.
constexpr uint32_t kProgressEvery = 128;
// The dot count wraps at this value, so the progress text shows between 0 and 31 dots.
constexpr int kProgressDotsModulo = 32;
// The smallest source entry of a welcome: two empty texts and three int32.
constexpr size_t kMinSourceEntry = 2 + 2 + 4 + 4 + 4;

// Files are requested in this order, and fileCounter_ indexes both this table and texts_.text. The
// null entry is replaced by primaryIniFile_ when the request is built.
const char* const kSettingsFiles[4] = {"AlarmListView.ini", nullptr, "Areas.ini", "TreeViewItems.ini"};

// These are the indices of the four settings files; -1 and 4 mean no transfer or a finished batch.
bool IsFileCounter(int counter) { return counter >= 0 && counter <= 3; }

}  // namespace

bool ServerConnection::InFileTransfer() const {
    // Both checks are needed: file packets count only while a batch runs, and only when they
    // arrive on the connection its requests went out on.
    return IsFileCounter(fileCounter_) && currentLink_ == fileLink_;
}

ServerConnection::ServerConnection(ControlKind kind, ITcpClient& primary, ITcpClient& secondary,
                                   AlarmModel& model, SettingsTexts& texts, const HostFilters& filters,
                                   IConnectionObserver& observer)
    : kind_(kind), model_(model), texts_(texts), filters_(filters), observer_(observer) {
    // Link i is bound to client i, so index 0 is the primary and 1 the secondary throughout the
    // class.
    ITcpClient* clients[2] = {&primary, &secondary};
    for (int i = 0; i < 2; ++i) {
        links_[i].owner = this;
        links_[i].which = i;
        links_[i].client = clients[i];
        // Each Link is the event sink of its client and forwards events with its own index. The
        // links live inside this object, which cannot be copied, so the registered pointers stay
        // valid until the destructor.
        clients[i]->SetEvents(&links_[i]);
    }
}

ServerConnection::~ServerConnection() {
    // Detaches the sinks so that no client keeps a pointer into a destroyed Link.
    for (Link& link : links_) link.client->SetEvents(nullptr);
}

// --- properties ---

void ServerConnection::SetServerAddress(std::string_view value) {
    // Only the first comma splits. With no comma, substr(0, npos) keeps the whole value as the
    // primary and the secondary is empty; for example " a , b " gives "a" and "b".
    size_t comma = value.find(',');
    std::string primary(TrimBlanks(value.substr(0, comma)));
    std::string secondary =
        comma == std::string_view::npos ? std::string() : std::string(TrimBlanks(value.substr(comma + 1)));
    // An unchanged pair leaves open connections alone.
    if (primary == primaryAddress_ && secondary == secondaryAddress_) return;
    // Closing and clearing connectIssued_ lets the next Tick connect to the new addresses.
    if (connectIssued_) {
        CloseBoth();
        connectIssued_ = false;
    }
    primaryAddress_ = std::move(primary);
    secondaryAddress_ = std::move(secondary);
    // The remotes are set now so that the status text names the new addresses before any connect.
    links_[0].client->SetRemote(primaryAddress_, port_);
    links_[1].client->SetRemote(secondaryAddress_, port_);
}

std::string ServerConnection::GetServerAddress() const {
    // Mirrors the input format of SetServerAddress, so the value can be set back unchanged after
    // trimming.
    return secondaryAddress_.empty() ? primaryAddress_ : primaryAddress_ + "," + secondaryAddress_;
}

void ServerConnection::SetServerPort(int32_t port) {
    // A port of 0 is accepted here, but Tick does not connect while the port is below 1.
    if (port < 0 || port > 65535 || port == port_) return;
    port_ = port;
    // The status text names where the next attempt goes; open connections stay as they are.
    if (!IsOpen(0)) links_[0].client->SetRemote(primaryAddress_, port_);
    if (!IsOpen(1)) links_[1].client->SetRemote(secondaryAddress_, port_);
    RefreshStatusText();
}

void ServerConnection::ApplyMachineDefaults() {
    SetServerAddress(store::MachineValue("ServerAddress", "127.0.0.1"));
    SetServerPort(SettingsInt(store::MachineValue("ServerPort", "0")));
    // A port of 0 (the default) changes nothing above, and panel 1 must still say from the
    // start where the control is not connected.
    RefreshStatusText();
}

// --- state ---

bool ServerConnection::IsOpen(int which) const {
    // An index other than 0 or 1 counts as closed instead of reaching outside links_.
    return which >= 0 && which < 2 && links_[static_cast<size_t>(which)].client->IsOpen();
}

std::string ServerConnection::ConnectionStatus(int which) const {
    if (which == 102) return sessionEstablished_ ? "-1" : "0";
    if (which == 103) return IsOpen(0) ? "1" : IsOpen(1) ? "2" : "0";
    return {};
}

void ServerConnection::SetStatusText(std::string text) {
    // Skipping an equal text keeps the observer from being told of no change.
    if (text == statusText_) return;
    statusText_ = std::move(text);
    observer_.OnStatusText(statusText_);
}

void ServerConnection::RefreshStatusText() {
    // While any link is connected, the panel shows the host filters' text instead of a connection
    // message.
    if (AnyOpen()) {
        SetStatusText(filters_.StatusText());
        return;
    }
    const ITcpClient& c0 = *links_[0].client;
    const ITcpClient& c1 = *links_[1].client;
    // Example: primary "a" and secondary "b" on port 4000 give "Disconnected from a:4000 and
    // b:4000".
    std::string text = "Disconnected from " + c0.RemoteHost() + ":" + std::to_string(c0.RemotePort());
    if (!secondaryAddress_.empty()) {
        text += " and " + c1.RemoteHost() + ":" + std::to_string(c1.RemotePort());
    }
    SetStatusText(std::move(text));
}

std::string ServerConnection::RemoteHost(int which) const {
    return IsOpen(which) ? links_[static_cast<size_t>(which)].client->RemoteHost() : std::string();
}

std::string ServerConnection::TakeMacroResult() {
    std::string out;
    // Swapping hands over the text and leaves macroResult_ empty, so a second call returns "".
    out.swap(macroResult_);
    return out;
}

CommentReply ServerConnection::TakeComment() {
    // Clearing the flag marks the comment as taken before the value is moved out of comment_.
    commentArrived_ = false;
    return std::move(comment_);
}

// --- sending ---

bool ServerConnection::SendPacket(uint32_t type, std::string_view payload) {
    // Connection 0 is tried first, and HandleServerInfo relies on the same order to know which
    // link carries the file requests.
    ITcpClient* target = IsOpen(0) ? links_[0].client : IsOpen(1) ? links_[1].client : nullptr;
    if (target == nullptr) return false;
    if (!target->Write(P::EncodeFrame(type, payload))) {
        // After a failed write both links are reset and the session dropped, so a later tick can
        // connect anew.
        CloseBoth();
        return false;
    }
    return true;
}

bool ServerConnection::RequestAlarmList(bool allAlarmTags) {
    // Source 0 is always requested, ahead of the filtered ones.
    std::vector<int32_t> sources = {0};
    for (const cAlarmSource& s : model_.Sources()) {
        int32_t index = SourceIndexOfHandle(s.m_HandlePrefix);
        // Sources that map to index 0 are skipped so that 0 is not listed twice. Placeholders and
        // sources excluded by the source filter are skipped as well.
        if (index != 0 && !s.m_Placeholder && s.m_IsIncludedInAlarmSourceFilter) sources.push_back(index);
    }
    P::ClientPacketBuilder b;
    b.String(filters_.tagFilter).String(filters_.areaFilter).Int32(-1);
    // The count goes before the indices and includes the leading 0.
    b.Int32(static_cast<int32_t>(sources.size()));
    for (int32_t index : sources) b.Int32(index);
    return SendPacket(allAlarmTags ? P::PACKET_TYPE_GET_ALL_ALARMS : P::PACKET_TYPE_GET_ALARMS, b.Payload());
}

// --- the clock ---

void ServerConnection::Tick(int elapsedMs) {
    // With no interval from a welcome (0), neither keepalive direction is supervised.
    if (keepAliveInterval_ > 0) {
        if (AnyOpen()) {
            keepAliveReceiveMs_ += elapsedMs;
            // The server gets five intervals plus 20 ms of slack. With an interval of 1000 ms,
            // failure is declared once more than 5020 ms pass without a keepalive.
            if (keepAliveReceiveMs_ > 5 * static_cast<int64_t>(keepAliveInterval_) + 20) {
                // The flags go first: the message must not come again while it is shown,
                // and the reconnect below must not wait for it.
                sessionEstablished_ = false;
                // Clearing connectIssued_ lets the connect step at the end of this same call fire,
                // which closes both links and starts over.
                connectIssued_ = false;
                keepAliveReceiveMs_ = 0;
                observer_.OnKeepAliveFailure(kKeepAliveFailure);
            }
        } else {
            // Time without any connection is not counted against the server.
            keepAliveReceiveMs_ = 0;
        }
        keepAliveSendMs_ += elapsedMs;
        if (keepAliveSendMs_ >= keepAliveInterval_) {
            // This is sent even when no link is open; SendPacket then just returns false.
            SendPacket(P::PACKET_TYPE_KEEPALIVE);
            keepAliveSendMs_ = 0;
        }
    }
    if (!AnyOpen()) {
        // After kReconnectMs without any open link, a fresh connect is allowed. With 50 ms ticks
        // that is the 201st tick, since the test is strictly greater.
        reconnectMs_ += elapsedMs;
        if (reconnectMs_ > kReconnectMs) {
            connectIssued_ = false;
            reconnectMs_ = 0;
        }
    }
    if (reconnectSoon_) {
        // A standby server moves the clock forward: starting from 5000 ms, the retry comes after
        // just over 5000 more ms without an open link instead of 10000.
        if (connectIssued_) reconnectMs_ = kReconnectSoonMs;
        reconnectSoon_ = false;
    }
    // Nothing more happens with no address, with a connect already issued, or with a port below 1.
    if ((primaryAddress_.empty() && secondaryAddress_.empty()) || connectIssued_ || port_ < 1) return;

    // Closing first discards any half-open attempt and stale buffers before both clients connect
    // again.
    CloseBoth();
    keepAliveReceiveMs_ = 0;
    // Each address is dialled on its own, so with both set two connections may open at once.
    if (!primaryAddress_.empty()) links_[0].client->Connect(primaryAddress_, port_);
    if (!secondaryAddress_.empty()) links_[1].client->Connect(secondaryAddress_, port_);
    connectIssued_ = true;
}

void ServerConnection::CheckSession() {
    // wasConnected_ is set here and also in HandleFileEnd.
    if (AnyOpen() && sessionEstablished_) {
        wasConnected_ = true;
        return;
    }
    ClearLostSession();
}

void ServerConnection::ClearLostSession() {
    // Runs once per lost session: the flag keeps each later half-second check from clearing and
    // notifying again.
    if (!wasConnected_) return;
    model_.Clear();
    model_.ClearSources();
    wasConnected_ = false;
    observer_.OnModelCleared();
    observer_.OnSourcesCleared();
}

// --- connection events ---

void ServerConnection::Connected(int which) {
    // A server that was rejected may have been upgraded meanwhile: a new connection is
    // judged by its own welcome.
    versionRejected_ = false;
    reconnectMs_ = 0;
    // Drops any bytes left on this link by an earlier connection before its first packet.
    links_[static_cast<size_t>(which)].Reset();
    // A connection that opens alone, without a session up, begins the next session. What
    // the lost one left goes now: a reconnect in the tick that gave up (a keepalive
    // failure, an address change) would otherwise let the half-second check take the new
    // session's welcome for the lost session and empty its sources after they came.
    if (!sessionEstablished_ && !IsOpen(1 - which)) ClearLostSession();
    P::ClientPacketBuilder b;
    // The identify packet carries the client kind and the user name, and it goes out on the link
    // SendPacket chooses.
    b.Int32(kind_ == ControlKind::SmallView ? P::kClientSmallView : P::kClientListView).String(user_);
    SendPacket(P::PACKET_TYPE_IDENTIFY, b.Payload());
    RefreshStatusText();
    observer_.OnConnectionChanged();
}

void ServerConnection::ForgetFileTransfer(int which) {
    // A close on the other link leaves a running transfer alone.
    if (fileLink_ != which) return;
    fileLink_ = -1;
    fileCounter_ = -1;
    pendingFileBatches_ = 0;
}

void ServerConnection::Closed(int which) {
    Link& link = links_[static_cast<size_t>(which)];
    // Close is also called when the event came from an error, before the link is reset.
    link.client->Close();
    link.Reset();
    ForgetFileTransfer(which);
    // The session ends only when both links are down; a surviving link keeps it.
    if (!AnyOpen()) sessionEstablished_ = false;
    RefreshStatusText();
    observer_.OnConnectionChanged();
}

void ServerConnection::CloseBoth() {
    // Observers are told only if something was open, so CloseBoth on idle links makes no
    // notification.
    bool wasOpen = AnyOpen();
    for (Link& link : links_) {
        link.client->Close();
        link.Reset();
        // Each link index is passed, so a transfer is forgotten whichever link it was on.
        ForgetFileTransfer(link.which);
    }
    sessionEstablished_ = false;
    if (wasOpen) {
        RefreshStatusText();
        observer_.OnConnectionChanged();
    }
}

void ServerConnection::DataArrived(int which, std::string_view bytes) {
    Link& link = links_[static_cast<size_t>(which)];
    // After a rejected version, all incoming data and the buffer are dropped until Connected
    // clears the flag on a new connection.
    if (versionRejected_) {
        link.Reset();
        return;
    }
    // Handled bytes are erased at the start of the next delivery, so a burst of frames costs one
    // erase rather than one per frame.
    if (link.consumed > 0) {
        link.buffer.erase(0, link.consumed);
        link.consumed = 0;
    }
    link.buffer.append(bytes);
    // Remembered so the loop can notice a reset made while a packet was handled, such as a failed
    // send that ran CloseBoth.
    const uint64_t generation = link.generation;
    for (;;) {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(link.buffer.data()) + link.consumed;
        P::Frame frame;
        P::FrameStatus status = P::NextFrame(data, link.buffer.size() - link.consumed, P::kClientMaxPayload, frame);
        // A partial frame stays in the buffer until the next delivery completes it.
        if (status == P::FrameStatus::Incomplete) break;
        // A length that is negative or beyond any packet the server sends: nothing after
        // it can be framed again.
        if (status == P::FrameStatus::TooLarge) {
            CloseBoth();
            return;
        }
        link.consumed += frame.totalSize;
        // Any packet other than an alarm record ends the progress run, so the next list starts its
        // dots from zero.
        if (frame.type != P::PACKET_TYPE_ALARM) {
            recordsSinceListStart_ = 0;
            progressDots_ = 0;
        }
        // Tells the file handlers which link this packet came on.
        currentLink_ = which;
        // A handler returns false for a payload shorter than its layout, and that drops both
        // connections.
        if (!Handle(frame.type, frame.payload, frame.payloadSize)) {
            CloseBoth();
            return;
        }
        // This link was reset while the packet was handled; its buffer is gone, so the loop must
        // stop reading it.
        if (generation != link.generation) return;
    }
    // Everything was consumed, so the buffer is cleared now instead of at the next delivery.
    if (link.consumed == link.buffer.size()) {
        link.buffer.clear();
        link.consumed = 0;
    }
}

// --- packets ---

bool ServerConnection::Handles(uint32_t type) const {
    // The list control takes every type. The compact one takes only those listed, and Handle
    // returns true for the rest without reading them.
    if (kind_ == ControlKind::ListView) return true;
    switch (type) {
        case P::PACKET_TYPE_KEEPALIVE:
        case P::PACKET_TYPE_WELCOME:
        case P::PACKET_TYPE_SERVER_INFO:
        case P::PACKET_TYPE_ALARM:
        case P::PACKET_TYPE_ALARMS_END:
        case P::PACKET_TYPE_ALARM_STATUS:
        case P::PACKET_TYPE_FILE_BEGIN:
        case P::PACKET_TYPE_FILE_DATA:
        case P::PACKET_TYPE_FILE_END:
        case P::PACKET_TYPE_SERVER_STANDBY:
        case P::PACKET_TYPE_COMMENT:
            return true;
        default:
            return false;
    }
}

bool ServerConnection::Handle(uint32_t type, const uint8_t* payload, size_t size) {
    // Unhandled types still return true, so they never close the connection.
    if (!Handles(type)) return true;
    switch (type) {
        case P::PACKET_TYPE_KEEPALIVE:
            // Any keepalive from the server restarts the receive timeout kept by Tick.
            keepAliveReceiveMs_ = 0;
            return true;
        case P::PACKET_TYPE_WELCOME: return HandleWelcome(payload, size);
        case P::PACKET_TYPE_SERVER_INFO: return HandleServerInfo(payload, size);
        case P::PACKET_TYPE_ALARMSOURCE_STATUS: return HandleSourceStatus(payload, size);
        case P::PACKET_TYPE_ALARM: return HandleAlarm(payload, size);
        case P::PACKET_TYPE_ALARMS_END:
            // Removes the progress dots drawn by HandleAlarm.
            if (kind_ == ControlKind::ListView) SetStatusText("");
            recordsSinceListStart_ = 0;
            observer_.OnListComplete();
            return true;
        case P::PACKET_TYPE_ALARM_STATUS: return HandleAlarmStatus(payload, size);
        case P::PACKET_TYPE_STATISTICS:
        case P::PACKET_TYPE_STATISTICS_END:
        case P::PACKET_TYPE_HISTORY:
        case P::PACKET_TYPE_HISTORY_END:
        case P::PACKET_TYPE_COMMONFILTER_BEGIN:
        case P::PACKET_TYPE_COMMONFILTER:
        case P::PACKET_TYPE_COMMONFILTER_END:
            observer_.OnViewPacket(type, std::string_view(reinterpret_cast<const char*>(payload), size));
            return true;
        case P::PACKET_TYPE_FILE_BEGIN:
            // Starting a file discards bytes from an earlier delivery of the same index.
            if (InFileTransfer()) fileBytes_[static_cast<size_t>(fileCounter_)].clear();
            return true;
        case P::PACKET_TYPE_FILE_DATA: return HandleFileData(payload, size);
        case P::PACKET_TYPE_FILE_END:
            HandleFileEnd();
            return true;
        case P::PACKET_TYPE_SERVER_STANDBY:
            // Tick applies this on its next call.
            reconnectSoon_ = true;
            observer_.OnServerStandby();
            return true;
        case P::PACKET_TYPE_COMMENT: return HandleComment(payload, size);
        case P::PACKET_TYPE_EXECUTE: return HandleExecute(payload, size);
        default:
            return true;  // not for this control
    }
}

bool ServerConnection::HandleWelcome(const uint8_t* payload, size_t size) {
    P::ClientPayloadReader r(payload, size);
    std::string greeting;
    int32_t version = 0, reserved = 0, interval = 0, count = 0;
    r.String(greeting);
    r.Int32(version);
    // The two reserved int32 are read into one variable and discarded.
    r.Int32(reserved);
    r.Int32(reserved);
    r.Int32(interval);
    r.Int32(count);
    // Each entry takes at least kMinSourceEntry (16) bytes, so a count the remaining bytes cannot
    // hold fails before the vector is sized. For example, 100 bytes left allow at most 6 entries.
    if (!r.Ok() || count < 0 || static_cast<size_t>(count) > r.Remaining() / kMinSourceEntry) return false;
    std::vector<SourceEntry> entries(static_cast<size_t>(count));
    for (SourceEntry& e : entries) {
        int32_t enabled = 0, running = 0;
        r.String(e.name);
        r.String(e.description);
        r.Int32(e.index);
        r.Int32(enabled);
        r.Int32(running);
        e.enabled = enabled != 0;
        e.running = running != 0;
    }
    // Any short entry fails the whole welcome before the model is touched.
    if (!r.Ok()) return false;

    protocolVersion_ = version;
    keepAliveInterval_ = interval;
    // Sources are rebuilt even for a rejected version.
    model_.RebuildSources(entries, filters_);
    observer_.OnSourcesRebuilt();
    if (version != P::kClientProtocolVersion) {
        std::string text = "Alarm Client protocol version failed (server version " + std::to_string(version) +
                           ", client allows version " + std::to_string(P::kClientProtocolVersion) + ")";
        // With this flag set, DataArrived drops further bytes until the next Connected.
        versionRejected_ = true;
        if (kind_ == ControlKind::ListView) SetStatusText(text);
        observer_.OnVersionRejected(text);
    }
    return true;
}

bool ServerConnection::HandleServerInfo(const uint8_t* payload, size_t size) {
    P::ClientPayloadReader r(payload, size);
    std::string folder;
    int32_t objects = 0, flag = 0;
    r.String(folder);
    r.Int32(objects);
    r.Int32(flag);
    if (!r.Ok()) return false;
    // Without the flag no files are asked for and the session is marked down.
    filesRequested_ = flag != 0;
    if (!filesRequested_) {
        sessionEstablished_ = false;
        return true;
    }
    // This is the same choice SendPacket makes, so the file answers come back on the target link.
    const int target = IsOpen(0) ? 0 : 1;
    if (fileLink_ == target && IsFileCounter(fileCounter_)) {
        // A batch already running on this link continues, and HandleFileEnd starts the queued one
        // after it.
        ++pendingFileBatches_;
    } else {
        fileLink_ = target;
        fileCounter_ = 0;
        pendingFileBatches_ = 0;
    }
    for (const char* name : kSettingsFiles) {
        P::ClientPacketBuilder b;
        // Four requests go out; the second names primaryIniFile_, which may be empty.
        b.String(name != nullptr ? std::string_view(name) : std::string_view(primaryIniFile_));
        SendPacket(P::PACKET_TYPE_GET_FILE, b.Payload());
    }
    return true;
}

bool ServerConnection::HandleSourceStatus(const uint8_t* payload, size_t size) {
    P::ClientPayloadReader r(payload, size);
    int32_t index = 0, enabled = 0, running = 0;
    r.Int32(index);
    r.Int32(enabled);
    r.Int32(running);
    if (!r.Ok()) return false;
    // A source the welcome did not name has nothing to update.
    if (model_.ApplySourceStatus(index, enabled != 0, running != 0)) observer_.OnSourceChanged(index);
    return true;
}

bool ServerConnection::HandleAlarm(const uint8_t* payload, size_t size) {
    P::ObjectBlock block;
    if (!P::DecodeAlarmPacket(payload, size, block)) return false;
    bool added = false;
    cAlarm& alarm = model_.ApplyFullRecord(block, added);
    if (added) {
        observer_.OnAlarmAdded(alarm);
    } else {
        observer_.OnAlarmChanged(alarm);
    }
    if (kind_ == ControlKind::ListView) {
        // Example: records 0, 128 and 256 of a list redraw the text with 1, 2 and 3 dots.
        if (recordsSinceListStart_ % kProgressEvery == 0) {
            progressDots_ = (progressDots_ + 1) % kProgressDotsModulo;
            SetStatusText(kProgressText + std::string(static_cast<size_t>(progressDots_), '.'));
        }
        ++recordsSinceListStart_;
    }
    return true;
}

bool ServerConnection::HandleAlarmStatus(const uint8_t* payload, size_t size) {
    int32_t handle = 0;
    P::StatusBlock status;
    if (!P::DecodeAlarmStatusPacket(payload, size, handle, status)) return false;
    cAlarm* alarm = model_.ApplyStatus(handle, status);
    if (alarm == nullptr) return true;
    alarm->m_PassedByMouse = false;
    observer_.OnAlarmStatus(*alarm);
    // An alarm whose source the welcome did not name counts as hidden.
    const cAlarmSource* source = model_.SourceOf(*alarm);
    if (source != nullptr && source->m_Visible) observer_.OnAlarmStateChange(handle);
    // In the list control, the first status after a list clears the progress text.
    if (kind_ == ControlKind::ListView && !statusText_.empty()) {
        SetStatusText("");
        recordsSinceListStart_ = 0;
    }
    return true;
}

bool ServerConnection::HandleFileData(const uint8_t* payload, size_t size) {
    P::ClientPayloadReader r(payload, size);
    int32_t offset = 0;
    std::string chunk;
    r.Int32(offset);
    r.String(chunk);
    if (!r.Ok()) return false;
    // A chunk outside a transfer is read and dropped, but its layout must still be whole.
    if (!InFileTransfer()) return true;
    std::string& bytes = fileBytes_[static_cast<size_t>(fileCounter_)];
    // A chunk that would push the file past kMaxSettingsFile is left out whole; later, smaller
    // chunks can still be added.
    if (bytes.size() + chunk.size() <= kMaxSettingsFile) bytes += chunk;
    return true;
}

void ServerConnection::HandleFileEnd() {
    // An end without its file (a second one, or one before the server information) has
    // no text to finish.
    if (!InFileTransfer()) return;
    const size_t index = static_cast<size_t>(fileCounter_);
    // The text replaces the earlier one at the same index, and the buffer's memory is released.
    texts_.text[index] = TidySettingsText(fileBytes_[index]);
    fileBytes_[index].clear();
    fileBytes_[index].shrink_to_fit();
    // Settings load only once the fourth file (index 3) has ended, so they come from a complete
    // set.
    if (fileCounter_ == 3) {
        LoadSettings();
        if (filesRequested_) {
            // The settings load has emptied the model, so the list is asked for again even
            // when a session was already up (a failover while both connections were open):
            // a session never stays up with an empty list.
            RequestAlarmList(false);
            sessionEstablished_ = true;
            // From now on a loss must empty the list, even one that comes before the next
            // half-second step has seen the session up: a short session would otherwise
            // leave its alarms on screen for good.
            wasConnected_ = true;
        } else {
            sessionEstablished_ = false;
        }
    }
    ++fileCounter_;
    // Example: with one queued batch, the end of file 3 moves the counter to 4 and then back to 0
    // for the next batch. With none, it stays at 4 and later file packets are ignored.
    if (fileCounter_ > 3 && pendingFileBatches_ > 0) {
        --pendingFileBatches_;
        fileCounter_ = 0;
    }
}

void ServerConnection::LoadSettings() {
    // The model is emptied before the settings change, which is why HandleFileEnd asks for the
    // list again.
    model_.Clear();
    model_.SettingsChanged();
    // The time display is copied out, loaded from the texts and stored back.
    TimeDisplay display = model_.GetTimeDisplay();
    display.Load(texts_);
    model_.SetTimeDisplay(display);
    observer_.OnModelCleared();
    observer_.OnSettingsLoaded();
}

bool ServerConnection::HandleComment(const uint8_t* payload, size_t size) {
    P::ClientPayloadReader r(payload, size);
    CommentReply reply;
    r.Int32(reply.handle);
    r.String(reply.tag);
    r.String(reply.path);
    r.Bytes32(reply.text);
    if (!r.Ok()) return false;
    // Every trailing CRLF pair is removed: "abc\r\n\r\n" becomes "abc", while a lone trailing "\n"
    // stays.
    while (reply.text.size() >= 2 && reply.text.compare(reply.text.size() - 2, 2, "\r\n") == 0) {
        reply.text.resize(reply.text.size() - 2);
    }
    // Copied rather than moved, because reply is still passed to the observer.
    comment_ = reply;
    commentArrived_ = true;
    observer_.OnComment(reply);
    return true;
}

bool ServerConnection::HandleExecute(const uint8_t* payload, size_t size) {
    P::ClientPayloadReader r(payload, size);
    std::string result;
    r.String(result);
    if (!r.Ok()) return false;
    // Each result replaces the previous one, whether or not it was taken.
    macroResult_ = std::move(result);
    return true;
}

}  // namespace alarmcore
