/*
 * Keeps alarm objects in append order and lets them be found by file record, by SCADA handle and
 * by tag, with tags matched case-insensitively. Each object gets a sequence number from an
 * ever-growing counter when it is appended, and places_ maps the object to its list entry and that
 * number. Each index maps a key to a Matches, whose first is the lowest-sequence object with that
 * key. Cursors register with the list and are moved before an entry is erased, so a pass can
 * continue across appends and removals. Unindex looks objects up by their current field values, so
 * keys change only through the Set methods.
 */
#include "server/store/alarm_object_list.h"

#include <algorithm>

#include "platform/text.h"

namespace heraldon {

// Tags are keyed upper-cased, so "b" and "B" land under one key.
std::string AlarmObjectList::TagKey(std::string_view tag) {
    return platform::text::UpperAnsi(tag);
}

// The key map is created only when a second object shares a key, so a key with one object carries
// no map.
void AlarmObjectList::Matches::Add(uint64_t sequence, AlarmObject* object) {
    if (first == nullptr) {
        first = object;
        firstSequence = sequence;
        return;
    }
    if (!others) others = std::make_unique<std::map<uint64_t, AlarmObject*>>();
    // Example: first has sequence 7 and sequence 3 is added; 3 becomes first and 7 moves into
    // others.
    if (sequence < firstSequence) {
        // Only a key change can bring an older object to a key; it becomes the first.
        others->emplace(firstSequence, first);
        first = object;
        firstSequence = sequence;
    } else {
        others->emplace(sequence, object);
    }
}

// Returns true when no object is left, so the caller drops the key; an unknown sequence changes
// nothing. When first goes, the lowest sequence in others takes its place.
bool AlarmObjectList::Matches::Remove(uint64_t sequence) {
    if (first != nullptr && sequence == firstSequence) {
        if (others && !others->empty()) {
            auto next = others->begin();
            firstSequence = next->first;
            first = next->second;
            others->erase(next);
        } else {
            first = nullptr;
        }
    } else if (others) {
        others->erase(sequence);
    }
    return first == nullptr;
}

template <typename Key>
void AlarmObjectList::Erase(std::unordered_map<Key, Matches>& index, const Key& key,
                            uint64_t sequence) {
    auto found = index.find(key);
    if (found != index.end() && found->second.Remove(sequence)) index.erase(found);
}

void AlarmObjectList::Index(AlarmObject* object, uint64_t sequence) {
    byRecord_[object->FileRecord].Add(sequence, object);
    byHandle_[object->SCADAHandle].Add(sequence, object);
    byTag_[TagKey(object->TagText())].Add(sequence, object);
}

void AlarmObjectList::Unindex(AlarmObject* object, uint64_t sequence) {
    Erase(byRecord_, object->FileRecord, sequence);
    Erase(byHandle_, object->SCADAHandle, sequence);
    Erase(byTag_, TagKey(object->TagText()), sequence);
}

// Sequences only grow and are never reused. A cursor standing at the end is moved onto the new
// entry, so a pass that had finished still visits it.
AlarmObject* AlarmObjectList::Append(std::unique_ptr<AlarmObject> object) {
    AlarmObject* raw = object.get();
    uint64_t sequence = nextSequence_++;
    entries_.push_back(std::move(object));
    places_.emplace(raw, Place{std::prev(entries_.end()), sequence});
    Index(raw, sequence);
    for (Cursor* cursor : cursors_) {
        if (cursor->at_ == entries_.end()) cursor->MoveTo(std::prev(entries_.end()));
    }
    return raw;
}

// Returns null for an object not in this list. Cursors on the entry step to the next one before
// the erase, because erasing a list entry invalidates only iterators to that entry. Unindex still
// sees the object's fields, so its keys are found.
std::unique_ptr<AlarmObject> AlarmObjectList::Take(const AlarmObject* object) {
    auto found = places_.find(object);
    if (found == places_.end()) return nullptr;
    Place place = found->second;
    for (Cursor* cursor : cursors_) {
        if (cursor->at_ == place.entry) cursor->MoveTo(std::next(place.entry));
    }
    places_.erase(found);
    std::unique_ptr<AlarmObject> owned = std::move(*place.entry);
    entries_.erase(place.entry);
    Unindex(owned.get(), place.sequence);
    return owned;
}

void AlarmObjectList::Clear() {
    entries_.clear();
    places_.clear();
    byRecord_.clear();
    byHandle_.clear();
    byTag_.clear();
    // nextSequence_ is kept, so sequences stay increasing after a clear.
    for (Cursor* cursor : cursors_) cursor->MoveTo(entries_.end());
}

// A new cursor starts at the first entry; the list must outlive every cursor, as the destructor
// uses it.
AlarmObjectList::Cursor::Cursor(const AlarmObjectList& list) : list_(&list) {
    list.cursors_.push_back(this);
    MoveTo(list.entries_.begin());
}

AlarmObjectList::Cursor::~Cursor() {
    auto& cursors = list_->cursors_;
    cursors.erase(std::find(cursors.begin(), cursors.end(), this));
}

void AlarmObjectList::Cursor::MoveTo(Entries::const_iterator at) { at_ = at; }

void AlarmObjectList::Cursor::Advance() {
    if (at_ != list_->entries_.end()) MoveTo(std::next(at_));
}

bool AlarmObjectList::Cursor::NotPassed(const AlarmObject* object) const {
    // At the end every object in the list is passed: one appended later moves the cursor
    // onto itself.
    if (at_ == list_->entries_.end()) return false;
    auto found = list_->places_.find(object);
    // Entries are appended in sequence order, so a sequence at or above the current entry's means
    // the object is at or after the cursor. An object not in the list counts as passed.
    return found != list_->places_.end() && found->second.sequence >= list_->places_.at(at_->get()).sequence;
}

namespace {

// Returns the lowest-sequence object for the key, or null.
template <typename Index, typename Key>
AlarmObject* First(const Index& index, const Key& key) {
    auto found = index.find(key);
    return found == index.end() ? nullptr : found->second.first;
}

}  // namespace

AlarmObject* AlarmObjectList::FindByRecord(int32_t record) const {
    return First(byRecord_, record);
}

AlarmObject* AlarmObjectList::FindBySCADAHandle(uint32_t handle) const {
    return First(byHandle_, handle);
}

AlarmObject* AlarmObjectList::FindByTag(std::string_view tag) const {
    return First(byTag_, TagKey(tag));
}

void AlarmObjectList::SetTag(AlarmObject* object, std::string_view tag) {
    auto found = places_.find(object);
    // An object not in the list only gets its text.
    if (found == places_.end()) {
        SetText(object->Tag, tag);
        return;
    }
    uint64_t sequence = found->second.sequence;
    // Erased under the old key before the text changes, or the entry would be looked for under the
    // new key.
    Erase(byTag_, TagKey(object->TagText()), sequence);
    SetText(object->Tag, tag);
    byTag_[TagKey(object->TagText())].Add(sequence, object);
}

void AlarmObjectList::SetSCADAHandle(AlarmObject* object, uint32_t handle) {
    auto found = places_.find(object);
    if (found != places_.end()) {
        Erase(byHandle_, object->SCADAHandle, found->second.sequence);
        byHandle_[handle].Add(found->second.sequence, object);
    }
    object->SCADAHandle = handle;
}

void AlarmObjectList::SetFileRecord(AlarmObject* object, int32_t record) {
    auto found = places_.find(object);
    if (found != places_.end()) {
        Erase(byRecord_, object->FileRecord, found->second.sequence);
        byRecord_[record].Add(found->second.sequence, object);
    }
    object->FileRecord = record;
}

}  // namespace heraldon
