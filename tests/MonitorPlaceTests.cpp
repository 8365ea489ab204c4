// The buddy list's saved place on a desk of two monitors (faked: Xvfb gives Wine one): kept wherever its title
// bar lies partly on a monitor's work area, negative coordinates included, and the IM windows' cascade on the
// monitor the list stands on, and an IM window's Find dialog within the work area of the window's own monitor.
#include <windows.h>

#include <stdint.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DataFileBytes.h"
#include "ImFixture.h"
#include "harness/Windows.h"
#include "model/DataCodec.h"

using namespace harness;
using namespace datafile;

namespace {

// The primary monitor, its taskbar along the bottom, and a taller one to its left, reaching higher and lower.
const std::vector<FakeMonitor> TWO_MONITORS = {
    {{0, 0, 1024, 768}, {0, 0, 1024, 738}},
    {{-1280, -200, 0, 824}, {-1280, -200, 0, 824}},
};

struct SavedPlace {
    const char *Name;
    int16_t Left, Top;
    bool Kept; // else the list comes back at 250, 250
};

const SavedPlace SAVED_PLACES[] = {
    {"OnThePrimary", 300, 120, true},
    {"OnTheLeftMonitor", -900, 500, true},
    {"AcrossBoth", -75, 40, true},
    {"LowerThanThePrimaryGoes", -600, 780, true},
    {"TitleBarPartlyAboveThePrimary", 300, -10, true},
    {"TitleBarAboveEveryMonitor", 300, -250, false},
    {"TitleBarOnTheTaskbarOnly", 300, 745, false},
    {"RightOfEveryMonitor", 5000, 100, false},
};

void PrintTo(const SavedPlace &place, std::ostream *out)
{
    *out << place.Name;
}

int16_t I16At(const std::string &bytes, size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

class MonitorPlaceTest : public ModuleTest, public testing::WithParamInterface<SavedPlace> {};

} // namespace

TEST_P(MonitorPlaceTest, TheListOpensWhereItWasSavedWhileItsTitleBarIsOnAMonitor)
{
    const SavedPlace &place = GetParam();
    host.Fakes().Monitors = TWO_MONITORS;
    Bytes file = GroupedHeader("TLDATAFILE2", 1, {place.Left, place.Top, 180, 260});
    file.Str("Friends").U32(0x1).U32(0);
    file.Str("C:\\Logs");
    host.PutFile("data.oye", file.Text());
    ASSERT_TRUE(host.Load());
    const int expectedLeft = place.Kept ? place.Left : 250;
    const int expectedTop = place.Kept ? place.Top : 250;

    host.Beckon();
    HWND list = FindTopLevel("Tolvaris");
    ASSERT_NE(list, nullptr);
    RECT rect = WindowRect(list);
    EXPECT_EQ(std::make_pair(static_cast<int>(rect.left), static_cast<int>(rect.top)),
              std::make_pair(expectedLeft, expectedTop));
    EXPECT_EQ(rect.right - rect.left, 180);

    // Saved as it stands, the monitors asked again.
    host.Unload();
    std::string saved = host.ReadFile("data.oye");
    ASSERT_GE(saved.size(), 20u);
    EXPECT_EQ(std::make_pair(static_cast<int>(I16At(saved, 12)), static_cast<int>(I16At(saved, 14))),
              std::make_pair(expectedLeft, expectedTop));
}

INSTANTIATE_TEST_SUITE_P(Places, MonitorPlaceTest, testing::ValuesIn(SAVED_PLACES),
                         [](const testing::TestParamInfo<SavedPlace> &info) { return info.param.Name; });

// The list on the left monitor: new IM windows start as far from that monitor's corner as from the primary's,
// and wrap within its work area.
TEST_F(ModuleTest, ImWindowsCascadeOnTheMonitorTheListStandsOn)
{
    host.Fakes().Monitors = TWO_MONITORS;
    Bytes file = GroupedHeader("TLDATAFILE2", 1, {-900, 500, 180, 260},
                               ims::IM_TEST_FLAGS);
    file.Str("Friends").U32(0x1).U32(0);
    file.Str(host.Folder() + "logs");
    CreateDirectoryA((host.Folder() + "logs").c_str(), nullptr);
    host.PutFile("data.oye", file.Text());
    ASSERT_TRUE(host.Load());
    host.OwnName("Me|Too");
    host.Activate(true);
    host.Connect();

    std::vector<std::pair<int, int>> spots;
    for (int i = 0; i < 50; ++i) {
        std::string name = "Player" + std::to_string(i);
        host.Command(CMD_OPEN_IM, name);
        HWND window = FindTopLevel("TL_IMClass", (name + " - Me Too").c_str());
        ASSERT_NE(window, nullptr) << name;
        RECT rect = WindowRect(window);
        const RECT &work = TWO_MONITORS[1].Work;
        EXPECT_TRUE(rect.left >= work.left && rect.top >= work.top && rect.right <= work.right &&
                    rect.bottom <= work.bottom)
            << name << " at " << rect.left << "," << rect.top;
        spots.push_back({rect.left, rect.top});
    }
    EXPECT_EQ(spots[0], std::make_pair(-1280 + 300, -200 + 300));
    EXPECT_EQ(spots[1], std::make_pair(-1280 + 324, -200 + 324));
    std::sort(spots.begin(), spots.end());
    EXPECT_EQ(std::adjacent_find(spots.begin(), spots.end()), spots.end());
}

namespace {

struct FindPlace {
    const char *Name;
    // Where the IM window is moved, given the Find dialog's height and the window's own.
    POINT (*Window)(int dialogHeight, int windowHeight);
    bool Below;           // the dialog stands below the window, else above it
    bool AtWindowsLeft;   // the dialog's left edge is the window's, else the work area's
};

const FindPlace FIND_PLACES[] = {
    // Room below on the left monitor, which reaches lower than the primary.
    {"BelowAWindowLowOnTheLeftMonitor", [](int h, int height) { return POINT{-1000, 824 - 4 - h - height}; }, true,
     true},
    // Room below on the screen, but not above the primary's taskbar.
    {"AboveAWindowJustOverThePrimarysTaskbar", [](int h, int height) { return POINT{300, 750 - h - height}; },
     false, true},
    {"InsideTheLeftMonitorsEdgeForAWindowPartlyBeyondIt", [](int, int) { return POINT{-1400, 100}; }, true, false},
};

void PrintTo(const FindPlace &place, std::ostream *out)
{
    *out << place.Name;
}

class FindDialogPlace : public ims::ImTest, public testing::WithParamInterface<FindPlace> {
protected:
    // Ctrl+F in the window's input line, as the user opens Find.
    HWND OpenFind(HWND input)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        ims::PressKey(input, 'F');
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        return FindTopLevel("#32770", "Find");
    }
};

} // namespace

