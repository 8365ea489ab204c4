// The settings dialog: what it shows, the checks on OK with their messages, every option stored and saved, the
// topmost options applied to the open windows, the folder browser and the rebuilt tree.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "model/DataCodec.h"
#include "transfer/Transfer.h"

using namespace buddies;

namespace {

const char TITLE[] = "Tolvaris Settings";
const int IDC_CYCLE_DELAY = 1014;
const int IDC_NAME_DELAY = 1017;
const int IDC_LOG_DIRECTORY = 1018;
const int IDC_BROWSE = 1019;
const int IDC_IM_WINDOWS_ON_TOP = 1016;
const int IDC_BUDDY_LIST_ON_TOP = 1015;
const int IDC_TRANSFERS_ON_TOP = 1033;
const int IDC_IM_POP_TO_FRONT = 1032;
const int IDC_IM_POP_FOCUS = 1042;
const int IDC_HIDE_OFFLINE_BUDDIES = 1054;

const char NAME_DELAY_TOO_LONG[] = "Please enter a delay between names that's 65536 or below.";
const char NO_LOG_DIRECTORY[] = "Please choose a logging directory.";

// Each option's box, as the user reads it in the dialog.
const struct {
    int Id;
    uint32_t Bit;
} OPTION_BOXES[] = {
    {1010, SETTING_LOG_IM_WHISPERS},         {1011, SETTING_FORCE_WHISPERS_INTO_IMS},
    {1012, SETTING_HIDE_IM_WHISPERS},        {1013, SETTING_ONLINE_NOTIFICATIONS},
    {1015, SETTING_BUDDY_LIST_ON_TOP},       {1016, SETTING_IM_WINDOWS_ON_TOP},
    {1033, SETTING_TRANSFERS_ON_TOP},        {1032, SETTING_IM_POP_TO_FRONT},
    {1042, SETTING_IM_POP_FOCUS},            {1034, SETTING_SORT_BY_STATUS},
    {1035, SETTING_AUTO_DECLINE_TRANSFERS},  {1036, SETTING_HIDE_TRANSFER_TALK},
    {1053, SETTING_FORCE_REQUESTS_INTO_IMS}, {1043, SETTING_AUTO_ACTIVATE},
    {1054, SETTING_HIDE_OFFLINE_BUDDIES},
};

bool IsTopmost(HWND window)
{
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Earlier in the z-order, that is in front.
bool IsInFrontOf(HWND window, HWND other)
{
    for (HWND next = GetWindow(window, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT))
        if (next == other)
            return true;
    return false;
}

std::string FieldText(HWND dialog, int id)
{
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// A click as the user gives it: the box changes and tells its dialog.
void ClickBox(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Transfer records with windows of their own, put into the module's two transfer lists for as long as the test
// runs. The records are the test's: they are taken out again before the module is unloaded.
class PlantedTransfers {
public:
    PlantedTransfers(harness::TestHost &host, int outgoing, int incoming)
    {
        lists_[0] = static_cast<LinkedList<Transfer> *>(ModuleFunction(host.Module(), "_OutgoingTransfers"));
        lists_[1] = static_cast<LinkedList<Transfer> *>(ModuleFunction(host.Module(), "_IncomingTransfers"));
        for (int list = 0; list < 2; ++list) {
            if (!lists_[list])
                continue;
            for (int i = 0; i < (list == 0 ? outgoing : incoming); ++i) {
                HWND window = CreateWindowExA(0, "STATIC", "File Transfer", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10 + 30 * i,
                                              10, 200, 80, nullptr, nullptr, nullptr, nullptr);
                Transfer *record = new Transfer();
                record->Window = window;
                records_.push_back(record);
                lists_[list]->Append(record);
                Windows.push_back(window);
            }
        }
    }
    ~PlantedTransfers()
    {
        for (LinkedList<Transfer> *list : lists_) {
            if (!list)
                continue;
            for (ListNode<Transfer> *node = list->Head; node;) {
                ListNode<Transfer> *next = node->Next;
                delete node;
                node = next;
            }
            list->Head = list->Tail = nullptr;
            list->Count = 0;
        }
        for (Transfer *record : records_) {
            DestroyWindow(record->Window);
            delete record;
        }
    }
    bool Planted() const { return lists_[0] && lists_[1]; }
    std::vector<HWND> Windows;

private:
    LinkedList<Transfer> *lists_[2] = {};
    std::vector<Transfer *> records_;
};

class SettingsDialogTest : public harness::ModuleTest {
protected:
    // Loads the module with this data file, opens the buddy list and its settings dialog.
    void Open(DataModel model)
    {
        saved_ = model;
        std::vector<uint8_t> bytes =
            EncodeDataFile(model, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
        host.PutFile("data.oye", std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(host.Load());
        host.Beckon();
        ASSERT_NE(ListWindow(), nullptr);
        dialog = PressSettings();
        ASSERT_NE(dialog, nullptr);
    }

    // The data file of a first start without AutoActivate, holding groups.
    DataModel Model(const std::vector<GroupRow> &groups = {{"Friends", {{"Ann"}, {"Bob"}}}})
    {
        DataModel model = DefaultDataModel(host.Folder().c_str());
        model.Flags &= ~SETTING_AUTO_ACTIVATE;
        AddGroupRows(model, groups);
        return model;
    }

    HWND PressSettings()
    {
        SendMessageA(ListButton("Settings"), BM_CLICK, 0, 0);
        return VisibleDialog(TITLE);
    }

    void PressOk() { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

    bool DialogOpen() { return VisibleDialog(TITLE) != nullptr; }

    // The file as the module last wrote it; the model it was loaded from when it wrote nothing.
    DataModel Saved()
    {
        DataModel model;
        EXPECT_TRUE(ReadDataFile(host, model));
        return model;
    }

    int16_t StoredNameDelay()
    {
        std::string bytes = host.ReadFile("data.oye");
        int16_t delay = -1;
        if (bytes.size() >= 26)
            memcpy(&delay, bytes.data() + 24, sizeof delay);
        return delay;
    }

    bool FileUnchanged()
    {
        std::vector<uint8_t> bytes =
            EncodeDataFile(saved_, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
        return host.ReadFile("data.oye") == std::string(bytes.begin(), bytes.end());
    }

    HWND dialog = nullptr;

private:
    DataModel saved_;
};

} // namespace

// ---- What the dialog shows, and every option stored and saved ----

TEST_F(SettingsDialogTest, ShowsEveryOptionAndSavesWhatTheBoxesSay)
{
    // Every other option on, pop-to-front among them so that its focus box can be read too.
    DataModel model = Model();
    model.Flags = SETTING_LOG_IM_WHISPERS | SETTING_HIDE_IM_WHISPERS | SETTING_BUDDY_LIST_ON_TOP |
                  SETTING_TRANSFERS_ON_TOP | SETTING_IM_POP_TO_FRONT | SETTING_SORT_BY_STATUS |
                  SETTING_HIDE_TRANSFER_TALK | SETTING_AUTO_ACTIVATE | SETTING_HIDE_OFFLINE_BUDDIES;
    model.NameDelayMs = 1234;
    model.CycleDelayMs = 4000000000u;
    model.LogDirectory = "C:\\logs here";
    ASSERT_NO_FATAL_FAILURE(Open(model));

    for (const auto &box : OPTION_BOXES)
        EXPECT_EQ(harness::IsChecked(GetDlgItem(dialog, box.Id)), (model.Flags & box.Bit) != 0) << box.Id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_IM_POP_FOCUS)));
    EXPECT_EQ(FieldText(dialog, IDC_NAME_DELAY), "1234");
    EXPECT_EQ(FieldText(dialog, IDC_CYCLE_DELAY), "4000000000");
    EXPECT_EQ(FieldText(dialog, IDC_LOG_DIRECTORY), "C:\\logs here");

    // Every box turned over (the focus box while pop-to-front is still on), new delays: OK saves all of it.
    ClickBox(dialog, IDC_IM_POP_FOCUS);
    for (const auto &box : OPTION_BOXES)
        if (box.Id != IDC_IM_POP_FOCUS && box.Id != IDC_IM_POP_TO_FRONT)
            ClickBox(dialog, box.Id);
    SetDlgItemTextA(dialog, IDC_NAME_DELAY, "250");
    SetDlgItemTextA(dialog, IDC_CYCLE_DELAY, "9000");
    PressOk();
    EXPECT_FALSE(DialogOpen());
    EXPECT_TRUE(host.MessageBoxes().empty());

    DataModel expected = model;
    expected.Flags = (SETTING_ALL_BITS & ~model.Flags) | SETTING_IM_POP_TO_FRONT;
    expected.NameDelayMs = 250;
    expected.CycleDelayMs = 9000;
    // Read back byte for byte: the window's rectangle is whatever the open list has now.
    DataModel saved = Saved();
    expected.Left = saved.Left;
    expected.Top = saved.Top;
    expected.Right = saved.Right;
    expected.Bottom = saved.Bottom;
    std::vector<uint8_t> bytes =
        EncodeDataFile(expected, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
    EXPECT_EQ(host.ReadFile("data.oye"), std::string(bytes.begin(), bytes.end()));

    // Opened again, it shows what was stored.
    dialog = PressSettings();
    ASSERT_NE(dialog, nullptr);
    for (const auto &box : OPTION_BOXES)
        EXPECT_EQ(harness::IsChecked(GetDlgItem(dialog, box.Id)), (expected.Flags & box.Bit) != 0) << box.Id;
    EXPECT_EQ(FieldText(dialog, IDC_NAME_DELAY), "250");
}

TEST_F(SettingsDialogTest, FocusForPoppedImsFollowsPopToFront)
{
    // Stored on without pop-to-front: shown disabled and unchecked, and accepting stores it off.
    DataModel model = Model();
    model.Flags |= SETTING_IM_POP_FOCUS;
    model.Flags &= ~SETTING_IM_POP_TO_FRONT;
    ASSERT_NO_FATAL_FAILURE(Open(model));
    HWND focus = GetDlgItem(dialog, IDC_IM_POP_FOCUS);
    EXPECT_FALSE(IsWindowEnabled(focus));
    EXPECT_FALSE(harness::IsChecked(focus));
    PressOk();
    EXPECT_EQ(Saved().Flags & (SETTING_IM_POP_FOCUS | SETTING_IM_POP_TO_FRONT), 0u);

    // Pop-to-front on enables the box; off again unchecks and disables it at once, and OK keeps it off.
    dialog = PressSettings();
    ASSERT_NE(dialog, nullptr);
    focus = GetDlgItem(dialog, IDC_IM_POP_FOCUS);
    ClickBox(dialog, IDC_IM_POP_TO_FRONT);
    EXPECT_TRUE(IsWindowEnabled(focus));
    EXPECT_FALSE(harness::IsChecked(focus));
    ClickBox(dialog, IDC_IM_POP_FOCUS);
    EXPECT_TRUE(harness::IsChecked(focus));
    ClickBox(dialog, IDC_IM_POP_TO_FRONT);
    EXPECT_FALSE(IsWindowEnabled(focus));
    EXPECT_FALSE(harness::IsChecked(focus));
    PressOk();
    EXPECT_EQ(Saved().Flags & (SETTING_IM_POP_FOCUS | SETTING_IM_POP_TO_FRONT), 0u);
}

// ---- The delays ----

struct DelayCase {
    const char *NameDelay;
    const char *CycleDelay;
    bool Closes;
    const char *Message;    // null for none
    int16_t SavedNameDelay; // when it closes
    uint32_t SavedCycleDelay;
};

class SettingsDelay : public SettingsDialogTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(SettingsDelay, IsCheckedAndStored)
{
    const DelayCase &c = GetParam();
    DataModel model = Model();
    model.NameDelayMs = 1000;
    model.CycleDelayMs = 5000;
    ASSERT_NO_FATAL_FAILURE(Open(model));
    ClickBox(dialog, IDC_HIDE_OFFLINE_BUDDIES);
    SetDlgItemTextA(dialog, IDC_NAME_DELAY, c.NameDelay);
    SetDlgItemTextA(dialog, IDC_CYCLE_DELAY, c.CycleDelay);
    PressOk();

    EXPECT_EQ(!DialogOpen(), c.Closes);
    if (c.Message) {
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        const harness::MessageBoxCall &box = host.MessageBoxes()[0];
        EXPECT_EQ(box.Text, c.Message);
        EXPECT_EQ(box.Caption, "Not so fast.");
        EXPECT_EQ(box.Owner, dialog);
        EXPECT_EQ(box.Buttons(), static_cast<UINT>(MB_OK));
    } else {
        EXPECT_TRUE(host.MessageBoxes().empty());
    }
    if (!c.Closes) {
        // Nothing stored, nothing saved, nothing rebuilt.
        EXPECT_TRUE(FileUnchanged());
        EXPECT_EQ(BuddyLabels("Friends (0/2)"), (std::vector<std::string>{"Ann", "Bob"}));
        return;
    }
    // As written: a stored 0 would only read back as 750 at the next load.
    EXPECT_EQ(StoredNameDelay(), c.SavedNameDelay);
    DataModel saved = Saved();
    EXPECT_EQ(saved.CycleDelayMs, c.SavedCycleDelay);
    EXPECT_NE(saved.Flags & SETTING_HIDE_OFFLINE_BUDDIES, 0u);
}

// The box's tip tells what becomes of the longest name delays.
TEST_F(SettingsDialogTest, TheNameDelayBoxTellsWhatLongDelaysBecome)
{
    ASSERT_NO_FATAL_FAILURE(Open(Model()));
    HWND box = GetDlgItem(dialog, IDC_NAME_DELAY);
    std::string tip;
    for (HWND tips : harness::TopLevelWindows(TOOLTIPS_CLASSA)) {
        if (GetWindow(tips, GW_OWNER) != dialog)
            continue;
        char text[256] = {};
        TOOLINFOA tool = {};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.hwnd = dialog;
        tool.uId = reinterpret_cast<UINT_PTR>(box);
        tool.lpszText = text;
        SendMessageA(tips, TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
        tip = text;
    }
    EXPECT_EQ(tip, "Delays from 32768 to 65536 ms are kept as 32767 ms.");
}

// Name delays from 32768 up do not fit the stored value and are kept as the longest one it holds.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsDelay,
                         ::testing::Values(DelayCase{"65537", "7000", false, NAME_DELAY_TOO_LONG, 0, 0},
                                           DelayCase{"99999999999", "7000", false, NAME_DELAY_TOO_LONG, 0, 0},
                                           DelayCase{"", "7000", false, nullptr, 0, 0},
                                           DelayCase{"65536", "7000", true, nullptr, 32767, 7000},
                                           DelayCase{"32768", "7000", true, nullptr, 32767, 7000},
                                           DelayCase{"32767", "7000", true, nullptr, 32767, 7000},
                                           DelayCase{"0", "0", true, nullptr, 0, 0},
                                           DelayCase{"1500", "", true, nullptr, 1500, 5000},
                                           DelayCase{"1500", "4294967295", true, nullptr, 1500, 4294967295u}));

TEST_F(SettingsDialogTest, AnEmptyLogDirectoryIsRefusedAfterTheNameDelayWasStored)
{
    DataModel model = Model();
    model.HasLogDirectory = true;
    model.LogDirectory = "";
    ASSERT_NO_FATAL_FAILURE(Open(model));
    EXPECT_EQ(FieldText(dialog, IDC_LOG_DIRECTORY), "");
    SetDlgItemTextA(dialog, IDC_NAME_DELAY, "2500");
    ClickBox(dialog, IDC_HIDE_OFFLINE_BUDDIES);
    PressOk();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, NO_LOG_DIRECTORY);
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Not so fast.");
    EXPECT_EQ(host.MessageBoxes()[0].Buttons(), static_cast<UINT>(MB_OK));
    EXPECT_TRUE(DialogOpen());
    EXPECT_TRUE(FileUnchanged());

    // The name delay is in force already; the boxes were not taken.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_FALSE(DialogOpen());
    dialog = PressSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, IDC_NAME_DELAY), "2500");
    EXPECT_FALSE(harness::IsChecked(GetDlgItem(dialog, IDC_HIDE_OFFLINE_BUDDIES)));
}

// ---- The folder browser ----

TEST_F(SettingsDialogTest, TheBrowserFillsTheLogDirectoryOnlyWithARealFolder)
{
    ASSERT_NO_FATAL_FAILURE(Open(Model()));
    const std::string before = FieldText(dialog, IDC_LOG_DIRECTORY);
    ASSERT_FALSE(before.empty());
    host.Fakes().AnswerVirtualFolder();
    host.Fakes().CancelFolder();
    host.Fakes().AnswerFolder(host.Folder());
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), 0);
        shown.push_back(FieldText(dialog, IDC_LOG_DIRECTORY));
    }
    std::string chosen = host.Folder();
    chosen.pop_back(); // the shell gives a folder without its trailing backslash
    EXPECT_EQ(shown, (std::vector<std::string>{before, before, chosen}));
    ASSERT_EQ(host.FolderBrowses().size(), 3u);
    for (const harness::FolderBrowseCall &call : host.FolderBrowses()) {
        EXPECT_EQ(call.Owner, dialog);
        EXPECT_EQ(call.Title, "Pick a Logging Directory");
        EXPECT_EQ(call.Flags, 0u);
        EXPECT_TRUE(call.RootIsDesktop);
    }
    // Nothing is taken before OK.
    EXPECT_TRUE(FileUnchanged());
    PressOk();
    EXPECT_EQ(Saved().LogDirectory, chosen);
}

