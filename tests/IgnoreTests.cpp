// Ignoring a player: whispers, summon and join requests kept from the game client and the module, file offers
// declined without asking, and the settings dialog's list that takes the ignoring back.
#include <windows.h>

#include <string>

#include "BuddyListFixture.h"
#include "ImFixture.h"
#include "res/resource.h"

using namespace harness;
using namespace ims;

namespace {

const char PEST[] = "Big|Pest";
const char PEST_TITLE[] = "Big Pest - Me Too";
const char PEST_LOG[] = "Big Pest_log.txt";

class Ignore : public ImTest {
protected:
    // Ignored from the player's IM window, which is then closed.
    void IgnoreFromWindow(const std::string &name, const std::string &title)
    {
        HWND window = OpenIm(name, title);
        ASSERT_NE(window, nullptr);
        SendMessageA(window, WM_SYSCOMMAND, IDM_IGNORE_PLAYER, 0);
        EXPECT_NE(HistoryOf(window).find("Ignoring " + title.substr(0, title.find(" - ")) + ":"), std::string::npos)
            << HistoryOf(window);
        SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        host.PumpMessages();
        ASSERT_TRUE(ImWindows().empty());
        host.ClearRecords();
    }
};

} // namespace

TEST_F(Ignore, AnIgnoredPlayersWhispersAndRequestsReachNeitherTheClientNorTheModule)
{
    Start();
    IgnoreFromWindow(PEST, PEST_TITLE);
    const std::string log = ReadLog(PEST_LOG);

    EXPECT_EQ(Received(PEST, "hello?"), 1);
    EXPECT_EQ(Received("big pest", "in other letters"), 1);
    EXPECT_EQ(host.Raise(HM_SUMMON_REQUEST, PEST).Hide, 1);
    EXPECT_EQ(host.Raise(HM_JOIN_REQUEST, PEST).Hide, 1);
    EXPECT_TRUE(ImWindows().empty());
    EXPECT_EQ(ReadLog(PEST_LOG), log);

    // Someone else still gets through, and the user's own whispers to the ignored player are theirs to send.
    EXPECT_EQ(Received("Quill", "hi"), 0);
    EXPECT_NE(ImWindow("Quill - Me Too"), nullptr);
    EXPECT_EQ(host.Raise(HM_SUMMON_REQUEST, "Quill").Hide, 0);
    EXPECT_EQ(Sent(PEST, "leave me be"), 0);
    EXPECT_NE(ImWindow(PEST_TITLE), nullptr);
}

// A player name from the host raises an open IM window, but not an ignored player's, kept open by the user; the
// name is cut to what the host takes all the same.
TEST_F(Ignore, APlayerNameRaisesNoIgnoredPlayersWindow)
{
    Start();
    const std::string name = "Big|Pest" + std::string(30, 'x');
    HWND window = OpenIm(name, "Big Pest" + std::string(30, 'x') + " - Me Too");
    ASSERT_NE(window, nullptr);
    SendMessageA(window, WM_SYSCOMMAND, IDM_IGNORE_PLAYER, 0);
    ShowWindow(window, SW_MINIMIZE);
    HWND user = UserWindow();

    EventResult raised = host.Raise(HM_PLAYER_NAME, name);
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(GetFocus(), user);
    EXPECT_EQ(raised.Name(), name.substr(0, 29));
    EXPECT_EQ(raised.Hide, 0);
    DestroyWindow(user);
}

TEST_F(Ignore, AnIgnoredPlayersFileOfferIsDeclinedWithoutAsking)
{
    Start();
    IgnoreFromWindow(PEST, PEST_TITLE);

    EXPECT_EQ(Received(PEST, "@!TCPXFER 10.0.0.5:1983 my file.txt"), 1);
    // The line the request dialog's No sends, and no dialog, box or window.
    EXPECT_EQ(SentLines(), std::vector<std::string>{"wh Big|Pest @!TCPXFERNO\n"});
    EXPECT_EQ(FindTopLevel("#32770", "File Transfer Request"), nullptr);
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_TRUE(ImWindows().empty());
    // Other transfer lines of theirs are not acted on.
    EXPECT_EQ(Received(PEST, "@!TCPXFEROK 10.0.0.5:1984"), 1);
    EXPECT_EQ(SentLines().size(), 1u);
}

TEST_F(Ignore, TheSettingsDialogListsTheIgnoredAndRemovesThem)
{
    Start();
    IgnoreFromWindow(PEST, PEST_TITLE);
    IgnoreFromWindow("Quill", "Quill - Me Too");
    host.Beckon();
    SendMessageA(buddies::ListButton("Settings"), BM_CLICK, 0, 0);
    HWND settings = buddies::VisibleDialog("Tolvaris Settings");
    ASSERT_NE(settings, nullptr);
    SendMessageA(ChildById(settings, IDC_SHOW_IGNORED), BM_CLICK, 0, 0);
    HWND ignored = buddies::VisibleDialog("Ignored Players");
    ASSERT_NE(ignored, nullptr);
    HWND list = ChildById(ignored, IDC_IGNORED_LIST);
    HWND remove = ChildById(ignored, IDC_IGNORED_REMOVE);
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    char text[64];
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Big Pest");
    SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Quill");
    EXPECT_FALSE(IsWindowEnabled(remove));

    // The user picks Big Pest and presses Remove: ignoring ends at once, the list shows the one left.
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    SendMessageA(ignored, WM_COMMAND, MAKEWPARAM(IDC_IGNORED_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ASSERT_TRUE(IsWindowEnabled(remove));
    SendMessageA(remove, BM_CLICK, 0, 0);
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(Received(PEST, "back again"), 0);
    EXPECT_NE(ImWindow(PEST_TITLE), nullptr);
    EXPECT_EQ(Received("Quill", "still here"), 1);

    // What the list shows is what a restart finds.
    host.Advance(2000);
    EXPECT_EQ(host.ReadFile("keeping.txt").find("Big|Pest"), std::string::npos);
    EXPECT_NE(host.ReadFile("keeping.txt").find("ignored\tQuill\r\n"), std::string::npos);
}
