// data.oye on disk through the module: the first start, load and save, the moments a save happens, a damaged
// file kept and reported, and saves that fail without harming the old file, told to the user and tried again.
#include <windows.h>
#include <ctype.h>

#include <functional>
#include <ostream>
#include <string>

#include "DataFileBytes.h"
#include "SaveFailureBox.h"
#include "harness/Harness.h"
#include "harness/ImportPatch.h"
#include "model/Settings.h"
#include "res/resource.h"

using namespace datafile;

namespace {

const char DATA_FILE[] = "data.oye";
const char NEW_FILE[] = "data.oye.new";

class DataFile : public harness::ModuleTest {
protected:
    std::string FolderWithoutBackslash() const { return host.Folder().substr(0, host.Folder().size() - 1); }

    // Takes the data file away, so that a save afterwards is seen by the file being there again.
    void RemoveDataFile()
    {
        host.RemoveFile(DATA_FILE);
        ASSERT_FALSE(host.HasFile(DATA_FILE));
    }
};

// Two groups, a duplicate name across them, a name with '|', notes with and without, group flags, a window
// inside the screen and the option bits in a mixed pattern, AutoActivate (0x1000) off.
Bytes FullFile()
{
    Bytes file = GroupedHeader("TLDATAFILE2", 2, {300, 120, 180, 260}, 0x6B5A, -40, 12345);
    file.Str("Friends").U32(0x1).U32(3).Str("Some Player").Str("owes me 5 gold").Str("Quill").Str("");
    file.Str("Some|Player").Str("");
    file.Str("Guild").U32(0x2).U32(1).Str("quill").Str("the other one");
    file.Str("C:\\Logs\\Whispers");
    return file;
}

} // namespace

TEST_F(DataFile, FirstStartWritesTheSeededListWithTheDefaults)
{
    ASSERT_TRUE(host.Load());

    Bytes expected = GroupedHeader("TLDATAFILE2", 1, {250, 250, 150, 230}, DEFAULT_FLAGS, 1000, 5000);
    expected.Str("Hoi Polloi").U32(0).U32(1).Str("Marrowen").Str("");
    expected.Str(host.Folder());
    EXPECT_EQ(host.ReadFile(DATA_FILE), expected.Text());
    EXPECT_EQ(host.ActivateRequests(), 1u);
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_FALSE(host.HasFile(NEW_FILE));
}

TEST_F(DataFile, LoadThenSaveGivesBackEveryByte)
{
    host.PutFile(DATA_FILE, FullFile().Text());
    ASSERT_TRUE(host.Load());
    EXPECT_EQ(host.ActivateRequests(), 0u);
    RemoveDataFile();
    host.Unload();

    EXPECT_EQ(host.ReadFile(DATA_FILE), FullFile().Text());
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_FALSE(host.HasFile("data.oye.damaged"));
    EXPECT_FALSE(host.HasFile(NEW_FILE));
}

TEST_F(DataFile, SwitchingOffAndUnloadingSaveButSwitchingOnDoesNot)
{
    host.PutFile(DATA_FILE, FullFile().Text());
    ASSERT_TRUE(host.Load());
    RemoveDataFile();
    host.Activate(true);
    EXPECT_FALSE(host.HasFile(DATA_FILE));
    host.Activate(false);
    EXPECT_EQ(host.ReadFile(DATA_FILE), FullFile().Text());

    RemoveDataFile();
    host.Unload();
    EXPECT_EQ(host.ReadFile(DATA_FILE), FullFile().Text());
}

TEST_F(DataFile, AutoActivateDecidesWhetherTheHostIsAskedToSwitchOn)
{
    host.PutFile(DATA_FILE, GroupedHeader("TLDATAFILE2", 0, {}, DEFAULT_FLAGS & ~0x1000u).Text());
    ASSERT_TRUE(host.Load());
    EXPECT_EQ(host.ActivateRequests(), 0u);

    host.Unload();
    host.PutFile(DATA_FILE, GroupedHeader("TLDATAFILE2", 0, {}, 0x1000).Text());
    host.ClearRecords();
    ASSERT_TRUE(host.Load());
    EXPECT_EQ(host.ActivateRequests(), 1u);
}

