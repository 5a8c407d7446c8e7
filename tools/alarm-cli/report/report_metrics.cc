/*
 * Computes the alarm-management figures of a report period from the event list and the live alarm
 * list, grades them, and formats them as text. ComputeReport maps the period and every event onto
 * the elapsed timeline and keeps only events inside [fromMs, toMs). It then counting-sorts those
 * events by alarm, so each alarm's events stay in stored order. The sorted activations feed
 * CountPeriods and then FindFloods, which fill the Report in place; a per-alarm pass then finds
 * chatter, fleeting alarms, acknowledgement times and category loads, and FindStale runs last on
 * the live list. KpiRows grades the finished Report against fixed targets.
 */
#include "tools/alarm-cli/report/report_metrics.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "platform/clock.h"

namespace alarmreport {

namespace {

constexpr int64_t kHourMs = 3'600'000;

// Rounds toward negative infinity, unlike /, so an instant before zero still falls into the period
// that contains it: FloorDiv(-1, 600000) is -1, where -1 / 600000 is 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The listed tag if the live list has a non-empty one, else the handle as eight hex digits, so
// 0x0200002A gives "0x0200002A"; those ten characters and the terminator fit the buffer.
std::string HandleTag(const ReportInput& input, int32_t handle) {
    auto it = input.alarms.find(handle);
    if (it != input.alarms.end() && !it->second.tag.empty()) return it->second.tag;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(handle));
    return text;
}

// Empty for every handle the live list lacks, so all such alarms share one category, which
// ComputeReport puts last.
std::optional<int32_t> CategoryOf(const ReportInput& input, int32_t handle) {
    auto it = input.alarms.find(handle);
    if (it == input.alarms.end()) return std::nullopt;
    return it->second.category;
}

// The value at rank ceil(p * n) of the sorted values (nearest rank).
int64_t NearestRank(std::vector<int64_t>& values, double p) {
    // Reorders values in place and needs at least one value, since with none the clamp bounds
    // would be 1 and 0. For 4 values, p = 0.5 gives rank 2, index 1; p = 0.9 gives ceil(3.6) = 4,
    // index 3, the largest. The clamp lifts p = 0 to rank 1.
    size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    size_t index = std::clamp<size_t>(rank, 1, values.size()) - 1;
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(index), values.end());
    return values[index];
}

