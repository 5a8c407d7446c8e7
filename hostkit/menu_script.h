// The pop-up menus a script assembles item by item with DspPopupMenu, and the menu tree
// that is shown from them. No toolkit here: the window side (popup_menu) only turns a
// MenuTree into windows.
//
// A menu's item list is items separated by ",":
//   "!"  at the start of an item: disabled      "~"  then: checked
//   "[name]"  then: the bitmap "<folder>name.bmp"
//   "label>s"  a submenu showing menu s          ""  (two commas in a row) a separator
// anything else is a command; the commands of menu n are numbered n * 100 + 1 upwards.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit {

inline constexpr int kMenuEntries = 1000;    // menu indexes 0 to 999
inline constexpr int kMaxMenuItems = 1000;   // items read from one menu's list
// Items of all menus of one shown tree together; a submenu that would go beyond is left
// out. Bounds the work of a tree whose submenus refer to each other many times over.
inline constexpr int kMaxTreeItems = 20000;

enum MenuAlignment { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

// One menu as the script assembled it.
struct MenuEntry {
    std::string items;  // 8-bit text, items separated by ","
    int minWidth = 0;   // pixels; 0 = none
    int alignment = kAlignLeft;
};
using MenuEntries = std::vector<MenuEntry>;  // kMenuEntries of them

// What a DspPopupMenu call comes to once its text is in the pending menus.
struct MenuCall {
    enum class Kind { Answer, Show, Close };
    Kind kind = Kind::Answer;
    int answer = -1;               // Answer: the call's result
    int alignment = kAlignLeft;    // Show: where x is on the menu (left edge, centre, right edge)
};

// The menus being assembled and the bitmap folder, until a show call hands them over.
// Thread-safe: one mutex guards the entries and the folder.
class PendingMenus {
public:
    PendingMenus();

    // Applies one call (index, its text, its bitmap folder).
    MenuCall Apply(int index, std::string_view text, std::string_view folder);

    // For a show call that got its task slot: the menus and the folder, leaving both empty.
    void HandOver(MenuEntries& entries, std::string& folder);

private:
    std::mutex mutex_;
    MenuEntries entries_;  // guarded by mutex_
    std::string folder_;   // guarded by mutex_; with a trailing '/' when not empty
};

// 0, 1, 2 for "AlignLeft", "AlignCenter", "AlignRight"; -1 for any other text.
int AlignmentKeyword(std::string_view text);

struct MenuItem {
    enum class Kind { Command, Submenu, Separator };
    Kind kind = Kind::Command;
    std::string label;   // 8-bit text
    std::string bitmap;  // the bitmap's name, without folder and ".bmp"; empty for none
    bool disabled = false;
    bool checked = false;
    int command = 0;     // Command: its number
    int submenu = -1;    // Submenu: index into MenuTree::menus
};

struct BuiltMenu {
    int index = 0;  // the menu entry it was built from
    std::vector<MenuItem> items;
    // Drawn by the library rather than as plain text items: a minimum width, or a bitmap
    // on an item. Only such menus use the alignment and the minimum width.
    bool ownerDrawn = false;
    int alignment = kAlignLeft;
    int minWidth = 0;
};

// menus[0] is the menu shown; a submenu is built afresh for every item that opens it.
// No menus when menu 0 has no items.
struct MenuTree {
    std::vector<BuiltMenu> menus;
};

// A submenu that refers to a menu being built already (itself, or a menu above it), to an
// index outside 0 to 999, to an empty menu or beyond kMaxTreeItems is left out, and the
// items after it still appear.
MenuTree BuildMenuTree(const MenuEntries& entries);

}  // namespace hostkit
