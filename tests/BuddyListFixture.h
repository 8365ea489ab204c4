// Shared by the buddy list tests: data-file fixtures, the list window and its controls, and the records behind
// the tree items.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "harness/Harness.h"
#include "model/DataCodec.h"
#include "model/Model.h"

namespace buddies {

// A buddy and a group as a data-file fixture holds them.
struct BuddyRow {
    std::string Name;
    std::string Note = {};
};

struct GroupRow {
    std::string Name;
    std::vector<BuddyRow> Buddies;
    bool Expanded = true;
    bool Enabled = true;
};
// Appends these groups to the model as the data file would hold them.
void AddGroupRows(DataModel &model, const std::vector<GroupRow> &rows);

// A data file with these groups and the defaults otherwise, except that the module does not ask to be
// switched on. flagsOn and flagsOff are SettingBit values; rect, when given, is the window's outer rectangle.
struct DataFixture {
    std::vector<GroupRow> Groups;
    uint32_t FlagsOn = 0;
    uint32_t FlagsOff = 0;
    const RECT *Rect = nullptr;
    const char *LogDirectory = nullptr; // the module's folder when null
    int16_t NameDelayMs = DEFAULT_NAME_DELAY_MS;
    uint32_t CycleDelayMs = DEFAULT_CYCLE_DELAY_MS;
};
void PutDataFile(harness::TestHost &host, const DataFixture &fixture);
// Loads the module over a data file with these groups and opens the list.
void OpenList(harness::TestHost &host, const std::vector<GroupRow> &groups);
// What the module last saved; false when there is no readable file.
bool ReadDataFile(harness::TestHost &host, DataModel &model);

HWND ListWindow(); // the open buddy list, or null
HWND ListTree(); // the tree shown
HWND ListButton(const char *text);
// A visible dialog of this process with this title, or null.
HWND VisibleDialog(const char *title);

struct ShownItem {
    int Depth;
    std::string Text;
    bool operator==(const ShownItem &other) const { return Depth == other.Depth && Text == other.Text; }
};
std::ostream &operator<<(std::ostream &out, const ShownItem &item);
// Every item of the list's tree, in display order.
std::vector<ShownItem> ShownItems();
std::vector<std::string> RootLabels();
std::vector<std::string> BuddyLabels(const std::string &groupLabel);

// The records behind the items: a group item's value is its Group, a buddy item's its Buddy.
Group *GroupOf(const std::string &groupLabel);
Buddy *BuddyNamed(const std::string &name); // searched through every group's list, shown or not
// The item the open list's shown tree keeps for the record, as the module itself answers; null when it shows none.
HTREEITEM TreeItemOf(const Group *group);
HTREEITEM TreeItemOf(const Buddy *buddy);

// The player named by an online check the module sent ("onln Big|Bear\n" names Big|Bear), or "" for another line.
std::string CheckedName(const std::string &line);
// Answers the module's online checks as the server would, from the check at index from of host.Sent() on: online
// for the players in online (game form, as the checks name them), offline for everyone else. Lets virtual time run
// from one poll timer to the next and stops after the answer for which stop returns true; false when no such
// answer came within limitMs.
bool AnswerChecks(harness::TestHost &host, size_t from, const std::vector<std::string> &online,
                  const std::function<bool(const std::string &answered)> &stop, uint64_t limitMs = 120000);
// Connects and switches the module on, then answers its checks until each named buddy (stored form) is online.
// A buddy of a disabled group is never asked about, so it cannot be brought online here.
void SetOnline(harness::TestHost &host, const std::vector<std::string> &names);
void ReopenList(harness::TestHost &host);

// Functions of the loaded module found by their names in the module file's symbol table (the module exports
// only its five entry points), for what no window of the module reaches.
void *ModuleFunction(HMODULE module, const char *symbol);

// The tree's context menus as the user works them: a right-click on the item with this label (at any depth),
// the command picked from the menu that comes up. False (and a test failure) when no menu came up.
bool ChooseFromMenu(const std::string &label, UINT command);
// The buddy's item dragged with the mouse onto the group's item, in the tree shown.
void DragOnto(const std::string &buddy, const std::string &groupLabel);
// Delete on a buddy, or on a group, with the confirmation answered yes.
void DeleteBuddyByMenu(harness::TestHost &host, const std::string &name);
void DeleteGroupByMenu(harness::TestHost &host, const std::string &label);
// A group renamed in the tree's label edit, ended with Enter.
void RenameGroupByEdit(const std::string &label, const std::string &name);
// Edit Note on a buddy: the note dialog that opened, or null.
HWND OpenNoteByMenu(const std::string &name);

// The window as it shows on screen, frame included: 0x00RRGGBB pixels, rows from the top.
struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[y * Width + x]; }
};
Picture CaptureWindow(HWND window);
// A 16 by 16 image of the list drawn on white, as the tree draws its item icons.
Picture DrawListImage(HIMAGELIST images, int index);
// True when small appears in big with its top-left corner inside the area given (in big's coordinates).
bool ContainsPicture(const Picture &big, const Picture &small, const RECT &corners);
// A plain PNG (RGB, no compression) at path; the folder is created when missing.
bool SavePng(const Picture &picture, const std::string &path);

} // namespace buddies
