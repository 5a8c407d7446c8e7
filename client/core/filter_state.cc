/*
 * Loads the saved operator filter at start and writes or removes it at shutdown. Both sides use
 * the "Filter" section of the list view application's per-user settings, and the five keys read
 * are the five written.
 */
#include "client/core/filter_state.h"

#include "client/core/settings_text.h"
#include "client/core/user_store.h"

namespace alarmcore {

namespace {
constexpr const char* kSection = "Filter";
}

FilterState LoadFilterState() {
    using store::GetSetting;
    using store::kListViewApplication;
    FilterState s;
    // Any nonzero number counts as active, so the "-1" written at exit reads back as true. A
    // missing key reads as "0".
    s.active = SettingsNumber(GetSetting(kListViewApplication, kSection, "IsFiltered", "0")) != 0;
    // An inactive state returns with every other field at its default, so a stale field or
    // expression left in the store is never picked up.
    if (!s.active) return s;
    s.field = SettingsInt(GetSetting(kListViewApplication, kSection, "Field", "0"));
    s.expression = GetSetting(kListViewApplication, kSection, "Expression", "");
    s.commonName = GetSetting(kListViewApplication, kSection, "CommonFilterName", "");
    s.privateName = GetSetting(kListViewApplication, kSection, "PrivateFilterName", "");
    return s;
}

void StoreFilterStateAtExit(const FilterState& s, bool settingsLoaded, bool saveOnExit) {
    using store::kListViewApplication;
    if (!settingsLoaded) return;
    if (!saveOnExit) {
        store::DeleteSection(kListViewApplication, kSection);
        return;
    }
    store::SaveSetting(kListViewApplication, kSection, "IsFiltered", s.active ? "-1" : "0");
    store::SaveSetting(kListViewApplication, kSection, "Field", std::to_string(s.field));
    store::SaveSetting(kListViewApplication, kSection, "Expression", s.expression);
    store::SaveSetting(kListViewApplication, kSection, "CommonFilterName", s.commonName);
    store::SaveSetting(kListViewApplication, kSection, "PrivateFilterName", s.privateName);
}

}  // namespace alarmcore
