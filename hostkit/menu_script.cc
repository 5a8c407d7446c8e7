#include "hostkit/menu_script.h"

#include <climits>
#include <cstring>
#include <optional>
#include <utility>

namespace hostkit {

namespace {

constexpr std::string_view kMinWidth = "MinWidth,";

// The number at the start of text (an optional sign and digits), as atoi reads it, but
// held to the range of int instead of overflowing.
int LeadingNumber(std::string_view text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsOwnerDrawn(const MenuEntry& entry) {
    if (entry.minWidth != 0) return true;
    size_t bracket = entry.items.find('[');
    if (bracket == std::string::npos) return false;
    return bracket == 0 || std::strchr(",!~", entry.items[bracket - 1]) != nullptr;
}

class TreeBuilder {
public:
    explicit TreeBuilder(const MenuEntries& entries) : entries_(entries), building_(entries.size(), false), sizes_(entries.size(), -1) {}

    // The index of the built menu in tree_, or nothing when it cannot be built.
    std::optional<int> Build(int n) {
        if (n < 0 || n >= static_cast<int>(entries_.size()) || building_[n]) return std::nullopt;
        const MenuEntry& entry = entries_[n];
        if (entry.items.empty() || items_ >= kMaxTreeItems) return std::nullopt;
        // A menu's own items count before its submenus', so the menus nearer the root keep
        // theirs when a tree runs into the limit.
        if (sizes_[n] >= 0 && items_ + sizes_[n] > kMaxTreeItems) return std::nullopt;
        std::vector<std::pair<MenuItem, int>> parsed = Parse(entry.items, n);
        sizes_[n] = static_cast<int>(parsed.size());
        if (items_ + sizes_[n] > kMaxTreeItems) return std::nullopt;
        items_ += static_cast<int>(parsed.size());

        building_[n] = true;
        int node = static_cast<int>(tree_.menus.size());
        BuiltMenu menu;
        menu.index = n;
        menu.ownerDrawn = IsOwnerDrawn(entry);
        menu.alignment = entry.alignment;
        menu.minWidth = entry.minWidth;
        tree_.menus.push_back(std::move(menu));
        for (auto& [item, target] : parsed) {
            if (item.kind == MenuItem::Kind::Submenu) {
                std::optional<int> submenu = target == n ? std::nullopt : Build(target);
                if (!submenu) continue;
                item.submenu = *submenu;
            }
            tree_.menus[node].items.push_back(std::move(item));
        }
        building_[n] = false;
        return node;
    }

    MenuTree Take() { return std::move(tree_); }

private:
    // The items of menu n's list, each with the menu a submenu item opens.
    static std::vector<std::pair<MenuItem, int>> Parse(std::string_view rest, int n) {
        std::vector<std::pair<MenuItem, int>> parsed;
        int command = n * 100 + 1;
        while (!rest.empty() && static_cast<int>(parsed.size()) < kMaxMenuItems) {
            MenuItem item;
            int target = -1;
            if (StartsWith(rest, "!")) {
                item.disabled = true;
                rest.remove_prefix(1);
            }
            if (StartsWith(rest, "~")) {
                item.checked = true;
                rest.remove_prefix(1);
            }
            size_t end = rest.find(',');
            std::string_view text = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (size_t close = text.find(']'); StartsWith(text, "[") && close != std::string_view::npos) {
                item.bitmap = text.substr(1, close - 1);
                text.remove_prefix(close + 1);
            }
            if (size_t arrow = text.find('>'); arrow != std::string_view::npos) {
                item.kind = MenuItem::Kind::Submenu;
                item.label = text.substr(0, arrow);
                target = LeadingNumber(text.substr(arrow + 1));
            } else if (!text.empty()) {
                item.kind = MenuItem::Kind::Command;
                item.label = text;
                item.command = command++;
            } else {
                item.kind = MenuItem::Kind::Separator;
            }
            parsed.emplace_back(std::move(item), target);
        }
        return parsed;
    }

    const MenuEntries& entries_;
    std::vector<bool> building_;  // menus on the way from the root to the one being built
    std::vector<int> sizes_;      // item count of each menu once parsed, -1 before
    int items_ = 0;
    MenuTree tree_;
};

}  // namespace

int AlignmentKeyword(std::string_view text) {
    if (text == "AlignLeft") return kAlignLeft;
    if (text == "AlignCenter") return kAlignCenter;
    if (text == "AlignRight") return kAlignRight;
    return -1;
}

PendingMenus::PendingMenus() : entries_(kMenuEntries) {}

MenuCall PendingMenus::Apply(int index, std::string_view text, std::string_view folder) {
    MenuCall call;
    if (index >= kMenuEntries) return call;  // -1
    int keyword = AlignmentKeyword(text);
    int alignment = keyword < 0 ? kAlignLeft : keyword;

    std::lock_guard<std::mutex> guard(mutex_);
    if (!text.empty() && index >= 0) {
        // Items first, then "MinWidth,", then the alignment: an item resets both.
        MenuEntry& entry = entries_[index];
        entry.alignment = alignment;
        if (StartsWith(text, kMinWidth)) {
            entry.minWidth = LeadingNumber(text.substr(kMinWidth.size()));
        } else if (keyword < 0) {
            if (!entry.items.empty() && entry.items.back() != ',') entry.items += ',';
            entry.items += text;
            entry.minWidth = 0;
            entry.alignment = kAlignLeft;
        }
    }
    if (!folder.empty()) {
        folder_ = folder;
        if (folder_.back() != '/') folder_ += '/';
    }
    if (index >= 0) return call;  // -1
    call.answer = -2;
    // A close call closes the menu shown last whether or not a new one is being assembled.
    if (index < -1) {
        call.kind = MenuCall::Kind::Close;
        return call;
    }
    if (entries_[0].items.empty()) return call;  // -2
    call.kind = MenuCall::Kind::Show;
    call.alignment = alignment;
    return call;
}

void PendingMenus::HandOver(MenuEntries& entries, std::string& folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    entries = std::move(entries_);
    entries_.assign(kMenuEntries, MenuEntry{});
    folder = std::move(folder_);
    folder_.clear();
}

MenuTree BuildMenuTree(const MenuEntries& entries) {
    TreeBuilder builder(entries);
    builder.Build(0);
    return builder.Take();
}

}  // namespace hostkit
