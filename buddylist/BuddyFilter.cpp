// The "Find a buddy" box: which buddies and groups the tree shows while it holds text, the tree kept to that,
// and the box's own keys.
#include <windows.h>
#include <commctrl.h>
#include <stdlib.h>

#include <algorithm>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/Controls.h"
#include "buddylist/BuddyList.h"
#include "buddylist/SearchHistory.h"
#include "model/Model.h"
#include "model/Names.h"
#include "model/Settings.h"

static const char CUE[] = "Find a buddy";
static const wchar_t CUE_WIDE[] = L"Find a buddy";

HWND FilterBox;
static WNDPROC PreviousFilterBoxProc;
static std::string FilterText;

// While the filter is on, the full tree stays as it was, hidden, and a second tree shows the matches: Wine's
// tree pays for every item it deletes in proportion to the items it holds, so emptying the full tree for a
// filter and filling it again afterwards would cost a second and more with tens of thousands of buddies. The
// records' TreeItem fields belong to the tree shown; what the hidden one holds is kept here, and given back to
// the records, brought up to date, when the filter goes.
static HWND HiddenTree;
// The matches' tree, made at the list's first filter and kept, hidden and empty, while the filter is off: making
// and destroying a tree costs Wine a window of the X server each time (its tooltip).
static HWND MatchesTree;
struct HiddenItem {
    HTREEITEM Item;
    const Group *Parent; // a buddy's group when it was hidden; null for a group
    int Image;
    std::string Label; // a group's, as shown when it was hidden
};
static std::unordered_map<const void *, HiddenItem> HiddenItems;
// Items of records freed meanwhile, only to be deleted: a new record may come to have a freed one's address.
static std::vector<HiddenItem> GoneItems;
static bool HiddenTreeStale; // emptied and filled again while hidden: rebuilt at the end

bool FilterActive()
{
    return !FilterText.empty();
}

bool IsBuddyShown(const Buddy *buddy)
{
    if (Settings.HideOfflineBuddies && !buddy->Online)
        return false;
    return FilterText.empty() || NameContains(buddy->Name, FilterText.c_str());
}

bool IsGroupShown(const Group *group)
{
    if (!FilterActive())
        return true;
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
        if (IsBuddyShown(node->Item))
            return true;
    return false;
}

// The group's item goes with its children; the records forget them all.
static void HideGroup(Group *group)
{
    DeleteTreeItem(group->TreeItem);
    group->TreeItem = nullptr;
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
        node->Item->TreeItem = nullptr;
}

// New items go last and each touched parent is sorted once, which costs the tree far less than an insert at the
// sorted place for each.
void ApplyFilter()
{
    if (!BuddyTree)
        return;
    BeginTreeChange();
    bool groupsAdded = false;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        if (!IsGroupShown(group)) {
            if (group->TreeItem)
                HideGroup(group);
            continue;
        }
        if (!group->TreeItem) {
            char *label = GroupLabel(group);
            group->TreeItem = InsertTreeItem(TVI_ROOT, label ? label : group->Name,
                                             group->Enabled ? IMAGE_GROUP_ENABLED : IMAGE_GROUP_DISABLED, 1,
                                             reinterpret_cast<LPARAM>(group), TVI_LAST);
            free(label);
            groupsAdded = true;
        }
        bool buddiesAdded = false;
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next) {
            Buddy *buddy = node->Item;
            bool shown = IsBuddyShown(buddy);
            if (shown && !buddy->TreeItem) {
                FromGameForm(buddy->Name);
                buddy->TreeItem = InsertTreeItem(group->TreeItem, buddy->Name,
                                                 buddy->Online ? IMAGE_ONLINE : IMAGE_OFFLINE, 0,
                                                 reinterpret_cast<LPARAM>(buddy), TVI_LAST);
                buddiesAdded = true;
            } else if (!shown && buddy->TreeItem) {
                DeleteTreeItem(buddy->TreeItem);
                buddy->TreeItem = nullptr;
            }
        }
        if (buddiesAdded)
            SortTreeChildren(group->TreeItem, CompareBuddyItems);
        // The filter shows its matches open; the group's own Expanded comes back when the filter goes.
        bool expanded = FilterActive() || group->Expanded;
        if (expanded != TreeItemExpanded(BuddyTree, group->TreeItem))
            SendMessageA(BuddyTree, TVM_EXPAND, expanded ? TVE_EXPAND : TVE_COLLAPSE,
                         reinterpret_cast<LPARAM>(group->TreeItem));
    }
    if (groupsAdded)
        SortTreeChildren(TVI_ROOT, CompareGroupItems);
    EndTreeChange();
}