TEST_F(DataFile, OldestFileStaysUntilTheFirstSaveWritesTheCurrentLayout)
{
    Bytes oldest = OldestHeader(3, 0x0123, 0, {40, 60, 100, 200}, 7000);
    oldest.Str("Marrowen").Str("").Str("Some Player").Str("C:\\Logs").U8(1);
    host.PutFile(DATA_FILE, oldest.Text());
    ASSERT_TRUE(host.Load());
    EXPECT_EQ(host.ActivateRequests(), 1u);
    EXPECT_EQ(host.ReadFile(DATA_FILE), oldest.Text());

    host.Unload();
    Bytes expected = GroupedHeader("TLDATAFILE2", 1, {40, 60, 150, 230}, 0x0123 | 0x1000 | 0x2000, 750, 7000);
    expected.Str("Hoi Polloi").U32(0).U32(2).Str("Marrowen").Str("").Str("Some Player").Str("");
    expected.Str("C:\\Logs");
    EXPECT_EQ(host.ReadFile(DATA_FILE), expected.Text());
}

TEST_F(DataFile, FileEndingAfterTheGroupsSavesTheModuleFolderWithoutBackslash)
{
    Bytes file = GroupedHeader("TLDATAFILE2", 1);
    file.Str("Friends").U32(0).U32(1).Str("Quill").Str("");
    host.PutFile(DATA_FILE, file.Text());
    ASSERT_TRUE(host.Load());
    host.Unload();

    Bytes expected = file;
    expected.Str(FolderWithoutBackslash());
    EXPECT_EQ(host.ReadFile(DATA_FILE), expected.Text());
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(DataFile, DamagedFileIsKeptBesideItAndTheUserToldOnce)
{
    Bytes damaged = GroupedHeader("TLDATAFILE2", 2);
    damaged.Str("Friends").U32(0x1).U32(1).Str("Quill").Str("a note");
    damaged.Str("Guild").U32(0).U32(3).Str("Some Pla");
    host.PutFile(DATA_FILE, damaged.Text());
    ASSERT_TRUE(host.Load());

    EXPECT_EQ(host.ReadFile("data.oye.damaged"), damaged.Text());
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const harness::MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Owner, host.HostWindow());
    EXPECT_EQ(box.Caption, "Tolvaris");
    EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_NE(box.Text.find(host.PathOf("data.oye.damaged")), std::string::npos) << box.Text;

    // What read soundly is saved again: the first group whole, the second without its cut-off buddy.
    host.Unload();
    Bytes expected = GroupedHeader("TLDATAFILE2", 2);
    expected.Str("Friends").U32(0x1).U32(1).Str("Quill").Str("a note");
    expected.Str("Guild").U32(0).U32(0).Str(FolderWithoutBackslash());
    EXPECT_EQ(host.ReadFile(DATA_FILE), expected.Text());
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
}

TEST_F(DataFile, EarlierDamagedCopyIsNotOverwritten)
{
    Bytes damaged = GroupedHeader("TLDATAFILE2", 7);
    host.PutFile("data.oye.damaged", "an earlier one");
    host.PutFile(DATA_FILE, damaged.Text());
    ASSERT_TRUE(host.Load());

    EXPECT_EQ(host.ReadFile("data.oye.damaged"), "an earlier one");
    EXPECT_EQ(host.ReadFile("data.oye.damaged2"), damaged.Text());
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Text.find(host.PathOf("data.oye.damaged2")), std::string::npos);
}

