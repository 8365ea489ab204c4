// Search History: every whisper log searched from the buddy list, the matches listed as the logs are read, each
// log read once, a log without line ends, a search cancelled half-way and a match opened.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "harness/ImportPatch.h"
#include "res/resource.h"

using namespace buddies;

namespace {

// Every byte the module's ReadFile calls deliver.
uint64_t BytesRead;

BOOL WINAPI CountingReadFile(HANDLE file, void *buffer, DWORD size, DWORD *read, OVERLAPPED *overlapped)
{
    BOOL ok = ReadFile(file, buffer, size, read, overlapped);
    if (ok && read)
        BytesRead += *read;
    return ok;
}

const char HEADER[] = "Tolvaris Whisper Log---------------";

struct Row {
    std::string Player, Session, Line;
    bool operator==(const Row &other) const
    {
        return Player == other.Player && Session == other.Session && Line == other.Line;
    }
};

std::ostream &operator<<(std::ostream &out, const Row &row)
{
    return out << "{" << row.Player << " | " << row.Session << " | " << row.Line << "}";
}

class SearchHistory : public harness::ModuleTest {
protected:
    void Open()
    {
        host.BeforeOnLoad = [](HMODULE module) {
            harness::PatchImport(module, "kernel32.dll", "ReadFile", reinterpret_cast<void *>(CountingReadFile));
        };
        ASSERT_NO_FATAL_FAILURE(OpenList(host, {{"Friends", {{"Marrowen"}}}}));
    }
    // Ctrl+Shift+F in the tree.
    void OpenByKeys()
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0x80;
        SetKeyboardState(keys);
        SendMessageA(ListTree(), WM_KEYDOWN, 'F', 0);
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        dialog = VisibleDialog("Search History");
        ASSERT_NE(dialog, nullptr);
    }
    void Search(const std::string &text)
    {
        HWND box = GetDlgItem(dialog, IDC_SEARCH_TEXT);
        SetWindowTextA(box, text.c_str());
        BytesRead = 0;
        SendMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
    }
    std::string Status()
    {
        char text[256] = {};
        GetDlgItemTextA(dialog, IDC_SEARCH_STATUS, text, sizeof text);
        return text;
    }
    // Lets the slices run, posted and timed, until the search has ended.
    bool RunToEnd()
    {
        for (int turn = 0; turn < 2000; ++turn) {
            if (Status().compare(0, 10, "Searching:") != 0)
                return true;
            host.PumpMessages();
            host.Advance(10);
        }
        return false;
    }
    HWND List() { return GetDlgItem(dialog, IDC_SEARCH_RESULTS); }
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        int count = static_cast<int>(SendMessageA(List(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            Row row;
            for (int column = 0; column < 3; ++column) {
                char text[512] = {};
                LVITEMA item = {};
                item.iSubItem = column;
                item.pszText = text;
                item.cchTextMax = sizeof text;
                SendMessageA(List(), LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
                (column == 0 ? row.Player : column == 1 ? row.Session : row.Line) = text;
            }
            rows.push_back(row);
        }
        return rows;
    }
    void Choose(int index)
    {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(List(), LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
    }
    HWND dialog = nullptr;
};

TEST_F(SearchHistory, FindsInEveryLogInAnyCaseAndReadsEachOnce)
{
    // Old Tam's log has no line ends at all: a header and 3 MB of one line, the match far inside it.
    std::string long_line = std::string(HEADER) + std::string(3 * 1024 * 1024, '.');
    long_line.replace(2 * 1024 * 1024, 19, "Old Tam:  HARBOUR!!");
    const std::string marrowen = std::string(HEADER) +
                                 "\r\nSession started Friday 18/12/2026 9:05\r\n"
                                 "Marrowen:  the harbour is closed\r\n"
                                 "[ harbour? ]\r\n"
                                 "\r\nSession started Monday 21/12/2026 10:00\r\n"
                                 "Marrowen:  nothing\r\n";
    host.PutFile("Marrowen_log.txt", marrowen);
    host.PutFile("Old Tam_log.txt", long_line);
    host.PutFile("Kestrel_log.txt", std::string(HEADER) + "\r\nSession started Friday 18/12/2026 9:05\r\nhi\r\n");
    host.PutFile("harbour notes.txt", "harbour harbour");
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(OpenByKeys());

    Search("Harbour");
    // The first slice runs at once: the first matches are listed before any other message is handled.
    EXPECT_GE(Rows().size(), 1u);
    ASSERT_TRUE(RunToEnd()) << Status();
    const std::vector<Row> expected = {
        {"Marrowen", "Friday 18/12/2026 9:05", "Marrowen:  the harbour is closed"},
        {"Marrowen", "Friday 18/12/2026 9:05", "[ harbour? ]"},
        {"Old Tam", "", "..." + std::string(90, '.') + "Old Tam:  HARBOUR!!" + std::string(191, '.') + "..."},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Status(), "3 matches in 3 logs.");
    EXPECT_EQ(BytesRead, marrowen.size() + long_line.size() + host.ReadFile("Kestrel_log.txt").size());

    // Down in the box goes to the first match; Enter on a match opens that player's log, as View History does;
    // so does a double-click. The keys come through the host's loop, which gives dialogs their dialog keys.
    PostMessageA(GetDlgItem(dialog, IDC_SEARCH_TEXT), WM_KEYDOWN, VK_DOWN, 0);
    host.PumpMessages();
    EXPECT_EQ(GetFocus(), List());
    EXPECT_EQ(SendMessageA(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    Choose(2);
    PostMessageA(List(), WM_KEYDOWN, VK_RETURN, 0);
    host.PumpMessages();
    ASSERT_EQ(host.ShellCalls().size(), 1u);
    EXPECT_EQ(host.ShellCalls()[0].Verb, "open");
    EXPECT_EQ(host.ShellCalls()[0].File, host.PathOf("Old Tam_log.txt"));
    EXPECT_EQ(host.ShellCalls()[0].Directory, "C:\\");
    RECT item = {LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageA(List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)));
    SendMessageA(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(item.left + 20, (item.top + item.bottom) / 2));
    host.PumpMessages();
    ASSERT_EQ(host.ShellCalls().size(), 2u);
    EXPECT_EQ(host.ShellCalls()[1].File, host.PathOf("Marrowen_log.txt"));

    // The File menu's command brings the same window forward; a search for nothing lists nothing.
    SendMessageA(ListWindow(), WM_COMMAND, IDM_SEARCH_HISTORY, 0);
    EXPECT_EQ(VisibleDialog("Search History"), dialog);
    Search("zebra");
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Status(), "No matches in 3 logs.");
}

TEST_F(SearchHistory, CancelledHalfWayReadsNoFurther)
{
    // Six logs of 5 MB, a match at the start of each megabyte.
    const size_t megabyte = 1024 * 1024;
    std::string log = std::string(HEADER) + "\r\nSession started Friday 18/12/2026 9:05\r\n";
    const std::string line = "Marrowen:  " + std::string(80, 'x') + "\r\n";
    for (size_t end = megabyte; end <= 5 * megabyte; end += megabyte) {
        log += "Marrowen:  the harbour\r\n";
        while (log.size() < end)
            log += line;
    }
    const char *const players[] = {"A", "B", "C", "D", "E", "F"};
    for (const char *player : players)
        host.PutFile(std::string(player) + "_log.txt", log);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(OpenByKeys());

    // While a key waits in the queue, the next slice waits for its timer, behind the key.
    host.Fakes().QueueStatus = QS_KEY;
    Search("HARBOUR");
    ASSERT_EQ(Status().compare(0, 10, "Searching:"), 0) << Status();
    EXPECT_GE(Rows().size(), 1u);
    const uint64_t firstSlice = BytesRead;
    host.PumpMessages();
    EXPECT_EQ(BytesRead, firstSlice);
    host.Advance(10);
    EXPECT_GT(BytesRead, firstSlice);
    const size_t shown = Rows().size();
    const uint64_t readBeforeCancel = BytesRead;
    EXPECT_LT(readBeforeCancel, 6 * log.size());

    SendMessageA(GetDlgItem(dialog, IDC_SEARCH_CANCEL), BM_CLICK, 0, 0);
    const std::string cancelled = Status();
    EXPECT_EQ(cancelled.compare(0, 10, "Cancelled:"), 0) << cancelled;
    EXPECT_NE(cancelled.find(" of 6 logs."), std::string::npos) << cancelled;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SEARCH_CANCEL)));
    for (int turn = 0; turn < 50; ++turn) {
        host.PumpMessages();
        host.Advance(10);
    }
    EXPECT_EQ(BytesRead, readBeforeCancel);
    EXPECT_EQ(Status(), cancelled);
    EXPECT_GE(Rows().size(), shown);
    EXPECT_LT(Rows().size(), 6u * 5);

