// What the core asks of the main window: its caption, menus, tray icon, message boxes and
// window state. Texts are the system's 8-bit text (Windows-1252); the window converts
// them for display.
#pragma once

#include <string>
#include <vector>

namespace watchdesk {

enum class TrayPicture { Alert = 1, Normal = 2 };
enum class MessageIcon { Information, Warning };

// The enabled state of the three switch-off items of the "&Signal" menu.
struct SignalItems {
    bool soundOff = false;          // "Stäng av &ljud"
    bool relayOff = false;          // "Stäng av &signalrelä"
    bool soundAndRelayOff = false;  // "Stäng &av ljud och signalrelä" (Ctrl+F9)
    bool operator==(const SignalItems&) const = default;
};

// A window place in pixels; a negative value leaves that side as it is.
struct WindowPlace {
    int top = -1, left = -1, height = -1, width = -1;
    bool operator==(const WindowPlace&) const = default;
};

class WatchdeskWindow {
public:
    virtual ~WatchdeskWindow() = default;

    virtual void SetCaption(const std::string& caption) = 0;

    virtual void ShowTrayIcon(TrayPicture picture) = 0;
    virtual void SetTrayToolTip(const std::string& text) = 0;
    // Whether the desktop has a tray at all; without one the window must never hide.
    virtual bool HasTray() = 0;

    // Modal: returns once the operator has closed the box. Timers and the control's events
    // go on meanwhile, so the core may be called again from inside.
    virtual void ShowMessage(const std::string& title, const std::string& text,
                             MessageIcon icon) = 0;
    // Modal Yes/No question; true on Yes.
    virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;

    virtual void ShowSignalMenu() = 0;
    virtual void SetSignalItems(const SignalItems& items) = 0;
    // Appends an item to "&Signalkategorier", which (with its separator) then shows.
    virtual void AddCategoryItem(const std::string& caption, bool checked) = 0;
    virtual void SetCategoryChecked(int menuIndex, bool checked) = 0;
    // The Macrol menu; shown only when it has items.
    virtual void SetMacrolMenu(const std::string& caption,
                               const std::vector<std::string>& items) = 0;

    // With preventSizing no minimize or maximize button; with preventClosing no close button.
    virtual void LimitFrame(bool preventSizing, bool preventClosing) = 0;
    virtual void PlaceWindow(const WindowPlace& place) = 0;
    virtual bool IsMinimized() = 0;  // hidden in the tray counts as minimized
    virtual void Minimize() = 0;
    virtual void Maximize() = 0;
    // Back to normal size, shown and given the focus.
    virtual void Restore() = 0;
    // Leaves only the tray icon; called only when HasTray().
    virtual void HideToTray() = 0;
};

}  // namespace watchdesk