TEST_F(DataFile, FileTooShortForItsHeaderStartsAsAFirstStart)
{
    host.PutFile(DATA_FILE, "TLDATAFILE2 cut");
    ASSERT_TRUE(host.Load());

    EXPECT_EQ(host.ReadFile("data.oye.damaged"), "TLDATAFILE2 cut");
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    Bytes expected = GroupedHeader("TLDATAFILE2", 1, {250, 250, 150, 230});
    expected.Str("Hoi Polloi").U32(0).U32(1).Str("Marrowen").Str("").Str(host.Folder());
    EXPECT_EQ(host.ReadFile(DATA_FILE), expected.Text());
}

namespace {

decltype(&WriteFile) RealWriteFile;

// A disk that fills up: the first write of a save goes half through, then fails.
BOOL WINAPI HalfWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    RealWriteFile(file, bytes, count / 2, written, overlapped);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// A write that reports success but takes nothing, and sets no error code.
BOOL WINAPI EmptyWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED)
{
    *written = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Patches the module's WriteFile; what it returns puts the real one back while the module is loaded.
std::function<void()> PatchWriteFile(harness::TestHost &host, void *fake)
{
    RealWriteFile =
        reinterpret_cast<decltype(&WriteFile)>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteFile"));
    HMODULE module = host.Module();
    EXPECT_GT(harness::PatchImport(module, "kernel32.dll", "WriteFile", fake), 0);
    // Nothing to undo once the module is gone.
    return [&host, module] {
        if (host.Loaded())
            harness::PatchImport(module, "kernel32.dll", "WriteFile", reinterpret_cast<void *>(RealWriteFile));
    };
}

struct FailedSave {
    const char *What;
    // Makes the next save fail; returns what undoes it.
    std::function<std::function<void()>(harness::TestHost &)> Break;
};

void PrintTo(const FailedSave &save, std::ostream *out)
{
    *out << save.What;
}

class DataFileFailedSave : public DataFile, public testing::WithParamInterface<FailedSave> {};

const FailedSave FAILED_SAVES[] = {
    {"a write that fails half-way",
     [](harness::TestHost &host) { return PatchWriteFile(host, reinterpret_cast<void *>(HalfWriteFile)); }},
    {"a write that takes nothing and says nothing",
     [](harness::TestHost &host) { return PatchWriteFile(host, reinterpret_cast<void *>(EmptyWriteFile)); }},
    {"a new file that cannot be created",
     [](harness::TestHost &host) -> std::function<void()> {
         std::string path = host.PathOf(NEW_FILE);
         EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
         return [path] { RemoveDirectoryA(path.c_str()); };
     }},
    {"an old file that cannot be replaced",
     [](harness::TestHost &host) -> std::function<void()> {
         HANDLE held = CreateFileA(host.PathOf(DATA_FILE).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(held, INVALID_HANDLE_VALUE);
         return [held] { CloseHandle(held); };
     }},
};

void ExpectSaveFailureBox(const harness::MessageBoxCall &box, const std::string &path, const std::string &rest)
{
    savefailure::ExpectBox(box, "buddy list", path, rest);
}

using savefailure::KEPT;
using savefailure::LOST;

} // namespace

TEST_P(DataFileFailedSave, KeepsTheChangesSaysSoOnceAndWritesThemWhenTheFolderCanBeWritten)
{
    host.PutFile(DATA_FILE, FullFile().Text());
    ASSERT_TRUE(host.Load());
    std::function<void()> repair = GetParam().Break(host);

    // Adding a buddy saves; the failure is told once, the later failures of the same kind are not.
    host.Command(CMD_ADD_BUDDY, "New|Guy");
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    ExpectSaveFailureBox(host.MessageBoxes()[0], host.PathOf(DATA_FILE), KEPT);
    host.Command(CMD_ADD_BUDDY, "Other|Guy");
    host.Advance(60000);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    repair();
    EXPECT_EQ(host.ReadFile(DATA_FILE), FullFile().Text());
    EXPECT_FALSE(host.HasFile(NEW_FILE));

    // Once the folder can be written again, the module's own retry writes every change without a word.
    host.Advance(SAVE_RETRY_MS);
    std::string saved = host.ReadFile(DATA_FILE);
    EXPECT_NE(saved.find(std::string("New Guy\0", 8)), std::string::npos);
    EXPECT_NE(saved.find(std::string("Other Guy\0", 10)), std::string::npos);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);

    // After a save that worked, a new failure is told again; one at unload too, as the changes go with it.
    repair = GetParam().Break(host);
    host.Command(CMD_ADD_BUDDY, "Third|Guy");
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    ExpectSaveFailureBox(host.MessageBoxes()[1], host.PathOf(DATA_FILE), KEPT);
    host.Unload();
    repair();
    ASSERT_EQ(host.MessageBoxes().size(), 3u);
    ExpectSaveFailureBox(host.MessageBoxes()[2], host.PathOf(DATA_FILE), LOST);
    EXPECT_EQ(host.ReadFile(DATA_FILE).find("Third Guy"), std::string::npos);
    EXPECT_FALSE(host.HasFile(NEW_FILE));
}

