/*
 * Keeps the client's alarms and alarm sources and turns their raw fields into display texts.
 * Alarms are owned in creation order, which is their record index, and a handle map finds them;
 * per-state counts go up and down with every state change. A full record creates or refreshes an
 * alarm, and a status block refreshes only its status fields and times. Category, area and state
 * texts are cached per number until SettingsChanged clears the caches. Sources are rebuilt from
 * the welcome list, and each alarm's source comes from the top byte of its handle.
 */
#include "client/core/alarm_model.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "client/core/field_keys.h"
#include "client/core/host_filters.h"

namespace alarmcore {

namespace {

// The handle prefix is the index shifted left by 24 in an int32: 127 << 24 = 2130706432 still
// fits, while 128 would set the sign bit.
constexpr int32_t kMaxSourceIndex = 127;

// Lets a range list such as "1, 3-5" parse as "1,3-5".
std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
    return text;
}

}  // namespace

// The two flags and their category ranges decide whether time texts get milliseconds (see
// ApplyStatusFields).
void TimeDisplay::Load(const SettingsTexts& texts) {
    viewOnMilliseconds = SettingsFlag(texts.Get("General", "ViewOnMilliseconds", ""));
    viewOffMilliseconds = SettingsFlag(texts.Get("General", "ViewOffMilliseconds", ""));
    RangeListIntoFlags(WithoutBlanks(texts.Get("General", "ViewOnMillisecondsCategory", "")), onCategories);
    RangeListIntoFlags(WithoutBlanks(texts.Get("General", "ViewOffMillisecondsCategory", "")), offCategories);
}

// Only the caches are emptied; texts an alarm already holds stay until its next full record
// recomputes them.
void AlarmModel::SettingsChanged() {
    categoryTexts_.clear();
    areaTexts_.clear();
    stateTexts_.clear();
}

void AlarmModel::Clear() {
    // Rows hold positions into the collection, so the index goes before the alarms.
    byHandle_.clear();
    alarms_.clear();
    // Per-state counts go to zero along with each link's counters, because no alarm is left to
    // count.
    byState_.fill(0);
    for (cTreeViewLink* link : links_) link->ClearAllStateCounters();
}

cAlarm* AlarmModel::Find(int32_t handle) {
    auto it = byHandle_.find(handle);
    return it == byHandle_.end() ? nullptr : it->second;
}

const cAlarm* AlarmModel::Find(int32_t handle) const {
    auto it = byHandle_.find(handle);
    return it == byHandle_.end() ? nullptr : it->second;
}

cAlarm* AlarmModel::FindByKey(std::string_view key) {
    // The key is the handle's decimal text and "K"; anything else names no alarm.
    if (key.size() < 2 || key.back() != 'K') return nullptr;
    std::string digits(key.substr(0, key.size() - 1));
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(digits.c_str(), &end, 10);
    // Rejects an overflow, an empty digit run, trailing characters (such as "12xK") and values
    // outside int32.
    if (errno != 0 || end == digits.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return nullptr;
    }
    cAlarm* alarm = Find(static_cast<int32_t>(value));
    // The found alarm's own key must equal the given text, so a spelling that parses to the same
    // number but differs from AlarmKey's text finds nothing.
    return alarm != nullptr && AlarmKey(alarm->m_Handle) == key ? alarm : nullptr;
}

// Counts move only when the state changes, and only states that IsDisplayState accepts are
// counted.
void AlarmModel::CountState(int32_t oldState, int32_t newState) {
    if (oldState == newState) return;
    if (IsDisplayState(oldState)) --byState_[static_cast<size_t>(oldState)];
    if (IsDisplayState(newState)) ++byState_[static_cast<size_t>(newState)];
}

// Rebuilds the counts from scratch from each alarm's GetState.
void AlarmModel::Recount() {
    byState_.fill(0);
    for (const auto& alarm : alarms_) ++byState_[static_cast<size_t>(alarm->GetState())];
}

cTreeViewLink* AlarmModel::ChooseLink(std::string_view tag) const {
    // Searching from the last link backwards lets a later link win when several prefix lists match
    // the tag.
    for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
        if (PrefixListMatch((*it)->m_KeyList, tag)) return *it;
    }
    return nullptr;
}