// Gives 0 rather than dividing when the whole is zero or negative.
double Share(int64_t part, int64_t whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// One event of one alarm, grouped by alarm in stored order.
struct AlarmEvent {
    int64_t ms;
    int16_t type;
};

// Sweeps the sorted activations with two cursors: in is the next to arrive and out the oldest
// still inside the 10 minutes, so count is always in - out. Each step jumps to the earlier of the
// next arrival and the next departure, which is an activation plus 10 minutes; kNever makes a side
// that has run out lose every min.
void FindFloods(const std::vector<int64_t>& activations, Report& r) {
    // An alarm enters the 10 minutes behind a moment at its time and leaves them 10 minutes
    // later. What enters and leaves at one moment is settled together before the rate is
    // judged, so an alarm leaving as another comes neither starts nor ends a flood.
    constexpr int64_t kNever = INT64_MAX;
    const size_t n = activations.size();
    size_t in = 0, out = 0;
    int64_t count = 0;
    Flood flood;
    bool flooding = false;
    // Runs while arrivals remain, and after the last one only while a flood is open; an open flood
    // always closes, because count falls to 0 at the latest.
    while (in < n || (flooding && out < in)) {
        int64_t now = std::min(in < n ? activations[in] : kNever,
                               out < in ? activations[out] + kTenMinutesMs : kNever);
        while (out < in && activations[out] + kTenMinutesMs <= now) {
            --count;
            ++out;
        }
        int64_t arrived = 0;
        while (in < n && activations[in] == now) {
            ++count;
            ++in;
            ++arrived;
        }
        // The arrivals of the start moment count toward flood.alarms. With 11 alarms 5 s apart,
        // the flood starts at 50 s with alarms 1 and peak 11.
        if (!flooding && count > kFloodStartAbove) {
            flooding = true;
            flood = Flood{};
            flood.startMs = now;
        } else if (flooding && count < kFloodEndBelow) {
            flood.endMs = std::min(now, r.toMs);
            flood.runsOn = now > r.toMs;
            r.floods.push_back(flood);
            flooding = false;
            continue;
        }
        if (flooding) {
            flood.alarms += arrived;
            flood.peak = std::max(flood.peak, count);
        }
    }
    // floodShare divides the summed flood lengths by the period length; Share gives 0 for an empty
    // period.
    for (const Flood& f : r.floods) r.floodMs += std::max<int64_t>(0, f.endMs - f.startMs);
    r.floodShare = Share(r.floodMs, r.toMs - r.fromMs);
}

void CountPeriods(const std::vector<int64_t>& activations, Report& r) {
    // An empty period leaves every count and average at 0.
    if (r.toMs <= r.fromMs) return;
    // Buckets cover every 10-minute period that [fromMs, toMs) touches, including cut ones. For
    // 08:05 to 08:25, first is 08:00 and last is 08:20, because toMs - 1 leaves out the end
    // instant, so there are three buckets.
    const int64_t first = FloorDiv(r.fromMs, kTenMinutesMs);
    const int64_t last = FloorDiv(r.toMs - 1, kTenMinutesMs);
    r.firstTenMinutesMs = first * kTenMinutesMs;
    r.perTenMinuteCounts.assign(static_cast<size_t>(last - first + 1), 0);
    for (int64_t ms : activations) {
        // The index stays in range because ComputeReport passes only activations inside [fromMs,
        // toMs).
        ++r.perTenMinuteCounts[static_cast<size_t>(FloorDiv(ms, kTenMinutesMs) - first)];
    }
    // An hour is exactly 6 buckets, so adding each bucket to the hour of its start counts every
    // activation once. Hours cut at either end count too.
    const int64_t firstHour = FloorDiv(r.fromMs, kHourMs);
    std::vector<int64_t> hours(static_cast<size_t>(FloorDiv(r.toMs - 1, kHourMs) - firstHour + 1), 0);
    for (size_t i = 0; i < r.perTenMinuteCounts.size(); ++i) {
        int64_t count = r.perTenMinuteCounts[i];
        int64_t startMs = r.firstTenMinutesMs + static_cast<int64_t>(i) * kTenMinutesMs;
        hours[static_cast<size_t>(FloorDiv(startMs, kHourMs) - firstHour)] += count;
        // A bucket is busy only above 10, so exactly 10 is not busy. The strict > also gives a tie
        // for the maximum to the earliest bucket.
        if (count > kBusyTenMinutesAbove) ++r.busyTenMinutes;
        if (count > r.maxTenMinutes) {
            r.maxTenMinutes = count;
            r.maxTenMinutesStartMs = startMs;
        }
    }
    r.hours = static_cast<int64_t>(hours.size());
    for (int64_t count : hours) r.busyHours += count > kBusyHourAbove ? 1 : 0;
    r.busyTenMinutesShare = Share(r.busyTenMinutes, static_cast<int64_t>(r.perTenMinuteCounts.size()));
    r.busyHoursShare = Share(r.busyHours, r.hours);
    // Averages divide by elapsed length, so a 23-hour spring day divides by 23 hours. perDay
    // divides by calendarDays instead and stays 0 when that is 0.
    const double elapsedMs = static_cast<double>(r.toMs - r.fromMs);
    r.perHour = static_cast<double>(r.alarms) / (elapsedMs / kHourMs);
    r.perTenMinutes = static_cast<double>(r.alarms) / (elapsedMs / kTenMinutesMs);
    if (r.calendarDays > 0) r.perDay = static_cast<double>(r.alarms) / r.calendarDays;
}

// Marks the activations of one alarm that lie in a chatter: any three within 60 s.
void FindChatter(const std::vector<int64_t>& times, ChatteringAlarm& c) {
    size_t start = 0;
    size_t markedUpTo = 0;  // activations before this index are already counted
    int64_t lastMarked = -1;
    for (size_t i = 0; i < times.size(); ++i) {
        while (times[i] - times[start] > kChatterWindowMs) ++start;
        // With fewer than 3 in the window nothing is marked yet. An activation passed over here
        // can still be marked later, when it joins a trio: for 0, 50 and 55 s, all three are
        // marked at the third.
        if (i - start + 1 < static_cast<size_t>(kChatterActivations)) continue;
        // Starting at markedUpTo keeps overlapping windows from counting an activation twice.
        for (size_t k = std::max(start, markedUpTo); k <= i; ++k) {
            // An unmarked activation, or a quiet minute, between two marked ones ends an
            // episode.
            if (lastMarked < 0 || static_cast<size_t>(lastMarked) + 1 != k ||
                times[k] - times[static_cast<size_t>(lastMarked)] > kChatterWindowMs) {
                // For 0, 5, 10, 200, 400, 405 and 410 s, index 3 stays unmarked, so the mark at
                // index 4 opens a second episode. For 0, 20 … 120 s, each mark follows the last by
                // 20 s, so all seven make one episode.
                ++c.episodes;
            }
            lastMarked = static_cast<int64_t>(k);
            ++c.chatterActivations;
        }
        markedUpTo = i + 1;
    }
}

void FindStale(const ReportInput& input, Report& r) {
    // now and every since are both placed on the elapsed timeline, so an age across a clock shift
    // counts real seconds.
    const int64_t now = r.timeline.Elapsed(input.nowWall, true);
    for (const auto& [handle, alarm] : input.alarms) {
        int64_t since = 0;
        switch (alarm.state) {
            case kStateActiveUnacked:
            case kStateActiveAcked:
            // Active or unacknowledged alarms age from their activation and disabled ones from the
            // disable, whatever their activeTime; every other state is skipped.
            case kStateInactiveUnacked: since = alarm.activeTime; break;
            case kStateDisabled: since = alarm.disabledTime; break;
            default: continue;
        }
        // A time of zero or less gives nothing to age from.
        if (since <= 0) continue;
        int64_t age = now - r.timeline.Elapsed(since);
        // Only more than 24 h is stale; exactly 86400 s is not.
        if (age <= kStaleSeconds) continue;
        r.stale.push_back({handle, alarm.tag.empty() ? HandleTag(input, handle) : alarm.tag,
                           alarm.state, since, age});
    }
    // Oldest first, and equal ages sort by tag.
    std::sort(r.stale.begin(), r.stale.end(), [](const StaleAlarm& a, const StaleAlarm& b) {
        return a.ageSeconds != b.ageSeconds ? a.ageSeconds > b.ageSeconds : a.tag < b.tag;
    });
}

}  // namespace

