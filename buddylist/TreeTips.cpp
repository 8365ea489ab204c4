// The tree's tip: the item under the mouse, in words (a buddy's status and note, a group's counts), shown by a
// tooltip of the list's own that follows the mouse from item to item. Wine's tree never draws the info tips it
// asks its parent for, so the list does not leave them to the tree.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "base/Dpi.h"
#include "base/Module.h"
#include "buddylist/BuddyList.h"
#include "buddylist/IgnoredAndSeen.h"
#include "im/Im.h"
#include "model/Model.h"

namespace {

// How wide a tip grows before it wraps a long note (at 96 DPI).
const int TIP_WIDTH = 300;
// The tip stands this far below the mouse's point, clear of the pointer (at 96 DPI).
const int BELOW_POINTER = 20;
// The most a tooltip draws of a text.
const size_t TIP_TEXT_LIMIT = 1023;

TOOLINFOA TipTool(const BuddyList *list)
{
    TOOLINFOA tool = {};
    // The common controls without a manifest know only the shorter record.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = list->Window;
    tool.uId = reinterpret_cast<UINT_PTR>(list->Window);
    return tool;
}

} // namespace

std::string ItemTipText(bool isGroup, LPARAM value)
{
    std::string text;
    if (isGroup) {
        const Group *group = reinterpret_cast<const Group *>(value);
        text = std::to_string(group->OnlineCount) + " of " + std::to_string(group->Buddies.Count) + " online";
    } else {
        const Buddy *buddy = reinterpret_cast<const Buddy *>(value);
        text = buddy->Online ? "Online" : "Offline";
        if (uint32_t unread = UnreadWhispers(buddy->Name))
            text += "\r\n" + std::to_string(unread) + " unread";
        const std::string seen = LastSeenTip(buddy);
        if (!seen.empty())
            text += "\r\n" + seen;
        if (buddy->Note && *buddy->Note)
            text += std::string("\r\n") + buddy->Note;
    }
    return text;
}

void CreateTreeTip(BuddyList *list)
{
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, list->Window, nullptr,
                               ModuleInstance, nullptr);
    if (!tip)
        return;
    TOOLINFOA tool = TipTool(list);
    // Placed and shown by the list itself, wherever the item under the mouse is.
    tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    tool.lpszText = const_cast<char *>("");
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    // Line breaks in a tip need a width too.
    SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, DpiScale(list->Dpi, TIP_WIDTH));
    list->TreeTip = tip;
}

void HideTreeTip(BuddyList *list)
{
    KillTimer(list->Window, TREE_TIP_TIMER);
    list->TipItem = nullptr;
    if (list->TreeTip && list->TipShown) {
        TOOLINFOA tool = TipTool(list);
        SendMessageA(list->TreeTip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    }
    list->TipShown = false;
}

void FollowMouseForTip(BuddyList *list, HWND tree, int x, int y)
{
    if (!list->TreeTip || list->DragImages)
        return;
    if (!list->WatchingLeave) {
        TRACKMOUSEEVENT watch = {sizeof watch, TME_LEAVE, tree, 0};
        list->WatchingLeave = TrackMouseEvent(&watch) != FALSE;
    }
    HTREEITEM item = list->Shown->ItemAt(x, y);
    if (item == list->TipItem)
        return;
    HideTreeTip(list);
    list->TipItem = item;
    // The mouse rests a moment, as long as a double-click may take, before the tip comes.
    if (item)
        SetTimer(list->Window, TREE_TIP_TIMER, GetDoubleClickTime(), nullptr);
}

void ShowTreeTip(BuddyList *list)
{
    KillTimer(list->Window, TREE_TIP_TIMER);
    // Asked again where the mouse is now: the item waited for may have gone, or the tree moved under it.
    HWND tree = list->Shown->Tree;
    POINT at;
    if (!list->TreeTip || !tree || !GetCursorPos(&at))
        return;
    POINT inTree = at;
    ScreenToClient(tree, &inTree);
    bool isGroup;
    LPARAM value;
    HTREEITEM item = list->Shown->ItemAt(inTree.x, inTree.y);
    if (!item || item != list->TipItem || WindowFromPoint(at) != tree || !list->Shown->Read(item, &isGroup, &value))
        return;
    std::string text = ItemTipText(isGroup, value);
    text.resize(std::min(text.size(), TIP_TEXT_LIMIT));
    TOOLINFOA tool = TipTool(list);
    tool.lpszText = &text[0];
    SendMessageA(list->TreeTip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(list->TreeTip, TTM_TRACKPOSITION, 0,
                 MAKELPARAM(at.x, at.y + DpiScale(list->Dpi, BELOW_POINTER)));
    SendMessageA(list->TreeTip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    list->TipShown = true;
}
