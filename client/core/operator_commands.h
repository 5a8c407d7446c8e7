// The operator's commands on the selected alarms, without any toolkit: which request goes to
// which alarm, built with the protocol library's packet builder, one packet per alarm. The
// server decides and sends the changed alarms back; nothing here touches the model.
//
// Also the pieces of the alarm pop-up menu that are data: the disable delay entries read from
// the settings' "Disabled" section, and the host's own entries (PopupMenuItem).
//
// Not thread-safe: everything runs on the control's user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace alarmcore {

class AlarmModel;
class cAlarm;
class ServerConnection;
struct SettingsTexts;

enum class AlarmCommand { Acknowledge, Disable, Enable, Inactivate, Activate, Remove, ClearStatistics };

struct CommandOptions {
    std::string userName;     // the control's UserName, sent with every command
    std::string comment;      // only a disable carries one (the operator's reason)
    int32_t seconds = 0;      // disable: 0 is without end
    bool doubleAckAllowed = false;
};

uint32_t CommandPacketType(AlarmCommand command);

// Whether the command goes to this alarm: an acknowledge only to an unacknowledged alarm
// (any, with DoubleAckAllowed); a disable not to an alarm already disabled with an end
// time; an enable only to a disabled alarm; the others always.
bool CommandApplies(AlarmCommand command, const cAlarm& alarm, bool doubleAckAllowed);

std::string CommandPayload(AlarmCommand command, const cAlarm& alarm, const CommandOptions& options);

// One packet per listed alarm the command applies to, in the order given (the grid's order
// of its selected rows). Handles the model does not know are skipped. Returns how many were
// sent; a connection that is down drops them without a word, as every request.
int SendCommand(ServerConnection& connection, const AlarmModel& model, const std::vector<int32_t>& handles,
                AlarmCommand command, const CommandOptions& options);

// --- the disable delay entries ---

struct DisableDelay {
    std::string caption;
    std::string duration;  // seconds as text; 0 or no number is without end
};

// The entry the menu has before any settings were loaded: it disables without end.
inline DisableDelay InitialDisableDelay() { return {".", ""}; }

// The most disable delay entries a menu holds. The controls number a menu's entries in a
// range of 100 ids, and the history entries follow the delays' range: a 101st delay would
// take the first history entry's id (and the next settings load would remove it). A
// hundred delays already fill a screen, as do the hundred common and private filters.
constexpr size_t kMaxDisableDelays = 100;

// The entries of the "Disabled" section (primary text first, then AlarmListView.ini; one line
// "0=Permanent blockering" when neither has it): lines up to the first empty one, ";" lines
// are comments, each other line "seconds=caption", the first kMaxDisableDelays of them. When
// no line gives an entry, the menu keeps its first entry as it was (current).
std::vector<DisableDelay> ReadDisableDelays(const SettingsTexts& texts, const DisableDelay& current);

// The seconds of a delay: its leading number rounded to the nearest whole second and held
// to what the packet's int32 carries.
int32_t DisableSeconds(std::string_view duration);

// --- the host's menu entries ---

// PopupMenuItem puts "name/caption": the first put fills the menu's one hidden entry, every
// further put adds one; an empty put clears them all.
class HostMenuEntries {
public:
    struct Entry {
        std::string name;
        std::string caption;
    };
    void Put(std::string_view value);
    // Entry k was clicked: its name becomes SelectedPopupMenuItem. False for an unknown k.
    bool Click(size_t k);
    const std::vector<Entry>& Entries() const { return entries_; }
    const std::string& Selected() const { return selected_; }

private:
    std::vector<Entry> entries_;
    std::string selected_;
};

// --- requests of the comments and the macro pass-through ---

std::string GetCommentPayload(int32_t handle, std::string_view tag);
std::string SetCommentPayload(int32_t handle, std::string_view tag, std::string_view file, std::string_view text);
std::string SetSmallCommentPayload(int32_t handle, std::string_view text);
std::string ExecutePayload(std::string_view command);

// The longest alarm comment (8-bit text) that the server takes in one request and can send
// back whole: a longer one would be refused and cost the connection.
size_t MaxCommentBytes(std::string_view tag, std::string_view file);

}  // namespace alarmcore
