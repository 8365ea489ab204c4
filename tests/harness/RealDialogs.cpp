// Thread-timer watchers that find a real modal window from inside its own modal loop and press its buttons.
#include "harness/RealDialogs.h"

#include <map>

#include <gtest/gtest.h>

#include "harness/Windows.h"

namespace harness {

namespace {

// Each answerer hands a WindowWatcher a find function and an act function, and the watcher polls
// with them from a thread timer, so they run inside whatever message loop the thread is in at that
// moment. A tick reaches its watcher through a map keyed by timer id. A watcher ends in one of two
// ways, by acting on the first window found or by passing its deadline, and its timer is stopped
// before either callback runs. An answerer must therefore be constructed before the call that
// opens the modal window, and on the same thread.
const UINT WATCH_INTERVAL_MS = 20;
// The message box's text control carries this id on Windows and under Wine alike.
const int MESSAGE_BOX_TEXT_ID = 0xFFFF;

// A thread timer's callback receives only the timer id, so this map leads from the id back to the
// watcher. It has no lock: watchers must be created, ticked and destroyed on one thread.
std::map<UINT_PTR, WindowWatcher *> &Watchers()
{
    static std::map<UINT_PTR, WindowWatcher *> watchers;
    return watchers;
}

BOOL CALLBACK CollectDialogs(HWND window, LPARAM data)
{
    if (IsWindowVisible(window) && ClassName(window) == "#32770")
        reinterpret_cast<std::vector<HWND> *>(data)->push_back(window);
    return TRUE;
}

const char POPUP_MENU_CLASS[] = "#32768";

BOOL CALLBACK FindPopupMenu(HWND window, LPARAM data)
{
    if (IsWindowVisible(window) && ClassName(window) == POPUP_MENU_CLASS) {
        *reinterpret_cast<HWND *>(data) = window;
        // Ends the enumeration at the first visible menu window, so a later one cannot overwrite
        // the result.
        return FALSE;
    }
    return TRUE;
}

// Posted rather than sent, so the keys wait in the queue until the timer callback has returned to
// the menu's loop. The low word of lParam is a repeat count of 1; the top two bits of the key-up
// value mark a key that was down and is now released.
void PressKey(HWND window, UINT key)
{
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

bool IsMessageBox(HWND dialog)
{
    HWND text = GetDlgItem(dialog, MESSAGE_BOX_TEXT_ID);
    return text && ClassName(text) == "Static";
}

} // namespace

WindowWatcher::WindowWatcher(std::function<HWND()> find, std::function<void(HWND)> act, DWORD timeoutMs,
                             std::function<void()> onTimeout)
    : Find(std::move(find)), Act(std::move(act)), OnTimeout(std::move(onTimeout)),
      Deadline(GetTickCount() + timeoutMs)
{
    // With a null window the id argument is ignored and SetTimer returns a new id, which becomes
    // the map key.
    Timer = SetTimer(nullptr, 0, WATCH_INTERVAL_MS, Tick);
    if (Timer)
        Watchers()[Timer] = this;
    else
        ADD_FAILURE() << "cannot set the watcher's timer";
}

WindowWatcher::~WindowWatcher()
{
    Stop();
}

// Zeroing Timer makes a second call harmless, as when the destructor runs after Check has already
// stopped the watcher.
void WindowWatcher::Stop()
{
    if (!Timer)
        return;
    KillTimer(nullptr, Timer);
    Watchers().erase(Timer);
    Timer = 0;
}

void CALLBACK WindowWatcher::Tick(HWND, UINT, UINT_PTR timer, DWORD)
{
    // KillTimer does not remove a WM_TIMER already queued, so a late tick may find no entry and is
    // dropped.
    auto found = Watchers().find(timer);
    if (found != Watchers().end())
        found->second->Check();
}

void WindowWatcher::Check()
{
    // Stopped before acting: the action may run a modal loop of its own, inside which this timer would fire again.
    if (HWND window = Find()) {
        Stop();
        ActedOnce = true;
        Act(window);
        return;
    }
    // The signed difference survives the tick counter's wrap. Started at 0xFFFFFF00 with 10000 ms,
    // Deadline wraps to 0x2610; 20 ms later the difference is -9980, so the watch goes on, where a
    // plain >= would give up at once.
    if (static_cast<LONG>(GetTickCount() - Deadline) >= 0) {
        Stop();
        GaveUp = true;
        if (OnTimeout)
            OnTimeout();
    }
}

std::vector<HWND> OpenDialogs()
{
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), CollectDialogs, reinterpret_cast<LPARAM>(&dialogs));
    return dialogs;
}

