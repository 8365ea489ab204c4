// Offering, accepting and declining files over whispers, and the File Transfer Request dialog.
#include "TransferFixture.h"

#include <commdlg.h>

#include "res/resource.h"

using namespace harness;
using namespace transfers;

namespace {

using NegotiationTest = TransferTest;

// True when the port on any address is taken, as a port the module has bound is.
bool PortTaken(uint16_t port)
{
    // Binding is the probe: any failure of bind counts as taken. The zeroed sin_addr is the
    // wildcard address. When bind succeeds, closesocket gives the port straight back, so asking
    // does not occupy it.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    bool taken = bind(probe, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0;
    closesocket(probe);
    return taken;
}

TEST_F(NegotiationTest, OfferLineCarriesTheLastOwnAddressTheBoundPortAndTheTitle)
{
    Start();
    host.Fakes().OwnAddresses = {"192.168.1.9", "10.0.0.5"};
    // The first offer is still open when the second is made, so the second goes to another player.
    // The names also cover spaces: "Some Player" goes out as "Some|Player", while the title, last
    // on the line, keeps its space.
    for (const char *title : {"notes.txt", "my file.txt"}) {
        host.PutFile(title, "some notes");
        // Without this the second pass would find two lines, and the dialog at index 0 would be
        // the first pass's.
        host.ClearRecords();
        uint16_t port = OfferFromModule(title == std::string("notes.txt") ? "Some Player" : "Other Player",
                                        host.PathOf(title));
        // This also rules out 0, which OfferFromModule returns when no offer was made.
        ASSERT_GE(port, 1983) << title;
        EXPECT_TRUE(PortTaken(port));
        const std::string to = title == std::string("notes.txt") ? "Some|Player" : "Other|Player";
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(Lines()[0], "wh " + to + " @!TCPXFER 10.0.0.5:" + std::to_string(port) + " " + title + "\n");

        const FileDialogCall &dialog = host.FileDialogs().at(0);
        EXPECT_FALSE(dialog.Save);
        EXPECT_EQ(dialog.Owner, host.HostWindow());
        EXPECT_EQ(dialog.Title, "Select file to send");
        EXPECT_EQ(dialog.Filter, (std::vector<std::string>{"All Files", "*.*"}));
        EXPECT_EQ(dialog.FilterIndex, 1u);
        // Masking with the two flags lets the module set others as well without failing here.
        EXPECT_EQ(dialog.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST), DWORD(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST));
        EXPECT_EQ(dialog.MaxFile, 1284u);
        EXPECT_EQ(dialog.MaxFileTitle, 1024u);
        EXPECT_EQ(dialog.InitialFile, "");
    }
}

TEST_F(NegotiationTest, NoOfferWithoutAFileAnAddressOrAReadableFile)
{
    Start();
    // Cancelled dialog.
    host.Command(CMD_SEND_FILE, "Bob");
    // Cancelling is the user's own choice, so it must stay silent. The two failures below each add
    // one box.
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(host.MessageBoxes().empty());
    // A file that cannot be read.
    EXPECT_EQ(OfferFromModule("Bob", host.PathOf("missing.txt")), 0);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Could not open missing.txt: File not found.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Error");
    EXPECT_EQ(host.MessageBoxes()[0].Icon(), UINT(MB_ICONEXCLAMATION));
    // No own address: a clear box, nothing sent, no transfer left behind.
    host.PutFile("a.txt", "a");
    // The file has just been made readable, so the lack of an address is the only thing left to
    // stop this offer.
    host.Fakes().OwnAddresses.clear();
    EXPECT_EQ(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
    // Nothing clears the records within this test, so the count includes the box for missing.txt,
    // and the new one is at index 1.
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    EXPECT_NE(host.MessageBoxes()[1].Text.find("network address"), std::string::npos);
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(TransferWindows().empty());
}

TEST_F(NegotiationTest, SendingWindowAsCreated)
{
    Start();
    host.PutFile("notes.txt", std::string(1234, 'n'));
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("notes.txt")), 0);
    TransferView view = FindTransferWindow("Sending to Bob");
    ASSERT_TRUE(view.Window);
    EXPECT_EQ(view.Speed, "Connecting...");
    EXPECT_EQ(view.BytesLabel, "Sent:");
    EXPECT_EQ(view.Bytes, "0");
    EXPECT_EQ(view.Size, "1234");
    EXPECT_EQ(view.FileName, "notes.txt");
    EXPECT_EQ(view.CancelText, "Cancel");
    EXPECT_FALSE(view.OpenVisible);
    EXPECT_FALSE(view.FolderVisible);
    // An owned window stays above its owner and is hidden when the owner is minimised. Having no
    // owner keeps the transfer window free of both.
    EXPECT_EQ(Owner(view.Window), nullptr);
    RECT at = WindowRect(view.Window);
    EXPECT_EQ(at.left, 275);
    EXPECT_EQ(at.top, 275);
    EXPECT_TRUE(IsWindowVisible(view.Window));
}