// ---- Topmost windows ----

struct TopmostCase {
    int Box;
    const char *Kind; // which windows the box is about
};

class SettingsTopmost : public SettingsDialogTest, public ::testing::WithParamInterface<TopmostCase> {
protected:
    // The dialog open over a list with no window on top, the module switched on and connected.
    void OpenWithNothingOnTop()
    {
        DataModel model = Model();
        model.Flags &= ~(SETTING_BUDDY_LIST_ON_TOP | SETTING_IM_WINDOWS_ON_TOP | SETTING_TRANSFERS_ON_TOP);
        ASSERT_NO_FATAL_FAILURE(Open(model));
        host.Activate(true);
        host.Connect();
    }
};

TEST_P(SettingsTopmost, AppliesAtOnceToTheOpenWindowsOfItsKindOnly)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithNothingOnTop());
    host.Command(CMD_OPEN_IM, "Ann");
    host.Command(CMD_OPEN_IM, "Bob");
    PlantedTransfers transfers(host, 1, 1);
    ASSERT_TRUE(transfers.Planted());

    auto windowsOf = [&](const std::string &kind) {
        if (kind == "transfer")
            return transfers.Windows;
        if (kind == "im")
            return harness::TopLevelWindows("TL_IMClass");
        return std::vector<HWND>{ListWindow()};
    };
    ASSERT_EQ(windowsOf("im").size(), 2u);
    const std::string kinds[] = {"list", "im", "transfer"};
    // The windows the module's windows own (tooltips among them) stay theirs through every change.
    std::vector<std::pair<HWND, HWND>> owned;
    for (HWND window : harness::TopLevelWindows())
        if (HWND owner = GetWindow(window, GW_OWNER))
            owned.push_back({window, owner});
    ASSERT_FALSE(owned.empty());
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "checked" : "unchecked");
        ClickBox(dialog, GetParam().Box);
        PressOk();
        ASSERT_FALSE(DialogOpen());
        for (const std::string &kind : kinds)
            for (HWND window : windowsOf(kind))
                EXPECT_EQ(IsTopmost(window), on && kind == GetParam().Kind) << kind;
        for (const auto &pair : owned) {
            if (IsWindow(pair.first)) {
                EXPECT_EQ(GetWindow(pair.first, GW_OWNER), pair.second);
            }
        }
        dialog = PressSettings();
        ASSERT_NE(dialog, nullptr);
    }
}

