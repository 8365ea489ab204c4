// The transfer history: a row for every transfer that ends and every declined offer, the Transfers window of the
// buddy list's File menu, and the folder of a finished download opened from its row.
#include "BuddyListFixture.h"
#include "TransferFixture.h"

#include <commctrl.h>
#include <shellapi.h>

#include "res/resource.h"

using namespace harness;
using namespace transfers;

namespace {

using Row = std::vector<std::string>;

class TransferHistoryTest : public TransferTest {
protected:
    // The list open, and File > Transfers chosen from its menu bar: the window that came up, or null.
    HWND OpenTransfers()
    {
        if (!buddies::ListWindow())
            host.Beckon();
        SendMessageA(buddies::ListWindow(), WM_COMMAND, MAKEWPARAM(IDM_TRANSFERS, 0), 0);
        host.PumpMessages();
        return buddies::VisibleDialog("Transfers");
    }
    static HWND List(HWND window) { return ChildById(window, IDC_TRANSFER_LIST); }
    static std::vector<Row> Rows(HWND window)
    {
        HWND list = List(window);
        std::vector<Row> rows;
        int count = ListView_GetItemCount(list);
        for (int item = 0; item < count; ++item) {
            Row row;
            for (int column = 0; column < 6; ++column) {
                char text[512] = {};
                ListView_GetItemText(list, item, column, text, sizeof text);
                row.push_back(text);
            }
            rows.push_back(row);
        }
        return rows;
    }
    static void Select(HWND window, int item)
    {
        ListView_SetItemState(List(window), item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    static bool FolderEnabled(HWND window)
    {
        return IsWindowEnabled(ChildById(window, IDC_TRANSFER_LIST_FOLDER)) != 0;
    }
    // A double-click on the item's label, as the mouse makes it.
    static void DoubleClick(HWND window, int item)
    {
        RECT rect = {};
        ListView_GetItemRect(List(window), item, &rect, LVIR_LABEL);
        SendMessageA(List(window), WM_LBUTTONDBLCLK, MK_LBUTTON,
                     MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    }

    // Bob offers file; the user accepts it into path and the test, as Bob, connects and sends size bytes, or
    // closes after half of them.
    bool Download(const std::string &file, const std::string &path, uint32_t size, bool closeHalfWay)
    {
        LoopbackSocket sender;
        uint16_t port = sender.Bind(false);
        uint16_t listenPort = AcceptOfferInModule("Bob", port, file, host.PathOf(path));
        if (!listenPort || !sender.Connect(listenPort) || !sender.SendAll(WireNumber(size)) ||
            sender.Receive(4).size() != 4)
            return false;
        const std::string data = SeededBytes(size, 3);
        sender.SendAll(closeHalfWay ? data.substr(0, size / 2) : data);
        const char *title = closeHalfWay ? "Transfer Stopped" : "Finished downloading.";
        if (closeHalfWay)
            sender.Close();
        return host.PumpUntil([&] { return FindTransferWindow(title).Window != nullptr; }, 10000);
    }
};

// Every way a transfer ends, and every way an offer is declined, leaves its row; the window lists them newest
// first, with the time of the end, and a row that comes while it is open goes on top.
TEST_F(TransferHistoryTest, EveryEndLeavesARowNewestFirst)
{
    host.PutFile("keeping.txt", "Tolvaris keeping file 1\r\nignored\tEve\r\n");
    Start();
    host.PutFile("notes.txt", "notes");

    // Declined without asking: the player is ignored.
    Whisper("Eve", "@!TCPXFER 10.0.0.7:1983 gift.exe");
    // Declined by the user, and declined at once because a request was waiting.
    Whisper("Bob", "@!TCPXFER 10.0.0.5:1983 a.txt");
    ASSERT_TRUE(RequestDialog());
    Whisper("Carol", "@!TCPXFER 10.0.0.6:1983 b.txt");
    ClickButton(RequestDialog(), IDC_REQUEST_NO);
    // An offer of the module's own declined by the peer, and one the user cancels.
    ASSERT_NE(OfferFromModule("Carol", host.PathOf("notes.txt")), 0);
    Whisper("Carol", "@!TCPXFERNO");
    ClickButton(FindTransferWindow("Transfer Declined").Window, IDC_CANCEL_TRANSFER);
    host.Advance(60000);
    ASSERT_NE(OfferFromModule("Dave", host.PathOf("notes.txt")), 0);
    host.Fakes().AnswerMessageBox(IDOK);
    ClickButton(FindTransferWindow("Sending to Dave").Window, IDC_CANCEL_TRANSFER);
    // A download stopped by the sender half-way; its window closed, so that Bob may send again.
    ASSERT_TRUE(Download("big.bin", "big.bin", 6000, true));
    ClickButton(FindTransferWindow("Transfer Stopped").Window, IDC_CANCEL_TRANSFER);

    HWND window = OpenTransfers();
    ASSERT_TRUE(window);
    EXPECT_EQ(Rows(window),
              (std::vector<Row>{
                  {"2026-12-18 09:06", "Received", "Bob", "big.bin", "6000", "Stopped: Bob has stopped the transfer."},
                  {"2026-12-18 09:06", "Sent", "Dave", "notes.txt", "5", "Stopped: You cancelled the transfer."},
                  {"2026-12-18 09:05", "Sent", "Carol", "notes.txt", "5", "Declined"},
                  {"2026-12-18 09:05", "Received", "Bob", "a.txt", "", "Declined"},
                  {"2026-12-18 09:05", "Received", "Carol", "b.txt", "",
                   "Declined: Another request was waiting for an answer."},
                  {"2026-12-18 09:05", "Received", "Eve", "gift.exe", "", "Declined: The player is ignored."},
              }));

    // While the window is open: a finished download goes on top.
    ASSERT_TRUE(Download("in.bin", "in.bin", 3000, false));
    std::vector<Row> rows = Rows(window);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (Row{"2026-12-18 09:06", "Received", "Bob", "in.bin", "3000", "Finished"}));

    // The command closes the window again.
    SendMessageA(buddies::ListWindow(), WM_COMMAND, MAKEWPARAM(IDM_TRANSFERS, 0), 0);
    EXPECT_FALSE(IsWindow(window));
}

// The rows outlive the module, a transfer still under way at unload among them; only a finished download's row
// opens a folder: a double-click or Open Folder hands Explorer the file as the transfer window's Open Folder
// does, and a file gone since is said so without asking Explorer.
TEST_F(TransferHistoryTest, RowsAreKeptAndAFinishedDownloadOpensItsFolder)
{
    Start();
    host.PutFile("notes.txt", "notes");
    ASSERT_TRUE(Download("in.bin", "in.bin", 3000, false));
    ClickButton(FindTransferWindow("Finished downloading.").Window, IDC_CANCEL_TRANSFER);
    ASSERT_TRUE(Download("other.bin", "other.bin", 3000, true));
    ASSERT_NE(OfferFromModule("Dave", host.PathOf("notes.txt")), 0);

    ASSERT_TRUE(host.Reload());
    host.ClearRecords();
    HWND window = OpenTransfers();
    ASSERT_TRUE(window);
    EXPECT_EQ(Rows(window),
              (std::vector<Row>{
                  {"2026-12-18 09:05", "Sent", "Dave", "notes.txt", "5", "Stopped: Tolvaris was closed."},
                  {"2026-12-18 09:05", "Received", "Bob", "other.bin", "3000", "Stopped: Bob has stopped the transfer."},
                  {"2026-12-18 09:05", "Received", "Bob", "in.bin", "3000", "Finished"},
              }));

    Select(window, 0);
    EXPECT_FALSE(FolderEnabled(window));
    DoubleClick(window, 1);
    EXPECT_TRUE(host.ShellCalls().empty());

    Select(window, 2);
    EXPECT_TRUE(FolderEnabled(window));
    DoubleClick(window, 2);
    ClickButton(window, IDC_TRANSFER_LIST_FOLDER);
    ASSERT_EQ(host.ShellCalls().size(), 2u);
    for (const ShellCall &call : host.ShellCalls()) {
        EXPECT_EQ(call.File, "explorer");
        EXPECT_EQ(call.Parameters, "/select,\"" + host.PathOf("in.bin") + "\"");
        EXPECT_EQ(call.Owner, window);
    }
    EXPECT_TRUE(host.MessageBoxes().empty());

    host.RemoveFile("in.bin");
    ClickButton(window, IDC_TRANSFER_LIST_FOLDER);
    EXPECT_EQ(host.ShellCalls().size(), 2u);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text,
              host.PathOf("in.bin") + " is no longer there. It may have been moved or deleted.");
    EXPECT_EQ(host.MessageBoxes()[0].Owner, window);
}

// A download saved under a name the code page cannot hold: its row keeps a path that reaches the file, and Open
// Folder hands Explorer that file by its wide name.
TEST_F(TransferHistoryTest, AFileNamedOutsideTheCodePageOpensItsFolder)
{
    Start();
    wchar_t folder[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, host.Folder().c_str(), -1, folder, MAX_PATH);
    const std::wstring path = std::wstring(folder) + L"\u0444\u0430\u0439\u043b.bin";
    LoopbackSocket sender;
    const uint16_t port = sender.Bind(false);
    Whisper("Bob", "@!TCPXFER 127.0.0.1:" + std::to_string(port) + " report.bin");
    ASSERT_TRUE(RequestDialog());
    host.Fakes().AnswerFileDialog(path);
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    host.PumpMessages();
    ASSERT_EQ(Lines().size(), 1u);
    uint16_t listenPort = static_cast<uint16_t>(atoi(Lines()[0].c_str() + Lines()[0].rfind(':') + 1));
    ASSERT_TRUE(sender.Connect(listenPort));
    ASSERT_TRUE(sender.SendAll(WireNumber(3000)));
    ASSERT_EQ(sender.Receive(4).size(), 4u);
    ASSERT_TRUE(sender.SendAll(SeededBytes(3000, 4)));
    ASSERT_TRUE(host.PumpUntil([] { return FindTransferWindow("Finished downloading.").Window != nullptr; }));

    HWND window = OpenTransfers();
    ASSERT_TRUE(window);
    ASSERT_EQ(Rows(window).size(), 1u);
    EXPECT_EQ(Rows(window)[0][5], "Finished");
    ClickButton(window, IDC_TRANSFER_LIST_FOLDER);
    EXPECT_TRUE(host.MessageBoxes().empty()) << host.MessageBoxes()[0].Text;
    ASSERT_EQ(host.ShellCalls().size(), 1u);
    const std::wstring parameters = host.ShellCalls()[0].WideParameters;
    const std::wstring prefix = L"/select,\"";
    ASSERT_EQ(parameters.rfind(prefix, 0), 0u);
    ASSERT_EQ(parameters.back(), L'"');
    const std::wstring given = parameters.substr(prefix.size(), parameters.size() - prefix.size() - 1);
    wchar_t full[MAX_PATH] = {};
    ASSERT_NE(GetLongPathNameW(given.c_str(), full, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(full), path);
}

} // namespace
