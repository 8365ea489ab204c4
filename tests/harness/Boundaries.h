// Fakes at the module's user-facing boundaries: message boxes, file dialogs, folder browser, shell "open", flashing,
// sounds.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// A message box the module asked for, and the button the fake answered with.
struct MessageBoxCall {
    std::string Function; // "MessageBoxA", "MessageBoxW", ...
    HWND Owner;
    std::string Text;
    std::string Caption;
    UINT Type;
    int Answer;
    UINT Icon() const { return Type & MB_ICONMASK; }       // MB_ICONEXCLAMATION, ... or 0
    UINT Buttons() const { return Type & MB_TYPEMASK; }    // MB_OK, MB_YESNO, ...
    UINT DefaultButton() const { return Type & MB_DEFMASK; }
};

// GetOpenFileNameA or GetSaveFileNameA: the fields of OPENFILENAMEA on entry and what the fake wrote back.
struct FileDialogCall {
    bool Save;
    bool Wide; // GetOpenFileNameW or GetSaveFileNameW; the texts below are in the ANSI code page all the same
    HWND Owner;
    std::vector<std::string> Filter; // the filter's strings in order: description, pattern, description, ...
    DWORD FilterIndex;
    DWORD Flags;
    std::string InitialFile; // lpstrFile on entry
    std::string Title;
    std::string InitialDir;
    std::string DefaultExt;
    DWORD MaxFile;      // nMaxFile
    DWORD MaxFileTitle; // nMaxFileTitle, 0 without a file-title buffer
    bool Accepted;
    std::string Answer; // what lpstrFile received when accepted
    std::wstring WideAnswer; // the same, every character kept
    std::string AnswerTitle; // what lpstrFileTitle received
};

// A monitor laid out by a test: its whole area and its work area, in virtual-screen coordinates.
struct FakeMonitor {
    RECT Whole;
    RECT Work;
};

// SHBrowseForFolderA.
struct FolderBrowseCall {
    HWND Owner;
    std::string Title;
    UINT Flags;
    bool RootIsDesktop; // pidlRoot was null
    bool HasCallback;
    bool Accepted;
    std::string Answer; // the path chosen, "" for a virtual folder
};

// ShellExecuteA or ShellExecuteExA.
struct ShellCall {
    std::string Function;
    HWND Owner;
    std::string Verb;
    std::string File;
    std::string Parameters;
    std::string Directory;
    int Show;
    INT_PTR Result;
    // ShellExecuteW's file and parameters with every character (the texts above are in the ANSI code page).
    std::wstring WideFile;
    std::wstring WideParameters;
};

// FlashWindowEx (Ex) or FlashWindow; the call is passed on to the real function.
struct FlashCall {
    bool Ex;
    HWND Window;
    DWORD Flags;
    UINT Count;
    DWORD Timeout;
};

// An answer for the folder browser: a real folder (it must exist), a virtual one (My Computer, which has no
// file-system path), or cancel.
struct FolderAnswer {
    enum Kind { CANCEL, PATH, VIRTUAL } Choice;
    std::string Path;
    std::wstring WidePath; // in place of Path when not empty
};

// What the fakes recorded and the answers they will give, in the order the module asks. An answer is a
// function, called while the "dialog is up" (so it may raise host events or advance time, as a modal loop
// would let happen) and returning the answer; the plain overloads queue a fixed answer.
class Boundaries {
public:
    // Message boxes. Without a queued answer a box is answered with its default button (the first one unless
    // MB_DEFBUTTON2/3 says otherwise), as pressing Enter would.
    std::vector<MessageBoxCall> MessageBoxes;
    void AnswerMessageBox(int buttonId);
    void AnswerMessageBox(std::function<int(const MessageBoxCall &)> answer);

    // Open and save dialogs share one queue. Without a queued answer the dialog is cancelled. A path longer than
    // the module's buffer fails the dialog with FNERR_BUFFERTOOSMALL, as the real one does.
    std::vector<FileDialogCall> FileDialogs;
    void AnswerFileDialog(const std::string &path);
    void AnswerFileDialog(const std::wstring &path);
    void CancelFileDialog();
    void AnswerFileDialog(std::function<std::optional<std::string>(const FileDialogCall &)> answer);

    // The folder browser. Without a queued answer it is cancelled.
    std::vector<FolderBrowseCall> FolderBrowses;
    void AnswerFolder(const std::string &path);
    void AnswerFolder(const std::wstring &path);
    void AnswerVirtualFolder();
    void CancelFolder();

    // ShellExecute. Without a queued result it answers 42 (success).
    std::vector<ShellCall> ShellCalls;
    void AnswerShell(INT_PTR result);

    std::vector<FlashCall> Flashes;

    // MessageBeep: the sound types asked for (MB_OK, MB_ICONASTERISK, ...); nothing is played.
    std::vector<UINT> Beeps;

    // The monitors MonitorFromRect, MonitorFromPoint, MonitorFromWindow, GetMonitorInfoA/W and
    // EnumDisplayMonitors report, the first the primary one; none (the default): the real ones, which under Xvfb
    // are a single monitor.
    std::vector<FakeMonitor> Monitors;

    // What GetQueueStatus reports waiting in the thread's queue (QS_KEY, QS_PAINT, ...): nothing by default, so
    // that a module stepping aside for the user does so only when a test says the user is there.
    UINT QueueStatus = 0;

    // What a lookup of the machine's own host name answers, in order (the module takes the last). Loopback by
    // default, so that transfers in tests stay on 127.0.0.1; empty: the lookup fails.
    std::vector<std::string> OwnAddresses = {"127.0.0.1"};

    void ClearRecords();

    // Used by the fakes.
    int NextMessageBoxAnswer(const MessageBoxCall &call);
    std::optional<std::wstring> NextFileAnswer(const FileDialogCall &call);
    FolderAnswer NextFolderAnswer();
    INT_PTR NextShellResult();
    DWORD LastFileDialogError = 0;

private:
    std::deque<std::function<int(const MessageBoxCall &)>> MessageBoxAnswers;
    std::deque<std::function<std::optional<std::wstring>(const FileDialogCall &)>> FileAnswers;
    std::deque<FolderAnswer> FolderAnswers;
    std::deque<INT_PTR> ShellResults;
};

// The button a message box of this type returns when Enter is pressed.
int DefaultMessageBoxAnswer(UINT type);

// Patches the module's imports of the boundary functions to the fakes reading boundaries. With
// patchMessageBoxes false, real message boxes come up (see RealDialogs.h). Returns the names patched.
std::vector<std::string> PatchBoundaryImports(HMODULE module, Boundaries *boundaries, bool patchMessageBoxes);
void ReleaseBoundaries(Boundaries *boundaries);

} // namespace harness
