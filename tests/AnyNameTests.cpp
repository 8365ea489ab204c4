// The module in a folder named outside the ANSI code page (a user name in another language): the data file, the
// logs and the status icons are found and written there.
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ImFixture.h"
#include "harness/Windows.h"

using namespace harness;
using namespace ims;

namespace {

std::string ReadWide(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

} // namespace

// Under code page 1252 the host's ANSI folder for "Łódź" is a best-fit "Lodz" that does not exist.
TEST_F(ImTest, AFolderNamedOutsideTheCodePageKeepsTheDataFileTheLogsAndTheIcons)
{
    ASSERT_EQ(GetACP(), 1252u) << "the test runs under code page 1252 (LANG=C.UTF-8)";
    std::wstring folder = host.UseModuleFolderNamed(L"\u0141\u00f3d\u017a");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(host.Load());

    // The first start's save reached the folder, and the log folder is the module's own.
    EXPECT_TRUE(host.MessageBoxes().empty());
    std::string data = ReadWide(folder + L"data.oye");
    ASSERT_NE(data.find(std::string("Marrowen\0", 9)), std::string::npos);

    host.Beckon();
    HWND list = FindTopLevel("Tolvaris");
    ASSERT_NE(list, nullptr);
    HWND tree = FindChild(list, WC_TREEVIEWA);
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(SendMessageA(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0), 0) << "onoff.bmp was not loaded";

    host.OwnName("Me|Too");
    host.Activate(true);
    host.Connect();
    HWND window = OpenIm("Some|Player", "Some Player - Me Too");
    ASSERT_NE(window, nullptr);
    Received("Some|Player", "hello from afar");
    EXPECT_EQ(HistoryOf(window).find("not being logged"), std::string::npos) << HistoryOf(window);
    EXPECT_NE(ReadWide(folder + L"Some Player_log.txt").find("Some Player:  hello from afar"), std::string::npos);

    // A change is saved there and read back from there at the next start.
    host.Command(CMD_ADD_BUDDY, "Far|Friend");
    host.Unload();
    EXPECT_NE(ReadWide(folder + L"data.oye").find(std::string("Far Friend\0", 11)), std::string::npos);
    ASSERT_TRUE(host.Load());
    host.Beckon();
    HWND again = FindChild(FindTopLevel("Tolvaris"), WC_TREEVIEWA);
    EXPECT_NE(FindTreeItem(again, "Far Friend").Handle, nullptr);
    EXPECT_TRUE(host.MessageBoxes().empty());
}