Report ComputeReport(const ReportInput& input) {
    Report r;
    r.fromWall = input.fromWall;
    r.toWall = input.toWall;
    r.nowWall = input.nowWall;
    // Must come first, because every Elapsed call below reads this timeline.
    r.timeline = Timeline(input.shifts);
    // Elapsed yields seconds, while the report works in milliseconds.
    r.fromMs = r.timeline.Elapsed(input.fromWall) * 1000;
    // An end in a repeated hour takes in both passes of it.
    r.toMs = std::max(r.fromMs, r.timeline.Elapsed(input.toWall, true) * 1000);
    // toMs is never below fromMs, so elapsedSeconds and every length derived from the period are
    // at least 0.
    r.elapsedSeconds = (r.toMs - r.fromMs) / 1000;
    // Taken from the wall values, not elapsed time, so the 25-hour autumn day still counts as one
    // day in the tests.
    r.calendarDays = static_cast<double>(std::max<int64_t>(0, input.toWall - input.fromWall)) / 86400.0;
    r.eventsRead = static_cast<int64_t>(input.events.size());

    // The alarms in the period, their activations, and each event's alarm and time; then
    // every alarm's events side by side, still in stored order (a counting sort).
    constexpr uint32_t kOutside = UINT32_MAX;
    std::unordered_map<int32_t, uint32_t> idOf;
    std::vector<int32_t> handles;
    // begin holds a leading 0 plus one slot per alarm. begin[id + 1] first counts alarm id's
    // events; the prefix sum below turns it into that alarm's end offset.
    std::vector<size_t> begin(1, 0);
    // kOutside marks events outside the period, so the scatter pass skips them.
    std::vector<uint32_t> idOfEvent(input.events.size(), kOutside);
    std::vector<int64_t> msOfEvent(input.events.size());
    std::vector<int64_t> activations;
    {
        EventPlacer placer(r.timeline);
        // lastId starts at kOutside, so the first event always does a lookup, even when its handle
        // equals the initial lastHandle of 0.
        int32_t lastHandle = 0;
        uint32_t lastId = kOutside;
        for (size_t i = 0; i < input.events.size(); ++i) {
            const Event& e = input.events[i];
            int64_t ms = placer.Milliseconds(e);
            // The end is exclusive, so an event at toWall itself is left out.
            if (ms < r.fromMs || ms >= r.toMs) continue;
            // Runs of one alarm's events are common (an activation, its return, its
            // acknowledgement): the last answer saves a lookup.
            if (lastId == kOutside || e.handle != lastHandle) {
                // Ids are handed out densely, in order of each alarm's first event in the period.
                auto [it, added] = idOf.try_emplace(e.handle, static_cast<uint32_t>(handles.size()));
                if (added) {
                    handles.push_back(e.handle);
                    begin.push_back(0);
                }
                lastHandle = e.handle;
                lastId = it->second;
            }
            idOfEvent[i] = lastId;
            msOfEvent[i] = ms;
            ++begin[lastId + 1];
            // Only Active events count as annunciated alarms; returns and acknowledgements only
            // feed the per-alarm pass.
            if (e.type == kEventActive) activations.push_back(ms);
        }
    }
    // The prefix sum makes begin[id] alarm id's first slot and begin.back() the number of events
    // in the period: counts 0, 3, 2 become 0, 3, 5.
    for (size_t id = 0; id < handles.size(); ++id) begin[id + 1] += begin[id];
    std::vector<AlarmEvent> grouped(begin.back());
    {
        // next holds each alarm's next free slot. Scanning the events in input order keeps each
        // alarm's events in stored order.
        std::vector<size_t> next(begin.begin(), begin.end() - 1);
        for (size_t i = 0; i < input.events.size(); ++i) {
            if (idOfEvent[i] == kOutside) continue;
            grouped[next[idOfEvent[i]]++] = {msOfEvent[i], input.events[i].type};
        }
    }
    // Swapping with empty vectors frees the per-event arrays before the per-alarm pass.
    std::vector<uint32_t>().swap(idOfEvent);
    std::vector<int64_t>().swap(msOfEvent);

    // FindFloods needs the times sorted. r.alarms must be set before CountPeriods, because it
    // divides r.alarms into the averages.
    std::sort(activations.begin(), activations.end());
    r.alarms = static_cast<int64_t>(activations.size());
    CountPeriods(activations, r);
    FindFloods(activations, r);

    // Per alarm, its events in the order the server stored them.
    std::vector<AlarmCount> counts;
    std::map<std::optional<int32_t>, CategoryLoad> categories;
    std::map<std::optional<int32_t>, std::vector<int64_t>> ackTimes;
    std::vector<int64_t> times;
    for (size_t id = 0; id < handles.size(); ++id) {
        const int32_t handle = handles[id];
        times.clear();
        FleetingAlarm fleeting{handle, {}, 0, 0};
        std::optional<int32_t> category = CategoryOf(input, handle);
        // References into a std::map survive insertions into it, so acks keeps pointing at this
        // category's list. Both maps gain an entry even for alarms skipped below; the category
        // loop drops loads with no alarms and no acknowledgements.
        std::vector<int64_t>& acks = ackTimes[category];
        int64_t activeSince = -1;    // waiting for the return to normal
        int64_t awaitingAck = -1;    // the latest activation not yet acknowledged
        CategoryLoad& load = categories[category];
        for (size_t k = begin[id]; k < begin[id + 1]; ++k) {
            const AlarmEvent& e = grouped[k];
            // A new activation restarts both clocks, so a return or an acknowledgement is measured
            // from the latest activation.
            if (e.type == kEventActive) {
                times.push_back(e.ms);
                activeSince = e.ms;
                awaitingAck = e.ms;
            } else if (e.type == kEventInActive) {
                // A return with no activation before it in the period is not fleeting, while
                // exactly 1000 ms still is. held is clamped at 0 for a return stored after an
                // activation that carries a later time.
                if (activeSince >= 0 && e.ms - activeSince <= kFleetingMs) {
                    int64_t held = std::max<int64_t>(0, e.ms - activeSince);
                    fleeting.shortestMs = fleeting.fleeting == 0 ? held : std::min(fleeting.shortestMs, held);
                    ++fleeting.fleeting;
                }
                // Any return ends the activation, so a second return cannot count again.
                activeSince = -1;
            } else if (e.type == kEventAcked && awaitingAck >= 0) {
                // Acknowledgements carry whole seconds; one in the activation's own second is 0.
                acks.push_back(std::max<int64_t>(0, e.ms - awaitingAck));
                ++load.acknowledged;
                // Only the first acknowledgement after an activation counts; later ones wait for
                // the next activation.
                awaitingAck = -1;
            }
        }
        // An alarm with no activation in the period, only returns or acknowledgements, counts
        // nowhere.
        if (times.empty() && fleeting.fleeting == 0) continue;
        const std::string tag = HandleTag(input, handle);
        load.alarms += static_cast<int64_t>(times.size());
        if (!times.empty()) counts.push_back({handle, tag, static_cast<int64_t>(times.size())});
        // The server stores one alarm's events in the order they happened; a clock that
        // went back must not make a chatter out of nothing.
        std::sort(times.begin(), times.end());
        // activations counts every activation of the alarm, in a chatter or not.
        ChatteringAlarm chatter{handle, tag, static_cast<int64_t>(times.size()), 0, 0};
        FindChatter(times, chatter);
        if (chatter.chatterActivations > 0) r.chattering.push_back(std::move(chatter));
        if (fleeting.fleeting > 0) {
            fleeting.tag = tag;
            r.fleeting.push_back(std::move(fleeting));
        }
    }

    // Counts alarms with at least one activation in the period.
    r.distinctAlarms = static_cast<int64_t>(counts.size());
    auto byCount = [](const AlarmCount& a, const AlarmCount& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.tag != b.tag) return a.tag < b.tag;
        return a.handle < b.handle;
    };
    // Only the first ten need ordering. Equal counts go to the earlier tag, then to the lower
    // handle.
    size_t top = std::min<size_t>(10, counts.size());
    std::partial_sort(counts.begin(), counts.begin() + static_cast<ptrdiff_t>(top), counts.end(), byCount);
    counts.resize(top);
    r.top10 = std::move(counts);
    int64_t topAlarms = 0;
    for (const AlarmCount& c : r.top10) topAlarms += c.count;
    r.top10Share = Share(topAlarms, r.alarms);

    std::sort(r.chattering.begin(), r.chattering.end(), [](const ChatteringAlarm& a, const ChatteringAlarm& b) {
        return a.chatterActivations != b.chatterActivations ? a.chatterActivations > b.chatterActivations
                                                            : a.tag < b.tag;
    });
    std::sort(r.fleeting.begin(), r.fleeting.end(), [](const FleetingAlarm& a, const FleetingAlarm& b) {
        return a.fleeting != b.fleeting ? a.fleeting > b.fleeting : a.tag < b.tag;
    });

    // std::map orders the empty category before every number, which is why the partition below is
    // needed.
    for (auto& [category, load] : categories) {
        // Drops categories whose alarms all fell out above.
        if (load.alarms == 0 && load.acknowledged == 0) continue;
        load.category = category;
        std::vector<int64_t>& acks = ackTimes[category];
        if (!acks.empty()) {
            // NearestRank reorders acks, which is not read again.
            load.medianAckMs = NearestRank(acks, 0.5);
            load.p90AckMs = NearestRank(acks, 0.9);
        }
        r.categories.push_back(load);
    }
    // Known categories in order, alarms the list no longer has last.
    std::stable_partition(r.categories.begin(), r.categories.end(),
                          [](const CategoryLoad& c) { return c.category.has_value(); });

    // Runs last and reads no events, only the live list and the timeline.
    FindStale(input, r);
    return r;
}

