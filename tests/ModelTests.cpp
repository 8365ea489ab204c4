// Groups and buddies through the module: the host's add-buddy command, the duplicate and empty-name rules, when
// adding writes the file, and every record freed at unload.
#include <windows.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "DataFileBytes.h"
#include "harness/Harness.h"
#include "harness/ImportPatch.h"
#include "model/DataCodec.h"

using namespace datafile;

namespace {

const char DATA_FILE[] = "data.oye";

Bytes TwoGroups()
{
    Bytes file = GroupedHeader("TLDATAFILE2", 2);
    file.Str("Friends").U32(0).U32(1).Str("Some Player").Str("");
    file.Str("Guild").U32(0).U32(1).Str("Quill").Str("");
    file.Str("C:\\Logs");
    return file;
}

class Model : public harness::ModuleTest {
protected:
    // Loads the file, then takes it away: whether a command saves shows in the file coming back.
    void LoadWith(const Bytes &file)
    {
        host.PutFile(DATA_FILE, file.Text());
        ASSERT_TRUE(host.Load());
        host.RemoveFile(DATA_FILE);
        host.ClearRecords();
    }

    // The buddy names of each group in the saved file.
    std::vector<std::vector<std::string>> SavedGroups()
    {
        std::string bytes = host.ReadFile(DATA_FILE);
        DataModel model;
        DecodeReport report = DecodeDataFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                             host.Folder().c_str(), 1024, 768, model);
        EXPECT_FALSE(report.Damaged);
        std::vector<std::vector<std::string>> groups;
        for (const DataGroup &group : model.Groups) {
            groups.emplace_back();
            for (const DataBuddy &buddy : group.Buddies)
                groups.back().push_back(buddy.Name);
        }
        return groups;
    }

    void ExpectAlreadyOnList()
    {
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        const harness::MessageBoxCall &box = host.MessageBoxes()[0];
        EXPECT_EQ(box.Text, "User already on list.");
        EXPECT_EQ(box.Caption, "Error");
        EXPECT_EQ(box.Owner, host.HostWindow());
        EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
    }
};

} // namespace

TEST_F(Model, AddBuddyCommandPutsTheNewNameInTheFirstGroupWithSpacesAndSaves)
{
    LoadWith(TwoGroups());
    host.Command(CMD_ADD_BUDDY, "New|Guy");

    EXPECT_TRUE(host.MessageBoxes().empty());
    ASSERT_TRUE(host.HasFile(DATA_FILE));
    EXPECT_EQ(SavedGroups(), (std::vector<std::vector<std::string>>{{"Some Player", "New Guy"}, {"Quill"}}));
}

namespace {

class ModelDuplicate : public Model, public testing::WithParamInterface<const char *> {};

} // namespace

TEST_P(ModelDuplicate, NameOnTheListInAnyGroupIsRefusedAndNothingSaved)
{
    LoadWith(TwoGroups());
    host.Command(CMD_ADD_BUDDY, GetParam());

    ExpectAlreadyOnList();
    EXPECT_FALSE(host.HasFile(DATA_FILE));
    host.Unload();
    EXPECT_EQ(SavedGroups(), (std::vector<std::vector<std::string>>{{"Some Player"}, {"Quill"}}));
}

INSTANTIATE_TEST_SUITE_P(Table, ModelDuplicate,
                         testing::Values("Some Player", "Some|Player", "SOME|PLAYER", "some player", "Quill",
                                         "QUILL"));

TEST_F(Model, EmptyNameAddsNothingSilentlyAndSavesNothing)
{
    LoadWith(TwoGroups());
    host.Command(CMD_ADD_BUDDY, "");

    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_FALSE(host.HasFile(DATA_FILE));
}

TEST_F(Model, WithoutAnyGroupAddingFailsAndSavesNothing)
{
    LoadWith(GroupedHeader("TLDATAFILE2", 0).Str("C:\\Logs"));
    host.Command(CMD_ADD_BUDDY, "New Guy");

    ExpectAlreadyOnList();
    EXPECT_FALSE(host.HasFile(DATA_FILE));
}

TEST_F(Model, AddingIsRefusedOnlyForTheSameNameUnderTheRules)
{
    LoadWith(TwoGroups());
    // Not the same name: a different length, and letters above 127 are not folded.
    host.Command(CMD_ADD_BUDDY, "Some Player2");
    host.Command(CMD_ADD_BUDDY, "\xC4rger");
    host.Command(CMD_ADD_BUDDY, "\xE4RGER");

    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_EQ(SavedGroups(), (std::vector<std::vector<std::string>>{
                                 {"Some Player", "Some Player2", "\xC4rger", "\xE4RGER"}, {"Quill"}}));
}

namespace {

// Counts how often each watched string is freed by the module.
std::map<std::string, int> *FreedStrings;
decltype(&free) RealFree;

void __cdecl WatchingFree(void *block)
{
    if (block && FreedStrings) {
        const char *text = static_cast<const char *>(block);
        auto found = FreedStrings->find(std::string(text, strnlen(text, 16)));
        if (found != FreedStrings->end())
            ++found->second;
    }
    RealFree(block);
}

} // namespace

// The names are short enough for the string class's inner buffer, so the copies that Shutdown's save makes of
// them never reach the heap: the only blocks holding them are the records' own strings.
TEST_F(Model, UnloadFreesEveryGroupNameBuddyNameAndNoteOnce)
{
    std::map<std::string, int> freed;
    Bytes file = GroupedHeader("TLDATAFILE2", 4);
    for (int g = 0; g < 4; ++g) {
        std::string group = "wgroup" + std::to_string(g);
        freed[group] = 0;
        file.Str(group).U32(0).U32(4);
        for (int b = 0; b < 4; ++b) {
            std::string name = "wbuddy" + std::to_string(g * 4 + b);
            std::string note = "wnote" + std::to_string(g * 4 + b);
            freed[name] = freed[note] = 0;
            file.Str(name).Str(note);
        }
    }
    host.PutFile(DATA_FILE, file.Text());
    ASSERT_TRUE(host.Load());

    RealFree = reinterpret_cast<decltype(&free)>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "free"));
    ASSERT_GT(harness::PatchImport(host.Module(), "msvcrt.dll", "free", reinterpret_cast<void *>(WatchingFree)), 0);
    FreedStrings = &freed;
    host.Unload();
    FreedStrings = nullptr;

    for (const auto &entry : freed)
        EXPECT_EQ(entry.second, 1) << entry.first;
}
