// The keeping file through the module: none means nothing kept and nothing written, a change is written within
// two seconds as a whole new file, a damaged file is kept aside with a box while the module starts afresh, and a
// write that fails is told as a failed save of the data file is.
#include <windows.h>
#include <ctype.h>

#include <functional>
#include <ostream>
#include <string>

#include "BuddyListFixture.h"
#include "SaveFailureBox.h"
#include "harness/Harness.h"
#include "model/Settings.h"

namespace {

const char KEEP_FILE[] = "keeping.txt";
const char HEAD[] = "Tolvaris keeping file 1\r\n"
                    "# Kept by Tolvaris beside data.oye: waiting whispers, last-seen times, ignored players, alerts, "
                    "transfers.\r\n";

class KeepingFile : public harness::ModuleTest {
protected:
    // The module's own SetIgnored and IsIgnored, as the windows call them.
    void SetIgnored(const char *name, bool ignored)
    {
        void *address = buddies::ModuleFunction(host.Module(), "__Z10SetIgnoredPKcb");
        ASSERT_NE(address, nullptr);
        reinterpret_cast<void (*)(const char *, bool)>(address)(name, ignored);
    }
    bool IsIgnored(const char *name)
    {
        void *address = buddies::ModuleFunction(host.Module(), "__Z9IsIgnoredPKc");
        EXPECT_NE(address, nullptr);
        return address && reinterpret_cast<bool (*)(const char *)>(address)(name);
    }
};

} // namespace

TEST_F(KeepingFile, NoFileKeepsNothingAndWritesNothing)
{
    ASSERT_TRUE(host.Load());
    EXPECT_FALSE(IsIgnored("Quill"));
    host.Advance(5000);
    host.Unload();
    EXPECT_FALSE(host.HasFile(KEEP_FILE));
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(KeepingFile, AChangeIsWrittenWithinTwoSecondsBesideWhatWasKept)
{
    const std::string kept = std::string(HEAD) + "sound\t1\r\nseen\tBig|Bear\t1767225600\r\n";
    host.PutFile(KEEP_FILE, kept);
    ASSERT_TRUE(host.Load());
    EXPECT_TRUE(host.MessageBoxes().empty());

    SetIgnored("Some Player", true);
    SetIgnored("Quill", true);
    EXPECT_EQ(host.ReadFile(KEEP_FILE), kept);
    host.Advance(2000);
    EXPECT_EQ(host.ReadFile(KEEP_FILE), kept + "ignored\tSome|Player\r\nignored\tQuill\r\n");
    EXPECT_FALSE(host.HasFile("keeping.txt.new"));

    // Unignoring the last fact of a player drops the player; a restart reads what was written.
    SetIgnored("quill", false);
    host.Unload();
    EXPECT_EQ(host.ReadFile(KEEP_FILE), kept + "ignored\tSome|Player\r\n");
    ASSERT_TRUE(host.Load());
    EXPECT_TRUE(IsIgnored("Some|Player"));
    EXPECT_FALSE(IsIgnored("Quill"));
}

TEST_F(KeepingFile, ADamagedFileIsKeptAsideWithABoxAndTheModuleStartsWithout)
{
    const std::string damaged = std::string(HEAD) + "ignored\tPest\r\nseen\tBig|Bear\tyesterday\r\n";
    host.PutFile(KEEP_FILE, damaged);
    ASSERT_TRUE(host.Load());

    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const harness::MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_NE(box.Text.find("could not read its keeping file"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find(host.PathOf("keeping.txt.damaged")), std::string::npos) << box.Text;
    EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(host.ReadFile("keeping.txt.damaged"), damaged);
    // Nothing of the damaged file is taken, and the module runs on: the data file's first start is untouched.
    EXPECT_FALSE(IsIgnored("Pest"));
    EXPECT_EQ(host.ActivateRequests(), 1u);

    SetIgnored("Quill", true);
    host.Advance(2000);
    EXPECT_EQ(host.ReadFile(KEEP_FILE), std::string(HEAD) + "sound\t0\r\nignored\tQuill\r\n");
    EXPECT_EQ(host.ReadFile("keeping.txt.damaged"), damaged);
}

namespace {

const char KEEP_NEW_FILE[] = "keeping.txt.new";
const char KEEPING_WHAT[] = "waiting whispers, ignored players, alerts and history";

struct FailedKeep {
    const char *What;
    // Makes the next write fail; returns what undoes it.
    std::function<std::function<void()>(harness::TestHost &)> Break;
};

void PrintTo(const FailedKeep &keep, std::ostream *out)
{
    *out << keep.What;
}

const FailedKeep FAILED_KEEPS[] = {
    {"a new file that cannot be created",
     [](harness::TestHost &host) -> std::function<void()> {
         std::string path = host.PathOf(KEEP_NEW_FILE);
         EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
         return [path] { RemoveDirectoryA(path.c_str()); };
     }},
    {"an old file that cannot be replaced",
     [](harness::TestHost &host) -> std::function<void()> {
         HANDLE held = CreateFileA(host.PathOf(KEEP_FILE).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(held, INVALID_HANDLE_VALUE);
         return [held] { CloseHandle(held); };
     }},
};

class KeepingFileFailedWrite : public KeepingFile, public testing::WithParamInterface<FailedKeep> {};

} // namespace

TEST_P(KeepingFileFailedWrite, KeepsTheChangesSaysSoOnceAndWritesThemWhenTheFolderCanBeWritten)
{
    const std::string kept = std::string(HEAD) + "sound\t0\r\nignored\tPest\r\n";
    host.PutFile(KEEP_FILE, kept);
    ASSERT_TRUE(host.Load());
    std::function<void()> repair = GetParam().Break(host);

    // Told once; the later failures of the same kind are not.
    SetIgnored("Quill", true);
    host.Advance(2000);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    savefailure::ExpectBox(host.MessageBoxes()[0], KEEPING_WHAT, host.PathOf(KEEP_FILE), savefailure::KEPT);
    SetIgnored("Other", true);
    host.Advance(60000);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    repair();
    EXPECT_EQ(host.ReadFile(KEEP_FILE), kept);
    EXPECT_FALSE(host.HasFile(KEEP_NEW_FILE));

    // Written by the module's own retry without a word, no further change needed.
    host.Advance(SAVE_RETRY_MS);
    EXPECT_EQ(host.ReadFile(KEEP_FILE), kept + "ignored\tQuill\r\nignored\tOther\r\n");
    EXPECT_EQ(host.MessageBoxes().size(), 1u);

    // After a write that worked a new failure is told again, and one at unload always, as the changes go then.
    repair = GetParam().Break(host);
    SetIgnored("Third", true);
    host.Advance(2000);
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    savefailure::ExpectBox(host.MessageBoxes()[1], KEEPING_WHAT, host.PathOf(KEEP_FILE), savefailure::KEPT);
    host.Unload();
    repair();
    ASSERT_EQ(host.MessageBoxes().size(), 3u);
    savefailure::ExpectBox(host.MessageBoxes()[2], KEEPING_WHAT, host.PathOf(KEEP_FILE), savefailure::LOST);
    EXPECT_EQ(host.ReadFile(KEEP_FILE).find("Third"), std::string::npos);
    EXPECT_FALSE(host.HasFile(KEEP_NEW_FILE));
}

INSTANTIATE_TEST_SUITE_P(Table, KeepingFileFailedWrite, testing::ValuesIn(FAILED_KEEPS),
                         [](const testing::TestParamInfo<FailedKeep> &info) {
                             std::string name;
                             for (const char *c = info.param.What; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });
