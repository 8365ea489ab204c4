// Names outside the ANSI code page: the module in a folder named in another language, with its data file, logs
// and status icons there; files of any name, or deep in folders, sent and received.
#include <windows.h>
#include <commctrl.h>

#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "ImFixture.h"
#include "PlaygroundProcesses.h"
#include "TransferFixture.h"
#include "harness/Windows.h"
#include "host/core/HostCore.h"
#include "res/resource.h"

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

// Files of any name through Send File, a drop and the receiver's save dialog: opened and written by their wide
// names, offered under their ANSI names with '_' for what the code page cannot hold.
namespace {

using namespace transfers;

struct NamedFile {
    const char *What;
    const wchar_t *Name;
    size_t PathLength; // the whole path's, in nested folders; 0: the file lies in the module's folder
    const char *Offered;
};

const NamedFile NAMED_FILES[] = {
    {"Japanese", L"\u65e5\u672c.txt", 0, "__.txt"},
    {"Cyrillic", L"\u0444\u0430\u0439\u043b.txt", 0, "____.txt"},
    {"Accented", L"caf\u00e9.txt", 0, "caf\xe9.txt"},
    {"Path300", L"long.txt", 300, "long.txt"},
    {"Path1300", L"long.txt", 1300, "long.txt"},
};

void PrintTo(const NamedFile &file, std::ostream *out)
{
    *out << file.What;
}

// The \\?\ form that every wide call takes, however long the path.
std::wstring Reachable(const std::wstring &path)
{
    return L"\\\\?\\" + path;
}

bool WriteWide(const std::wstring &path, const std::string &bytes)
{
    HANDLE file = CreateFileW(Reachable(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                written == bytes.size();
    return CloseHandle(file) && done;
}

class NamedFileTest : public TransferTest, public ::testing::WithParamInterface<NamedFile> {
protected:
    // The case's path: its name in the module's folder, or in folders nested until the path has its length.
    std::wstring PathFor(const NamedFile &file)
    {
        wchar_t folder[MAX_PATH] = {};
        MultiByteToWideChar(CP_ACP, 0, host.Folder().c_str(), -1, folder, MAX_PATH);
        std::wstring path = folder;
        if (file.PathLength) {
            std::wstring name = file.Name;
            while (path.size() + name.size() < file.PathLength) {
                size_t room = file.PathLength - path.size() - name.size() - 1;
                path += std::wstring(room < 100 ? room : 100, L'd') + L"\\";
                EXPECT_TRUE(CreateDirectoryW(Reachable(path).c_str(), nullptr));
            }
        }
        path += file.Name;
        if (file.PathLength) {
            EXPECT_EQ(path.size(), file.PathLength);
        }
        return path;
    }
    // Bob accepts the offer (the test listening as him) and the module's bytes are read: the size, then the
    // file after an offset of 0.
    std::string ReceiveOffered(LoopbackSocket &listener, uint16_t listenPort)
    {
        Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(listenPort));
        LoopbackSocket connection = listener.Accept();
        if (!connection.Valid())
            return "no connection";
        std::string size = connection.Receive(4);
        if (!connection.SendAll(WireNumber(0)))
            return "no offset sent";
        std::string bytes;
        connection.ReceiveToEnd(bytes);
        return size + bytes;
    }
    void ExpectOfferAndBytes(const NamedFile &file, const std::string &contents, LoopbackSocket &listener,
                             uint16_t listenPort)
    {
        ASSERT_EQ(Lines().size(), 1u);
        const std::string start = "wh Bob @!TCPXFER 127.0.0.1:";
        ASSERT_EQ(Lines()[0].rfind(start, 0), 0u) << Lines()[0];
        EXPECT_EQ(Lines()[0].substr(Lines()[0].find(' ', start.size())), " " + std::string(file.Offered) + "\n");
        EXPECT_EQ(FindTransferWindow("Sending to Bob").FileName, file.Offered);
        EXPECT_EQ(ReceiveOffered(listener, listenPort), WireNumber(static_cast<uint32_t>(contents.size())) + contents);
        EXPECT_TRUE(host.MessageBoxes().empty()) << host.MessageBoxes()[0].Text;
    }
};

} // namespace

TEST_P(NamedFileTest, SendFileOpensItByItsWideName)
{
    const NamedFile &file = GetParam();
    Start();
    std::wstring path = PathFor(file);
    const std::string contents = SeededBytes(5000, 7);
    ASSERT_TRUE(WriteWide(path, contents));
    LoopbackSocket listener;
    uint16_t listenPort = listener.Bind(true);
    host.Fakes().AnswerFileDialog(path);
    host.Command(CMD_SEND_FILE, "Bob");
    ASSERT_EQ(host.FileDialogs().size(), 1u);
    EXPECT_TRUE(host.FileDialogs()[0].Wide);
    if (path.size() >= host.FileDialogs()[0].MaxFile) {
        // The dialog's buffer cannot take the path: said so, nothing offered.
        EXPECT_TRUE(Lines().empty());
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(host.MessageBoxes()[0].Text, "Could not open the chosen file: its path is longer than 1283 "
                                               "characters.");
        return;
    }
    ExpectOfferAndBytes(file, contents, listener, listenPort);
}

TEST_P(NamedFileTest, ADropOpensItByItsWideName)
{
    const NamedFile &file = GetParam();
    Start();
    std::wstring path = PathFor(file);
    const std::string contents = SeededBytes(5000, 8);
    ASSERT_TRUE(WriteWide(path, contents));
    host.Command(CMD_OPEN_IM, "Bob");
    HWND window = FindTopLevel("TL_IMClass", "Bob - Alice");
    ASSERT_NE(window, nullptr);
    LoopbackSocket listener;
    uint16_t listenPort = listener.Bind(true);
    DropFiles(window, std::vector<std::wstring>{path});
    ExpectOfferAndBytes(file, contents, listener, listenPort);
}

TEST_P(NamedFileTest, TheReceiverSavesItUnderTheNameChosen)
{
    const NamedFile &file = GetParam();
    Start();
    std::wstring path = PathFor(file);
    LoopbackSocket sender;
    const uint16_t port = sender.Bind(false);
    Whisper("Bob", "@!TCPXFER 127.0.0.1:" + std::to_string(port) + " report.txt");
    HWND request = RequestDialog();
    ASSERT_NE(request, nullptr);
    host.Fakes().AnswerFileDialog(path);
    ClickButton(request, IDC_REQUEST_YES);
    host.PumpMessages();
    ASSERT_EQ(host.FileDialogs().size(), 1u);
    EXPECT_TRUE(host.FileDialogs()[0].Wide);
    EXPECT_EQ(host.FileDialogs()[0].InitialFile, "report.txt");
    ASSERT_EQ(Lines().size(), 1u);
    if (path.size() >= host.FileDialogs()[0].MaxFile) {
        EXPECT_EQ(Lines()[0], "wh Bob @!TCPXFERNO\n");
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(host.MessageBoxes()[0].Text, "Could not open the chosen file: its path is longer than 1283 "
                                               "characters.");
        return;
    }
    ASSERT_EQ(Lines()[0].rfind("wh Bob @!TCPXFEROK 127.0.0.1:", 0), 0u) << Lines()[0];
    uint16_t listenPort = static_cast<uint16_t>(atoi(Lines()[0].c_str() + Lines()[0].rfind(':') + 1));
    ASSERT_TRUE(sender.Connect(listenPort));
    const std::string data = SeededBytes(7000, 9);
    ASSERT_TRUE(sender.SendAll(WireNumber(static_cast<uint32_t>(data.size()))));
    EXPECT_EQ(sender.Receive(4), WireNumber(0));
    ASSERT_TRUE(sender.SendAll(data));
    EXPECT_TRUE(sender.PeerClosed());
    EXPECT_TRUE(ReadWide(Reachable(path)) == data);
    EXPECT_TRUE(host.MessageBoxes().empty());

    // Open and Open Folder hand the shell the file by its wide name.
    ASSERT_TRUE(host.PumpUntil([] { return FindTransferWindow("Finished downloading.").Window != nullptr; }));
    HWND done = FindTransferWindow("Finished downloading.").Window;
    ClickButton(done, IDC_OPEN_FILE);
    ClickButton(done, IDC_OPEN_FOLDER);
    ASSERT_EQ(host.ShellCalls().size(), 2u);
    EXPECT_EQ(host.ShellCalls()[0].WideFile, path);
    EXPECT_EQ(host.ShellCalls()[1].WideParameters, L"/select,\"" + path + L"\"");
}

INSTANTIATE_TEST_SUITE_P(Names, NamedFileTest, testing::ValuesIn(NAMED_FILES),
                         [](const testing::TestParamInfo<NamedFile> &info) { return info.param.What; });

// Gone between the drop and the offer, or never there: a box names it, nothing is offered.
TEST_F(TransferTest, ADroppedFileThatIsGoneIsNamedInABox)
{
    Start();
    host.Command(CMD_OPEN_IM, "Bob");
    HWND window = FindTopLevel("TL_IMClass", "Bob - Alice");
    ASSERT_NE(window, nullptr);
    wchar_t folder[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, host.Folder().c_str(), -1, folder, MAX_PATH);
    DropFiles(window, std::vector<std::wstring>{std::wstring(folder) + L"\u0444\u0430\u0439\u043b gone.txt"});
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(TransferWindows().empty());
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Could not open ____ gone.txt: File not found.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Error");
}

// The stand-in host started from a folder named outside the code page loads its support library and the module
// from there, and the module writes its data file there.
TEST(HostProgramInAnyFolder, StartsAndLoadsTheModuleFromAFolderNamedOutsideTheCodePage)
{
    std::string parent = NewTempFolder();
    ASSERT_FALSE(parent.empty());
    wchar_t wideParent[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, parent.c_str(), -1, wideParent, MAX_PATH);
    const std::wstring folder = std::wstring(wideParent) + L"\u0141\u00f3d\u017a\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (const wchar_t *file : {L"ParlaxaHost.exe", L"ParlaxaModule.dll", L"Tolvaris.dll", L"onoff.bmp"})
        ASSERT_TRUE(CopyFileW((ProgramFolderW() + file).c_str(), (folder + file).c_str(), FALSE));
    {
        playground::Process host;
        ASSERT_TRUE(host.StartAt(folder + L"ParlaxaHost.exe", ""));
        EXPECT_TRUE(playground::WaitFor(
            [&] { return GetFileAttributesW((folder + L"data.oye").c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000))
            << "no data file in the module's folder";
        host.Stop(2000);
    }
    DeleteTree(parent);
}
