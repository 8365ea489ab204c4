// walkthrough_windows.exe: prints what is on a Wine desktop for the walk-through test to read - every visible
// window with its class, control id, place on the screen and text, the items of each tree view with their
// status icons, places and weight (1 for bold), the rows of each list view, which window is active and which has
// the keyboard, and the selection of each edit box.
// It only reads: nothing on the desktop is clicked, typed into or changed.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include <string>

namespace {

// Texts go out on one line each: tabs, line breaks and backslashes spelled out.
std::string Escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string TextOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return std::string();
    std::string text(length + 1, '\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                             2000, &got))
        return std::string();
    text.resize(got);
    return text;
}

// A tree view's items are read through a scratch buffer in the tree's own process, the only way its messages
// can hand back an item's text and rectangle to another process. Only expanded (visible) items have a place.
void PrintTreeItems(HWND tree)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(tree, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process)
        return;
    const SIZE_T TEXT_SIZE = 512;
    char *remote = static_cast<char *>(
        VirtualAllocEx(process, nullptr, sizeof(TVITEMA) + sizeof(RECT) + TEXT_SIZE, MEM_COMMIT, PAGE_READWRITE));
    if (!remote) {
        CloseHandle(process);
        return;
    }
    char *remoteRect = remote + sizeof(TVITEMA);
    char *remoteText = remoteRect + sizeof(RECT);
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    int depth = 0;
    while (item) {
        TVITEMA query = {};
        query.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_STATE;
        query.hItem = item;
        query.pszText = remoteText;
        query.cchTextMax = TEXT_SIZE;
        query.stateMask = TVIS_EXPANDED | TVIS_SELECTED | TVIS_BOLD;
        char text[TEXT_SIZE] = {};
        RECT rect = {};
        SIZE_T moved = 0;
        WriteProcessMemory(process, remote, &query, sizeof query, &moved);
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote));
        ReadProcessMemory(process, remote, &query, sizeof query, &moved);
        ReadProcessMemory(process, remoteText, text, TEXT_SIZE - 1, &moved);
        WriteProcessMemory(process, remoteRect, &item, sizeof item, &moved);
        const bool placed = SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remoteRect)) != 0;
        ReadProcessMemory(process, remoteRect, &rect, sizeof rect, &moved);
        POINT corner = {rect.left, rect.top};
        ClientToScreen(tree, &corner);
        if (!placed) {
            corner = {-1, -1};
            rect = {};
        }
        printf("item\t%p\t%d\t%d\t%ld,%ld,%ld,%ld\t%s\t%d\n", static_cast<void *>(tree), depth, query.iImage,
               corner.x, corner.y, rect.right - rect.left, rect.bottom - rect.top, Escaped(text).c_str(),
               (query.state & TVIS_BOLD) ? 1 : 0);
        HTREEITEM next = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                  reinterpret_cast<LPARAM>(item)));
        if (next) {
            ++depth;
        } else {
            while (item && !(next = reinterpret_cast<HTREEITEM>(
                                 SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))) {
                item = reinterpret_cast<HTREEITEM>(
                    SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
                --depth;
            }
        }
        item = next;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

// A list view's rows, the text of every column, read through a scratch buffer in the list's own process as a
// tree's items are.
void PrintListRows(HWND list)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process)
        return;
    const SIZE_T TEXT_SIZE = 512;
    char *remote =
        static_cast<char *>(VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + TEXT_SIZE, MEM_COMMIT, PAGE_READWRITE));
    if (!remote) {
        CloseHandle(process);
        return;
    }
    char *remoteText = remote + sizeof(LVITEMA);
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    const int columns = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        std::string cells;
        for (int column = 0; column < columns; ++column) {
            LVITEMA query = {};
            query.iSubItem = column;
            query.pszText = remoteText;
            query.cchTextMax = TEXT_SIZE;
            char text[TEXT_SIZE] = {};
            SIZE_T moved = 0;
            WriteProcessMemory(process, remote, &query, sizeof query, &moved);
            SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote));
            ReadProcessMemory(process, remoteText, text, TEXT_SIZE - 1, &moved);
            cells += "\t" + Escaped(text);
        }
        printf("row\t%p\t%d%s\n", static_cast<void *>(list), row, cells.c_str());
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

void PrintWindow(HWND window)
{
    char className[128] = {};
    GetClassNameA(window, className, sizeof className);
    RECT rect = {};
    GetWindowRect(window, &rect);
    HWND parent = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
    printf("window\t%p\t%p\t%s\t%d\t%ld,%ld,%ld,%ld\t%s\n", static_cast<void *>(parent), static_cast<void *>(window),
           className, GetDlgCtrlID(window), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
           Escaped(TextOf(window)).c_str());
    if (lstrcmpiA(className, WC_TREEVIEWA) == 0)
        PrintTreeItems(window);
    if (lstrcmpiA(className, WC_LISTVIEWA) == 0)
        PrintListRows(window);
    // The selection comes back in the result itself, so no memory of the other process is needed for it.
    if (lstrcmpiA(className, "Edit") == 0) {
        DWORD selection = static_cast<DWORD>(SendMessageA(window, EM_GETSEL, 0, 0));
        printf("selection\t%p\t%u\t%u\n", static_cast<void *>(window), LOWORD(selection), HIWORD(selection));
    }
}

BOOL CALLBACK OnChild(HWND child, LPARAM)
{
    if (IsWindowVisible(child))
        PrintWindow(child);
    return TRUE;
}

BOOL CALLBACK OnTopLevel(HWND window, LPARAM)
{
    if (!IsWindowVisible(window))
        return TRUE;
    PrintWindow(window);
    EnumChildWindows(window, OnChild, 0);
    return TRUE;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: walkthrough_windows.exe DESKTOP\n");
        return 2;
    }
    // The thread joins the desktop before it touches any window, so that the desktop's windows are its own.
    HDESK desktop = OpenDesktopA(argv[1], 0, FALSE, GENERIC_ALL);
    if (!desktop || !SetThreadDesktop(desktop)) {
        fprintf(stderr, "cannot open the desktop %s\n", argv[1]);
        return 1;
    }
    EnumWindows(OnTopLevel, 0);
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(0, &thread)) {
        char className[128] = {};
        if (thread.hwndFocus)
            GetClassNameA(thread.hwndFocus, className, sizeof className);
        printf("focus\t%p\t%p\t%s\n", static_cast<void *>(thread.hwndActive), static_cast<void *>(thread.hwndFocus),
               className);
    }
    fflush(stdout);
    return 0;
}