std::string VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Met: return "met";
        case Verdict::Manageable: return "manageable";
        case Verdict::NotMet: return "not met";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

std::string PercentText(double share) {
    char text[32];
    // A few busy periods in a month are a fraction of a percent, and still not nothing.
    double percent = share * 100.0;
    // A share of 0.0069 prints "0.69 %" instead of "0.7 %"; exactly 0 prints "0.0 %".
    std::snprintf(text, sizeof text, percent > 0 && percent < 1 ? "%.2f %%" : "%.1f %%", percent);
    return text;
}

std::string DurationText(int64_t ms) {
    char text[48];
    // Seconds with one decimal below a minute, then two truncated whole units: 90,000 ms gives "1
    // min 30 s" and 3,725,000 ms gives "1 h 2 min".
    if (ms < 60'000) {
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    } else if (ms < kHourMs) {
        std::snprintf(text, sizeof text, "%lld min %lld s", static_cast<long long>(ms / 60'000),
                      static_cast<long long>(ms / 1000 % 60));
    } else if (ms < 24 * kHourMs) {
        std::snprintf(text, sizeof text, "%lld h %lld min", static_cast<long long>(ms / kHourMs),
                      static_cast<long long>(ms / 60'000 % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld d %lld h", static_cast<long long>(ms / (24 * kHourMs)),
                      static_cast<long long>(ms / kHourMs % 24));
    }
    return text;
}

std::string WallText(const Timeline& timeline, int64_t elapsedMs, bool seconds) {
    bool repeated = false;
    // Truncating would put -1 ms into second 0; FloorDiv puts it into second -1.
    int64_t wall = timeline.Wall(FloorDiv(elapsedMs, 1000), &repeated);
    std::tm tm = platform::clock::CalendarOfLocalTimestamp(wall);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    std::string out = text;
    if (seconds) {
        std::snprintf(text, sizeof text, ":%02d", tm.tm_sec);
        out += text;
    }
    // The hour that comes twice at the end of daylight saving time.
    if (repeated) out += " (2nd)";
    return out;
}

std::string StateName(int32_t state) {
    switch (state) {
        case kStateActiveUnacked: return "active unacknowledged";
        case kStateActiveAcked: return "active";
        case kStateInactiveUnacked: return "unacknowledged";
        case kStateDisabled: return "disabled";
        // Unknown states show their number, as in "state 7".
        default: return "state " + std::to_string(state);
    }
}

namespace {

std::string Number(double value) {
    char text[32];
    // Two decimals below 10 and one from 10 on: 6 gives "6.00" and 144 gives "144.0".
    std::snprintf(text, sizeof text, value < 10 ? "%.2f" : "%.1f", value);
    return text;
}

// Both limits are inclusive: a value equal to acceptable is Met, and one equal to manageable is
// Manageable.
Verdict Grade(double value, double acceptable, double manageable) {
    if (value <= acceptable) return Verdict::Met;
    return value <= manageable ? Verdict::Manageable : Verdict::NotMet;
}

// Strict, so a value exactly at the limit is NotMet.
Verdict Below(double value, double limit) { return value < limit ? Verdict::Met : Verdict::NotMet; }

}  // namespace

// Builds eleven rows in a fixed order from the finished Report alone.
std::vector<KpiRow> KpiRows(const Report& r) {
    std::vector<KpiRow> rows;
    rows.push_back({"Average alarms per day", Number(r.perDay), "about 144; at most 288",
                    Grade(r.perDay, 144, 288)});
    rows.push_back({"Average alarms per hour", Number(r.perHour), "about 6; at most 12",
                    Grade(r.perHour, 6, 12)});
    rows.push_back({"Average alarms per 10 minutes", Number(r.perTenMinutes), "about 1; at most 2",
                    Grade(r.perTenMinutes, 1, 2)});
    // Uses the largest fixed 10-minute bucket, not the sliding window that floods use.
    rows.push_back({"Most alarms in 10 minutes", std::to_string(r.maxTenMinutes), "at most 10",
                    r.maxTenMinutes <= 10 ? Verdict::Met : Verdict::NotMet});
    rows.push_back({"10-minute periods with more than 10 alarms", PercentText(r.busyTenMinutesShare),
                    "under 1 %", Below(r.busyTenMinutesShare, 0.01)});
    rows.push_back({"Hours with more than 30 alarms", PercentText(r.busyHoursShare), "under 1 %",
                    Below(r.busyHoursShare, 0.01)});
    rows.push_back({"Time in alarm flood", PercentText(r.floodShare), "under 1 %",
                    Below(r.floodShare, 0.01)});
    rows.push_back({"Share of the 10 most frequent alarms", PercentText(r.top10Share), "under 5 %",
                    Below(r.top10Share, 0.05)});
    rows.push_back({"Chattering alarms", std::to_string(r.chattering.size()), "none",
                    r.chattering.empty() ? Verdict::Met : Verdict::NotMet});
    rows.push_back({"Fleeting alarms", std::to_string(r.fleeting.size()), "none",
                    r.fleeting.empty() ? Verdict::Met : Verdict::NotMet});
    // Fewer than 5 is required, so exactly 5 stale alarms is NotMet.
    rows.push_back({"Stale alarms", std::to_string(r.stale.size()), "fewer than 5",
                    Below(static_cast<double>(r.stale.size()), 5)});
    return rows;
}

}  // namespace alarmreport
