// Alert When Online: the notice that comes up, without taking the focus, when polling sees an alerted buddy come
// online, the buddy list's flash, and the sound for whispers that arrive in an IM window not in front.
#include "BuddyListFixture.h"
#include "ImFixture.h"

#include <algorithm>

#include "base/TopWindows.h"
#include "res/resource.h"

using namespace harness;
using namespace buddies;

namespace {

const char KEEPING_HEADER[] = "Tolvaris keeping file 1\r\n";

// The notices shown, from the bottom of the screen up.
std::vector<HWND> Notices()
{
    std::vector<HWND> shown;
    for (HWND window : TopLevelWindows("TL_OnlineNotice", nullptr))
        if (IsWindowVisible(window))
            shown.push_back(window);
    std::sort(shown.begin(), shown.end(),
              [](HWND a, HWND b) { return WindowRect(a).bottom > WindowRect(b).bottom; });
    return shown;
}

// The module switched on and every check answered, both buddies online, until the answer about last.
void BothOnline(TestHost &host, const std::string &last)
{
    host.Connect();
    size_t from = host.Sent().size();
    host.Activate(true);
    ASSERT_TRUE(AnswerChecks(host, from, {"Big|Bear", "Kestrel"},
                             [&](const std::string &answered) { return answered == last; }));
}

RECT ScreenWorkArea()
{
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

class OnlineAlertTest : public ModuleTest {
protected:
    // Big Bear and Kestrel in one group; the keeping file alerts about the players in alerted.
    void Start(const std::vector<std::string> &alerted, bool openList)
    {
        DataFixture fixture;
        fixture.Groups = {{"Friends", {{"Big Bear"}, {"Kestrel"}}}};
        PutDataFile(host, fixture);
        std::string keeping = KEEPING_HEADER;
        for (const std::string &name : alerted)
            keeping += "alert\t" + name + "\r\n";
        host.PutFile("keeping.txt", keeping);
        ASSERT_TRUE(host.Load());
        if (openList)
            host.Beckon();
        host.OwnName("Me");
    }
};

// The list closed: the notice alone, for the alerted buddy only, at the bottom right of the work area, above
// everything but not in front of the user's window, and gone after five seconds.
TEST_F(OnlineAlertTest, AlertWhileTheListIsClosed)
{
    Start({"Big|Bear"}, false);
    HWND user = ims::UserWindow();
    BothOnline(host, "Big|Bear");
    ASSERT_FALSE(ListWindow());

    std::vector<HWND> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    HWND notice = notices[0];
    EXPECT_EQ(WindowText(notice), "Big Bear is online");
    LONG_PTR extended = GetWindowLongPtrA(notice, GWL_EXSTYLE);
    EXPECT_TRUE(extended & WS_EX_NOACTIVATE);
    EXPECT_TRUE(extended & WS_EX_TOPMOST);
    EXPECT_TRUE(extended & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetForegroundWindow(), user);
    EXPECT_EQ(GetFocus(), user);
    RECT work = ScreenWorkArea();
    RECT at = WindowRect(notice);
    EXPECT_EQ(at.right, work.right - 8);
    EXPECT_EQ(at.bottom, work.bottom - 8);
    EXPECT_TRUE(host.Flashes().empty());

    host.Advance(4900);
    EXPECT_TRUE(IsWindow(notice));
    host.Advance(100);
    EXPECT_FALSE(IsWindow(notice));
    DestroyWindow(user);
}

// The list open and behind the user's window: it flashes as an IM window does. Two notices at once stack; a
// click opens the conversation in front and takes the notice away. A buddy who stays online is not announced
// again, one who comes back is.
TEST_F(OnlineAlertTest, ListFlashesNoticesStackAndAClickOpensTheConversation)
{
    Start({"Big|Bear", "kestrel"}, true);
    HWND list = ListWindow();
    ASSERT_TRUE(list);
    HWND user = ims::UserWindow();
    BothOnline(host, "Kestrel");

    ASSERT_EQ(host.Flashes().size(), 2u);
    for (const FlashCall &flash : host.Flashes()) {
        EXPECT_EQ(flash.Window, list);
        EXPECT_EQ(flash.Flags, DWORD(FLASHW_ALL | FLASHW_TIMERNOFG));
        EXPECT_EQ(flash.Count, 25u);
    }
    std::vector<HWND> notices = Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(WindowText(notices[0]), "Big Bear is online");
    EXPECT_EQ(WindowText(notices[1]), "Kestrel is online");
    EXPECT_EQ(WindowRect(notices[1]).bottom, WindowRect(notices[0]).top - 8);
    EXPECT_EQ(WindowRect(notices[1]).right, WindowRect(notices[0]).right);

    SendMessageA(notices[1], WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    host.PumpMessages();
    EXPECT_FALSE(IsWindow(notices[1]));
    EXPECT_TRUE(IsWindow(notices[0]));
    std::vector<HWND> ims = ims::ImWindows();
    ASSERT_EQ(ims.size(), 1u);
    EXPECT_EQ(WindowText(ims[0]).rfind("Kestrel", 0), 0u) << WindowText(ims[0]);
    EXPECT_TRUE(IsWindowVisible(ims[0]));
    EXPECT_EQ(GetForegroundWindow(), ims[0]);

    // A whole round of checks more: both stay online, nothing new; then Big Bear goes and comes back.
    host.Advance(5000);
    host.ClearRecords();
    size_t from = host.Sent().size();
    auto askedAbout = [](const char *name) {
        return [name](const std::string &answered) { return answered == name; };
    };
    ASSERT_TRUE(AnswerChecks(host, from, {"Big|Bear", "Kestrel"}, askedAbout("Kestrel")));
    EXPECT_TRUE(Notices().empty());
    ASSERT_TRUE(AnswerChecks(host, host.Sent().size(), {"Kestrel"}, askedAbout("Big|Bear")));
    EXPECT_TRUE(Notices().empty());
    ASSERT_TRUE(AnswerChecks(host, host.Sent().size(), {"Big|Bear", "Kestrel"}, askedAbout("Big|Bear")));
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(WindowText(Notices()[0]), "Big Bear is online");
    DestroyWindow(user);
}

// Eight notices stack at most, inside the work area; a ninth takes the place of the oldest.
TEST_F(OnlineAlertTest, ANinthNoticeTakesTheOldestsPlace)
{
    DataFixture fixture;
    fixture.Groups = {{"Crowd", {}}};
    // Answers follow each other closely enough that no notice has gone by the ninth.
    fixture.NameDelayMs = 10;
    std::string keeping = KEEPING_HEADER;
    for (int i = 1; i <= 9; ++i) {
        fixture.Groups[0].Buddies.push_back({"P" + std::to_string(i)});
        keeping += "alert\tP" + std::to_string(i) + "\r\n";
    }
    PutDataFile(host, fixture);
    host.PutFile("keeping.txt", keeping);
    ASSERT_TRUE(host.Load());
    host.Connect();
    size_t from = host.Sent().size();
    host.Activate(true);
    ASSERT_TRUE(AnswerChecks(host, from, {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"},
                             [](const std::string &answered) { return answered == "P9"; }));

    std::vector<HWND> notices = Notices();
    ASSERT_EQ(notices.size(), 8u);
    RECT work = ScreenWorkArea();
    for (size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(WindowText(notices[i]), "P" + std::to_string(i + 2) + " is online");
        EXPECT_GE(WindowRect(notices[i]).top, work.top);
    }
}

// The buddy's context menu sets the alert and shows it checked; set with the list open, it still comes once the
// list is closed, and it outlives the module until chosen again.
TEST_F(OnlineAlertTest, TheBuddyMenuSetsAndClearsTheAlert)
{
    Start({}, true);
    auto alertChecked = [](const std::string &label) {
        HWND tree = ListTree();
        harness::TreeItem item = FindTreeItem(tree, label);
        PopupMenuAnswerer menu(0);
        TreeRightClick(tree, TreeItemPoint(tree, item.Handle));
        EXPECT_TRUE(menu.Answered());
        for (const MenuItem &shown : menu.Items())
            if (shown.Id == IDM_ALERT_WHEN_ONLINE)
                return shown.Checked;
        ADD_FAILURE() << "no Alert When Online in the menu of " << label;
        return false;
    };
    EXPECT_FALSE(alertChecked("Big Bear"));
    ASSERT_TRUE(ChooseFromMenu("Big Bear", IDM_ALERT_WHEN_ONLINE));
    EXPECT_TRUE(alertChecked("Big Bear"));
    EXPECT_FALSE(alertChecked("Kestrel"));

    host.Beckon();
    ASSERT_FALSE(ListWindow());
    BothOnline(host, "Kestrel");
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(WindowText(Notices()[0]), "Big Bear is online");

    ASSERT_TRUE(host.Reload());
    host.Beckon();
    EXPECT_TRUE(alertChecked("Big Bear"));
    ASSERT_TRUE(ChooseFromMenu("Big Bear", IDM_ALERT_WHEN_ONLINE));
    EXPECT_FALSE(alertChecked("Big Bear"));
    ASSERT_TRUE(host.Reload());
    BothOnline(host, "Kestrel");
    EXPECT_TRUE(Notices().empty());
}

// The settings dialog's "Play a sound for new whispers": off at first; on, a whisper into an IM window that is
// not in front sounds and one into the window in front does not; kept for the next start.
TEST_F(OnlineAlertTest, SoundForWhispersIntoAWindowNotInFront)
{
    Start({}, true);
    host.Connect();
    host.Activate(true);
    host.Command(CMD_OPEN_IM, "Kestrel");
    std::vector<HWND> ims = ims::ImWindows();
    ASSERT_EQ(ims.size(), 1u);
    HWND user = ims::UserWindow();

    host.Raise(HM_WHISPER_RECEIVED, "Kestrel", "one");
    EXPECT_TRUE(host.Beeps().empty());

    auto setSound = [&](bool on) {
        SendMessageA(ListWindow(), WM_COMMAND, MAKEWPARAM(IDM_CONFIG, 0), 0);
        HWND settings = VisibleDialog("Tolvaris Settings");
        ASSERT_TRUE(settings);
        HWND box = ChildById(settings, IDC_WHISPER_SOUND);
        EXPECT_EQ(WindowText(box), "Play a sound for new whispers");
        if (IsChecked(box) != on)
            ClickButton(settings, IDC_WHISPER_SOUND);
        ClickButton(settings, IDOK);
        ASSERT_FALSE(IsWindow(settings));
    };
    setSound(true);
    SetForegroundWindow(user);
    host.Raise(HM_WHISPER_RECEIVED, "Kestrel", "two");
    EXPECT_EQ(host.Beeps(), (std::vector<UINT>{MB_ICONASTERISK}));
    SetForegroundWindow(ims[0]);
    ASSERT_EQ(GetForegroundWindow(), ims[0]);
    host.Raise(HM_WHISPER_RECEIVED, "Kestrel", "three");
    EXPECT_EQ(host.Beeps().size(), 1u);
    DestroyWindow(user);

    ASSERT_TRUE(host.Reload());
    host.Beckon();
    SendMessageA(ListWindow(), WM_COMMAND, MAKEWPARAM(IDM_CONFIG, 0), 0);
    HWND settings = VisibleDialog("Tolvaris Settings");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(IsChecked(ChildById(settings, IDC_WHISPER_SOUND)));
    ClickButton(settings, IDCANCEL);
    setSound(false);
    host.ClearRecords();
    host.Connect();
    host.Activate(true);
    host.Command(CMD_OPEN_IM, "Kestrel");
    user = ims::UserWindow();
    host.Raise(HM_WHISPER_RECEIVED, "Kestrel", "four");
    EXPECT_TRUE(host.Beeps().empty());
    DestroyWindow(user);
}

} // namespace
