// The alarms and Alarm Sources of one control, as the server last reported them.
//
// The alarms are kept in arrival order (the order of the list's rows) with an index by
// handle beside them, so every packet is applied in constant time however long the list
// is. The counters of active and unacknowledged alarms are kept up to date as states
// change, so reading them costs nothing either.
//
// An alarm shows the state the server reports, always. The end of a time-limited disable
// (m_DisabledExpireTime) is kept only while that state is 4: the server stamps the end when
// the command goes out, before the source has answered, so an end time beside another state
// is a disable the source never confirmed (or one that is over), and an alarm that still
// stands must not be moved to "Blockerade larm" on its strength. So nothing that reads an
// alarm needs to ask for an end time without state 4.
//
// Not thread-safe: the control's user-interface thread owns it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/core/alarm.h"
#include "client/core/settings_text.h"
#include "client/core/time_text.h"
#include "protocol/alarm_block.h"

namespace alarmcore {

class HostFilters;

// How times are shown; the settings load fills it.
struct TimeDisplay {
    bool viewOnMilliseconds = false;   // times under the "on" rule show milliseconds
    bool viewOffMilliseconds = false;  // the same for the "off" rule
    CategoryFlags onCategories;        // ... or only for these categories
    CategoryFlags offCategories;
    TimeTextFormat format;

    bool OnRule(int32_t category) const { return viewOnMilliseconds || onCategories.Has(category); }
    bool OffRule(int32_t category) const { return viewOffMilliseconds || offCategories.Has(category); }

    // ViewOnMilliseconds, ViewOffMilliseconds, ViewOnMillisecondsCategory and
    // ViewOffMillisecondsCategory from the settings texts; the format is kept.
    void Load(const SettingsTexts& texts);
};

// One source of the welcome packet.
struct SourceEntry {
    std::string name;
    std::string description;
    int32_t index = 0;
    bool enabled = false;
    bool running = false;
};

// The sources the alarm source filter lets through, and how many of them are up and
// running and enabled: the others are this operator's sources in trouble.
struct IncludedSources {
    int32_t all = 0;
    int32_t healthy = 0;
};
IncludedSources CountIncludedSources(const std::vector<cAlarmSource>& sources);

class AlarmModel {
public:
    // The texts are read for category, area and state texts; they belong to the caller and
    // must outlive the model.
    explicit AlarmModel(const SettingsTexts& texts) : texts_(texts) {}
    AlarmModel(const AlarmModel&) = delete;
    AlarmModel& operator=(const AlarmModel&) = delete;

    // --- settings ---
    void SetTimeDisplay(const TimeDisplay& display) { display_ = display; }
    const TimeDisplay& GetTimeDisplay() const { return display_; }
    // The settings texts changed: texts looked up before are looked up again.
    void SettingsChanged();

    // --- the area tree's links: chosen for each new alarm, walked from the last ---
    // The tree owns the links; the model only points at them. Clear() resets their
    // counters.
    void SetTreeLinks(std::vector<cTreeViewLink*> links) { links_ = std::move(links); }

    // --- alarms ---
    // Every alarm goes; the counters and the tree links' counters start again from 0.
    void Clear();
    size_t Size() const { return alarms_.size(); }
    // Position 0 is the first alarm that arrived (the first row).
    cAlarm& At(size_t position) { return *alarms_[position]; }
    const cAlarm& At(size_t position) const { return *alarms_[position]; }
    cAlarm* Find(int32_t handle);
    const cAlarm* Find(int32_t handle) const;
    // By the collection's key, "<handle>K".
    cAlarm* FindByKey(std::string_view key);

    // A full record; creates the alarm when its handle is new (added is then true). The
    // tag of an alarm that exists is kept.
    cAlarm& ApplyFullRecord(const protocol::ObjectBlock& block, bool& added);
    // A status for a handle that is not known is ignored: null.
    cAlarm* ApplyStatus(int32_t handle, const protocol::StatusBlock& status);

    // The text of field key (0 to 29) for the operator; "" for any other key. The
    // category and area texts are looked up again when they are empty.
    std::string FieldText(cAlarm& alarm, int key);

    // Alarms in states 1 or 2, and in 1 or 3. Removed alarms count as normal.
    int32_t ActiveCount() const { return byState_[1] + byState_[2]; }
    int32_t UnackedCount() const { return byState_[1] + byState_[3]; }
    // Counts again over every alarm; needed only after an alarm's state was set from
    // outside the model.
    void Recount();

    // --- sources ---
    // The welcome's sources, in its order: position p is the source the server numbers p.
    // An entry whose index lies outside 0 to 127 becomes a placeholder (m_Placeholder) in
    // its place. Source 0 is always included; the others as the host's alarm source filter
    // says.
    void RebuildSources(const std::vector<SourceEntry>& entries, const HostFilters& filters);
    // False when no source (or a placeholder) stands at that position.
    bool ApplySourceStatus(int32_t index, bool enabled, bool running);
    void ClearSources() { sources_.clear(); }
    const std::vector<cAlarmSource>& Sources() const { return sources_; }
    std::vector<cAlarmSource>& Sources() { return sources_; }
    const cAlarmSource* Source(int32_t index) const;
    cAlarmSource* Source(int32_t index);
    const cAlarmSource* SourceOf(const cAlarm& alarm) const { return Source(alarm.m_AlarmSourceIndex); }
    IncludedSources CountIncludedSources() const { return alarmcore::CountIncludedSources(sources_); }
    // Whether the alarm's source lets its row be seen: a source that is missing does not.
    bool SourceShows(const cAlarm& alarm) const;

    // The settings lookups of the category, area and state texts.
    const std::string& CategoryText(int32_t category);
    const std::string& AreaText(int32_t area);
    const std::string& StateText(int32_t state);

private:
    void ApplyStatusFields(cAlarm& alarm, const protocol::StatusBlock& status);
    void CountState(int32_t oldState, int32_t newState);
    cTreeViewLink* ChooseLink(std::string_view tag) const;

    const SettingsTexts& texts_;
    TimeDisplay display_;
    std::vector<std::unique_ptr<cAlarm>> alarms_;
    std::unordered_map<int32_t, cAlarm*> byHandle_;
    std::array<int32_t, kDisplayStateCount> byState_{};
    std::vector<cAlarmSource> sources_;
    std::vector<cTreeViewLink*> links_;
    // Looked-up texts, until the settings change.
    std::unordered_map<int32_t, std::string> categoryTexts_, areaTexts_, stateTexts_;
};

}  // namespace alarmcore
