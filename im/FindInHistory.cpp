// Finding a text in an IM window's history: the small Find dialog the window owns, and F3 and Shift+F3.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "base/Controls.h"
#include "base/Module.h"
#include "base/Strings.h"
#include "base/TopWindows.h"
#include "base/WindowRecord.h"
#include "im/HistoryText.h"
#include "im/Im.h"
#include "im/ImWindow.h"
#include "res/resource.h"

// Every find box is a standard edit control: one previous procedure serves them all.
static WNDPROC PreviousFindEditProc;

namespace {

const char NOT_FOUND_TEXT[] = "Not found.";

// The text with the case of each letter folded as the system's code page folds it.
char *FoldedCopy(const char *text, size_t length)
{
    char *copy = CopyString(text, length);
    if (copy && length > 0)
        CharLowerBuffA(copy, static_cast<DWORD>(length));
    return copy;
}

void SetStatus(ImSession *session, const char *text)
{
    if (session->FindDialog)
        SetDlgItemTextA(session->FindDialog, IDC_FIND_STATUS, text);
}

// Selects the next match of FindText in the history box after (or before) its selection, wrapping at its ends.
bool SelectNextMatch(ImSession *session, bool forward)
{
    HWND box = session->History;
    int length = GetWindowTextLengthA(box);
    char *shown = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
    if (!shown)
        return false;
    length = GetWindowTextA(box, shown, length + 1);
    char *text = FoldedCopy(shown, static_cast<size_t>(length));
    free(shown);
    char *needle = FoldedCopy(session->FindText, strlen(session->FindText));
    DWORD start = 0, end = 0;
    SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Forward starts one past the current match, so that F3 moves on; backward looks before its start.
    size_t from = forward && end > start ? start + 1 : start;
    size_t at = text && needle ? FindInText(text, static_cast<size_t>(length), needle, strlen(needle), from, forward)
                               : NOT_FOUND;
    size_t needleLength = needle ? strlen(needle) : 0;
    free(text);
    free(needle);
    if (at == NOT_FOUND)
        return false;
    SendMessageA(box, EM_SETSEL, at, at + needleLength);
    SendMessageA(box, EM_SCROLLCARET, 0, 0);
    return true;
}

// The find box's text becomes the text looked for, and the next match is selected.
void FindFromDialog(ImSession *session, bool forward)
{
    HWND edit = GetDlgItem(session->FindDialog, IDC_FIND_TEXT);
    int length = GetWindowTextLengthA(edit);
    char *typed = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
    if (!typed)
        return;
    GetWindowTextA(edit, typed, length + 1);
    free(session->FindText);
    session->FindText = typed;
    FindAgain(session, forward);
}

// Beside the window, at its left edge: below it when there is room in the work area, else above it, and kept
// within that work area.
void PlaceFindDialog(HWND dialog, HWND window)
{
    RECT owner, own;
    GetWindowRect(window, &owner);
    GetWindowRect(dialog, &own);
    // The work area of the monitor the IM window stands on, not the primary one's.
    const RECT work = MonitorAreasOf(owner).Work;
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    int y = owner.bottom + height <= work.bottom ? owner.bottom : owner.top - height;
    if (y < work.top)
        y = work.top;
    int x = owner.left;
    if (x + width > work.right)
        x = work.right - width;
    if (x < work.left)
        x = work.left;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT OnFindEditKeyDown(HWND edit, ImSession *session, WPARAM key, LPARAM lParam)
{
    switch (key) {
    case VK_RETURN:
        FindFromDialog(session, true);
        return 0;
    case VK_F3:
        FindFromDialog(session, !KeyIsDown(VK_SHIFT));
        return 0;
    case VK_ESCAPE:
        DestroyWindow(session->FindDialog);
        return 0;
    }
    MSG translated = {edit, WM_KEYDOWN, key, lParam, static_cast<DWORD>(GetMessageTime()), {0, 0}};
    TranslateAcceleratorA(edit, Accelerators, &translated);
    return CallWindowProcA(PreviousFindEditProc, edit, WM_KEYDOWN, key, lParam);
}

LRESULT CALLBACK FindEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    ImSession *session = RecordOf<ImSession>(GetParent(edit));
    if (session) {
        if (TakeEditKey(edit, message, wParam))
            return 0;
        switch (message) {
        case WM_KEYDOWN:
            return OnFindEditKeyDown(edit, session, wParam, lParam);
        case WM_CHAR:
            // Ctrl+F's character reaches the box, which has the focus by then, and must not land in it.
            if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == CONTROL_F_CHARACTER)
                return 0;
            break;
        }
    }
    return CallWindowProcA(PreviousFindEditProc, edit, message, wParam, lParam);
}

// The dialog's record is its window's session: the IM window owns the dialog, which goes before the window and
// the session do.
INT_PTR CALLBACK FindDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    ImSession *session = TiedDialogRecord<ImSession>(dialog, message, lParam);
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND: {
        if (!session)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_FIND_NEXT:
        case IDC_FIND_PREVIOUS:
            if (HIWORD(wParam) == BN_CLICKED)
                FindFromDialog(session, LOWORD(wParam) == IDC_FIND_NEXT);
            return TRUE;
        case IDCANCEL:
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        DestroyWindow(dialog);
        return TRUE;
    case WM_DESTROY:
        if (session && session->FindDialog == dialog)
            session->FindDialog = nullptr;
        UntieRecord(dialog);
        return FALSE;
    }
    return FALSE;
}

} // namespace

void OpenFind(ImSession *session)
{
    if (!session->FindDialog) {
        HWND dialog = CreateDialogParamA(ModuleInstance, MAKEINTRESOURCEA(IDD_FIND), session->Window, FindDlgProc,
                                         reinterpret_cast<LPARAM>(session));
        if (!dialog)
            return;
        session->FindDialog = dialog;
        HWND edit = GetDlgItem(dialog, IDC_FIND_TEXT);
        PreviousFindEditProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FindEditProc)));
        if (session->FindText)
            SetWindowTextA(edit, session->FindText);
        PlaceFindDialog(dialog, session->Window);
        ShowWindow(dialog, SW_SHOW);
    }
    HWND edit = GetDlgItem(session->FindDialog, IDC_FIND_TEXT);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

void FindAgain(ImSession *session, bool forward)
{
    if (!session->FindText || !session->FindText[0]) {
        OpenFind(session);
        return;
    }
    bool found = SelectNextMatch(session, forward);
    SetStatus(session, found ? "" : NOT_FOUND_TEXT);
    if (!found && !session->FindDialog)
        MessageBeep(MB_OK);
}