TEST_F(NegotiationTest, DeclineOnlyAtTheStartEndsTheOfferAndLetsItBeMadeAgain)
{
    Start();
    host.PutFile("notes.txt", "notes");
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("notes.txt")), 0);
    HWND other = CreateWindowExA(0, "STATIC", "elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    // With another window in front, the decline finds the transfer window in the background, which
    // is the case where the flash below is expected.
    SetForegroundWindow(other);

    // The marker counts only at the start of a whisper. In the middle it is ordinary talk: the
    // whisper is shown and the offer goes on waiting.
    EXPECT_EQ(Whisper("Bob", "hello @!TCPXFERNO").Hide, 0);
    EXPECT_EQ(FindTransferWindow("Sending to Bob").Speed, "Connecting...");
    // From a player to whom nothing was offered: ignored.
    Whisper("Carol", "@!TCPXFERNO");
    EXPECT_TRUE(FindTransferWindow("Sending to Bob").Window);

    // Text after the marker does not spoil it: "@!TCPXFERNO please" declines just as the bare
    // marker would.
    EXPECT_EQ(Whisper("Bob", "@!TCPXFERNO please").Hide, 1);
    // The window's title changes with its state, so it can no longer be found as "Sending to Bob".
    TransferView view = FindTransferWindow("Transfer Declined");
    ASSERT_TRUE(view.Window);
    EXPECT_EQ(view.Speed, "Transfer Declined");
    EXPECT_EQ(view.CancelText, "Close");
    ASSERT_EQ(host.Flashes().size(), 1u);
    EXPECT_EQ(host.Flashes()[0].Window, view.Window);
    EXPECT_EQ(host.Flashes()[0].Count, 25u);
    EXPECT_EQ(host.Flashes()[0].Flags, DWORD(FLASHW_ALL | FLASHW_TIMERNOFG));
    DestroyWindow(other);

    // Declined means ended: closing asks nothing, and the same file can be offered again.
    ClickButton(view.Window, IDC_CANCEL_TRANSFER);
    EXPECT_FALSE(IsWindow(view.Window));
    EXPECT_TRUE(host.MessageBoxes().empty());
    host.ClearRecords();
    // A nonzero port shows that the declined offer no longer counts as a transfer to Bob.
    EXPECT_NE(OfferFromModule("Bob", host.PathOf("notes.txt")), 0);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(NegotiationTest, RequestDialogAsksAndNoDeclines)
{
    Start();
    EventResult offer = Whisper("Bob", "@!TCPXFER 10.0.0.5:1983 my file.txt");
    EXPECT_EQ(offer.Hide, 1);
    HWND request = RequestDialog();
    ASSERT_TRUE(request);
    EXPECT_TRUE(IsWindowVisible(request));
    EXPECT_EQ(Owner(request), host.HostWindow());
    EXPECT_TRUE(GetWindowLongA(request, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(WindowText(ChildById(request, IDC_REQUEST_TEXT)), "Accept file \"my file.txt\" from Bob?");
    // The close box does not answer.
    SendMessageA(request, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Pumping lets anything the close box may have posted take effect before the dialog is looked
    // for again.
    host.PumpMessages();
    ASSERT_TRUE(IsWindow(request));
    ClickButton(request, IDC_REQUEST_NO);
    EXPECT_FALSE(IsWindow(request));
    // This is the only line since the test began, so it also proves that the attempt to close the
    // dialog sent no answer.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n"}));
    EXPECT_TRUE(host.FileDialogs().empty());

    // Without a file name the request still comes, with an empty name.
    Whisper("Bob", "@!TCPXFER 10.0.0.5:1983");
    // A new dialog can open because No closed the first. With that one still open, this offer
    // would have been declined unasked.
    ASSERT_TRUE(RequestDialog());
    EXPECT_EQ(WindowText(ChildById(RequestDialog(), IDC_REQUEST_TEXT)), "Accept file \"\" from Bob?");
}

TEST_F(NegotiationTest, SecondOfferWhileARequestIsOpenIsDeclinedAtOnce)
{
    Start();
    Whisper("Bob", "@!TCPXFER 10.0.0.5:1983 a.txt");
    HWND first = RequestDialog();
    ASSERT_TRUE(first);
    Whisper("Carol", "@!TCPXFER 10.0.0.6:1983 b.txt");
    // The decline goes to Carol alone. Bob's offer is still waiting for the user, so nothing may
    // be sent to him yet.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Carol @!TCPXFERNO\n"}));
    // "#32770" is the window class Windows gives to dialog boxes. Counting them shows that no
    // second request was stacked on the first.
    EXPECT_EQ(TopLevelWindows("#32770", "File Transfer Request").size(), 1u);
    EXPECT_EQ(WindowText(ChildById(first, IDC_REQUEST_TEXT)), "Accept file \"a.txt\" from Bob?");
}

TEST_F(NegotiationTest, AutoDeclineAnswersWithoutADialog)
{
    Start(TRANSFER_TEST_FLAGS | SETTING_AUTO_DECLINE_TRANSFERS);
    Whisper("Bob", "@!TCPXFER 10.0.0.5:1983 a.txt");
    // Even an offer the module could not act on is declined.
    Whisper("Bob", "@!TCPXFER nowhere");
    // One answer for each whisper. The second offer holds no address or port, so declining must
    // not depend on the offer being readable.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n", "wh Bob @!TCPXFERNO\n"}));
    EXPECT_EQ(RequestDialog(), nullptr);
}

// Yes, then the save dialog: it suggests only a plain name of what was offered; cancelling it declines.
TEST_F(NegotiationTest, YesThenCancelInTheSaveDialogDeclines)
{
    Start();
    // What is offered comes from the peer, so a path must not choose the folder: "..\\..\\x.exe"
    // keeps only what follows the last backslash. CON is a device name in Windows and gets an
    // underscore in front. The control bytes 0x01 and 0x1B are dropped, which leaves
    // "badname.txt".
    const struct {
        const char *Offered;
        const char *Suggested;
    } cases[] = {
        {"notes.txt", "notes.txt"}, {"..\\..\\x.exe", "x.exe"}, {"C:\\x", "x"}, {"CON", "_CON"},
        {"bad\x01name\x1b.txt", "badname.txt"},
    };
    for (const auto &c : cases) {
        host.ClearRecords();
        Whisper("Bob", std::string("@!TCPXFER 10.0.0.5:1983 ") + c.Offered);
        HWND request = RequestDialog();
        ASSERT_TRUE(request) << c.Offered;
        // The dialog shows the name as offered.
        EXPECT_EQ(WindowText(ChildById(request, IDC_REQUEST_TEXT)),
                  std::string("Accept file \"") + c.Offered + "\" from Bob?");
        // No answer was prepared for the save dialog, so it comes back as cancelled.
        ClickButton(request, IDC_REQUEST_YES);
        ASSERT_EQ(host.FileDialogs().size(), 1u);
        const FileDialogCall &save = host.FileDialogs()[0];
        EXPECT_TRUE(save.Save);
        // The request stays open as the owner while the save dialog is up, and is gone only once
        // that has been answered.
        EXPECT_EQ(save.Owner, request);
        EXPECT_EQ(save.Title, "Save file as");
        EXPECT_EQ(save.Filter, (std::vector<std::string>{"All Files (*.*)", "*.*"}));
        EXPECT_EQ(save.FilterIndex, 1u);
        EXPECT_EQ(save.MaxFile, 1284u);
        EXPECT_EQ(save.MaxFileTitle, 1024u);
        EXPECT_EQ(save.InitialFile, c.Suggested);
        EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n"}));
        EXPECT_FALSE(IsWindow(request));
        EXPECT_TRUE(TransferWindows().empty());
    }
}

TEST_F(NegotiationTest, YesAndASavePathAcceptsWithTheListeningPort)
{
    Start();
    host.Fakes().OwnAddresses = {"10.0.0.9"};
    Whisper("Bob", "@!TCPXFER 10.0.0.5:1983 a.txt");
    // The answer has to be in place before the click, because pressing Yes opens the save dialog.
    host.Fakes().AnswerFileDialog(host.PathOf("saved.txt"));
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    ASSERT_EQ(Lines().size(), 1u);
    const std::string prefix = "wh Bob @!TCPXFEROK 10.0.0.9:";
    ASSERT_EQ(Lines()[0].compare(0, prefix.size(), prefix), 0) << Lines()[0];
    // atoi stops at the line end, so "1984\n" gives 1984. Building the line again from that number
    // then shows that nothing else followed the port.
    uint16_t port = static_cast<uint16_t>(atoi(Lines()[0].c_str() + prefix.size()));
    EXPECT_EQ(Lines()[0], prefix + std::to_string(port) + "\n");
    EXPECT_GE(port, 1984);
    EXPECT_TRUE(PortTaken(port));

    TransferView view = FindTransferWindow("Downloading from Bob");
    ASSERT_TRUE(view.Window);
    EXPECT_EQ(view.Speed, "Connecting...");
    EXPECT_EQ(view.BytesLabel, "Received:");
    // The offer line carries no size. The sender announces it only over the connection, so until
    // then the window shows 0.
    EXPECT_EQ(view.Size, "0");
    EXPECT_EQ(view.Bytes, "0");
    EXPECT_EQ(view.FileName, "saved.txt");
    EXPECT_TRUE(view.OpenVisible);
    EXPECT_FALSE(view.OpenEnabled);
    RECT at = WindowRect(view.Window);
    EXPECT_EQ(at.left, 250);
    EXPECT_EQ(at.top, 250);
    // The file is created on accepting, before any byte has come.
    EXPECT_TRUE(host.HasFile("saved.txt"));

    // A second download from the same player is refused by the engine, and declined.
    host.ClearRecords();
    // The first download is still open, and another port and file name do not make this a
    // different sender.
    Whisper("Bob", "@!TCPXFER 10.0.0.5:1985 b.txt");
    host.Fakes().AnswerFileDialog(host.PathOf("other.txt"));
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "You already are receiving a file from this user");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n"}));

    // So is one from the same address under another name.
    host.ClearRecords();
    Whisper("Carol", "@!TCPXFER 10.0.0.5:1990 c.txt");
    host.Fakes().AnswerFileDialog(host.PathOf("third.txt"));
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "You already are receiving a file from this user");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Error");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Carol @!TCPXFERNO\n"}));
    // A refused download must leave nothing at the path the user chose, unlike the accepted one,
    // whose file exists at once.
    EXPECT_FALSE(host.HasFile("third.txt"));
}

