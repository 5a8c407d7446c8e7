/*
 * Applies alarm events to alarm objects, whether a connected source sends them (ApplySourceEvent)
 * or the server raises them on its system source (RaiseSystemAlarm). Both take the alarm data lock
 * and find the object, bringing a removed one back into use, or create it. They then move its
 * state with UpdateState, set its fields, and call RecordEvent for event time, text feed,
 * statistics and history, then Publish for the clients. RemoveAlarmObject takes an object out of
 * use; every outside effect goes through the AlarmEnvironment passed in.
 */
#include "server/alarms/alarm_events.h"

#include <iterator>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "server/alarms/alarm_state.h"
#include "server/base/alarm_time.h"
#include "server/base/log.h"
#include "server/store/event_statistics.h"

namespace heraldon {

namespace {

// Releases the object to the rest of the server: record it as changed (still under the
// lock, so the source thread can not save it half-updated) and tell the clients.
void Publish(AlarmEnvironment& env, AlarmSource& source, AlarmObject& object) {
    env.ObjectChanged(source, object);
    object.MarkChanged();
    source.changed = 1;
}

// The time the log line of an event names: that of the alarm process's own events, with its
// millisecond except for an acknowledgement.
std::string EventTimeText(const AlarmObject& o, int32_t eventType) {
    protocol::EventStamp stamp = protocol::EventTimeOf(o, eventType);
    // A disable is logged without a time even when one is known, and an acknowledgement is logged
    // without its millisecond.
    if (!stamp.known || eventType == kEventDisable) return "<unknown time>";
    std::string text = FormatAlarmTime(stamp.time, true, true);
    if (eventType == kEventAcked) return text;
    char millis[16];
    // %03d pads the millisecond, so 7 gives ".007".
    std::snprintf(millis, sizeof millis, ".%03d", stamp.millisecond);
    return text + millis;
}

// The fields a source sent overlay the object's; those it left out stay as they are.
void ApplyObjectFields(const protocol::SourceEvent& e, AlarmObject& o) {
    auto text = [](const protocol::SourceEvent::Text& field, auto& target) {
        if (field) SetText(target, *field);
    };
    auto number = [](const auto& field, int32_t& target) {
        if (field) target = static_cast<int32_t>(*field);  // milliseconds come unsigned
    };
    auto low32 = [](const protocol::SourceEvent::Unsigned& field, int64_t& target) {
        // Sources send 32-bit times: the high half of the stored value is kept and the low half
        // replaced, so 0x100000005 with 7 sent becomes 0x100000007.
        if (field) target = static_cast<int64_t>((static_cast<uint64_t>(target) & 0xFFFFFFFF00000000ull) | *field);
    };
    text(e.Name, o.Name);
    text(e.Description, o.Description);
    number(e.Area, o.Area);
    number(e.Category, o.Category);
    number(e.Privilege, o.Privilege);
    text(e.SmallComment, o.SmallComment);
    text(e.Help, o.Help);
    text(e.SumState, o.SumState);
    low32(e.InActiveTime, o.InActiveTime);
    number(e.InActiveMillisecond, o.InActiveMillisecond);
    low32(e.ActiveTime, o.ActiveTime);
    number(e.ActiveMillisecond, o.ActiveMillisecond);
    low32(e.AckedTime, o.AckedTime);
    number(e.AckedMillisecond, o.AckedMillisecond);
    low32(e.DisabledTime, o.DisabledTime);
    number(e.DisabledMillisecond, o.DisabledMillisecond);
    low32(e.DisabledExpireTime, o.DisabledExpireTime);
    // Each of the object's Custom slots takes the event's field at the same index, when one was
    // sent.
    for (size_t i = 0; i < std::size(o.Custom); ++i) text(e.Custom[i], o.Custom[i]);
    number(e.Paging, o.Paging);
    text(e.PagingGrp, o.PagingGrp);
    text(e.LastAckedBy, o.LastAckedBy);
    text(e.LastDisabledBy, o.LastDisabledBy);
    text(e.LastEnabledBy, o.LastEnabledBy);
}

// The source takes ownership; a null from PlaceNewObject makes the callers drop the event.
AlarmObject* CreateObject(AlarmSource& source, std::string_view tag, uint32_t scadaHandle) {
    auto object = std::make_unique<AlarmObject>(AlarmObject::New());
    SetText(object->Tag, tag);
    object->SCADAHandle = scadaHandle;
    return source.PlaceNewObject(std::move(object));
}

}  // namespace

// Search order is handle in use, handle removed, tag in use, tag removed; a handle of 0 goes
// straight to the tag, and a hit among the removed ends the search there.
AlarmObject* FindReportedObject(AlarmSource& source, uint32_t scadaHandle, std::string_view tag) {
    AlarmObject* object = nullptr;
    bool removed = false;
    if (scadaHandle != 0) {
        object = source.inUse.FindBySCADAHandle(scadaHandle);
        if (object == nullptr && (object = source.removed.FindBySCADAHandle(scadaHandle))) removed = true;
    }
    if (object == nullptr) object = source.inUse.FindByTag(tag);
    if (object == nullptr && (object = source.removed.FindByTag(tag))) removed = true;
    // Only the pointer MoveToInUse returns is used from here on.
    if (removed) object = source.MoveToInUse(object);
    return object;
}

void RemoveAlarmObject(AlarmEnvironment& env, AlarmSource& source, AlarmObject& object) {
    env.AlarmDataLock().AssertHeld();
    AlarmObject* moved = source.MoveToRemoved(&object);
    // Nothing was moved, so no field changes and the clients hear nothing.
    if (moved == nullptr) return;
    moved->Seen = 0;
    moved->InUse = 0;
    moved->State = kStateRemoved;
    Publish(env, source, *moved);
}

void RecordEvent(AlarmEnvironment& env, AlarmSource& source, AlarmObject& o, int32_t eventType,
                 int32_t previousState) {
    env.AlarmDataLock().AssertHeld();
    // An untyped event has still been published by ApplySourceEvent, but nothing is fed, counted
    // or stored.
    if (eventType == kEventNone) {
        Log("Alarm Tag '%s' was not stored or sent to Tessel - the eventtype was unknown", o.Tag);
        return;
    }
    // Enable, Comment and unknown types keep the time UpdateState gave them.
    if (protocol::EventStamp stamp = protocol::EventTimeOf(o, eventType); stamp.known) {
        o.LastEventTime = stamp.time;
        o.LastEventMillisecond = stamp.millisecond;
    }
    env.TextEvent(source, o, eventType);

    // One hour reading serves both the storage check and the counters, and the check is made
    // before this event is counted.
    int hour = platform::clock::LocalCalendarNow().tm_hour;
    bool mayStore = MayStoreHistoricEvent(o, env.Rules().storageLimits, hour);
    CountHistoricEvent(o, previousState, hour);

    // LastEventType was set to this event by the caller and ApplyObjectFields ran before, so an
    // Active clears the acknowledger even when its own packet named one.
    if (o.LastEventType == kEventActive) SetText(o.LastAckedBy, "");
    // Inactive unacknowledged back to active unacknowledged is a repetition: active, inactive,
    // active gives 1.
    if (previousState == kStateInactiveUnacked && o.State == kStateActiveUnacked) {
        ++o.RepeatedSinceLastAck;
        SetText(o.LastAckedBy, "");
    }
    if (o.LastEventType == kEventAcked) o.RepeatedSinceLastAck = 0;
    // A disabled alarm's events stay out of history; the Enable that ends it goes in.
    if (previousState == kStateDisabled && eventType != kEventEnable) mayStore = false;
    if (mayStore) env.HistoricEvent(source, o, eventType);
}

AlarmObject* ApplySourceEvent(AlarmEnvironment& env, AlarmSource& source, const protocol::SourceEvent& e,
                              bool isEventPacket) {
    if (!env.AlarmThreadsStarted()) return nullptr;
    const int32_t eventType = e.eventType;
    // An object packet needs a tag to create from; an event packet may still find its object by
    // handle.
    if (!isEventPacket && e.Tag.empty()) {
        Log("AlarmSource '%s': New alarm but no tag was defined (handle %d) - ignoring alarm",
            source.name.c_str(), static_cast<int>(e.SCADAHandle));
        return nullptr;
    }

    std::lock_guard<FairRecursiveMutex> guard(env.AlarmDataLock());
    AlarmObject* o = FindReportedObject(source, e.SCADAHandle, e.Tag);
    bool created = o == nullptr;
    if (created && (o = CreateObject(source, e.Tag, e.SCADAHandle)) == nullptr) return nullptr;
    o->Seen = 1;
    o->InUse = 1;
    o->LastEventType = eventType;
    // The state before the event is kept for RecordEvent's repetition and disabled checks.
    int32_t previousState = o->State;

    UpdateState(*o, eventType, e.forcedState, platform::clock::LocalNow(), env.Rules().resetSmallComment);
    // After UpdateState, so times and by-fields the source sends win over those UpdateState set.
    ApplyObjectFields(e, *o);

    if (isEventPacket) {
        Log(created ? "AlarmSource '%s': Event '%s' from nonexisting alarm object (%d/%s, %s) - it "
                      "was added"
                    : "AlarmSource '%s': Event '%s' from existing alarm object (%d/%s, %s)",
            source.name.c_str(), EventTypeName(eventType), static_cast<int>(o->SCADAHandle), o->Tag,
            EventTimeText(*o, eventType).c_str());
    }
    // Recorded before publishing, so clients receive the new counters and event time.
    RecordEvent(env, source, *o, eventType, previousState);
    Publish(env, source, *o);
    return o;
}

AlarmObject* RaiseSystemAlarm(AlarmEnvironment& env, int32_t eventType, std::string_view tag, std::string_view name,
                              std::string_view description, int32_t category, int32_t area,
                              std::string_view user) {
    if (tag.empty() || category < 0 || area < 0) return nullptr;
    if (!env.AlarmThreadsStarted()) return nullptr;

    std::lock_guard<FairRecursiveMutex> guard(env.AlarmDataLock());
    AlarmSource& system = *env.AlarmSources()[0];
    AlarmObject* o = system.inUse.FindByTag(tag);
    // A removed system alarm raised again returns to use with its file record.
    if (o == nullptr && (o = system.removed.FindByTag(tag)) != nullptr) o = system.MoveToInUse(o);
    // System alarms have SCADAHandle 0 and are found by tag alone.
    if (o == nullptr && (o = CreateObject(system, tag, 0)) == nullptr) return nullptr;
    o->Seen = 1;
    o->InUse = 1;
    o->LastEventType = eventType;
    int32_t previousState = o->State;
    UpdateState(*o, eventType, kNoForcedState, platform::clock::LocalNow(), env.Rules().resetSmallComment);
    // The user goes only into the by-field of its own event, as SetText stores it.
    if (eventType == kEventAcked) SetText(o->LastAckedBy, user);
    if (eventType == kEventDisable) SetText(o->LastDisabledBy, user);
    if (eventType == kEventEnable) SetText(o->LastEnabledBy, user);
    // Name, description, category and area are replaced by every raise.
    SetText(o->Name, name);
    SetText(o->Description, description);
    o->Category = category;
    o->Area = area;
    RecordEvent(env, system, *o, eventType, previousState);
    Publish(env, system, *o);
    return o;
}

}  // namespace heraldon
