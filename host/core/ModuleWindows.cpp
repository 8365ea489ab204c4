// Finding and working the module's windows from outside, by class, title and control text.
#include "host/core/ModuleWindows.h"

#include <string.h>

namespace modulewindows {

// Another process may be inside a modal loop or busy; nobody waits on it for ever.
static const UINT CROSS_PROCESS_WAIT_MS = 5000;

static std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct Search {
    DWORD ProcessId;
    const char *ClassName;
    std::string TitlePart;
    std::vector<HWND> Found;
};

static BOOL CALLBACK CollectTopLevel(HWND window, LPARAM parameter)
{
    Search &search = *reinterpret_cast<Search *>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (search.ProcessId && owner != search.ProcessId)
        return TRUE;
    if (ClassOf(window) != search.ClassName)
        return TRUE;
    if (!search.TitlePart.empty() && Text(window).find(search.TitlePart) == std::string::npos)
        return TRUE;
    search.Found.push_back(window);
    return TRUE;
}

std::vector<HWND> Find(DWORD processId, const char *className, const std::string &titlePart)
{
    Search search{processId, className, titlePart, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

HWND FindOne(DWORD processId, const char *className, const std::string &titlePart)
{
    std::vector<HWND> found = Find(processId, className, titlePart);
    return found.empty() ? nullptr : found.front();
}

struct ChildSearch {
    const char *ClassName;
    const char *Text;
    HWND Found;
};

static BOOL CALLBACK FindChildWindow(HWND window, LPARAM parameter)
{
    ChildSearch &search = *reinterpret_cast<ChildSearch *>(parameter);
    if (_stricmp(ClassOf(window).c_str(), search.ClassName) == 0 && (!search.Text || Text(window) == search.Text)) {
        search.Found = window;
        return FALSE;
    }
    return TRUE;
}

HWND Child(HWND parent, const char *className, const char *text)
{
    ChildSearch search{className, text, nullptr};
    EnumChildWindows(parent, FindChildWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::string Text(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, CROSS_PROCESS_WAIT_MS, &length))
        return std::string();
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                             CROSS_PROCESS_WAIT_MS, &copied))
        return std::string();
    text.resize(copied < length ? copied : length);
    return text;
}

bool SetText(HWND window, const std::string &text)
{
    DWORD_PTR result = 0;
    return window && SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                         SMTO_ABORTIFHUNG, CROSS_PROCESS_WAIT_MS, &result);
}

bool Click(HWND button)
{
    if (!button || !IsWindowEnabled(button))
        return false;
    // Posted: a click that opens a modal dialog or box must not hold the clicking side until it closes.
    return PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button));
}

static HWND ImEdit(HWND im, bool readOnly)
{
    for (HWND child = GetWindow(im, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (_stricmp(ClassOf(child).c_str(), "Edit") == 0 &&
            ((GetWindowLongA(child, GWL_STYLE) & ES_READONLY) != 0) == readOnly)
            return child;
    return nullptr;
}

HWND ImHistory(HWND im)
{
    return ImEdit(im, true);
}

HWND ImInput(HWND im)
{
    return ImEdit(im, false);
}

bool TypeAndSend(HWND im, const std::string &text)
{
    HWND input = ImInput(im);
    if (!input)
        return false;
    // Typed key by key: a multi-line edit box reports no change for WM_SETTEXT, and Send waits for one.
    DWORD_PTR result = 0;
    for (unsigned char c : text)
        if (!SendMessageTimeoutA(input, WM_CHAR, c, 1, SMTO_ABORTIFHUNG, CROSS_PROCESS_WAIT_MS, &result))
            return false;
    return Click(Child(im, "Button", "Send"));
}

bool AnswerFileDialog(HWND dialog, const std::string &path)
{
    // The name box is the edit of a combo box in the newer dialog and an edit control of its own in the older one.
    // A dialog found the moment it appears may still be filling its boxes: the name is read back before OK.
    const int NAME_COMBO = 0x47C, NAME_EDIT = 0x480;
    HWND box = GetDlgItem(dialog, NAME_COMBO);
    if (!box)
        box = GetDlgItem(dialog, NAME_EDIT);
    if (!SetText(box, path) || Text(box) != path)
        return false;
    return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

struct ThreadSearch {
    HWND Except;
    std::vector<HWND> Found;
};

static BOOL CALLBACK CollectThreadWindow(HWND window, LPARAM parameter)
{
    ThreadSearch &search = *reinterpret_cast<ThreadSearch *>(parameter);
    const std::string className = ClassOf(window);
    if (window != search.Except && className != "tooltips_class32" && className != "IME" &&
        GetWindowTextLengthA(window) > 0)
        search.Found.push_back(window);
    return TRUE;
}

std::vector<HWND> ThreadWindows(HWND except)
{
    ThreadSearch search{except, {}};
    EnumThreadWindows(GetCurrentThreadId(), CollectThreadWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

void BringBack(HWND window)
{
    if (!IsWindow(window))
        return;
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window);
}

} // namespace modulewindows