static void ForgetHiddenRecord(const void *record)
{
    auto found = HiddenItems.find(record);
    if (found == HiddenItems.end())
        return;
    GoneItems.push_back(found->second);
    HiddenItems.erase(found);
}

void ForgetHiddenItem(const Buddy *buddy)
{
    ForgetHiddenRecord(buddy);
}

void ForgetHiddenItem(const Group *group)
{
    for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
        ForgetHiddenRecord(node->Item);
    ForgetHiddenRecord(group);
}

void OnTreeRebuilt()
{
    if (HiddenTree)
        HiddenTreeStale = true;
}

static void ForgetHiddenTree()
{
    HiddenTree = nullptr;
    MatchesTree = nullptr;
    HiddenItems.clear();
    GoneItems.clear();
    HiddenTreeStale = false;
}

// The full tree steps aside for the matches' own.
static bool HideFullTree()
{
    if (!MatchesTree || !IsWindow(MatchesTree))
        MatchesTree = CreateBuddyTreeControl(BuddyListWindow);
    HWND matches = MatchesTree;
    if (!matches)
        return false;
    EndDrag();
    HiddenItems.clear();
    GoneItems.clear();
    size_t records = Groups.Count;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next)
        records += groupNode->Item->Buddies.Count;
    HiddenItems.reserve(records);
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        if (group->TreeItem) {
            char *label = GroupLabel(group);
            HiddenItems[group] = {group->TreeItem, nullptr,
                                  group->Enabled ? IMAGE_GROUP_ENABLED : IMAGE_GROUP_DISABLED, label ? label : ""};
            free(label);
        }
        group->TreeItem = nullptr;
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next) {
            Buddy *buddy = node->Item;
            if (buddy->TreeItem)
                HiddenItems[buddy] = {buddy->TreeItem, group, buddy->Online ? IMAGE_ONLINE : IMAGE_OFFLINE, {}};
            buddy->TreeItem = nullptr;
        }
    }
    HiddenTree = BuddyTree;
    HiddenTreeStale = false;
    ShowWindow(HiddenTree, SW_HIDE);
    BuddyTree = matches;
    PlaceBuddyTree();
    ShowWindow(matches, SW_SHOW);
    return true;
}

