/*
 * Manages the store side of an alarm source: one shared hook table, turning a handle into a source
 * and record, numbering and placing new objects, moving objects between the inUse and removed
 * lists, and expiring time-limited disables in steps under the alarm data lock.
 */
#include "server/store/alarm_source.h"

#include "platform/clock.h"
#include "server/base/log.h"

namespace heraldon {

AlarmSourceHooks& SourceHooks() {
    static AlarmSourceHooks hooks;
    return hooks;
}

AlarmSource* SourceForHandle(const std::vector<std::unique_ptr<AlarmSource>>& sources,
                             uint32_t handle, int32_t* record) {
    // For example, handle 0x03000005 gives source index 3 and record 5.
    uint32_t index = handle >> 24;
    if (record != nullptr) *record = static_cast<int32_t>(handle & 0xFFFFFF);
    return index < sources.size() ? sources[index].get() : nullptr;
}

void AlarmSource::FreeObjects() {
    Close(true);
    // Must come before the Clear calls, which destroy the objects that subscriptions point at.
    if (SourceHooks().dropAllSubscriptions) SourceHooks().dropAllSubscriptions();
    inUse.Clear();
    removed.Clear();
}

AlarmObject* AlarmSource::PlaceNewObject(std::unique_ptr<AlarmObject> object) {
    int64_t count = ObjectCount();
    if (count >= alarm_file::kMaxRecords) {
        Log("AlarmSource '%s': Alarm object '%s' was refused, the alarm file holds %lld records, "
            "the most a handle can address",
            name.c_str(), object->Tag, static_cast<long long>(count));
        return nullptr;
    }
    // Set before Append so the record index keys on it; 3 in use plus 2 removed gives record 5.
    object->FileRecord = static_cast<int32_t>(count);
    return inUse.Append(std::move(object));
}

AlarmObject* AlarmSource::MoveToRemoved(AlarmObject* object) {
    std::unique_ptr<AlarmObject> owned = inUse.Take(object);
    // Null when the object was not in inUse; removed is then left unchanged.
    return owned ? removed.Append(std::move(owned)) : nullptr;
}

AlarmObject* AlarmSource::MoveToInUse(AlarmObject* object) {
    std::unique_ptr<AlarmObject> owned = removed.Take(object);
    return owned ? inUse.Append(std::move(owned)) : nullptr;
}

void AlarmSource::CheckDisableExpiry(std::unique_lock<FairRecursiveMutex>& lock) {
    if (running != 1) return;
    int64_t now = platform::clock::UtcNow();
    ForEachInSteps(inUse, lock, [&](AlarmObject& object) {
        // The source may have gone while the lock was let go: it is enabled next time.
        if (running != 1 || object.DisabledExpireTime == 0 || object.DisabledExpireTime > now) return;
        // Cleared first, so a later pass does not enable the object again.
        object.DisabledExpireTime = 0;
        if (SourceHooks().sendAutoEnable) SourceHooks().sendAutoEnable(*this, object);
        object.MarkChanged();
        changed = 1;
        Log("AlarmSource '%s': Alarm object '%s' was enabled by '%s'", name.c_str(), object.Tag,
            "System (time limit disable expired)");
    });
}

}  // namespace heraldon