RealMessageBox ReadMessageBox(HWND box)
{
    RealMessageBox read;
    read.Box = box;
    read.Owner = GetWindow(box, GW_OWNER);
    read.Caption = WindowText(box);
    read.Text = WindowText(GetDlgItem(box, MESSAGE_BOX_TEXT_ID));
    // Hidden children are skipped, and an SS_ICON static counts as an icon only if it actually
    // holds one.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        std::string className = ClassName(child);
        if (className == "Button")
            read.Buttons.push_back({GetDlgCtrlID(child), WindowText(child)});
        else if (className == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                 SendMessageA(child, STM_GETICON, 0, 0))
            read.HasIcon = true;
    }
    return read;
}

void ClickButton(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (button && IsWindowVisible(button) && IsWindowEnabled(button))
        SendMessageA(button, BM_CLICK, 0, 0);
    else
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

MessageBoxAnswerer::MessageBoxAnswerer(int buttonId, const std::string &caption, DWORD timeoutMs)
    : Watcher(
          [caption] {
              for (HWND dialog : OpenDialogs())
                  if (IsMessageBox(dialog) && (caption.empty() || WindowText(dialog) == caption))
                      return dialog;
              return static_cast<HWND>(nullptr);
          },
          [this, buttonId](HWND box) {
              // Read first, because the click closes the box and its texts are gone afterwards.
              Seen = ReadMessageBox(box);
              ClickButton(box, buttonId);
          },
          timeoutMs,
          [caption] {
              ADD_FAILURE() << "no message box" << (caption.empty() ? "" : " captioned " + caption) << " came up";
              // Closes every open message box whatever its caption, so that a box with an
              // unexpected caption does not keep the modal loop running.
              for (HWND dialog : OpenDialogs())
                  if (IsMessageBox(dialog))
                      ClickButton(dialog, GetDlgItem(dialog, IDCANCEL) ? IDCANCEL : IDOK);
          })
{
}

std::vector<MenuItem> ReadMenu(HMENU menu)
{
    std::vector<MenuItem> items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        // Filled afresh for each item, because GetMenuItemInfoA overwrites cch with the length of
        // the text it returned.
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text - 1;
        if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        MenuItem item = {};
        item.Submenu = info.hSubMenu != nullptr;
        item.Id = item.Submenu ? 0 : info.wID;
        item.Text = text;
        item.Separator = (info.fType & MFT_SEPARATOR) != 0;
        item.Grayed = (info.fState & MFS_GRAYED) != 0;
        item.Checked = (info.fState & MFS_CHECKED) != 0;
        item.Default = (info.fState & MFS_DEFAULT) != 0;
        items.push_back(item);
    }
    return items;
}

PopupMenuAnswerer::PopupMenuAnswerer(UINT commandId, DWORD timeoutMs)
    : Watcher(
          [] {
              HWND menu = nullptr;
              EnumThreadWindows(GetCurrentThreadId(), FindPopupMenu, reinterpret_cast<LPARAM>(&menu));
              return menu;
          },
          [this, commandId](HWND menuWindow) {
              HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
              Seen = ReadMenu(menu);
              if (!commandId) {
                  PressKey(menuWindow, VK_ESCAPE);
                  return;
              }
              // The first Down selects the first item; separators are skipped by the menu's own navigation.
              const MenuItem *target = nullptr;
              // Counts the Down presses needed to reach the target. With Open, a separator, a
              // submenu and Close, picking Close takes 3: the separator is not counted, but the
              // submenu is, as are grayed items.
              int presses = 0;
              for (const MenuItem &item : Seen) {
                  if (item.Separator)
                      continue;
                  ++presses;
                  if (!item.Submenu && item.Id == commandId) {
                      target = &item;
                      break;
                  }
              }
              if (!target || target->Grayed) {
                  ADD_FAILURE() << "the popup menu has no " << (target ? "enabled " : "") << "item " << commandId;
                  PressKey(menuWindow, VK_ESCAPE);
                  return;
              }
              for (int i = 0; i < presses; ++i)
                  PressKey(menuWindow, VK_DOWN);
              PressKey(menuWindow, VK_RETURN);
          },
          timeoutMs, [] { ADD_FAILURE() << "no popup menu came up"; })
{
}

} // namespace harness