// Only what differs from what the item shows is set: each text Wine's tree is given is measured again.
static bool UpdateGroupItem(Group *group, const HiddenItem &shown)
{
    char *label = GroupLabel(group);
    int image = group->Enabled ? IMAGE_GROUP_ENABLED : IMAGE_GROUP_DISABLED;
    bool changed = !label || shown.Label != label || shown.Image != image;
    if (changed) {
        TVITEMA item = {};
        item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item.hItem = group->TreeItem;
        item.pszText = label ? label : group->Name;
        item.iImage = item.iSelectedImage = image;
        SendMessageA(BuddyTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    free(label);
    return changed;
}

// The full tree shown again, given what changed while it was hidden: statuses, adds, removals, moves, renames.
static void ShowFullTree()
{
    HWND matches = BuddyTree;
    SendMessageA(matches, WM_SETREDRAW, FALSE, 0);
    SendMessageA(matches, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    SendMessageA(matches, WM_SETREDRAW, TRUE, 0);
    BuddyTree = HiddenTree;
    HiddenTree = nullptr;
    PlaceBuddyTree();
    ShowWindow(BuddyTree, SW_SHOW);
    ShowWindow(matches, SW_HIDE);
    if (HiddenTreeStale) {
        HiddenItems.clear();
        GoneItems.clear();
        HiddenTreeStale = false;
        RebuildBuddyTree();
        return;
    }
    BeginTreeChange();
    std::vector<Group *> resort;
    bool rootChanged = false;
    // Items that still have their record, under the same group, and are still to be shown. A group that comes
    // back gets its label and image after its buddies are counted, below.
    std::unordered_map<const Group *, HiddenItem> keptGroups;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        auto kept = HiddenItems.find(group);
        group->TreeItem = kept != HiddenItems.end() ? kept->second.Item : nullptr;
        if (kept != HiddenItems.end()) {
            keptGroups.emplace(group, kept->second);
            HiddenItems.erase(kept);
        }
        bool changed = false;
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next) {
            Buddy *buddy = node->Item;
            buddy->TreeItem = nullptr;
            auto found = HiddenItems.find(buddy);
            if (found == HiddenItems.end())
                continue;
            if (group->TreeItem && found->second.Parent == group && IsBuddyShown(buddy)) {
                buddy->TreeItem = found->second.Item;
                int image = buddy->Online ? IMAGE_ONLINE : IMAGE_OFFLINE;
                if (image != found->second.Image) {
                    TVITEMA item = {};
                    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
                    item.hItem = buddy->TreeItem;
                    item.iImage = item.iSelectedImage = image;
                    SendMessageA(BuddyTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
                    changed = true;
                }
                HiddenItems.erase(found);
            }
        }
        if (changed)
            resort.push_back(group);
    }
    // What is left has no use: buddies first, while their groups' items still stand, then the groups.
    for (const auto &left : HiddenItems)
        GoneItems.push_back(left.second);
    HiddenItems.clear();
    for (const HiddenItem &left : GoneItems)
        if (left.Parent)
            DeleteTreeItem(left.Item);
    for (const HiddenItem &left : GoneItems)
        if (!left.Parent)
            DeleteTreeItem(left.Item);
    GoneItems.clear();
    ApplyFilter();
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        Group *group = groupNode->Item;
        auto kept = keptGroups.find(group);
        if (kept != keptGroups.end() && UpdateGroupItem(group, kept->second))
            rootChanged = true;
        if (std::find(resort.begin(), resort.end(), group) != resort.end())
            SortTreeChildren(group->TreeItem, CompareBuddyItems);
    }
    if (rootChanged)
        SortTreeChildren(TVI_ROOT, CompareGroupItems);
    EndTreeChange();
}

// Each keystroke fills the matches' tree afresh: cheaper in Wine's tree than deleting the items that no longer
// match one by one.
static void RefillMatches()
{
    BeginTreeChange();
    SendMessageA(BuddyTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    FillBuddyTree();
    EndTreeChange();
}

void OnFilterChanged()
{
    if (!FilterBox || !BuddyTree)
        return;
    int length = GetWindowTextLengthA(FilterBox);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(FilterBox, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    if (text == FilterText)
        return;
    bool wasOn = FilterActive();
    FilterText = text;
    if (!wasOn && FilterActive()) {
        if (HideFullTree())
            FillBuddyTree();
        else
            ApplyFilter();
    } else if (!FilterActive()) {
        if (HiddenTree)
            ShowFullTree();
        else
            ApplyFilter();
    } else if (HiddenTree) {
        RefillMatches();
    } else {
        ApplyFilter();
    }
}

void FocusFilterBox()
{
    if (!FilterBox)
        return;
    SetFocus(FilterBox);
    SendMessageA(FilterBox, EM_SETSEL, 0, -1);
}

// The first buddy the tree shows, selected and given the focus; the tree alone when there is none.
static void FocusFirstMatch()
{
    if (!BuddyTree)
        return;
    SetFocus(BuddyTree);
    for (HTREEITEM group = TreeView_GetRoot(BuddyTree); group; group = TreeView_GetNextSibling(BuddyTree, group)) {
        HTREEITEM buddy = TreeView_GetChild(BuddyTree, group);
        if (buddy) {
            TreeView_SelectItem(BuddyTree, buddy);
            TreeView_EnsureVisible(BuddyTree, buddy);
            return;
        }
    }
}

bool OnListKey(HWND control, WPARAM key)
{
    if (key == VK_TAB) {
        MoveListFocus(control, KeyIsDown(VK_SHIFT));
        return true;
    }
    if (key == 'F' && KeyIsDown(VK_CONTROL) && KeyIsDown(VK_SHIFT)) {
        OpenSearchHistory();
        return true;
    }
    if (key == 'F' && KeyIsDown(VK_CONTROL)) {
        FocusFilterBox();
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
    switch (message) {
    case WM_PAINT: {
        LRESULT result = CallWindowProcA(PreviousFilterBoxProc, box, message, wParam, lParam);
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
            FocusFirstMatch();
            return 0;
        }
        if (OnListKey(box, wParam))
            return 0;
        break;
    case WM_CHAR:
        // Tab, Enter, Esc and Ctrl+F are keys of the list here; a single-line edit box would only beep at them.
        if (wParam == '\t' || wParam == '\r' || wParam == 0x1B || wParam == 0x06)
            return 0;
        break;
    case WM_DESTROY:
        FilterBox = nullptr;
        FilterText.clear();
        ForgetHiddenTree();
        break;
    }
    return CallWindowProcA(PreviousFilterBoxProc, box, message, wParam, lParam);
}

HWND CreateFilterBox(HWND parent, int x, int y, int width, int height, HINSTANCE instance)
{
    FilterText.clear();
    ForgetHiddenTree();
    FilterBox = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, x, y,
                                width, height, parent, nullptr, instance, nullptr);
    if (!FilterBox)
        return nullptr;
    PreviousFilterBoxProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(FilterBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FilterBoxProc)));
    return FilterBox;
}
