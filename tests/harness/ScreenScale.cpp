// Running a test at another screen scale, and what every scaled window must keep: texts that fit, no overlaps.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "harness/ScreenScale.h"
#include "harness/Windows.h"

namespace harness {

namespace {

const char DESKTOP_KEY[] = "Control Panel\\Desktop";
const char LOG_PIXELS[] = "LogPixels";
// Set in the child's environment: a child that finds itself at another scale fails instead of starting another.
const char CHILD_VARIABLE[] = "TOLVARIS_TEST_DPI";

// LogPixels as it was, put back when the child has ended.
class LogPixelsSetting {
public:
    // The old value is read before the new one is written, so the destructor knows whether to
    // write it back or delete the entry. If the key cannot be opened, Key stays null and the
    // destructor leaves the registry alone.
    explicit LogPixelsSetting(DWORD dpi)
    {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, DESKTOP_KEY, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            &Key, nullptr) != ERROR_SUCCESS) {
            Key = nullptr;
            return;
        }
        DWORD size = sizeof Old;
        DWORD type = 0;
        Had = RegQueryValueExA(Key, LOG_PIXELS, nullptr, &type, reinterpret_cast<BYTE *>(&Old), &size) ==
                  ERROR_SUCCESS &&
              type == REG_DWORD;
        // Kept apart from Had: a LogPixels that did not exist before is no failure, only a failed
        // write is.
        Set = RegSetValueExA(Key, LOG_PIXELS, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dpi), sizeof dpi) ==
              ERROR_SUCCESS;
    }
    ~LogPixelsSetting()
    {
        if (!Key)
            return;
        if (Had)
            RegSetValueExA(Key, LOG_PIXELS, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Old), sizeof Old);
        else
            RegDeleteValueA(Key, LOG_PIXELS);
        RegCloseKey(Key);
    }
    bool Done() const { return Key && Set; }

private:
    HKEY Key = nullptr;
    DWORD Old = 0;
    bool Had = false;
    bool Set = false;
};

// Runs the command line, returning its exit code and what it printed (output and errors together).
DWORD RunCapturing(std::string command, std::string &output)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return ~0u;
    // CreatePipe made both ends inheritable, but the child is meant to get only the writing end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    // Handle inheritance must be on for the child to receive writeEnd. The null environment hands
    // it a copy of this process's variables, which is how CHILD_VARIABLE reaches it.
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process);
    // The pipe reports its end only when every writing handle is closed. With this copy still
    // open, the read loop below would wait forever after the child had ended.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return ~0u;
    }
    char buffer[4096];
    DWORD got = 0;
    // Reads to the end before waiting for the process: a child that fills the pipe blocks until
    // somebody reads, so waiting first could leave both stuck.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    // Stays non-zero if the exit code cannot be had, so that the caller does not take it for
    // success.
    DWORD code = ~0u;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

bool Overlap(const RECT &a, const RECT &b)
{
    RECT both;
    // Edges that merely touch do not count: one control ending at x = 50 and the next starting at
    // 50 have an empty intersection.
    return IntersectRect(&both, &a, &b) != FALSE;
}

RECT PlaceInParent(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    // Converts both corners from screen coordinates to the parent's client area, so the places of
    // siblings can be compared.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// The room a control's text has: the client area less what the control draws around its text.
void MeasureRoom(ShownControl &shown)
{
    const LONG style = GetWindowLongA(shown.Window, GWL_STYLE);
    RECT client;
    GetClientRect(shown.Window, &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height. A Room set
    // to 0 below tells LayoutFaults not to check the text.
    shown.Room = client.right;
    shown.RoomHeight = client.bottom;
    if (shown.Class == "Button") {
        // The button kinds are numbers within the mask, not separate flags, hence the comparisons
        // by equality. With an edge of 2, a push button 75 wide keeps 75 - (2 * 2 + 4) = 67 for
        // its text.
        const LONG kind = style & BS_TYPEMASK;
        if (style & (BS_BITMAP | BS_ICON)) {
            shown.Room = 0;
        } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                   kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE) {
            // The box and the gap after it.
            shown.Room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
        } else {
            // A push button's edge and focus frame.
            shown.Room -= 2 * GetSystemMetrics(SM_CXEDGE) + 4;
        }
    } else if (shown.Class == "Edit") {
        // Multi-line boxes wrap and scroll: nothing of theirs is cut.
        if (style & ES_MULTILINE)
            shown.Room = 0;
        else
            shown.Room -= 2;
    }
}

} // namespace

