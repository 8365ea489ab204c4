// Tips on a real hover: the mouse moved with the system's cursor, as a hand moves it, onto a buddy, a group and an
// IM window's picture button; the tip is a visible tooltip window with the words for what is under the mouse.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "ImFixture.h"
#include "harness/Harness.h"

using namespace harness;

namespace {

// The visible tooltip windows owned by owner, and their texts.
std::vector<std::string> ShownTips(HWND owner)
{
    std::vector<std::string> texts;
    for (HWND tip : TopLevelWindows(TOOLTIPS_CLASSA))
        if (IsWindowVisible(tip) && GetWindow(tip, GW_OWNER) == owner)
            texts.push_back(WindowText(tip));
    return texts;
}

// The real cursor to a point of the screen, from a little beside it; the moves reach the window under it.
void RestMouse(TestHost &host, POINT at)
{
    SetCursorPos(at.x - 3, at.y - 1);
    host.PumpFor(80);
    SetCursorPos(at.x, at.y);
    host.PumpFor(80);
}

class TreeTip : public ModuleTest {
protected:
    void SetUp() override
    {
        static const RECT rect = {40, 40, 340, 700};
        buddies::DataFixture fixture;
        fixture.Groups = {{"Friends", {{"Ann", "tank\r\nat night"}, {"Bob"}, {"Cid"}}}, {"Guild", {}}};
        fixture.Rect = &rect;
        buddies::PutDataFile(host, fixture);
        ASSERT_TRUE(host.Load());
        host.Beckon();
        ASSERT_NE(buddies::ListWindow(), nullptr);
        ASSERT_NO_FATAL_FAILURE(buddies::SetOnline(host, {"Bob"}));
        tree = buddies::ListTree();
        SetCursorPos(900, 740);
        host.PumpFor(80);
    }
    POINT ItemOnScreen(const std::string &label)
    {
        POINT at = TreeItemPoint(tree, FindTreeItem(tree, label).Handle);
        ClientToScreen(tree, &at);
        return at;
    }
    HWND tree = nullptr;
};

TEST_F(TreeTip, FollowsTheMouseFromItemToItemAndGoesWhenItLeaves)
{
    const struct {
        const char *Label;
        const char *Tip;
    } items[] = {{"Ann", "Offline\r\ntank\r\nat night"},
                 {"Bob", "Online"},
                 {"Friends (1/3)", "1 of 3 online"},
                 {"Guild (0/0)", "0 of 0 online"}};
    for (const auto &item : items) {
        SCOPED_TRACE(item.Label);
        RestMouse(host, ItemOnScreen(item.Label));
        // A tip waits for the mouse to rest; the one for the item before has gone.
        EXPECT_EQ(ShownTips(buddies::ListWindow()), std::vector<std::string>{});
        host.Advance(1000);
        EXPECT_EQ(ShownTips(buddies::ListWindow()), std::vector<std::string>{item.Tip});
    }
    // Off the tree, onto the Settings button: no tip of the tree's.
    RECT settings = WindowRect(buddies::ListButton("Settings"));
    RestMouse(host, {(settings.left + settings.right) / 2, (settings.top + settings.bottom) / 2});
    host.Advance(1000);
    EXPECT_EQ(ShownTips(buddies::ListWindow()), std::vector<std::string>{});
    // Back on a buddy, the wheel puts the tip away (as a click would; a button sent to the tree would start its
    // wait for a drag).
    RestMouse(host, ItemOnScreen("Bob"));
    host.Advance(1000);
    EXPECT_EQ(ShownTips(buddies::ListWindow()), std::vector<std::string>{"Online"});
    SendMessageA(tree, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(ShownTips(buddies::ListWindow()), std::vector<std::string>{});
}

class ButtonTip : public ims::ImTest {};

TEST_F(ButtonTip, EachPictureButtonOfAnImWindowNamesItself)
{
    Start();
    HWND window = OpenIm("Some|Player", "Some Player - Me Too");
    ASSERT_NE(window, nullptr);
    const ims::ImControls im = ims::ControlsOf(window);
    const struct {
        HWND Button;
        const char *Tip;
    } buttons[] = {{im.AddBuddy, "Add buddy"}, {im.SendFile, "Send file"}, {im.ViewLog, "View history"},
                   {im.JoinSummon, "Join/Summon"}};
    for (const auto &button : buttons) {
        SCOPED_TRACE(button.Tip);
        RECT place = WindowRect(button.Button);
        RestMouse(host, {(place.left + place.right) / 2, (place.top + place.bottom) / 2});
        // The tooltip's own delay runs in real time.
        EXPECT_TRUE(host.PumpUntil([&] { return ShownTips(window) == std::vector<std::string>{button.Tip}; }, 3000))
            << testing::PrintToString(ShownTips(window));
    }
}

} // namespace
