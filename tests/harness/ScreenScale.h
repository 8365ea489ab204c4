// Tests at another screen scale: the current test run again in a new process of this program while the prefix's
// LogPixels says that scale, and what a test at any scale checks of a window's controls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// The DPI this process draws at, and a length given at 96 DPI at that scale.
int ScreenDpi();
int AtScreenScale(int value);

// For a test of the scale dpi: true when this process is at that scale and the test goes on here. Otherwise the
// test is run again in a new process with HKCU\Control Panel\Desktop\LogPixels set to dpi (and put back as it
// was afterwards), its outcome becomes this test's, and false tells the caller to return.
bool RunHereAtDpi(int dpi);

// A child control as the user sees it: where it is in its parent's client area, its text and whether its text
// fits (by GetTextExtentPoint32 in the control's font: on one line for buttons, labels of one line and one-line
// edit boxes; in the lines the label's height holds for labels that wrap).
struct ShownControl {
    HWND Window;
    std::string Class;
    std::string Text;
    RECT Place;
    int TextWidth;  // of the widest line
    int TextHeight; // of all lines
    int Room;       // the width the text can use
    int RoomHeight;
};
// The visible children of window, leaving out those whose text it need not measure (picture buttons, multi-line
// edit boxes) from Room (0 for them). A control that names no font is measured in unsaid: a window of another
// process does not tell its font (WM_GETFONT answers null there), so the caller says which it uses; without it,
// in the system font, which a control without a font of its own draws in.
std::vector<ShownControl> ShownControls(HWND window, HFONT unsaid = nullptr);
// Failures for every shown text that does not fit and every two visible controls that overlap ("" when none).
std::string LayoutFaults(HWND window, HFONT unsaid = nullptr);

} // namespace harness
