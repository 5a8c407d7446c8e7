// Events given in advance (--events FILE): sent once, in file order, as soon as the server
// has taken the first refresh, each stamped with the time the file gives or with the time
// of sending. A stamped time lets a test put events on chosen days, on both sides of a
// change of daylight saving time for instance, without waiting for them.
//
// One event a line, "tag;event;time" with ';' or tab between the fields:
//   event  Active, InActive, Acked, Disable or Enable (letter case ignored)
//   time   "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DD hh:mm:ss.mmm", wall-clock time as sources
//          send their times; empty or left out: the moment of sending
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/source-sim/sim_tags.h"

namespace sourcesim {

struct ScriptedEvent {
    std::string tag;  // Windows-1252, as sent
    int type = kActive;
    std::optional<Stamp> at;
};

// On failure `error` names the line.
bool ParseEventScript(std::string_view text, std::vector<ScriptedEvent>& events, std::string& error);
bool LoadEventScript(const std::string& path, std::vector<ScriptedEvent>& events, std::string& error);

}  // namespace sourcesim