TEST_P(FindDialogPlace, FindStandsWithinTheWorkAreaOfTheWindowsMonitor)
{
    const FindPlace &place = GetParam();
    host.Fakes().Monitors = TWO_MONITORS;
    ASSERT_NO_FATAL_FAILURE(Start());
    const ims::ImControls im = ims::ControlsOf(OpenIm("Player|Two", "Player Two - Me Too"));
    ASSERT_NE(im.Window, nullptr);
    HWND find = OpenFind(im.Input);
    ASSERT_NE(find, nullptr);
    const RECT first = WindowRect(find);
    const int h = first.bottom - first.top, w = first.right - first.left;
    DestroyWindow(find);

    RECT window = WindowRect(im.Window);
    const POINT to = place.Window(h, window.bottom - window.top);
    SetWindowPos(im.Window, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    window = WindowRect(im.Window);
    ASSERT_EQ(std::make_pair(static_cast<int>(window.left), static_cast<int>(window.top)),
              std::make_pair(static_cast<int>(to.x), static_cast<int>(to.y)));
    find = OpenFind(im.Input);
    ASSERT_NE(find, nullptr);
    const RECT placed = WindowRect(find);
    const RECT &work = TWO_MONITORS[to.x < 0 ? 1 : 0].Work;
    const int left = place.AtWindowsLeft ? window.left : work.left;
    const int top = place.Below ? window.bottom : window.top - h;
    EXPECT_EQ(std::make_pair(static_cast<int>(placed.left), static_cast<int>(placed.top)), std::make_pair(left, top));
    EXPECT_EQ(placed.right - placed.left, w);
    EXPECT_TRUE(placed.left >= work.left && placed.top >= work.top && placed.right <= work.right &&
                placed.bottom <= work.bottom)
        << placed.left << "," << placed.top;
}

INSTANTIATE_TEST_SUITE_P(Places, FindDialogPlace, testing::ValuesIn(FIND_PLACES),
                         [](const testing::TestParamInfo<FindPlace> &info) { return info.param.Name; });
