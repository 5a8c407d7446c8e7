/*
 * Turns operator commands into protocol packets and sends them, and reads the disable delays and
 * the host's menu entries. SendCommand looks up each handle in the model, skips alarms that the
 * command does not apply to, and sends one packet each from CommandPacketType and CommandPayload;
 * it returns how many it sent. The comment and macro payloads use the same packet builder, always
 * starting with the handle except ExecutePayload.
 */
#include "client/core/operator_commands.h"

#include "client/core/alarm.h"
#include "client/core/alarm_model.h"
#include "client/core/server_connection.h"
#include "client/core/settings_text.h"
#include "protocol/client_protocol.h"

namespace alarmcore {

namespace P = protocol;

uint32_t CommandPacketType(AlarmCommand command) {
    switch (command) {
        case AlarmCommand::Acknowledge: return P::PACKET_TYPE_ACK;
        case AlarmCommand::Disable: return P::PACKET_TYPE_DISABLE;
        case AlarmCommand::Enable: return P::PACKET_TYPE_ENABLE;
        case AlarmCommand::Inactivate: return P::PACKET_TYPE_INACTIVATE;
        case AlarmCommand::Activate: return P::PACKET_TYPE_ACTIVATE;
        case AlarmCommand::Remove: return P::PACKET_TYPE_REMOVE;
        case AlarmCommand::ClearStatistics: return P::PACKET_TYPE_CLEAR_STATISTICS;
    }
    // Reached only for a value outside the enum's named commands.
    return 0;
}

bool CommandApplies(AlarmCommand command, const cAlarm& alarm, bool doubleAckAllowed) {
    const int state = alarm.GetState();
    const bool hasEnd = !alarm.m_DisabledExpireTime.empty();
    switch (command) {
        case AlarmCommand::Acknowledge:
            // With doubleAckAllowed every state passes, so an alarm already acknowledged can be
            // acknowledged again.
            return state == State_ActiveUnAcked || state == State_InActiveUnAcked || doubleAckAllowed;
        // A disable that already runs to an end is left to run out; a disable for good may
        // still be given an end. (An end beside another state never reaches here: the
        // model keeps an end only while the alarm is disabled.)
        case AlarmCommand::Disable: return !(state == State_Disabled && hasEnd);
        case AlarmCommand::Enable: return state == State_Disabled;
        // Inactivate, Activate, Remove and ClearStatistics apply in every state.
        default: return true;
    }
}

std::string CommandPayload(AlarmCommand command, const cAlarm& alarm, const CommandOptions& options) {
    P::ClientPacketBuilder b;
    b.Int32(alarm.m_Handle);
    if (command == AlarmCommand::ClearStatistics) {
        // ClearStatistics carries only the handle and two empty texts.
        b.String("").String("");
        return std::move(b.Payload());
    }
    // The user name is always sent; only Disable sends the comment, and other commands send an
    // empty text. Disable then adds its seconds last.
    b.String(options.userName).String(command == AlarmCommand::Disable ? options.comment : std::string());
    if (command == AlarmCommand::Disable) b.Int32(options.seconds);
    return std::move(b.Payload());
}

int SendCommand(ServerConnection& connection, const AlarmModel& model, const std::vector<int32_t>& handles,
                AlarmCommand command, const CommandOptions& options) {
    int sent = 0;
    for (int32_t handle : handles) {
        const cAlarm* alarm = model.Find(handle);
        // Unknown handles and commands that do not apply are skipped without counting.
        if (alarm == nullptr || !CommandApplies(command, *alarm, options.doubleAckAllowed)) continue;
        connection.SendPacket(CommandPacketType(command), CommandPayload(command, *alarm, options));
        ++sent;
    }
    return sent;
}

// ---------------------------------------------------------------- disable delays

std::vector<DisableDelay> ReadDisableDelays(const SettingsTexts& texts, const DisableDelay& current) {
    std::vector<std::string> lines;
    // Without a Disabled section in either text, there is a single built-in entry whose part
    // before '=' is 0.
    if (HasSection(texts.Primary(), "Disabled") || HasSection(texts.Base(), "Disabled")) {
        lines = Section(texts.Primary(), "", texts.Base(), "Disabled");
    } else {
        lines = {"0=Permanent blockering"};
    }

    std::vector<DisableDelay> out;
    for (const std::string& line : lines) {
        // Reading stops at the first empty line or once kMaxDisableDelays entries are kept. Lines
        // starting with ';' are skipped and not counted. Each entry takes the part after '=' first
        // and the part before it second.
        if (line.empty() || out.size() == kMaxDisableDelays) break;
        if (line.front() == ';') continue;
        out.push_back({FieldAt(line, "=", 1), FieldAt(line, "=", 0)});
    }
    // When no line gives an entry, the current delay is kept so the list is never empty.
    if (out.empty()) out.push_back(current);
    return out;
}

int32_t DisableSeconds(std::string_view duration) { return SettingsInt(duration); }

// ---------------------------------------------------------------- host entries

void HostMenuEntries::Put(std::string_view value) {
    // An empty value clears every entry and the selection.
    if (value.empty()) {
        entries_.clear();
        selected_.clear();
        return;
    }
    // The name runs up to the first '/' and the caption up to the second. "A/B/C" gives name A and
    // caption B. Without '/', the whole value is the name and the caption stays empty. Duplicate
    // names are kept twice.
    const size_t slash = value.find('/');
    Entry e;
    e.name = std::string(value.substr(0, slash));
    if (slash != std::string_view::npos) {
        std::string_view rest = value.substr(slash + 1);
        e.caption = std::string(rest.substr(0, rest.find('/')));
    }
    entries_.push_back(std::move(e));
}

bool HostMenuEntries::Click(size_t k) {
    // An index out of range changes nothing and returns false; otherwise the selection becomes
    // that entry's name.
    if (k >= entries_.size()) return false;
    selected_ = entries_[k].name;
    return true;
}

// ---------------------------------------------------------------- comments and macro

std::string GetCommentPayload(int32_t handle, std::string_view tag) {
    P::ClientPacketBuilder b;
    b.Int32(handle).String(tag);
    return std::move(b.Payload());
}

std::string SetCommentPayload(int32_t handle, std::string_view tag, std::string_view file, std::string_view text) {
    P::ClientPacketBuilder b;
    // The comment text goes with a 4-byte count, the same long count that MaxCommentBytes allows
    // for.
    b.Int32(handle).String(tag).String(file).Bytes32(text);
    return std::move(b.Payload());
}

std::string SetSmallCommentPayload(int32_t handle, std::string_view text) {
    P::ClientPacketBuilder b;
    // The text is cut to kSmallCommentMax bytes before it is sent.
    b.Int32(handle).String(text.substr(0, P::kSmallCommentMax));
    return std::move(b.Payload());
}

std::string ExecutePayload(std::string_view command) {
    P::ClientPacketBuilder b;
    b.String(command);
    return std::move(b.Payload());
}

size_t MaxCommentBytes(std::string_view tag, std::string_view file) {
    // handle, two counted texts and the long text's count around the comment itself.
    const size_t around = 4 + 2 + tag.size() + 2 + file.size() + 4;
    // Returns 0 when the fields around the comment fill the payload, which also keeps the unsigned
    // subtraction from wrapping.
    return around >= P::kMaxCommentPayload ? 0 : P::kMaxCommentPayload - around;
}

}  // namespace alarmcore