cAlarm& AlarmModel::ApplyFullRecord(const protocol::ObjectBlock& b, bool& added) {
    cAlarm* alarm = Find(b.Handle);
    added = alarm == nullptr;
    if (added) {
        auto created = std::make_unique<cAlarm>();
        alarm = created.get();
        alarm->m_Tag = b.Tag;
        alarm->m_Handle = b.Handle;
        // The record index is the collection size before the push (0 for the first alarm); list
        // rows are indexed by it.
        alarm->m_RecordIndex = static_cast<int32_t>(alarms_.size());
        // The link is chosen once, from the tag at creation; later records do not move an alarm
        // between links.
        alarm->m_ListViewItemLink = ChooseLink(alarm->m_Tag);
        alarms_.push_back(std::move(created));
        byHandle_.emplace(b.Handle, alarm);
    }
    // Everything from here on is overwritten by every full record; only tag, handle, record index
    // and link stay as first set.
    alarm->m_AlarmSourceIndex = SourceIndexOfHandle(b.Handle);
    alarm->m_Version = b.Version;
    alarm->m_Name = b.Name;
    alarm->m_Description = b.Description;
    alarm->m_SmallComment = b.SmallComment;
    alarm->m_Help = b.Help;
    alarm->m_SumState = b.SumState;
    alarm->m_AreaRaw = b.Area;
    alarm->m_CategoryRaw = b.Category;
    alarm->m_Privilege = b.Privilege;
    alarm->m_SCADAHandle = b.SCADAHandle;
    for (int16_t i = 0; i < 8; ++i) alarm->SetCustom(i, b.Custom[i]);
    alarm->m_PagingGrp = b.PagingGrp;
    ApplyStatusFields(*alarm, b.Status);
    // Recomputed through the caches, so a record that changes the category also changes the text.
    alarm->m_CategoryAsText = CategoryText(alarm->m_CategoryRaw);
    alarm->m_AreaAsText = AreaText(alarm->m_AreaRaw);
    return *alarm;
}

cAlarm* AlarmModel::ApplyStatus(int32_t handle, const protocol::StatusBlock& status) {
    cAlarm* alarm = Find(handle);
    // An unknown handle gets nothing created and returns null.
    if (alarm != nullptr) ApplyStatusFields(*alarm, status);
    return alarm;
}

void AlarmModel::ApplyStatusFields(cAlarm& a, const protocol::StatusBlock& s) {
    const TimeTextFormat& f = display_.format;
    a.m_AckedTime = f.Local(s.AckedTime);
    a.m_DisabledTime = f.Local(s.DisabledTime);
    // The one UTC time of the block. Only a disable the source has confirmed has an end to
    // show (see the class comment).
    a.m_DisabledExpireTime = s.State == State_Disabled ? f.Utc(s.DisabledExpireTime) : std::string();
    a.m_LastAckedBy = s.LastAckedBy;
    a.m_LastDisabledBy = s.LastDisabledBy;
    a.m_RepeatedSinceLastAck = s.RepeatedSinceLastAck;
    // The state is read before SetState so that CountState moves one count from the old state to
    // the new one.
    const int32_t before = a.m_Status;
    a.SetState(s.State);
    CountState(before, a.m_Status);
    a.m_ActiveMillisecond = s.ActiveMillisecond;
    a.m_InActiveMillisecond = s.InActiveMillisecond;
    a.m_Paging = s.Paging;
    // Milliseconds (-1 for none) are added only for categories in the on or off ranges: the on
    // rule covers the last event and active times, the off rule the inactive time.
    const bool on = display_.OnRule(a.m_CategoryRaw);
    const bool off = display_.OffRule(a.m_CategoryRaw);
    a.m_LastEventTime = f.Local(s.LastEventTime, on ? s.LastEventMillisecond : -1);
    a.m_ActiveTime = f.Local(s.ActiveTime, on ? a.m_ActiveMillisecond : -1);
    a.m_InActiveTime = f.Local(s.InActiveTime, off ? a.m_InActiveMillisecond : -1);
    // The unformatted times are kept beside the texts.
    a.m_RawTimes = {s.ActiveTime, s.InActiveTime, s.AckedTime, s.DisabledTime,
                    s.DisabledExpireTime, s.LastEventTime, s.LastEventMillisecond};
}

const std::string& AlarmModel::CategoryText(int32_t category) {
    auto it = categoryTexts_.find(category);
    if (it != categoryTexts_.end()) return it->second;
    // Without an entry the text is the number itself: category 5 reads "5".
    const std::string n = std::to_string(category);
    return categoryTexts_.emplace(category, texts_.Get("Category", n, n)).first->second;
}

const std::string& AlarmModel::AreaText(int32_t area) {
    auto it = areaTexts_.find(area);
    if (it != areaTexts_.end()) return it->second;
    // Areas.ini takes the place of the primary text for the area names.
    const std::string n = std::to_string(area);
    return areaTexts_.emplace(area, Setting(texts_.Areas(), texts_.Base(), "Area", n, n)).first->second;
}

const std::string& AlarmModel::StateText(int32_t state) {
    auto it = stateTexts_.find(state);
    if (it != stateTexts_.end()) return it->second;
    const std::string n = std::to_string(state);
    return stateTexts_.emplace(state, texts_.Get("StateText", n, n)).first->second;
}

