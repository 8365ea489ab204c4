// Finding and working the module's windows from outside, as a user would: by class, title and control text. The
// host's scripted session and the end-to-end test use them, in the module's process or from another one.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace modulewindows {

// Top-level windows of the process (0: any process) with that class whose title contains titlePart.
std::vector<HWND> Find(DWORD processId, const char *className, const std::string &titlePart = "");
HWND FindOne(DWORD processId, const char *className, const std::string &titlePart = "");
// A child window, at any depth, of that class whose text equals text (any text when null).
HWND Child(HWND parent, const char *className, const char *text = nullptr);
// A window's text, with a bounded wait when the window belongs to another process.
std::string Text(HWND window);
bool SetText(HWND window, const std::string &text);
// Clicks a push button the way its parent learns of a click: BN_CLICKED from the button.
bool Click(HWND button);
// An IM window's history and input boxes.
HWND ImHistory(HWND im);
HWND ImInput(HWND im);
// Types text into an IM window's input line and presses Send.
bool TypeAndSend(HWND im, const std::string &text);
// Fills a file dialog's name box with path and presses its OK button; false, and nothing pressed, when the box
// does not hold the path afterwards (a dialog still starting up): try again a moment later.
bool AnswerFileDialog(HWND dialog, const std::string &path);

// The titled top-level windows of the calling thread other than except (the host's own), hidden ones too: the
// module's windows, for the host's Windows menu. Tooltips and the input method's window are left out.
std::vector<HWND> ThreadWindows(HWND except);
// Shows a window again, restored if minimised, and brings it to the front.
void BringBack(HWND window);

} // namespace modulewindows
