// The "Find a buddy" box: the switch between the full tree and the matches' tree as its text comes and goes, the
// list's own keys, and the box's cue and keys.
#include <windows.h>
#include <commctrl.h>
#include <stdlib.h>

#include <string>

#include "base/Controls.h"
#include "base/Module.h"
#include "buddylist/BuddyList.h"
#include "buddylist/SearchHistory.h"
#include "model/Model.h"
#include "model/Names.h"
#include "model/Settings.h"

static const char CUE[] = "Find a buddy";
static const wchar_t CUE_WIDE[] = L"Find a buddy";

bool FilterActive()
{
    BuddyList *list = OpenList();
    return list && !list->FilterText.empty();
}

// The filter opens the groups it shows; what the user sees then says nothing about Expanded.
void KeepExpansion(BuddyList *list, Group *group)
{
    if (FilterActive())
        return;
    SetGroupExpanded(group, list->Shown->Expanded(group));
}

// The full tree steps aside for the matches' own, keeping its items as they are.
static bool HideFullTree(BuddyList *list)
{
    if (!list->Matches.Tree || !IsWindow(list->Matches.Tree))
        list->Matches.Tree = CreateBuddyTreeControl(list);
    if (!list->Matches.Tree)
        return false;
    EndDrag(list);
    ShowWindow(list->Full.Tree, SW_HIDE);
    list->Shown = &list->Matches;
    PlaceBuddyTree(list);
    ShowWindow(list->Matches.Tree, SW_SHOW);
    return true;
}

// The full tree shown again, brought up to what changed while it was hidden: statuses, adds, renames (removals and
// moves reached it at once).
static void ShowFullTree(BuddyList *list)
{
    BuddyTreeView &matches = list->Matches;
    SendMessageA(matches.Tree, WM_SETREDRAW, FALSE, 0);
    matches.Clear();
    SendMessageA(matches.Tree, WM_SETREDRAW, TRUE, 0);
    list->Shown = &list->Full;
    PlaceBuddyTree(list);
    ShowWindow(list->Full.Tree, SW_SHOW);
    ShowWindow(matches.Tree, SW_HIDE);
    list->Full.Sync();
}

void OnFilterChanged(BuddyList *list)
{
    if (!list->FilterBox || !list->Shown->Tree)
        return;
    int length = GetWindowTextLengthA(list->FilterBox);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(list->FilterBox, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    if (text == list->FilterText)
        return;
    bool wasOn = !list->FilterText.empty();
    list->FilterText = text;
    bool on = !text.empty();
    if (!wasOn && on) {
        if (HideFullTree(list))
            // Each keystroke fills the matches' tree afresh: cheaper in Wine's tree than deleting the items that
            // no longer match one by one.
            list->Matches.Refill();
        else
            list->Shown->Sync();
    } else if (!on) {
        if (list->Shown == &list->Matches)
            ShowFullTree(list);
        else
            list->Shown->Sync();
    } else if (list->Shown == &list->Matches) {
        list->Matches.Refill();
    } else {
        list->Shown->Sync();
    }
}

void FocusFilterBox(BuddyList *list)
{
    if (!list->FilterBox)
        return;
    SetFocus(list->FilterBox);
    SendMessageA(list->FilterBox, EM_SETSEL, 0, -1);
}

// The first buddy the tree shows, selected and given the focus; the tree alone when there is none.
static void FocusFirstMatch(BuddyList *list)
{
    HWND tree = list->Shown->Tree;
    if (!tree)
        return;
    SetFocus(tree);
    for (HTREEITEM group = TreeView_GetRoot(tree); group; group = TreeView_GetNextSibling(tree, group)) {
        HTREEITEM buddy = TreeView_GetChild(tree, group);
        if (buddy) {
            TreeView_SelectItem(tree, buddy);
            TreeView_EnsureVisible(tree, buddy);
            return;
        }
    }
}

bool OnListKey(BuddyList *list, HWND control, WPARAM key)
{
    if (key == VK_TAB) {
        MoveListFocus(list, control, KeyIsDown(VK_SHIFT));
        return true;
    }
    if (key == 'F' && KeyIsDown(VK_CONTROL) && KeyIsDown(VK_SHIFT)) {
        OpenSearchHistory();
        return true;
    }
    if (key == 'F' && KeyIsDown(VK_CONTROL)) {
        FocusFilterBox(list);
        return true;
    }
    // In the filter box Ctrl+Z undoes its typing.
    if (key == 'Z' && KeyIsDown(VK_CONTROL) && control != list->FilterBox) {
        UndoDelete(list);
        return true;
    }
    return false;
}

// The system's edit control shows a cue only in the common controls' newer edit class, which a module without
// a manifest does not get (nor does Wine's): the box draws its own, grey, while it is empty and not focused.
static void DrawCue(HWND box)
{
    if (GetWindowTextLengthA(box) > 0 || GetFocus() == box)
        return;
    HDC dc = GetDC(box);
    if (!dc)
        return;
    RECT area;
    SendMessageA(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, CUE, -1, &area, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX);
    if (previous)
        SelectObject(dc, previous);
    ReleaseDC(box, dc);
}

// EM_GETCUEBANNER as the newer edit class answers it.
static LRESULT CopyCue(WPARAM buffer, LPARAM size)
{
    wchar_t *text = reinterpret_cast<wchar_t *>(buffer);
    size_t room = static_cast<size_t>(size);
    if (!text || room == 0)
        return FALSE;
    size_t length = sizeof CUE_WIDE / sizeof CUE_WIDE[0] - 1;
    if (length >= room)
        length = room - 1;
    for (size_t i = 0; i < length; ++i)
        text[i] = CUE_WIDE[i];
    text[length] = 0;
    return TRUE;
}

LRESULT CALLBACK FilterBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    BuddyList *list = ListOfControl(box);
    if (!list)
        return DefWindowProcA(box, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        LRESULT result = CallWindowProcA(list->PreviousFilterBoxProc, box, message, wParam, lParam);
        DrawCue(box);
        return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(box, nullptr, TRUE);
        break;
    case EM_GETCUEBANNER:
        return CopyCue(wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            // The box's change notice applies the empty filter.
            SetWindowTextA(box, "");
            return 0;
        }
        if (wParam == VK_DOWN) {
            FocusFirstMatch(list);
            return 0;
        }
        if (OnListKey(list, box, wParam))
            return 0;
        break;
    case WM_CHAR:
        // Tab, Enter, Esc and Ctrl+F are keys of the list here; a single-line edit box would only beep at them.
        if (wParam == '\t' || wParam == '\r' || wParam == ESCAPE_CHARACTER || wParam == CONTROL_F_CHARACTER)
            return 0;
        break;
    }
    return CallWindowProcA(list->PreviousFilterBoxProc, box, message, wParam, lParam);
}

HWND CreateFilterBox(BuddyList *list, int x, int y, int width, int height)
{
    list->FilterBox = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                                      x, y, width, height, list->Window, nullptr, ModuleInstance, nullptr);
    if (!list->FilterBox)
        return nullptr;
    list->PreviousFilterBoxProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(list->FilterBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FilterBoxProc)));
    return list->FilterBox;
}
