// Files dropped on an IM window or on a buddy in the tree: offered as Send File offers them, without the open
// dialog; several dropped offer the first with a box; a folder is refused with a box.
#include "TransferFixture.h"

#include <commctrl.h>

using namespace harness;
using namespace transfers;

namespace {

const char OFFER_START[] = "wh Bob|Stone @!TCPXFER 127.0.0.1:";

struct DropCase {
    const char *Name;
    std::vector<std::string> Files; // in the module's folder; a name ending in '\' is a folder
    const char *Offered;            // the file title offered, or null for none
    const char *BoxText;            // the box shown, or null for none
    const char *BoxCaption;
};

const DropCase DROP_CASES[] = {
    {"OneFile", {"notes.txt"}, "notes.txt", nullptr, nullptr},
    {"SeveralFiles", {"first file.txt", "second.txt", "third.txt"}, "first file.txt",
     "One file is sent at a time: \"first file.txt\" is offered now.", "Hold on"},
    {"AFolder", {"letters\\"}, nullptr, "\"letters\" is a folder. Only files can be sent: drop a file instead.",
     "Sorry"},
};

class DropTest : public TransferTest, public ::testing::WithParamInterface<DropCase> {
protected:
    // Creates the case's files and folders and returns their paths as a drop carries them.
    std::vector<std::string> MakeFiles()
    {
        std::vector<std::string> paths;
        for (const std::string &file : GetParam().Files) {
            if (file.back() == '\\') {
                CreateDirectoryA(host.PathOf(file).c_str(), nullptr);
                paths.push_back(host.PathOf(file.substr(0, file.size() - 1)));
            } else {
                host.PutFile(file, "contents of " + file);
                paths.push_back(host.PathOf(file));
            }
        }
        return paths;
    }
    // What the drop did: the offer line, the transfer window and the box.
    void ExpectOutcome(HWND boxOwner)
    {
        const DropCase &c = GetParam();
        EXPECT_TRUE(host.FileDialogs().empty());
        if (c.Offered) {
            ASSERT_EQ(Lines().size(), 1u);
            EXPECT_EQ(Lines()[0].rfind(OFFER_START, 0), 0u) << Lines()[0];
            EXPECT_EQ(Lines()[0].substr(Lines()[0].find(' ', sizeof OFFER_START)), " " + std::string(c.Offered) + "\n");
            TransferView sending = FindTransferWindow("Sending to Bob|Stone");
            EXPECT_EQ(sending.FileName, c.Offered);
            EXPECT_EQ(TransferWindows().size(), 1u);
        } else {
            EXPECT_TRUE(Lines().empty());
            EXPECT_TRUE(TransferWindows().empty());
        }
        if (c.BoxText) {
            ASSERT_EQ(host.MessageBoxes().size(), 1u);
            EXPECT_EQ(host.MessageBoxes()[0].Text, c.BoxText);
            EXPECT_EQ(host.MessageBoxes()[0].Caption, c.BoxCaption);
            EXPECT_EQ(host.MessageBoxes()[0].Owner, boxOwner);
        } else {
            EXPECT_TRUE(host.MessageBoxes().empty());
        }
    }
};

TEST_P(DropTest, OnAnImWindow)
{
    Start();
    host.Command(CMD_OPEN_IM, "Bob|Stone");
    HWND window = FindTopLevel("TL_IMClass", "Bob Stone - Alice");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    std::vector<std::string> paths = MakeFiles();
    host.ClearRecords();
    DropFiles(window, paths, {40, 60});
    ExpectOutcome(window);
}

TEST_P(DropTest, OnABuddyInTheTree)
{
    DataGroup group;
    group.Name = "Friends";
    group.Expanded = true;
    group.Buddies = {{"Ann", ""}, {"Bob Stone", ""}};
    ASSERT_TRUE(LoadWithOptions(host, TRANSFER_TEST_FLAGS, {group}));
    host.OwnName("Alice");
    host.Beckon();
    HWND list = FindTopLevel("Tolvaris", "Tolvaris");
    ASSERT_NE(list, nullptr);
    HWND tree = FindChild(list, WC_TREEVIEWA);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(GetWindowLongA(tree, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    std::vector<std::string> paths = MakeFiles();

    // On the group, and below the last item: nothing is offered, and nothing is said.
    host.ClearRecords();
    DropFiles(tree, paths, TreeItemPoint(tree, FindTreeItem(tree, "Friends (0/2)").Handle));
    RECT client = ClientRect(tree);
    DropFiles(tree, paths, {5, client.bottom - 2});
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(host.MessageBoxes().empty());

    TreeItem bob = FindTreeItem(tree, "Bob Stone");
    ASSERT_NE(bob.Handle, nullptr);
    DropFiles(tree, paths, TreeItemPoint(tree, bob.Handle));
    ExpectOutcome(list);
}

INSTANTIATE_TEST_SUITE_P(Files, DropTest, ::testing::ValuesIn(DROP_CASES),
                         [](const ::testing::TestParamInfo<DropCase> &info) { return info.param.Name; });

} // namespace
