// Window lookups by enumeration and plain control messages; the tree is walked with TVM_GETNEXTITEM.
#include "harness/Windows.h"

#include <shlobj.h>
#include <string.h>

namespace harness {

namespace {

// Finds windows and controls by walking the live window hierarchy, and reads or drives them with
// ordinary messages. Top-level and child searches share one exact, case-sensitive filter in which
// a null class or text matches anything. Nothing is cached, so each call sees the state of that
// moment. Searches below a null parent or tree come back empty, which lets the result of one
// lookup be passed straight to the next. Tree items are read one by one into plain copies that
// later changes to the control do not touch.
bool Matches(HWND window, const char *className, const char *text)
{
    if (className && ClassName(window) != className)
        return false;
    if (text && WindowText(window) != text)
        return false;
    return true;
}

// Carries the filter into the EnumWindows callback and the matches out. The strings are only
// borrowed, which is enough because EnumWindows returns after the last callback.
struct TopLevelSearch {
    const char *ClassName;
    const char *Title;
    DWORD Process;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM data)
{
    auto search = reinterpret_cast<TopLevelSearch *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // EnumWindows also visits other programs' windows; testing the process first means their class
    // and text are not asked for.
    if (process == search->Process && Matches(window, search->ClassName, search->Title))
        search->Found.push_back(window);
    // FALSE would end the enumeration at this window.
    return TRUE;
}

// Loops over siblings and recurses into children. Root A with children B and C, followed by root
// D, gives A, B, C, D at depths 0, 1, 1, 0; with visibleOnly and A collapsed, just A and D.
void Walk(HWND tree, HTREEITEM item, int depth, bool visibleOnly, std::vector<TreeItem> &items)
{
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
        TreeItem read = ReadTreeItem(tree, item, depth);
        items.push_back(read);
        if (!visibleOnly || read.Expanded)
            Walk(tree, TreeView_GetChild(tree, item), depth + 1, visibleOnly, items);
    }
}

} // namespace

