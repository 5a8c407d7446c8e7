// The operator filter as it is kept from one run of the control to the next: the per-user
// store, application "AlarmListView", section "Filter".
#pragma once

#include <string>

namespace alarmcore {

struct FilterState {
    bool active = false;
    int field = 0;
    std::string expression;
    std::string commonName;
    std::string privateName;
};

FilterState LoadFilterState();

// At shutdown: with SaveFilterSettingsOnExit the five keys are written, without it the
// section is deleted. A control that never had its settings does not know the setting, so
// it leaves the stored state alone rather than wipe it.
void StoreFilterStateAtExit(const FilterState& state, bool settingsLoaded, bool saveOnExit);

}  // namespace alarmcore
