// The area tree beside the alarm list, without a toolkit: nodes built from the settings
// section "TreeViewItems" (one "tag beginnings=caption" line per node; where a node goes
// follows from its tag beginnings alone), one cTreeViewLink per node that counts the alarms
// the model gives it, pruning by the host's tree root filter, and the roll-up that shows
// at each node the most urgent state found in it and below it.
//
// Urgency: 1 (active, not acknowledged), 2 (active, acknowledged), 3 (inactive, not
// acknowledged), 4 (disabled), and 0 (normal or no alarms) last.
//
// Not thread-safe: the control's user-interface thread owns it. The model points at the
// links (m_ListViewItemLink): a build must happen only while the model is empty.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/alarm.h"

namespace alarmcore {

struct SettingsTexts;

struct TreeLine {
    bool comment = false;  // first character ";" or "!"
    std::string keyList;   // before the first "="
    std::string caption;   // between the first and the second "="
};
// Key list and caption are trimmed of blanks, then every TAB is removed from them.
TreeLine ParseTreeLine(std::string_view line);

// The "TreeViewItems" entries: primary text, then TreeViewItems.ini, then AlarmListView.ini,
// the first in which the section is not empty.
std::vector<std::string> TreeDefinitionEntries(const SettingsTexts& texts);

class AreaTree {
public:
    static constexpr const char* kKeyPrefix = "KX";

    struct Node {
        std::string key;       // "KX" + key list
        std::string text;      // the caption
        int parent = -1;
        std::vector<int> children;
        int ownState = 0;      // from the link's counters at the last refresh
        int state = 0;         // rolled up
        bool removed = false;  // pruned away (its link still counts)
        std::string KeyList() const { return key.substr(2); }
    };

    // Starts from nothing; the walk ends after five empty lines in a row (or the end). A
    // key already in the tree adds nothing and leaves the previous node as the last one.
    void Build(const std::vector<std::string>& entries);
    void Clear();
    // Removes every root whose caption (letter case ignored) is not one of the comma list's
    // trimmed items, with everything under it. Empty filter: nothing happens.
    void Prune(std::string_view rootFilter);
    // Each node's own state from its link, then the roll-up from the roots.
    void Refresh();

    const std::vector<Node>& Nodes() const { return nodes_; }
    const Node* At(int node) const;
    std::vector<int> Roots() const;  // not removed, in order
    int FindByKey(std::string_view key) const;  // -1 when none
    // The node whose link counts this alarm; -1 when none (or it was pruned away).
    int NodeOfLink(const cTreeViewLink* link) const;
    // In creation order: the model chooses among them from the last.
    std::vector<cTreeViewLink*> Links() const;

private:
    int RollUp(int node);
    void Remove(int node);

    std::vector<Node> nodes_;
    std::vector<std::unique_ptr<cTreeViewLink>> links_;  // link i counts for node i
};

// The own state of a link: the first of 1, 2, 3, 4 whose counter is not zero, else 0.
int LinkState(const cTreeViewLink& link);

}  // namespace alarmcore
