// Subscriptions: status clients follow the summary state of a group of tags.

#include "platform/console.h"
#include "platform/text.h"
#include "server/net/client_connection.h"
#include "server/net/wire.h"

namespace heraldon {

namespace {

// Case-insensitive prefix test. An empty start matches any text, which InGroup relies on for a
// lone "-" token.
bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           platform::text::EqualsNoCase(text.substr(0, start.size()), start);
}

// Whether a tag (already known to begin with the group's prefix) is a member. The pattern
// is a list of "|"-separated tokens read in order, the last matching one deciding: "*"
// takes every tag, "-x" drops tags continuing with x, any other token takes tags
// continuing with it. An empty pattern takes only the tag that equals the prefix.
bool InGroup(std::string_view rest, std::string_view pattern) {
    if (pattern == "*") return true;
    if (pattern.empty()) return rest.empty();
    bool member = false;
    while (!pattern.empty()) {
        size_t bar = pattern.find('|');
        std::string_view token = pattern.substr(0, bar);
        // An empty token ends the scan and keeps the result so far. For example, "|A" gives false
        // for every tag, and "A||B" never reads B.
        if (token.empty()) break;
        if (token == "*") {
            member = true;
        } else if (token.front() == '-') {
            // A lone "-" has an empty rest, which matches every tag, so it drops all tags read so
            // far. For example, "*|-B" with rest "B1" is true, then false.
            if (StartsWithNoCase(rest, token.substr(1))) member = false;
        } else if (StartsWithNoCase(rest, token)) {
            member = true;
        }
        if (bar == std::string_view::npos) break;
        pattern.remove_prefix(bar + 1);
    }
    return member;
}

// Marked resolved before the lookup, so an unknown source name is not searched again. Its
// subscription keeps no source and no objects. Members are taken from inUse only here, so objects
// added to the source later never join.
void Resolve(ClientLinkContext& context, Subscription& s) {
    s.resolved = true;
    for (auto& source : context.AlarmSources()) {
        if (platform::text::EqualsNoCase(source->name, s.sourceName)) {
            s.source = source.get();
            break;
        }
    }
    if (s.source != nullptr) {
        for (const auto& o : s.source->inUse) {
            std::string_view tag = o->TagText();
            // For example, with prefix "P1" and tag "p101", the prefix matches regardless of case
            // and the pattern sees "01".
            if (StartsWithNoCase(tag, s.tagPrefix) && InGroup(tag.substr(s.tagPrefix.size()), s.pattern)) {
                s.objects.push_back(o.get());
            }
        }
    }
    s.recalcNeeded = 1;
}

void Recalculate(ClientConnection& c, Subscription& s) {
    platform::console::Print("RECALCING " + s.tagPrefix + " " + s.pattern + "\r\n");
    // Each flag is 0 or 1. A subscription whose source was never found reports missing, with
    // active and acked both 0.
    int32_t missing = s.source == nullptr ? 1 : 0, active = 0, acked = 0;
    for (const AlarmObject* o : s.objects) {
        if (o->State == kStateActiveUnacked) active = 1;
        if (o->State == kStateActiveAcked) acked = 1;
        if (o->State == kStateDisabled) {
            missing = 1;
            // A disabled member marked "on" still counts in the summary.
            if (platform::text::EqualsNoCase(TextOf(o->SumState), "on")) {
                (o->AckedTime != 0 ? acked : active) = 1;
            }
        }
    }
    s.recalcNeeded = 0;
    // An unchanged summary sends nothing, so the client hears only of changes.
    if (missing == s.disabledOrMissing && active == s.active && acked == s.acked) return;
    s.disabledOrMissing = missing;
    s.active = active;
    s.acked = acked;
    net::ClientPacketBuilder p;
    // The payload is the id, then missing, active and acked, each as an int32.
    p.Int32(s.id).Int32(missing).Int32(active).Int32(acked);
    SendToClient(c, net::PACKET_TYPE_SUBSCRIPTION_STATUS, p.Payload());
}

}  // namespace

void Subscribe(ClientConnection& c, int32_t id, const std::string& sourceName,
               const std::string& tagPrefix, const std::string& pattern) {
    // An empty source name or prefix is dropped silently, with no status and no log line.
    if (sourceName.empty() || tagPrefix.empty()) return;
    Subscription s;
    s.sourceName = sourceName;
    s.tagPrefix = tagPrefix;
    s.pattern = pattern;
    // Only 16 bits are kept. For example, 70000 is stored and sent back as 4464.
    s.id = static_cast<uint16_t>(id);
    c.subscriptions.push_back(std::move(s));
    platform::console::Print("SUBSCRIBE " + std::to_string(id) + " " + tagPrefix + " " + pattern + "\r\n");
}

void Unsubscribe(ClientConnection& c, int32_t id) {
    // Every subscription with this id is removed, duplicates included. An unknown id does nothing.
    for (auto it = c.subscriptions.begin(); it != c.subscriptions.end();) {
        if (static_cast<int32_t>(it->id) != id) {
            ++it;
            continue;
        }
        platform::console::Print("UNSUBSCRIBE " + std::to_string(id) + " " + it->tagPrefix + " " +
                                 it->pattern + "\r\n");
        it = c.subscriptions.erase(it);
    }
}

void RecalculateSubscriptions(ClientLinkContext& context) {
    // Held across all clients, so the objects and the sources' changed flags stay still while they
    // are read.
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    for (auto& c : context.Clients().connections) {
        for (Subscription& s : c->subscriptions) {
            if (!s.resolved) Resolve(context, s);
            // A changed source forces a recalculation of each of its subscriptions, whatever their
            // own flag says.
            if (s.source != nullptr && s.source->changed) s.recalcNeeded = 1;
            if (s.recalcNeeded) Recalculate(*c, s);
        }
    }
    // Cleared only after every client has been through. Clearing inside the loop would hide a
    // change from the clients after the first.
    for (auto& source : context.AlarmSources()) source->changed = 0;
}

void DropAllSubscriptions(ClientLinkContext& context) {
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    // Removal writes no UNSUBSCRIBE lines and sends no status.
    for (auto& c : context.Clients().connections) c->subscriptions.clear();
}

}  // namespace heraldon
