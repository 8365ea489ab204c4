// Driving real modal windows (unpatched message boxes, modal dialogs) from inside the modal loop that shows them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// Watches, with a thread timer on the test's own thread, for a window to come up and acts on it once. The timer
// fires inside whatever modal loop the module runs (MessageBox, DialogBox, a menu) and inside PumpUntil, so the
// action runs on the UI thread while the window is up. After timeoutMs without a match, onTimeout runs (if
// given) and the watcher gives up, so a test that expected the window fails instead of hanging.
class WindowWatcher {
public:
    WindowWatcher(std::function<HWND()> find, std::function<void(HWND)> act, DWORD timeoutMs = 10000,
                  std::function<void()> onTimeout = {});
    ~WindowWatcher();
    WindowWatcher(const WindowWatcher &) = delete;
    WindowWatcher &operator=(const WindowWatcher &) = delete;

    bool Acted() const { return ActedOnce; }
    bool TimedOut() const { return GaveUp; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD);
    void Check();
    void Stop();

    std::function<HWND()> Find;
    std::function<void(HWND)> Act;
    std::function<void()> OnTimeout;
    DWORD Deadline;
    UINT_PTR Timer = 0;
    bool ActedOnce = false;
    bool GaveUp = false;
};

// A real message box as it shows on screen.
struct RealMessageBox {
    HWND Box = nullptr;
    HWND Owner = nullptr;
    std::string Caption;
    std::string Text;
    std::vector<std::pair<int, std::string>> Buttons; // visible buttons: id and label ("&Yes" as drawn)
    bool HasIcon = false;
};

// Visible dialog-class windows of this thread, the topmost first.
std::vector<HWND> OpenDialogs();
RealMessageBox ReadMessageBox(HWND box);
// Clicks the dialog's button with this id (BM_CLICK), or sends the command when no such button shows.
void ClickButton(HWND dialog, int id);

// Answers the next real message box on this thread whose caption is caption (any caption when empty) by clicking
// the button buttonId, and keeps what the box showed. A box still up at the timeout is closed with its Cancel
// (or only) button, and the test fails.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(int buttonId, const std::string &caption = "", DWORD timeoutMs = 10000);
    bool Answered() const { return Watcher.Acted(); }
    const RealMessageBox &Box() const { return Seen; }

private:
    RealMessageBox Seen;
    WindowWatcher Watcher;
};

// One item of a menu as it shows.
struct MenuItem {
    UINT Id; // command id; 0 for separators and submenus
    std::string Text;
    bool Separator;
    bool Grayed;
    bool Checked;
    bool Default;
    bool Submenu;
};
std::vector<MenuItem> ReadMenu(HMENU menu);

// Answers the next real popup menu (TrackPopupMenu) on this thread: keeps its items, then picks the item with
// commandId through the keyboard (arrow keys and Enter, as a user would, so TPM_RETURNCMD and WM_COMMAND both
// see it), or closes the menu with Escape when commandId is 0, or when the item is missing or grayed (and then
// the test fails). Only items of the menu itself, not of its submenus, can be picked.
class PopupMenuAnswerer {
public:
    explicit PopupMenuAnswerer(UINT commandId, DWORD timeoutMs = 10000);
    bool Answered() const { return Watcher.Acted(); }
    const std::vector<MenuItem> &Items() const { return Seen; }

private:
    std::vector<MenuItem> Seen;
    WindowWatcher Watcher;
};

} // namespace harness