    // The same search again, nothing waiting in the queue, runs to the end and reads every log once.
    host.Fakes().QueueStatus = 0;
    Search("harbour");
    ASSERT_TRUE(RunToEnd()) << Status();
    EXPECT_EQ(Rows().size(), 6u * 5);
    EXPECT_EQ(Status(), "30 matches in 6 logs.");
    EXPECT_EQ(BytesRead, 6 * log.size());
}

// Beside a list on the left monitor of two, near that monitor's right edge: the window opens on the list's
// monitor, to the list's left, never across onto the primary one.
TEST_F(SearchHistory, OpensOnTheMonitorTheListStandsOn)
{
    const RECT leftWork = {-1280, -200, 0, 824};
    host.Fakes().Monitors = {{{0, 0, 1024, 768}, {0, 0, 1024, 738}}, {leftWork, leftWork}};
    ASSERT_NO_FATAL_FAILURE(Open());
    SetWindowPos(ListWindow(), nullptr, -300, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT list;
    GetWindowRect(ListWindow(), &list);
    ASSERT_NO_FATAL_FAILURE(OpenByKeys());
    RECT placed;
    GetWindowRect(dialog, &placed);
    EXPECT_EQ(placed.right, list.left);
    EXPECT_EQ(placed.top, list.top);
    EXPECT_TRUE(placed.left >= leftWork.left && placed.right <= leftWork.right) << placed.left << "," << placed.right;
}

} // namespace