// A first start in a folder that cannot be written: told once while loading, and the seeded list is written as
// soon as the folder can be, with no further change needed.
TEST_F(DataFile, AFirstStartThatCannotSaveIsToldAndSavedOnceTheFolderCanBeWritten)
{
    ASSERT_TRUE(CreateDirectoryA(host.PathOf(NEW_FILE).c_str(), nullptr));
    ASSERT_TRUE(host.Load());
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    ExpectSaveFailureBox(host.MessageBoxes()[0], host.PathOf(DATA_FILE), KEPT);
    EXPECT_FALSE(host.HasFile(DATA_FILE));
    host.Advance(SAVE_RETRY_MS);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    ASSERT_TRUE(RemoveDirectoryA(host.PathOf(NEW_FILE).c_str()));
    host.Advance(SAVE_RETRY_MS);
    EXPECT_NE(host.ReadFile(DATA_FILE).find(std::string("Marrowen\0", 9)), std::string::npos);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, DataFileFailedSave, testing::ValuesIn(FAILED_SAVES),
                         [](const testing::TestParamInfo<FailedSave> &info) {
                             std::string name;
                             for (const char *c = info.param.What; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// A name from the host has no length limit of its own; the file reads names back up to 4095 characters, and one
// saved longer would make every group and buddy after it unreadable.
TEST_F(DataFile, NamesFromTheHostAreCutToWhatTheFileReadsBack)
{
    ASSERT_TRUE(host.Load());
    host.Connect();
    for (const std::string &name : {std::string(4095, 'a'), std::string(4096, 'b'), std::string(5000, 'c')})
        host.Command(CMD_ADD_BUDDY, name);
    host.Command(CMD_ADD_BUDDY, "After|Them");
    EXPECT_TRUE(host.MessageBoxes().empty());

    ASSERT_TRUE(host.Reload());
    host.Unload();
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_FALSE(host.HasFile("data.oye.damaged"));
    Bytes expected = GroupedHeader("TLDATAFILE2", 1, {250, 250, 150, 230});
    expected.Str("Hoi Polloi").U32(0).U32(5).Str("Marrowen").Str("");
    for (char letter : {'a', 'b', 'c'})
        expected.Str(std::string(4095, letter)).Str("");
    expected.Str("After Them").Str("").Str(host.Folder());
    EXPECT_EQ(host.ReadFile(DATA_FILE), expected.Text());
}

// The longest name, note and log directory the file takes load and save back unchanged; the log directory may
// be as long as the module's folder can be, which is its first value.
TEST_F(DataFile, LongestStoredValuesLoadAndSaveUnchanged)
{
    std::string longest(4095, 'x');
    Bytes file = GroupedHeader("TLDATAFILE2", 2);
    file.Str(longest).U32(0x1).U32(1).Str(longest).Str(longest);
    file.Str("After").U32(0).U32(1).Str("Quill").Str("");
    file.Str("C:\\" + std::string(1019, 'd') + "\\");
    host.PutFile(DATA_FILE, file.Text());
    ASSERT_TRUE(host.Load());
    RemoveDataFile();
    host.Unload();

    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_EQ(host.ReadFile(DATA_FILE), file.Text());
}

// Each zero byte of a noteless file would be one more empty buddy: 10 MB of them filled the host's memory.
TEST_F(DataFile, TenMegabytesOfEmptyBuddiesAreDamageAndTheBuddiesBeforeTheLimitStay)
{
    Bytes file = GroupedHeader("TLDATAFILE1", 1);
    file.Str("Friends").U32(0).U32(0xFFFFFFFF);
    file.Data.resize(10 * 1024 * 1024, 0);
    host.PutFile(DATA_FILE, file.Text());
    ASSERT_TRUE(host.Load());

    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Text.find(host.PathOf("data.oye.damaged")), std::string::npos);
    EXPECT_EQ(host.ReadFile("data.oye.damaged").size(), file.Data.size());

    host.Unload();
    Bytes expected = GroupedHeader("TLDATAFILE2", 1);
    expected.Str("Friends").U32(0).U32(65536);
    for (int i = 0; i < 65536; ++i)
        expected.Str("").Str("");
    expected.Str(FolderWithoutBackslash());
    EXPECT_TRUE(host.ReadFile(DATA_FILE) == expected.Text());
}

// The Add Group and Add Buddy dialogs keep 49 characters of what is typed: the longest names they give save and
// load back.
TEST_F(DataFile, TheLongestNamesTheDialogsGiveSaveAndLoadBack)
{
    ASSERT_TRUE(host.Load());
    host.Beckon();
    HWND list = harness::FindTopLevel("Tolvaris", "Tolvaris");
    ASSERT_NE(list, nullptr);
    for (const auto &entry : {std::make_pair("+Group", "Add Group"), std::make_pair("+Buddy", "Add Buddy")}) {
        SendMessageA(harness::FindChild(list, "Button", entry.first), BM_CLICK, 0, 0);
        HWND dialog = harness::FindTopLevel("#32770", entry.second);
        ASSERT_NE(dialog, nullptr) << entry.second;
        SetDlgItemTextA(dialog, IDC_NAME, std::string(60, entry.first[1]).c_str());
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    ASSERT_TRUE(host.Reload());
    host.Unload();

    EXPECT_TRUE(host.MessageBoxes().empty());
    Bytes expected = GroupedHeader("TLDATAFILE2", 2, {250, 250, 150, 230});
    expected.Str("Hoi Polloi").U32(0).U32(2).Str("Marrowen").Str("").Str(std::string(49, 'B')).Str("");
    expected.Str(std::string(49, 'G')).U32(0).U32(0).Str(host.Folder());
    EXPECT_EQ(host.ReadFile(DATA_FILE), expected.Text());
}

// A log directory longer than any the folder browser gives (the module's folder, its first value) goes through
// the settings dialog's OK whole.
TEST_F(DataFile, ALongLogDirectoryStaysWholeThroughTheSettingsDialog)
{
    const std::string directory = "C:\\" + std::string(600, 'd');
    Bytes file = GroupedHeader("TLDATAFILE2", 1);
    file.Str("Friends").U32(0).U32(1).Str("Quill").Str("").Str(directory);
    host.PutFile(DATA_FILE, file.Text());
    ASSERT_TRUE(host.Load());
    host.Beckon();
    HWND list = harness::FindTopLevel("Tolvaris", "Tolvaris");
    ASSERT_NE(list, nullptr);
    SendMessageA(harness::FindChild(list, "Button", "Settings"), BM_CLICK, 0, 0);
    HWND dialog = harness::FindTopLevel("#32770", "Tolvaris Settings");
    ASSERT_NE(dialog, nullptr);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    RemoveDataFile();
    host.Unload();

    EXPECT_EQ(host.ReadFile(DATA_FILE), file.Text());
}
