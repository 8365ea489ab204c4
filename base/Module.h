// Module-wide state of the plug-in frame and the host services as the rest of the module calls them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <initializer_list>

#include "base/HostApi.h"

extern HINSTANCE ModuleInstance;
extern HostInfo Host;
extern HostServices Services;
// False until OnLoad has found the support library and both of its exports; every export stays inert otherwise.
extern bool HostReady;
// True from the end of OnLoad's start-up until Shutdown or a failure. Before it the window classes and the data
// do not exist yet (a warning box's modal loop lets the host call in early): the exports and the events that act
// do nothing.
extern bool ModuleReady;
// True while OnLoad's start-up runs: only the events that store a value are taken then.
extern bool ModuleStarting;
// An exception reached an export: tells the user once, and every export does nothing from then on; Shutdown
// still closes what is open but saves nothing.
void StopAfterFailure();

extern BYTE Activated;
extern BYTE Connected;
extern uint32_t ServerConnection;
extern char *OwnName;

// The buddy list window, null while it is closed; the buddy list (buddylist/) alone writes it.
extern HWND BuddyListWindow;

extern HACCEL Accelerators; // IDA_EDIT_KEYS
extern HICON ModuleIcon;    // IDI_TOLVARIS
extern HMENU ContextMenu;   // IDM_CONTEXT
// Bitmaps of the IM window's image buttons, in the order they are loaded: IDB_ADD_BUDDY, IDB_SEND_FILE,
// IDB_VIEW_LOG, IDB_JOIN_SUMMON.
enum ButtonBitmap { BITMAP_ADD_BUDDY, BITMAP_SEND_FILE, BITMAP_VIEW_LOG, BITMAP_JOIN_SUMMON, BUTTON_BITMAP_COUNT };
extern HBITMAP ButtonBitmaps[BUTTON_BITMAP_COUNT];

extern const char BUDDY_LIST_CLASS[]; // "Tolvaris"
extern const char IM_CLASS[];         // "TL_IMClass"

inline HWND HostWindow() { return Host.HostWindow; }

// Sends count bytes to the game server as they are; command lines end with a line feed and carry no zero.
void SendToServer(const char *bytes, size_t count);
// Sends a line built by model/GameLines.h without its zero and frees it; sends nothing for null (no memory).
void SendGameLine(char *line);
// Prints a zero-terminated text into the game client's chat display.
void PrintToClient(const char *text);
// Prints the pieces joined as one text; prints nothing when memory for it runs out.
void PrintToClient(std::initializer_list<const char *> pieces);
// Asks the shell to "open" path (working directory "C:\\", the given show state). When the shell cannot, a box
// owned by owner says so, naming the file.
void OpenWithShell(HWND owner, const char *path, int show);
// The module's folder as the host reports it, ending in a backslash; folder must hold HOST_FOLDER_SIZE bytes.
void GetModuleFolder(char *folder);

