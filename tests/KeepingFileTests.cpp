// The keeping file through the module: none means nothing kept and nothing written, a change is written within
// two seconds as a whole new file, and a damaged file is kept aside with a box while the module starts afresh.
#include <windows.h>

#include <string>

#include "BuddyListFixture.h"
#include "harness/Harness.h"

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