std::string AlarmModel::FieldText(cAlarm& a, int key) {
    // Custom1 and the seven keys after it map to custom fields 0 to 7.
    if (key >= Field_Custom1 && key < Field_Custom1 + 8) {
        return a.GetCustom(static_cast<int16_t>(key - Field_Custom1));
    }
    switch (key) {
        case Field_StateIcon: return std::to_string(a.GetState());
        case Field_StateText: return StateText(a.GetState());
        case Field_OnTimeStamp: return a.m_ActiveTime;
        case Field_OffTimeStamp: return a.m_InActiveTime;
        case Field_AckTimeStamp: return a.m_AckedTime;
        case Field_Tag: return a.m_Tag;
        case Field_Name: return a.m_Name;
        case Field_Description: return a.m_Description;
        case Field_Category:
            // Fills an empty cached text on first use, so the cache lookup happens once per alarm.
            if (a.m_CategoryAsText.empty()) a.m_CategoryAsText = CategoryText(a.m_CategoryRaw);
            return a.m_CategoryAsText;
        case Field_Area:
            if (a.m_AreaAsText.empty()) a.m_AreaAsText = AreaText(a.m_AreaRaw);
            return a.m_AreaAsText;
        case Field_AckedBy: return a.m_LastAckedBy;
        case Field_Repeated: return std::to_string(a.m_RepeatedSinceLastAck);
        case Field_CategoryRaw: return std::to_string(a.m_CategoryRaw);
        case Field_AreaRaw: return std::to_string(a.m_AreaRaw);
        case Field_SCADAHandle: return std::to_string(a.m_SCADAHandle);
        case Field_Help: return a.m_Help;
        case Field_Paging: return std::to_string(a.m_Paging);
        case Field_PagingGrp: return a.m_PagingGrp;
        case Field_AlarmSourceName: {
            const cAlarmSource* s = SourceOf(a);
            return s != nullptr ? s->m_Name : std::string();
        }
        case Field_AlarmSourceDescription: {
            const cAlarmSource* s = SourceOf(a);
            return s != nullptr ? s->m_Description : std::string();
        }
        case Field_LastEventTime: return a.m_LastEventTime;
        case Field_SmallComment: return a.m_SmallComment;
        // Keys with no field give an empty text.
        default: return {};
    }
}

void AlarmModel::RebuildSources(const std::vector<SourceEntry>& entries, const HostFilters& filters) {
    sources_.clear();
    for (const SourceEntry& e : entries) {
        cAlarmSource s;
        s.m_Name = e.name;
        s.m_Description = e.description;
        if (e.index < 0 || e.index > kMaxSourceIndex) {
            // The sources are found by their place in the welcome: dropping the entry would
            // hand every later source's alarms to its neighbour.
            s.m_Placeholder = true;
            sources_.push_back(std::move(s));
            continue;
        }
        // Index 1 gives prefix 1 << 24 = 16777216, so handle (1 << 24) | 7 is that source's
        // seventh.
        s.m_HandlePrefix = static_cast<int32_t>(static_cast<uint32_t>(e.index) << 24);
        s.m_Enabled = e.enabled;
        s.m_UpAndRunning = e.running;
        s.m_Visible = true;
        // The first entry is always included; the host filters decide for later ones.
        s.m_IsIncludedInAlarmSourceFilter = sources_.empty() || filters.IncludesSource(e.name);
        sources_.push_back(std::move(s));
    }
}

const cAlarmSource* AlarmModel::Source(int32_t index) const {
    // An index outside the list gives null; a placeholder is still returned, so callers check
    // m_Placeholder.
    if (index < 0 || static_cast<size_t>(index) >= sources_.size()) return nullptr;
    return &sources_[static_cast<size_t>(index)];
}

cAlarmSource* AlarmModel::Source(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= sources_.size()) return nullptr;
    return &sources_[static_cast<size_t>(index)];
}

bool AlarmModel::ApplySourceStatus(int32_t index, bool enabled, bool running) {
    cAlarmSource* s = Source(index);
    // Status for a missing or placeholder source is refused and reported as false.
    if (s == nullptr || s->m_Placeholder) return false;
    s->m_Enabled = enabled;
    s->m_UpAndRunning = running;
    return true;
}

IncludedSources CountIncludedSources(const std::vector<cAlarmSource>& sources) {
    IncludedSources n;
    for (const cAlarmSource& s : sources) {
        if (!s.m_IsIncludedInAlarmSourceFilter) continue;
        ++n.all;
        // Only filter-included sources count, and a source is healthy only when it is both running
        // and enabled.
        if (s.m_UpAndRunning && s.m_Enabled) ++n.healthy;
    }
    return n;
}

bool AlarmModel::SourceShows(const cAlarm& alarm) const {
    const cAlarmSource* s = SourceOf(alarm);
    // An alarm with no source at its index is never shown.
    return s != nullptr && s->m_Visible && s->m_IsIncludedInAlarmSourceFilter;
}

}  // namespace alarmcore
