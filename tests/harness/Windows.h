// Finding and reading the module's windows and controls as a user would see them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace harness {

// Top-level windows of this process (hidden and owned ones included), in z-order; class and title match
// exactly when given, null matches any.
std::vector<HWND> TopLevelWindows(const char *className = nullptr, const char *title = nullptr);
// The first of them, or null.
HWND FindTopLevel(const char *className, const char *title = nullptr);

// A descendant control by its id (searched at every depth, nearest first), or null.
HWND ChildById(HWND parent, int id);
// Descendants by class and/or exact text, in creation order.
std::vector<HWND> Children(HWND parent, const char *className = nullptr, const char *text = nullptr);
HWND FindChild(HWND parent, const char *className, const char *text = nullptr);

std::string WindowText(HWND window);
std::string ClassName(HWND window);
bool IsChecked(HWND button); // BM_GETCHECK is BST_CHECKED
RECT ClientRect(HWND window);
RECT WindowRect(HWND window); // screen coordinates
HWND Owner(HWND window);

// Files dropped on target at a point of its client area, as the shell delivers them: WM_DROPFILES with the
// paths in a DROPFILES block, which the receiver frees with DragFinish.
void DropFiles(HWND target, const std::vector<std::string> &paths, POINT at = {0, 0});
// The same with wide paths (fWide), as the shell gives names outside the ANSI code page.
void DropFiles(HWND target, const std::vector<std::wstring> &paths, POINT at = {0, 0});

// One tree-view item as the user sees it.
struct TreeItem {
    HTREEITEM Handle;
    std::string Text;
    int Image;
    int SelectedImage;
    bool Bold;
    bool Expanded;
    bool Selected;
    int Children; // cChildren as stored (I_CHILDRENCALLBACK stays -1)
    LPARAM Param;
    int Depth; // 0 for root items
};

// Every item in display order (each item followed by its children), expanded or not. With visibleOnly, the
// children of collapsed items are left out, as the user sees the tree.
std::vector<TreeItem> TreeItems(HWND tree, bool visibleOnly = false);
// The item with this text at this depth (any depth when -1), or a null Handle.
TreeItem FindTreeItem(HWND tree, const std::string &text, int depth = -1);
TreeItem ReadTreeItem(HWND tree, HTREEITEM item, int depth = 0);

} // namespace harness
