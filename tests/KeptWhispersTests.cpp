// Whispers that wait: a whisper the game could not deliver to an offline buddy is kept, survives a restart, and
// goes out in order, one a second, once polling sees the buddy online; what is not kept, and dropping them.
#include <windows.h>

#include <string>

#include "BuddyListFixture.h"
#include "ImFixture.h"

using namespace harness;
using namespace ims;

namespace {

const char PLAYER[] = "Some|Player";
const char TITLE[] = "Some Player - Me Too";
const char FAILED[] = "* The user was not online to receive your message.";
const char KEPT[] = "Kept: it will be sent when Some Player comes online.";

class KeptWhispers : public ImTest {
protected:
    // Some Player is the one buddy of the one group; a check every 200 ms, so that polling asks about the buddy
    // again well within the second before a kept whisper goes out.
    void Begin()
    {
        CreateDirectoryA(LogFolder().c_str(), nullptr);
        buddies::DataFixture fixture;
        fixture.Groups = {{"Friends", {{"Some Player"}}}};
        // Kept until the file is written: the fixture holds only the pointer.
        const std::string logs = LogFolder();
        fixture.LogDirectory = logs.c_str();
        fixture.NameDelayMs = 200;
        fixture.CycleDelayMs = 200;
        buddies::PutDataFile(host, fixture);
        ASSERT_TRUE(host.Load());
        Resume();
    }
    // After a load: the own name, connected and switched on, records cleared.
    void Resume()
    {
        host.OwnName("Me|Too");
        host.Connect();
        host.Activate(true);
        host.ClearRecords();
    }
    // A line typed into the window and sent with Enter, as the user sends it.
    void SendFromWindow(HWND window, const std::string &text)
    {
        ImControls im = ControlsOf(window);
        Type(im.Input, text);
        PressKey(im.Input, VK_RETURN);
        host.PumpMessages();
    }
    // Advances to the module's next check of the player and answers it.
    void AnswerNextCheck(bool online)
    {
        auto isPlayer = [](const std::string &name) { return name == PLAYER; };
        ASSERT_TRUE(buddies::AnswerChecks(host, host.Sent().size(), online ? std::vector<std::string>{PLAYER}
                                                                           : std::vector<std::string>{},
                                          isPlayer));
    }
    std::string Wire(const std::string &text) const { return "wh Some|Player " + text + "\n"; }
    std::string KeptLines(const std::string &texts) const
    {
        return "whisper\tSome|Player\t" + texts + "\r\n";
    }
};

} // namespace

TEST_F(KeptWhispers, AFailedWhisperWaitsThroughARestartAndGoesOutInOrderOnceTheBuddyIsOnline)
{
    Begin();
    HWND window = OpenIm(PLAYER, TITLE);
    ASSERT_NE(window, nullptr);
    SendFromWindow(window, "first line");
    SendFromWindow(window, "second");
    EXPECT_EQ(SentLines(), (std::vector<std::string>{Wire("first line"), Wire("second")}));
    host.Raise(HM_WHISPER_FAILED, PLAYER);
    host.Raise(HM_WHISPER_FAILED, PLAYER);

    EXPECT_EQ(HistoryOf(window), std::string(FAILED) + "\r\r\n" + KEPT + "\r\r\n" + FAILED + "\r\r\n" + KEPT);
    EXPECT_EQ(ImWindow(std::string(TITLE) + " (2 waiting)"), window);
    host.Advance(2000);
    EXPECT_NE(host.ReadFile("keeping.txt").find(KeptLines("first line") + KeptLines("second")), std::string::npos);

    ASSERT_TRUE(host.Reload());
    Resume();
    window = OpenIm(PLAYER, std::string(TITLE) + " (2 waiting)");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SentLines().empty());

    AnswerNextCheck(true);
    host.Advance(1000);
    EXPECT_EQ(SentLines(), std::vector<std::string>{Wire("first line")});
    // The next waits for the host's report of the first, and a second at least.
    host.Advance(3000);
    EXPECT_EQ(SentLines().size(), 1u);
    Sent(PLAYER, "first line");
    EXPECT_EQ(ImWindow(std::string(TITLE) + " (1 waiting)"), window);
    host.Advance(1000);
    EXPECT_EQ(SentLines(), (std::vector<std::string>{Wire("first line"), Wire("second")}));
    Sent(PLAYER, "second");

    EXPECT_EQ(ImWindow(TITLE), window);
    EXPECT_NE(HistoryOf(window).find("[ first line ]\r\r\n"), std::string::npos) << HistoryOf(window);
    EXPECT_NE(HistoryOf(window).find("[ second ]"), std::string::npos) << HistoryOf(window);
    host.Advance(5000);
    EXPECT_EQ(host.ReadFile("keeping.txt").find("whisper\t"), std::string::npos);
    EXPECT_EQ(SentLines().size(), 2u);
}