std::vector<HWND> TopLevelWindows(const char *className, const char *title)
{
    TopLevelSearch search = {className, title, GetCurrentProcessId(), {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

HWND FindTopLevel(const char *className, const char *title)
{
    std::vector<HWND> found = TopLevelWindows(className, title);
    return found.empty() ? nullptr : found.front();
}

HWND ChildById(HWND parent, int id)
{
    if (!parent)
        return nullptr;
    // GetDlgItem looks at direct children only, and works for any parent window, not just dialogs.
    // After them, each child's whole subtree is searched in turn.
    if (HWND direct = GetDlgItem(parent, id))
        return direct;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND deeper = ChildById(child, id))
            return deeper;
    return nullptr;
}

std::vector<HWND> Children(HWND parent, const char *className, const char *text)
{
    std::vector<HWND> found;
    if (!parent)
        return found;
    // GW_HWNDNEXT runs in z-order, which for children that nobody reordered is creation order.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (Matches(child, className, text))
            found.push_back(child);
        // The search goes below every child, whether it matched or not, and puts a child's
        // descendants before its next sibling.
        std::vector<HWND> deeper = Children(child, className, text);
        found.insert(found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

HWND FindChild(HWND parent, const char *className, const char *text)
{
    std::vector<HWND> found = Children(parent, className, text);
    return found.empty() ? nullptr : found.front();
}

std::string WindowText(HWND window)
{
    if (!window)
        return std::string();
    int length = GetWindowTextLengthA(window);
    // The extra character is room for the terminating null. For "Hi" the buffer holds 3,
    // GetWindowTextA copies 2, and the resize drops the null. The reported length may exceed the
    // real one, so the copied count decides.
    std::string text(length + 1, '\0');
    int copied = GetWindowTextA(window, &text[0], length + 1);
    text.resize(copied > 0 ? copied : 0);
    return text;
}

std::string ClassName(HWND window)
{
    char name[256] = {};
    if (!window || !GetClassNameA(window, name, sizeof name))
        return std::string();
    return name;
}

// The third state of a three-state box, BST_INDETERMINATE, counts as not checked.
bool IsChecked(HWND button)
{
    return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

RECT ClientRect(HWND window)
{
    RECT rect = {};
    GetClientRect(window, &rect);
    return rect;
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// This is the owner, not the parent: a child control gives null.
HWND Owner(HWND window)
{
    return GetWindow(window, GW_OWNER);
}

// The depth is the caller's word, not asked of the tree. The control writes through pointers in
// this structure, so the tree must belong to this process.
TreeItem ReadTreeItem(HWND tree, HTREEITEM item, int depth)
{
    char text[1024] = {};
    TVITEMA read = {};
    read.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_CHILDREN | TVIF_PARAM;
    read.hItem = item;
    read.stateMask = TVIS_BOLD | TVIS_EXPANDED | TVIS_SELECTED;
    read.pszText = text;
    read.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read));
    TreeItem result = {};
    result.Handle = item;
    // Read through the structure and not from the local buffer, because the control may point
    // pszText at a string of its own.
    result.Text = read.pszText ? read.pszText : "";
    result.Image = read.iImage;
    result.SelectedImage = read.iSelectedImage;
    result.Bold = (read.state & TVIS_BOLD) != 0;
    result.Expanded = (read.state & TVIS_EXPANDED) != 0;
    result.Selected = (read.state & TVIS_SELECTED) != 0;
    result.Children = read.cChildren;
    result.Param = read.lParam;
    result.Depth = depth;
    return result;
}

std::vector<TreeItem> TreeItems(HWND tree, bool visibleOnly)
{
    std::vector<TreeItem> items;
    if (tree)
        Walk(tree, TreeView_GetRoot(tree), 0, visibleOnly, items);
    return items;
}

// Collapsed items are searched too, and among items with equal text the first in display order
// wins.
TreeItem FindTreeItem(HWND tree, const std::string &text, int depth)
{
    for (const TreeItem &item : TreeItems(tree))
        if (item.Text == text && (depth < 0 || item.Depth == depth))
            return item;
    return TreeItem{};
}

void DropFiles(HWND target, const std::vector<std::string> &paths, POINT at)
{
    // The extra byte is the empty name that ends the list; GMEM_ZEROINIT has already set it to
    // zero. For "a.txt" and "b" the names take 6 + 2 + 1 = 9 bytes after the header.
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string &path : paths)
        size += path.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = at;
    // With fNC FALSE the point is read as client coordinates.
    drop->fNC = FALSE;
    drop->fWide = FALSE;
    char *names = reinterpret_cast<char *>(drop) + sizeof(DROPFILES);
    for (const std::string &path : paths) {
        memcpy(names, path.c_str(), path.size() + 1);
        names += path.size() + 1;
    }
    GlobalUnlock(memory);
    // Sent, not posted, so the receiver has handled the drop on return. The block is its to free,
    // and must not be touched here afterwards.
    SendMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

void DropFiles(HWND target, const std::vector<std::wstring> &paths, POINT at)
{
    // Sizes are in bytes here: with 2-byte characters, "a" and "bc" take 4 + 6, and the ending
    // null 2 more.
    size_t size = sizeof(DROPFILES) + sizeof(wchar_t);
    for (const std::wstring &path : paths)
        size += (path.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = at;
    drop->fNC = FALSE;
    drop->fWide = TRUE;
    auto *names = reinterpret_cast<wchar_t *>(reinterpret_cast<char *>(drop) + sizeof(DROPFILES));
    for (const std::wstring &path : paths) {
        memcpy(names, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        // The pointer steps in characters, while the memcpy above counts bytes.
        names += path.size() + 1;
    }
    GlobalUnlock(memory);
    SendMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

} // namespace harness