TEST_F(NegotiationTest, NoAddressMeansTheReceiverDeclines)
{
    Start();
    // A save path is still given below, so the missing address alone decides the outcome: without
    // one, the module cannot tell Bob where to connect.
    host.Fakes().OwnAddresses.clear();
    Whisper("Bob", "@!TCPXFER 10.0.0.5:1983 a.txt");
    host.Fakes().AnswerFileDialog(host.PathOf("saved.txt"));
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n"}));
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_TRUE(TransferWindows().empty());
}

TEST_F(NegotiationTest, TransferTalkIsHiddenBothWaysWhileAsked)
{
    const char *lines[] = {"@!TCPXFER 10.0.0.5:1983 a.txt", "@!TCPXFEROK 10.0.0.5:1984", "@!TCPXFERNO"};
    for (uint32_t flags : {TRANSFER_TEST_FLAGS, uint32_t(SETTING_FORCE_WHISPERS_INTO_IMS)}) {
        // Declining automatically keeps the offer among these lines from opening a request dialog.
        // Both runs have it, so the difference between them lies in the other flags.
        Start(flags | SETTING_AUTO_DECLINE_TRANSFERS);
        const uint8_t hidden = (flags & SETTING_HIDE_TRANSFER_TALK) ? 1 : 0;
        for (const char *text : lines) {
            EXPECT_EQ(Whisper("Bob", text).Hide, hidden) << text;
            // The same text is raised as a whisper the user sent, since the module's own offers
            // and answers would otherwise show up on this side.
            EXPECT_EQ(host.Raise(HM_WHISPER_SENT, "Bob", text).Hide, hidden) << text;
        }
        // Hidden talk opens no IM window; shown talk goes where whispers go.
        EXPECT_EQ(FindTopLevel("TL_IMClass") != nullptr, hidden == 0);
        // The next pass calls Start again with other flags, so the module must be gone first.
        host.Unload();
    }
}

} // namespace