TEST_F(KeptWhispers, ABuddyWhoGoesOffAgainBeforeItIsSentKeepsIt)
{
    Begin();
    HWND window = OpenIm(PLAYER, TITLE);
    SendFromWindow(window, "hello");
    host.Raise(HM_WHISPER_FAILED, PLAYER);

    // Online, then offline at the next check, within the second before the whisper would go out.
    host.ClearRecords();
    AnswerNextCheck(true);
    AnswerNextCheck(false);
    host.Advance(3000);
    EXPECT_TRUE(SentLines().empty());
    EXPECT_EQ(ImWindow(std::string(TITLE) + " (1 waiting)"), window);

    // Online again; this time the whisper goes out but the buddy is gone by then: it stays kept, once.
    AnswerNextCheck(true);
    host.Advance(1000);
    ASSERT_EQ(SentLines(), std::vector<std::string>{Wire("hello")});
    host.Raise(HM_WHISPER_FAILED, PLAYER);
    EXPECT_EQ(ImWindow(std::string(TITLE) + " (1 waiting)"), window);
    EXPECT_EQ(HistoryOf(window), std::string(FAILED) + "\r\r\n" + KEPT +
                                     "\r\r\n<> The user has logged on.\r\r\n<> The user has logged off.\r\r\n"
                                     "<> The user has logged on.\r\r\n" +
                                     FAILED + "\r\r\n" + KEPT);
    AnswerNextCheck(false);
    host.Advance(3000);
    EXPECT_EQ(SentLines().size(), 1u);

    AnswerNextCheck(true);
    host.Advance(1000);
    EXPECT_EQ(SentLines(), (std::vector<std::string>{Wire("hello"), Wire("hello")}));
    Sent(PLAYER, "hello");
    EXPECT_EQ(ImWindow(TITLE), window);
}

TEST_F(KeptWhispers, NotKeptForOthersOrBeyondTwentyAndDroppedOnRequest)
{
    Begin();
    // Not a buddy: said once, kept never.
    HWND stranger = OpenIm("Quill", "Quill - Me Too");
    ASSERT_NE(stranger, nullptr);
    for (int i = 0; i < 2; ++i) {
        SendFromWindow(stranger, "hi");
        host.Raise(HM_WHISPER_FAILED, "Quill");
    }
    EXPECT_EQ(HistoryOf(stranger), std::string(FAILED) + "\r\r\nNot kept: whispers wait only for buddies.\r\r\n" + FAILED);

    // A failure report with nothing sent from the window keeps nothing.
    HWND window = OpenIm(PLAYER, TITLE);
    host.Raise(HM_WHISPER_FAILED, PLAYER);
    EXPECT_EQ(HistoryOf(window), FAILED);

    for (int i = 0; i < 21; ++i) {
        SendFromWindow(window, "line " + std::to_string(i));
        host.Raise(HM_WHISPER_FAILED, PLAYER);
    }
    EXPECT_NE(HistoryOf(window).find("Not kept: 20 whispers already wait for Some Player."), std::string::npos);
    ASSERT_EQ(ImWindow(std::string(TITLE) + " (20 waiting)"), window);

    // Ctrl+Shift+D asks first; No keeps them, Yes drops them.
    auto pressDrop = [&]() {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0x80;
        SetKeyboardState(keys);
        PostMessageA(ControlsOf(window).Input, WM_KEYDOWN, 'D', 1);
        host.PumpMessages();
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    };
    host.AnswerMessageBox(IDNO);
    pressDrop();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Drop the 20 whispers waiting for Some Player?");
    EXPECT_EQ(host.MessageBoxes()[0].Owner, window);
    EXPECT_EQ(ImWindow(std::string(TITLE) + " (20 waiting)"), window);
    host.AnswerMessageBox(IDYES);
    pressDrop();
    EXPECT_EQ(ImWindow(TITLE), window);
    EXPECT_NE(HistoryOf(window).find("Waiting whispers dropped."), std::string::npos);

    AnswerNextCheck(true);
    host.Advance(3000);
    EXPECT_EQ(SentLines().size(), 23u); // the 23 typed lines, nothing kept
}
