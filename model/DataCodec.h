// The bytes of data.oye: reading the three layouts into a plain model and writing the current one, free of Win32.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// One bit of the settings flags per option; the oldest layout carries only the first twelve.
enum SettingBit : uint32_t {
    SETTING_HIDE_IM_WHISPERS = 0x0001,
    SETTING_LOG_IM_WHISPERS = 0x0002,
    SETTING_FORCE_WHISPERS_INTO_IMS = 0x0004,
    SETTING_ONLINE_NOTIFICATIONS = 0x0008,
    SETTING_IM_WINDOWS_ON_TOP = 0x0010,
    SETTING_BUDDY_LIST_ON_TOP = 0x0020,
    SETTING_TRANSFERS_ON_TOP = 0x0040,
    SETTING_IM_POP_TO_FRONT = 0x0080,
    SETTING_SORT_BY_STATUS = 0x0100,
    SETTING_AUTO_DECLINE_TRANSFERS = 0x0200,
    SETTING_HIDE_TRANSFER_TALK = 0x0400,
    SETTING_IM_POP_FOCUS = 0x0800,
    SETTING_AUTO_ACTIVATE = 0x1000,
    SETTING_FORCE_REQUESTS_INTO_IMS = 0x2000,
    SETTING_HIDE_OFFLINE_BUDDIES = 0x4000,
};
const uint32_t SETTING_ALL_BITS = 0x7FFF;
const uint32_t SETTING_OLDEST_BITS = 0x0FFF;
const uint32_t SETTING_DEFAULTS = SETTING_LOG_IM_WHISPERS | SETTING_FORCE_WHISPERS_INTO_IMS |
                                  SETTING_ONLINE_NOTIFICATIONS | SETTING_BUDDY_LIST_ON_TOP | SETTING_SORT_BY_STATUS |
                                  SETTING_HIDE_TRANSFER_TALK | SETTING_AUTO_ACTIVATE | SETTING_FORCE_REQUESTS_INTO_IMS;

const int16_t DEFAULT_NAME_DELAY_MS = 1000;
const int16_t STORED_ZERO_NAME_DELAY_MS = 750;
const uint32_t DEFAULT_CYCLE_DELAY_MS = 5000;
// The buddy list window's rectangle when nothing else is known, and the coordinate that replaces one that is off
// the screen.
const int32_t DEFAULT_WINDOW_LEFT = 250;
const int32_t DEFAULT_WINDOW_TOP = 250;
const int32_t MIN_WINDOW_WIDTH = 150;
const int32_t MIN_WINDOW_HEIGHT = 230;

const size_t DATA_HEADER_SIZE = 36;
const size_t OLDEST_HEADER_SIZE = 20;
// Longest strings read back, in characters without the terminating zero. Names and notes enter the model cut to
// DATA_STRING_LIMIT. The log directory's first value is the module's folder, which the host may report with up
// to 1023 characters.
const size_t DATA_STRING_LIMIT = 4095;
const size_t LOG_DIRECTORY_LIMIT = 1023;
const size_t OLDEST_NAME_LIMIT = 50;
// A file with more groups, or more buddies in all, than these is damaged: a list of this size is made by no
// one, and reading on would let a small file fill the host's memory with empty buddies.
const uint32_t GROUP_COUNT_LIMIT = 65536;
const uint32_t BUDDY_COUNT_LIMIT = 65536;

// Strings hold no zero byte: each is written up to its first one.
struct DataBuddy {
    std::string Name;
    std::string Note; // empty: the buddy has no note
};

struct DataGroup {
    std::string Name;
    bool Expanded = false;
    bool Enabled = true;
    std::vector<DataBuddy> Buddies;
};

struct DataModel {
    uint32_t Flags = SETTING_DEFAULTS; // SettingBit values
    int16_t NameDelayMs = DEFAULT_NAME_DELAY_MS;
    uint32_t CycleDelayMs = DEFAULT_CYCLE_DELAY_MS;
    int32_t Left = DEFAULT_WINDOW_LEFT;
    int32_t Top = DEFAULT_WINDOW_TOP;
    int32_t Right = DEFAULT_WINDOW_LEFT + MIN_WINDOW_WIDTH;
    int32_t Bottom = DEFAULT_WINDOW_TOP + MIN_WINDOW_HEIGHT;
    std::vector<DataGroup> Groups;
    bool HasLogDirectory = false;
    std::string LogDirectory;
};

bool operator==(const DataBuddy &a, const DataBuddy &b);
bool operator==(const DataGroup &a, const DataGroup &b);
bool operator==(const DataModel &a, const DataModel &b);

enum DataLayout { LAYOUT_CURRENT, LAYOUT_NOTELESS, LAYOUT_OLDEST };

struct DecodeReport {
    DataLayout Layout = LAYOUT_OLDEST;
    // The header could be read: without it the model holds the defaults only.
    bool HeaderRead = false;
    // Something could not be read (a string without its zero byte or over its limit, a count beyond the data or
    // beyond the count limits, a file shorter than its header): what came before it is in the model, the rest is
    // dropped.
    bool Damaged = false;
};

// The options, rectangle and log directory of a first start; no groups. The log directory is moduleFolder as the
// host gives it, backslash included.
DataModel DefaultDataModel(const char *moduleFolder);

// Where a window may stand: corrects the top-left corner of a window of this width that would not be seen.
struct WindowPlacer {
    void (*Place)(int32_t &left, int32_t &top, int32_t width, void *context);
    void *Context;
};

// Reads a data file of any layout. Window coordinates off the full-screen area given and too small sizes are
// corrected; a log directory missing at the end becomes moduleFolder without its trailing backslash. Never reads
// outside the size bytes given, and allocates no more than the data accounts for.
DecodeReport DecodeDataFile(const uint8_t *bytes, size_t size, const char *moduleFolder, int screenWidth,
                            int screenHeight, DataModel &model);

// The file in the current layout. The rectangle is written corrected as on reading, and strings cut to the limits
// they are read back with; the model is not changed.
std::vector<uint8_t> EncodeDataFile(const DataModel &model, int screenWidth, int screenHeight);
// The same with the window's corner placed by placer instead of the single full-screen area (a left or top
// beyond the file's 16 bits goes back to the default before placer looks).
DecodeReport DecodeDataFile(const uint8_t *bytes, size_t size, const char *moduleFolder, WindowPlacer placer,
                            DataModel &model);
std::vector<uint8_t> EncodeDataFile(const DataModel &model, WindowPlacer placer);