// The dialogs a window owns come up with it and, when the option is turned off, come down with it again: an Add
// Group or Add Buddy dialog left open must not float above every program from then on.
TEST_P(SettingsTopmost, TheDialogsTheWindowsOwnFollowThemBothWays)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithNothingOnTop());
    host.Command(CMD_OPEN_IM, "Ann");
    std::vector<HWND> ims = harness::TopLevelWindows("TL_IMClass");
    ASSERT_EQ(ims.size(), 1u);
    PlantedTransfers transfers(host, 1, 0);
    ASSERT_TRUE(transfers.Planted());

    SendMessageA(ListButton("+Group"), BM_CLICK, 0, 0);
    HWND addGroup = VisibleDialog("Add Group");
    SendMessageA(FindWindowExA(ims[0], nullptr, "BUTTON", "Add Buddy"), BM_CLICK, 0, 0);
    HWND addBuddy = VisibleDialog("Add Buddy");
    // A transfer window owns no dialog of the module's while it runs; one of the test's stands in.
    HWND transferOwned = CreateWindowExA(0, "STATIC", "Owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 120, 60,
                                         transfers.Windows[0], nullptr, nullptr, nullptr);
    ASSERT_NE(addGroup, nullptr);
    ASSERT_NE(addBuddy, nullptr);
    ASSERT_NE(transferOwned, nullptr);
    ASSERT_EQ(harness::Owner(addGroup), ListWindow());
    ASSERT_EQ(harness::Owner(addBuddy), ims[0]);
    const std::pair<std::string, HWND> owned[] = {{"list", addGroup}, {"im", addBuddy}, {"transfer", transferOwned}};

    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "checked" : "unchecked");
        ClickBox(dialog, GetParam().Box);
        PressOk();
        ASSERT_FALSE(DialogOpen());
        for (const auto &pair : owned) {
            EXPECT_EQ(IsTopmost(pair.second), on && pair.first == GetParam().Kind) << pair.first;
            // Still in front of the window that owns it, as an owned window always is.
            EXPECT_TRUE(IsInFrontOf(pair.second, harness::Owner(pair.second))) << pair.first;
        }
        EXPECT_EQ(harness::Owner(addGroup), ListWindow());
        EXPECT_EQ(harness::Owner(addBuddy), ims[0]);
        dialog = PressSettings();
        ASSERT_NE(dialog, nullptr);
    }
    DestroyWindow(transferOwned);
}

