// The notice windows that tell of an alerted buddy coming online.
#include "chat/OnlineAlerts.h"

#include "base/Module.h"

#include <stdlib.h>
#include <string.h>

#include "base/ControlFont.h"
#include "base/Dpi.h"
#include "base/Strings.h"
#include "base/TopWindows.h"
#include "base/WindowRecord.h"
#include "im/Im.h"
#include "model/Keeping.h"
#include "model/Model.h"

namespace {

const char NOTICE_CLASS[] = "TL_OnlineNotice";
// How long a notice stays up.
const UINT NOTICE_MS = 5000;
const UINT_PTR NOTICE_TIMER = 1;
// Pixels at 96 DPI: room around the text, the gap between stacked notices and to the work area's edge.
const int NOTICE_PADDING = 12;
const int NOTICE_MIN_WIDTH = 180;
// The module's icon before the text, at its small size, and the gap after it.
const int NOTICE_ICON = 16;
const int NOTICE_ICON_GAP = 8;
const int NOTICE_MARGIN = 8;
// As many notices as stack up at once; a further one takes the place of the oldest.
const int MAX_NOTICES = 8;

bool NoticeClassRegistered;

// One notice window: its buddy's name (a heap copy), its text and the screen's DPI it was made for. The window
// holds the record as its user data.
struct OnlineNotice {
    char *Name;
    char *Text;
    HWND Window;
    int Dpi;
};
// Oldest first.
OnlineNotice *Notices[MAX_NOTICES];
int NoticeCount;

OnlineNotice *NoticeOf(HWND window)
{
    return RecordOf<OnlineNotice>(window);
}

void ForgetNotice(OnlineNotice *notice)
{
    for (int i = 0; i < NoticeCount; ++i) {
        if (Notices[i] == notice) {
            memmove(&Notices[i], &Notices[i + 1], sizeof(Notices[0]) * static_cast<size_t>(NoticeCount - i - 1));
            --NoticeCount;
            return;
        }
    }
}

void DropNotice(OnlineNotice *notice)
{
    ForgetNotice(notice);
    free(notice->Name);
    free(notice->Text);
    free(notice);
}

void ReleaseNotice(HWND window)
{
    OnlineNotice *notice = NoticeOf(window);
    if (!notice)
        return;
    UntieRecord(window);
    DropNotice(notice);
}

// The click: the conversation with the buddy, in front, as the user asked for it.
void OpenConversationFrom(HWND window)
{
    OnlineNotice *notice = NoticeOf(window);
    char *name = notice ? CopyString(notice->Name) : nullptr;
    DestroyWindow(window);
    if (!name)
        return;
    uint32_t id = FindOrOpenImSession(name);
    free(name);
    ShowImSession(id);
    if (ImSession *session = FindSessionById(id))
        SetForegroundWindow(session->Window);
}

void PaintNotice(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    OnlineNotice *notice = NoticeOf(window);
    if (notice) {
        const int padding = DpiScale(notice->Dpi, NOTICE_PADDING), icon = DpiScale(notice->Dpi, NOTICE_ICON);
        if (ModuleIcon)
            DrawIconEx(dc, padding, (client.bottom - icon) / 2, ModuleIcon, icon, icon, 0, nullptr, DI_NORMAL);
        client.left += padding + icon + DpiScale(notice->Dpi, NOTICE_ICON_GAP);
        client.right -= padding;
        HGDIOBJ oldFont = ControlFont ? SelectObject(dc, ControlFont) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        DrawTextA(dc, notice->Text, -1, &client, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (oldFont)
            SelectObject(dc, oldFont);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK OnlineNoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        // A click must not take the focus from the window the user is typing in; the click itself still comes.
        return MA_NOACTIVATE;
    case WM_LBUTTONUP:
        OpenConversationFrom(window);
        return 0;
    case WM_TIMER:
        if (wParam == NOTICE_TIMER)
            DestroyWindow(window);
        return 0;
    case WM_PAINT:
        PaintNotice(window);
        return 0;
    case WM_NCDESTROY:
        ReleaseNotice(window);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The text in the control font, which follows the screen's scale already, and the rest scaled to it.
SIZE NoticeSize(const char *text, int dpi)
{
    SIZE size = {DpiScale(dpi, NOTICE_MIN_WIDTH), 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ oldFont = ControlFont ? SelectObject(dc, ControlFont) : nullptr;
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
    if (oldFont)
        SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
    const int border = 2 * GetSystemMetrics(SM_CXBORDER);
    const int padding = DpiScale(dpi, NOTICE_PADDING), icon = DpiScale(dpi, NOTICE_ICON);
    const int width = padding + icon + DpiScale(dpi, NOTICE_ICON_GAP) + extent.cx + padding + border;
    if (width > size.cx)
        size.cx = width;
    size.cy = (extent.cy > icon ? extent.cy : icon) + 2 * padding + border;
    return size;
}

// Above the notices already up, from the bottom right corner of the work area upward; back at the corner when
// the work area has no room left above them.
POINT NoticePlace(SIZE size, int dpi)
{
    RECT work = WorkArea();
    const int margin = DpiScale(dpi, NOTICE_MARGIN);
    int bottom = work.bottom - margin;
    for (int i = 0; i < NoticeCount; ++i) {
        RECT rect;
        if (GetWindowRect(Notices[i]->Window, &rect) && rect.top - margin < bottom)
            bottom = rect.top - margin;
    }
    if (bottom - size.cy < work.top)
        bottom = work.bottom - margin;
    return {work.right - margin - size.cx, bottom - size.cy};
}

void ShowOnlineNotice(const char *name)
{
    if (!NoticeClassRegistered)
        return;
    if (NoticeCount == MAX_NOTICES) {
        OnlineNotice *oldest = Notices[0];
        DestroyWindow(oldest->Window);
        if (NoticeCount == MAX_NOTICES && Notices[0] == oldest)
            DropNotice(oldest);
    }
    OnlineNotice *notice = static_cast<OnlineNotice *>(calloc(1, sizeof(OnlineNotice)));
    if (!notice)
        return;
    notice->Name = CopyString(name);
    notice->Text = JoinStrings({name, " is online"});
    if (!notice->Name || !notice->Text) {
        DropNotice(notice);
        return;
    }
    notice->Dpi = DpiGet(nullptr);
    SIZE size = NoticeSize(notice->Text, notice->Dpi);
    POINT at = NoticePlace(size, notice->Dpi);
    HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, NOTICE_CLASS, notice->Text,
                                  WS_POPUP | WS_BORDER, at.x, at.y, size.cx, size.cy, nullptr, nullptr,
                                  ModuleInstance, nullptr);
    if (!window) {
        DropNotice(notice);
        return;
    }
    notice->Window = window;
    // Tied once the window exists: a window that failed half-way must not release the record the failure frees.
    TieRecord(window, notice);
    Notices[NoticeCount++] = notice;
    SetTimer(window, NOTICE_TIMER, NOTICE_MS, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
}

} // namespace

void OnBuddyCameOnline(const Buddy *buddy)
{
    if (!AlertWhenOnline(buddy->Name))
        return;
    // As IM windows flash for a whisper: caption and taskbar button, until the user looks.
    if (BuddyListWindow && IsWindow(BuddyListWindow) && GetForegroundWindow() != BuddyListWindow)
        FlashUntilForeground(BuddyListWindow);
    ShowOnlineNotice(buddy->Name);
}

void RegisterOnlineNoticeClass()
{
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = OnlineNoticeProc;
    windowClass.hInstance = ModuleInstance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_HAND);
    windowClass.lpszClassName = NOTICE_CLASS;
    NoticeClassRegistered = RegisterClassExA(&windowClass) != 0;
}

void ReleaseOnlineAlerts()
{
    while (NoticeCount > 0) {
        OnlineNotice *notice = Notices[0];
        DestroyWindow(notice->Window);
        // A window gone without its destruction message would leave its record here for ever.
        if (NoticeCount > 0 && Notices[0] == notice)
            DropNotice(notice);
    }
    if (NoticeClassRegistered)
        UnregisterClassA(NOTICE_CLASS, ModuleInstance);
    NoticeClassRegistered = false;
}