int ScreenDpi()
{
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

int AtScreenScale(int value)
{
    // MulDiv rounds to the nearest: 15 at 120 DPI is 18.75 and gives 19; at 96 DPI values stay as
    // they are.
    return MulDiv(value, ScreenDpi(), 96);
}

// True means this process already draws at dpi and the caller should go on with the test body.
// Otherwise the same test is run alone in a new process, its outcome is reported here, and false
// tells the caller to return.
bool RunHereAtDpi(int dpi)
{
    if (ScreenDpi() == dpi)
        return true;
    if (getenv(CHILD_VARIABLE)) {
        ADD_FAILURE() << "the new process draws at " << ScreenDpi() << " DPI, not " << dpi;
        return false;
    }
    // Must be called from within a running test: outside one there is no current test info to
    // build the filter from.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string command = std::string("\"") + program + "\" --gtest_filter=" + test->test_suite_name() + "." +
                          test->name();
    std::string output;
    DWORD code;
    {
        // Lives until the block ends, after RunCapturing has waited for the child, so the setting
        // is restored before the results are checked.
        LogPixelsSetting scale(static_cast<DWORD>(dpi));
        if (!scale.Done()) {
            ADD_FAILURE() << "LogPixels cannot be set";
            return false;
        }
        SetEnvironmentVariableA(CHILD_VARIABLE, std::to_string(dpi).c_str());
        code = RunCapturing(command, output);
        // Removed again, or a later call in this process would take itself for the child.
        SetEnvironmentVariableA(CHILD_VARIABLE, nullptr);
    }
    EXPECT_EQ(code, 0u) << "at " << dpi << " DPI:\n" << output;
    // The exit code alone is not enough: a run whose filter matched no test can also end with 0.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << "at " << dpi << " DPI:\n" << output;
    return false;
}

std::vector<ShownControl> ShownControls(HWND window, HFONT unsaid)
{
    std::vector<ShownControl> controls;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // This also requires visible ancestors, so the window itself must be shown for its
        // controls to be listed. Only direct children are visited.
        if (!IsWindowVisible(child))
            continue;
        ShownControl shown = {};
        shown.Window = child;
        shown.Class = ClassName(child);
        shown.Text = WindowText(child);
        shown.Place = PlaceInParent(child);
        MeasureRoom(shown);
        HDC dc = GetDC(child);
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
        if (!font)
            font = unsaid ? unsaid : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
        HGDIOBJ old = SelectObject(dc, font);
        // Labels may wrap within their height; every other control shows its text on one line.
        const bool wraps = shown.Class == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_SIMPLE &&
                           (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_LEFTNOWORDWRAP;
        if (wraps && shown.Room > 0) {
            // DT_CALCRECT draws nothing: it sets the height the wrapped lines need, and widens the
            // rectangle past Room when a single word does not fit.
            RECT lines = {0, 0, shown.Room, 0};
            DrawTextA(dc, shown.Text.c_str(), -1, &lines, DT_CALCRECT | DT_WORDBREAK);
            shown.TextWidth = lines.right;
            shown.TextHeight = lines.bottom;
        } else {
            SIZE size = {};
            GetTextExtentPoint32A(dc, shown.Text.c_str(), static_cast<int>(shown.Text.size()), &size);
            shown.TextWidth = size.cx;
            shown.TextHeight = size.cy;
        }
        // The control's font must be out of the DC before release; it is not deleted, as it is not
        // owned here.
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        controls.push_back(shown);
    }
    return controls;
}

// Returns one line for each fault, and an empty string when none was found.
std::string LayoutFaults(HWND window, HFONT unsaid)
{
    std::string faults;
    const std::vector<ShownControl> controls = ShownControls(window, unsaid);
    for (const ShownControl &c : controls) {
        if (c.Room <= 0 || c.Text.empty())
            continue;
        if (c.TextWidth > c.Room || (c.Room > 0 && c.TextHeight > c.RoomHeight))
            faults += "\"" + c.Text + "\" (" + c.Class + ") needs " + std::to_string(c.TextWidth) + " x " +
                      std::to_string(c.TextHeight) + ", has " + std::to_string(c.Room) + " x " +
                      std::to_string(c.RoomHeight) + "\n";
    }
    // Starting j after i compares each pair once. Controls whose text is not checked take part
    // too, and one lying wholly inside another counts as an overlap.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (Overlap(controls[i].Place, controls[j].Place))
                faults += "\"" + controls[i].Text + "\" (" + controls[i].Class + ") overlaps \"" + controls[j].Text +
                          "\" (" + controls[j].Class + ")\n";
    return faults;
}

} // namespace harness