INSTANTIATE_TEST_SUITE_P(Options, SettingsTopmost,
                         ::testing::Values(TopmostCase{IDC_TRANSFERS_ON_TOP, "transfer"},
                                           TopmostCase{IDC_IM_WINDOWS_ON_TOP, "im"},
                                           TopmostCase{IDC_BUDDY_LIST_ON_TOP, "list"}));

TEST_F(SettingsDialogTest, AnOptionLeftAsItWasTouchesNoWindow)
{
    DataModel model = Model();
    model.Flags |= SETTING_IM_WINDOWS_ON_TOP | SETTING_TRANSFERS_ON_TOP;
    model.Flags &= ~SETTING_BUDDY_LIST_ON_TOP;
    ASSERT_NO_FATAL_FAILURE(Open(model));
    host.Activate(true);
    host.Connect();
    host.Command(CMD_OPEN_IM, "Ann");
    PlantedTransfers transfers(host, 1, 0);
    ASSERT_TRUE(transfers.Planted());
    std::vector<HWND> ims = harness::TopLevelWindows("TL_IMClass");
    ASSERT_EQ(ims.size(), 1u);
    ASSERT_TRUE(IsTopmost(ims[0]));
    // Out of step with their options, so that any change made to them shows.
    SetWindowPos(ims[0], HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ClickBox(dialog, IDC_HIDE_OFFLINE_BUDDIES);
    PressOk();
    ASSERT_FALSE(DialogOpen());
    EXPECT_FALSE(IsTopmost(ims[0]));
    EXPECT_FALSE(IsTopmost(transfers.Windows[0]));
}

// ---- The rebuilt tree ----

TEST_F(SettingsDialogTest, HidingOfflineBuddiesRebuildsTheTreeWithOnlineOnes)
{
    ASSERT_NO_FATAL_FAILURE(Open(Model({{"Friends", {{"Ann"}, {"Bob"}, {"Cy"}}}, {"Work", {{"Dee"}}}})));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_NO_FATAL_FAILURE(SetOnline(host, {"Bob", "Cy"}));
    dialog = PressSettings();
    ASSERT_NE(dialog, nullptr);
    ClickBox(dialog, IDC_HIDE_OFFLINE_BUDDIES);
    PressOk();
    EXPECT_EQ(ShownItems(), (std::vector<ShownItem>{{0, "Friends (2/3)"}, {1, "Bob"}, {1, "Cy"}, {0, "Work (0/1)"}}));
    EXPECT_EQ(TreeItemOf(BuddyNamed("Ann")), nullptr);
    EXPECT_EQ(TreeItemOf(BuddyNamed("Dee")), nullptr);

    // Shown again: every buddy, online ones first.
    dialog = PressSettings();
    ASSERT_NE(dialog, nullptr);
    ClickBox(dialog, IDC_HIDE_OFFLINE_BUDDIES);
    PressOk();
    EXPECT_EQ(ShownItems(), (std::vector<ShownItem>{{0, "Friends (2/3)"}, {1, "Bob"}, {1, "Cy"}, {1, "Ann"},
                                                    {0, "Work (0/1)"}, {1, "Dee"}}));
    EXPECT_NE(TreeItemOf(BuddyNamed("Ann")), nullptr);
}

// ---- Closing without applying ----

TEST_F(SettingsDialogTest, TheSettingsCommandCancelAndTheCloseBoxCloseWithoutApplying)
{
    ASSERT_NO_FATAL_FAILURE(Open(Model()));
    const std::vector<std::string> closers = {"Settings button", "Config menu", "Cancel", "close box"};
    for (const std::string &closer : closers) {
        SCOPED_TRACE(closer);
        if (!dialog)
            dialog = PressSettings();
        ASSERT_NE(dialog, nullptr);
        ClickBox(dialog, IDC_HIDE_OFFLINE_BUDDIES);
        SetDlgItemTextA(dialog, IDC_NAME_DELAY, "77");
        if (closer == "Settings button")
            SendMessageA(ListButton("Settings"), BM_CLICK, 0, 0);
        else if (closer == "Config menu")
            SendMessageA(ListWindow(), WM_COMMAND, 40021, 0);
        else if (closer == "Cancel")
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        else
            SendMessageA(dialog, WM_CLOSE, 0, 0);
        host.PumpMessages(); // the close box's Cancel comes as a posted command
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_TRUE(FileUnchanged());
        EXPECT_EQ(BuddyLabels("Friends (0/2)"), (std::vector<std::string>{"Ann", "Bob"}));
        dialog = nullptr;
    }
    dialog = PressSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(harness::IsChecked(GetDlgItem(dialog, IDC_HIDE_OFFLINE_BUDDIES)));
    EXPECT_EQ(FieldText(dialog, IDC_NAME_DELAY), "1000");
}

// ---- The texts the user reads ----

TEST_F(SettingsDialogTest, TheBoxesAndLabelsReadAsTheyShould)
{
    ASSERT_NO_FATAL_FAILURE(Open(Model()));
    const struct {
        int Id;
        const char *Text;
    } boxes[] = {
        {1010, "Log IM whispers"},
        {1011, "Force whispers into IMs"},
        {1012, "Hide IM whispers"},
        {1013, "Online/Offline Notifications"},
        {1015, "Buddy List \"Always On Top\""},
        {1016, "IM windows \"Always On Top\""},
        {1033, "File Transfers \"Always On Top\""},
        {1032, "IM windows pop to front"},
        {1042, "Give focus to popped IMs"},
        {1034, "Sort buddies by status"},
        {1035, "Auto-decline File Transfers"},
        {1036, "Hide File Transfer Talk"},
        {1053, "Force summons/joins into IMs"},
        {1043, "Auto-Activate Tolvaris"},
        {1054, "Hide offline buddies"},
    };
    for (const auto &box : boxes) {
        HWND control = GetDlgItem(dialog, box.Id);
        ASSERT_NE(control, nullptr) << box.Id;
        EXPECT_EQ(harness::WindowText(control), box.Text) << box.Id;
        EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX) << box.Id;
    }
    // The labels have no id of their own: they are read in the template's order.
    std::vector<std::string> labels;
    for (HWND label : harness::Children(dialog, "Static"))
        labels.push_back(harness::WindowText(label));
    EXPECT_EQ(labels, (std::vector<std::string>{"Delay after all names have been updated (in ms)",
                                                "Delay between each name (in ms)", "Store logs in this directory:"}));
}
