/*
 * Builds the area tree from the TreeViewItems lines and works out each node's shown state from the
 * counts on its cTreeViewLink. Build keeps nodes in a flat vector, each paired by position with
 * the link it owns, and picks each parent by walking up from the last node added. Prune only flags
 * roots missing from a filter as removed, together with their subtrees; nodes are erased only by
 * Clear, so indices stay valid. Refresh reads every link's state and then rolls the states up from
 * each root.
 */
#include "client/core/area_tree.h"

#include <algorithm>

#include "client/core/settings_text.h"
#include "platform/text.h"

namespace alarmcore {

namespace {

// Only spaces are trimmed at the ends, while tabs are dropped anywhere: " P1,\tP2 " becomes
// "P1,P2".
std::string TrimmedWithoutTabs(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string out(text);
    out.erase(std::remove(out.begin(), out.end(), '\t'), out.end());
    return out;
}

// Five blank entries in a row end the build; fewer are skipped.
constexpr int kEmptyLinesThatEndTheWalk = 5;

}  // namespace

// The key list is the part before the first '=', and the caption lies between the first and second
// '=': "P1 = Pumps = x" gives "P1" and "Pumps". A line without '=' gets an empty caption.
TreeLine ParseTreeLine(std::string_view line) {
    TreeLine t;
    std::string_view trimmed = TrimBlanks(line);
    if (!trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '!')) {
        t.comment = true;
        return t;
    }
    size_t eq = trimmed.find('=');
    t.keyList = TrimmedWithoutTabs(trimmed.substr(0, eq));
    if (eq != std::string_view::npos) {
        std::string_view rest = trimmed.substr(eq + 1);
        t.caption = TrimmedWithoutTabs(rest.substr(0, rest.find('=')));
    }
    return t;
}

std::vector<std::string> TreeDefinitionEntries(const SettingsTexts& texts) {
    return FirstNonEmptySection(texts.Primary(), texts.TreeViewItems(), texts.Base(), "TreeViewItems");
}

// States are tried in this order, and the first one with a nonzero count wins, so an active
// unacknowledged alarm outranks the others; otherwise the result is normal.
int LinkState(const cTreeViewLink& link) {
    for (int32_t s : {State_ActiveUnAcked, State_ActiveAcked, State_InActiveUnAcked, State_Disabled})
        if (link.Count(s) != 0) return s;
    return State_Normal;
}

void AreaTree::Clear() {
    nodes_.clear();
    links_.clear();
}

void AreaTree::Build(const std::vector<std::string>& entries) {
    Clear();
    int last = -1;
    int emptyLines = 0;
    for (const std::string& entry : entries) {
        if (TrimBlanks(entry).empty()) {
            if (++emptyLines >= kEmptyLinesThatEndTheWalk) break;
            continue;
        }
        emptyLines = 0;
        TreeLine line = ParseTreeLine(entry);
        if (line.comment) continue;
        // Walks up the ancestors of the last node until PrefixListMatch accepts one; if none does,
        // the new node is a root (-1).
        int parent = last;
        while (parent >= 0 && !PrefixListMatch(nodes_[static_cast<size_t>(parent)].KeyList(), line.keyList))
            parent = nodes_[static_cast<size_t>(parent)].parent;
        std::string key = kKeyPrefix + line.keyList;
        // A repeated key list is skipped and the first entry kept; last is not moved.
        if (FindByKey(key) >= 0) continue;
        Node n;
        n.key = std::move(key);
        n.text = std::move(line.caption);
        n.parent = parent;
        const int index = static_cast<int>(nodes_.size());
        if (parent >= 0) nodes_[static_cast<size_t>(parent)].children.push_back(index);
        nodes_.push_back(std::move(n));
        // Each link is stored at its node's index, which NodeOfLink and Refresh rely on.
        links_.push_back(std::make_unique<cTreeViewLink>(line.keyList));
        last = index;
    }
}

void AreaTree::Remove(int node) {
    Node& n = nodes_[static_cast<size_t>(node)];
    n.removed = true;
    for (int child : n.children) Remove(child);
}

void AreaTree::Prune(std::string_view rootFilter) {
    // An empty filter keeps every root.
    if (rootFilter.empty()) return;
    for (int root : Roots()) {
        const std::string caption = platform::text::UpperAnsi(nodes_[static_cast<size_t>(root)].text);
        bool kept = false;
        std::string_view rest = rootFilter;
        for (;;) {
            size_t comma = rest.find(',');
            // Items are compared in upper case after trimming; an empty item stops the scan, so in
            // "A,,B" the item B is never reached.
            std::string item = platform::text::UpperAnsi(TrimBlanks(rest.substr(0, comma)));
            if (item.empty()) break;
            if (item == caption) {
                kept = true;
                break;
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (!kept) Remove(root);
    }
}

int AreaTree::RollUp(int node) {
    Node& n = nodes_[static_cast<size_t>(node)];
    int s = n.ownState;
    for (int child : n.children) {
        int c = RollUp(child);
        // A nonzero child state replaces s when s is 0 or larger: own 0 with children 3 and 1
        // rolls up to 1.
        if (c > 0 && (s == 0 || c < s)) s = c;
    }
    nodes_[static_cast<size_t>(node)].state = s;
    return s;
}

void AreaTree::Refresh() {
    for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i].ownState = LinkState(*links_[i]);
    for (int root : Roots()) RollUp(root);
}

const AreaTree::Node* AreaTree::At(int node) const {
    if (node < 0 || static_cast<size_t>(node) >= nodes_.size()) return nullptr;
    return &nodes_[static_cast<size_t>(node)];
}

std::vector<int> AreaTree::Roots() const {
    std::vector<int> roots;
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].parent < 0 && !nodes_[i].removed) roots.push_back(static_cast<int>(i));
    return roots;
}

int AreaTree::FindByKey(std::string_view key) const {
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].key == key) return static_cast<int>(i);
    return -1;
}

int AreaTree::NodeOfLink(const cTreeViewLink* link) const {
    for (size_t i = 0; i < links_.size(); ++i)
        if (links_[i].get() == link) return nodes_[i].removed ? -1 : static_cast<int>(i);
    return -1;
}

std::vector<cTreeViewLink*> AreaTree::Links() const {
    std::vector<cTreeViewLink*> out;
    for (const auto& l : links_) out.push_back(l.get());
    return out;
}

}  // namespace alarmcore
