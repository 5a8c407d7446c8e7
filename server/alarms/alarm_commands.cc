/*
 * Carries out an operator's command on one alarm named by a client handle. ExecuteCommand resolves
 * the handle to a source and a record, cleans the texts and, holding the alarm data lock, finds
 * the in-use object. On a process source, SourceObjectCommand records who acted and sends the
 * source a command packet, leaving the state to the source's answer. On the system source (index
 * 0), SystemObjectCommand changes the alarm at once.
 */
#include "server/alarms/alarm_commands.h"

#include <string>

#include "platform/clock.h"
#include "protocol/source_protocol.h"
#include "server/alarms/alarm_events.h"
#include "server/alarms/alarm_state.h"
#include "server/base/log.h"

namespace heraldon {

namespace {

// Texts from clients are cut at an embedded zero byte: in a zero-terminated field it would
// end the field early and start a forged one.
std::string Clean(std::string_view text, size_t maxChars = std::string::npos) {
    // find gives npos when there is no zero byte, and substr(0, npos) keeps the whole text;
    // "ab\0cd" becomes "ab".
    text = text.substr(0, text.find('\0'));
    return std::string(text.substr(0, maxChars));
}

namespace net = protocol;

// Every command packet starts with the object's SCADAHandle, its file record and its tag; callers
// then append the user and the comment.
net::SourcePacketBuilder CommandPacket(const AlarmObject& o) {
    net::SourcePacketBuilder packet;
    packet.Unsigned(o.SCADAHandle).Unsigned(static_cast<uint32_t>(o.FileRecord)).Text(o.Tag);
    return packet;
}

struct SourceCommand {
    int command;
    uint32_t packetType;
    const char* logFormat;
};

// A command missing here makes SourceObjectCommand return 0 without sending anything; each format
// takes tag, client address and user, in that order.
constexpr SourceCommand kSourceCommands[] = {
    {kCommandAck, net::SOURCE_PACKET_TYPE_ACK, "Alarm Tag '%s' was acked by client %s (%s)"},
    {kCommandDisable, net::SOURCE_PACKET_TYPE_DISABLE, "Alarm Tag '%s' was disabled by client %s (%s)"},
    {kCommandEnable, net::SOURCE_PACKET_TYPE_ENABLE, "Alarm Tag '%s' was enabled by client %s (%s)"},
    {kCommandInactivate, net::SOURCE_PACKET_TYPE_INACTIVATE,
     "Alarm Tag '%s' was inactivated by client %s (%s)"},
    {kCommandActivate, net::SOURCE_PACKET_TYPE_ACTIVATE, "Alarm Tag '%s' was activated by client %s (%s)"},
    {kCommandRemove, net::SOURCE_PACKET_TYPE_REMOVE, "Alarm Tag '%s' was deleted by client %s (%s)"},
};

struct SystemCommand {
    int command;
    int32_t eventType;
    const char* logFormat;
};

// Remove has no row because SystemObjectCommand handles it before searching this table.
constexpr SystemCommand kSystemCommands[] = {
    {kCommandAck, kEventAcked, "AlarmSource '%s': Alarm object '%s' was acked by '%s'"},
    {kCommandDisable, kEventDisable, "AlarmSource '%s': Alarm object '%s' was disabled by '%s'"},
    {kCommandEnable, kEventEnable, "AlarmSource '%s': Alarm object '%s' was enabled by '%s'"},
    {kCommandInactivate, kEventInActive, "AlarmSource '%s': Alarm object '%s' was inactivated by '%s'"},
    {kCommandActivate, kEventActive, "AlarmSource '%s': Alarm object '%s' was activated by '%s'"},
};

int SourceObjectCommand(AlarmEnvironment& env, AlarmSource& source, AlarmObject& o, int command, const std::string& user,
                        const std::string& comment, int64_t durationSeconds,
                        const std::string& address) {
    const SourceCommand* kind = nullptr;
    for (const SourceCommand& c : kSourceCommands) {
        if (c.command == command) kind = &c;
    }
    if (kind == nullptr) return 0;

    net::SourcePacketBuilder packet = CommandPacket(o);
    // Ack, disable and enable keep the user in the object's by-field and send the text as stored
    // there, which SetText may have cut to the field; other commands send the user as given.
    switch (command) {
        case kCommandAck:
            SetText(o.LastAckedBy, user);
            packet.Text(o.LastAckedBy);
            break;
        case kCommandDisable:
            // An absolute UTC second, or 0 for no end: a duration of 600 at UtcNow 1000 gives
            // 1600.
            o.DisabledExpireTime =
                durationSeconds != 0 ? durationSeconds + platform::clock::UtcNow() : 0;
            SetText(o.LastDisabledBy, user);
            packet.Text(o.LastDisabledBy);
            break;
        case kCommandEnable:
            SetText(o.LastEnabledBy, user);
            packet.Text(o.LastEnabledBy);
            break;
        default:
            packet.Text(user);
            break;
    }
    Log(kind->logFormat, o.Tag, address.c_str(), user.c_str());
    if (command == kCommandDisable) {
        // The end time must follow the comment whatever its length: without it the source
        // would take the alarm as disabled for good.
        std::string end = std::to_string(static_cast<uint32_t>(o.DisabledExpireTime));
        // Only the low 32 bits of the end time are sent, as decimal text, so a permanent disable
        // sends "0".
        packet.Text(comment, end.size() + 1).Text(end);
    } else {
        packet.Text(comment);
    }
    // A disconnected source simply gets nothing; the by-fields are kept all the same.
    env.CommandToSource(source, kind->packetType, packet.Payload());
    // Saves the new by-field and expiry; no ObjectChanged call is made here, so clients learn of
    // the command only through the source's answering event.
    o.MarkChanged();
    return 1;
}

int SystemObjectCommand(AlarmEnvironment& env, AlarmSource& system, AlarmObject& o, int command,
                        const std::string& user) {
    if (command == kCommandRemove) {
        // The tag is copied first because RemoveAlarmObject works on the pointer MoveToRemoved
        // returns, so o is not read after it.
        std::string tag = o.Tag;
        RemoveAlarmObject(env, system, o);
        Log("AlarmSource '%s': Alarm object '%s' was removed by '%s'", system.name.c_str(), tag.c_str(),
            user.c_str());
        return 1;
    }
    for (const SystemCommand& c : kSystemCommands) {
        if (c.command != command) continue;
        std::string tag = o.Tag;
        // RaiseSystemAlarm takes the alarm data lock again, which the recursive mutex allows, and
        // finds the object anew by tag. It is handed the object's own name, description, category
        // and area, so those stay unchanged. A null result gives the command 0.
        AlarmObject* raised = RaiseSystemAlarm(env, c.eventType, tag, TextOf(o.Name), TextOf(o.Description),
                                               o.Category, o.Area, user);
        if (raised == nullptr) return 0;
        Log(c.logFormat, system.name.c_str(), tag.c_str(), user.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int ExecuteCommand(AlarmEnvironment& env, int command, uint32_t handle, std::string_view userText,
                   std::string_view commentText, int64_t durationSeconds,
                   std::string_view clientAddress) {
    std::string address(clientAddress);
    int32_t record = 0;
    AlarmSource* source = SourceForHandle(env.AlarmSources(), handle, &record);
    if (source == nullptr) {
        // The handle is printed as a signed int, so 0xFF000000 appears as -16777216.
        Log("Alarm Command to Alarm handle %d from client %s failed, AlarmSource is invalid",
            static_cast<int>(handle), address.c_str());
        return 0;
    }
    std::string user = Clean(userText);
    std::string comment = Clean(commentText);

    // Held across lookup and command, so the object can not be moved or removed between them.
    std::lock_guard<FairRecursiveMutex> guard(env.AlarmDataLock());
    AlarmObject* o = source->inUse.FindByRecord(record);
    if (source->index != 0) {
        if (o == nullptr) {
            Log("Unknown Alarm Handle %d from client %s, Alarm Object was not found",
                static_cast<int>(handle), address.c_str());
            return 0;
        }
        return SourceObjectCommand(env, *source, *o, command, user, comment, durationSeconds, address);
    }
    // On the system source a handle with no in-use object is refused without a log line.
    return o != nullptr ? SystemObjectCommand(env, *source, *o, command, user) : 0;
}

// Same packet shape as an operator enable, with a fixed user text and an empty comment; it sets no
// by-field, logs nothing and leaves DisabledExpireTime untouched.
void SendAutoEnable(AlarmEnvironment& env, AlarmSource& source, AlarmObject& o) {
    net::SourcePacketBuilder packet = CommandPacket(o);
    packet.Text("Klaxora/auto").Text("");
    env.CommandToSource(source, net::SOURCE_PACKET_TYPE_ENABLE, packet.Payload());
}

}  // namespace heraldon
