// Shared by the IM window tests: a module with chosen options and a log folder, and an IM window's controls as
// the user finds them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "harness/Harness.h"
#include "model/DataCodec.h"

namespace ims {

// The first-start options without AutoActivate: the tests switch the module on themselves.
const uint32_t IM_TEST_FLAGS = SETTING_DEFAULTS & ~SETTING_AUTO_ACTIVATE;

struct ImControls {
    HWND Window = nullptr;
    HWND History = nullptr;
    HWND Input = nullptr;
    HWND Send = nullptr;
    HWND AddBuddy = nullptr;
    HWND SendFile = nullptr;
    HWND ViewLog = nullptr;
    HWND JoinSummon = nullptr;
    HWND LastSent = nullptr;
    HWND LastReceived = nullptr;
};

// Every IM window of the process, and the one with this title (null when there is none).
std::vector<HWND> ImWindows();
HWND ImWindow(const std::string &title);
ImControls ControlsOf(HWND window);
std::string HistoryOf(HWND window);

// Typing as the edit box sees it: one WM_CHAR per character; a key pressed and released.
void Type(HWND control, const std::string &text);
void PressKey(HWND control, UINT key);
// A click on a button, as the button reports it to its window.
void Click(HWND button);
// A window of another program the user is working in: visible, in the foreground and with the focus. The caller
// destroys it.
HWND UserWindow();
// The clipboard's text, for a paste.
void PutOnClipboard(const std::string &text);

class ImTest : public harness::ModuleTest {
protected:
    // Writes a data file with one empty group and these options, logging into LogFolder(), and loads the module;
    // then the own name (none when empty), switched on and connected unless told otherwise. Records are
    // cleared.
    void Start(uint32_t flags = IM_TEST_FLAGS, bool activate = true, const std::string &ownName = "Me|Too",
               bool connect = true);
    // The log folder as the settings name it (no trailing backslash), and a log file's bytes in it.
    std::string LogFolder() const;
    bool HasLog(const std::string &fileName) const;
    std::string ReadLog(const std::string &fileName) const;
    // CMD_OPEN_IM for the name, and the window that carries title (null when none does).
    HWND OpenIm(const std::string &name, const std::string &title);
    // A whisper event; the hide byte after it.
    uint8_t Received(const std::string &name, const std::string &text);
    uint8_t Sent(const std::string &name, const std::string &text);
    // The session id the module's own FindImSession gives for the name (0 for none).
    uint32_t SessionId(const std::string &name);
    // The module's own AppendNotice, for a text that none of the module's notices carries.
    void Notice(const std::string &name, const std::string &text);
    // The player (game form) joins the buddy list and its next online check is answered with online: the log-on
    // notice reaches the player's IM window, if one is open.
    void LogOn(const std::string &name);
    // What the module sent, leaving out its online checks.
    std::vector<std::string> SentLines() const;
};

} // namespace ims
