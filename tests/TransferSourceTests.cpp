// The file being sent as it misbehaves: a read that fails part-way, a file that grew after its size was taken,
// and a file too large for the protocol's 32-bit size.
#include "TransferFixture.h"
#include "harness/ImportPatch.h"

#include <functional>

#include "transfer/Transfer.h"

using namespace harness;
using namespace transfers;

namespace {

// The module's reads of files succeed for the first ReadBudget bytes and then fail, as on a network share that
// has gone away.
size_t ReadBudget = SIZE_MAX;
BOOL WINAPI FailingReadFile(HANDLE file, LPVOID bytes, DWORD count, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (ReadBudget == 0) {
        if (read)
            *read = 0;
        SetLastError(ERROR_NETNAME_DELETED);
        return FALSE;
    }
    const DWORD asked = static_cast<DWORD>(std::min<size_t>(count, ReadBudget));
    BOOL done = ReadFile(file, bytes, asked, read, overlapped);
    if (done && read)
        ReadBudget -= *read;
    return done;
}

// The size the module finds for a file: Shrink bytes less than it holds, as when it has grown since.
LONGLONG Shrink;
BOOL WINAPI GrownFileSize(HANDLE file, PLARGE_INTEGER size)
{
    BOOL found = GetFileSizeEx(file, size);
    if (found)
        size->QuadPart -= Shrink;
    return found;
}

// The size the module finds for any file: FakeSize, or a failure when FailSize is set.
LONGLONG FakeSize;
bool FailSize;
BOOL WINAPI FakedFileSize(HANDLE, PLARGE_INTEGER size)
{
    if (FailSize) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    size->QuadPart = FakeSize;
    return TRUE;
}

class SourceTest : public TransferTest {
protected:
    // The module offers path to Bob; the test, as Bob's module, accepts, reads the size and answers 0, then
    // reads to the end. Returns the size announced and the bytes that came.
    uint32_t SendToTest(const std::string &path, std::string &bytes)
    {
        LoopbackSocket listener;
        const uint16_t port = listener.Bind(true);
        if (!OfferFromModule("Bob", host.PathOf(path)))
            return 0;
        Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
        LoopbackSocket connection = listener.Accept();
        std::string size = connection.Receive(4);
        if (size.size() != 4 || !connection.SendAll(WireNumber(0)))
            return 0;
        EXPECT_TRUE(connection.ReceiveToEnd(bytes));
        return WireNumberAt(size);
    }
};

TEST_F(SourceTest, AReadThatFailsPartWayStopsTheTransferWithABoxNamingTheFile)
{
    Start();
    const std::string data = SeededBytes(6 * 1024 * 1024, 70);
    host.PutFile("out.bin", data);
    ASSERT_GT(PatchImport(host.Module(), "kernel32.dll", "ReadFile", reinterpret_cast<void *>(FailingReadFile)), 0);
    ReadBudget = 2 * 1024 * 1024 + 5;
    std::string bytes;
    EXPECT_EQ(SendToTest("out.bin", bytes), data.size());
    ReadBudget = SIZE_MAX;
    EXPECT_EQ(bytes.size(), 2u * 1024 * 1024 + 5);
    EXPECT_TRUE(bytes == data.substr(0, bytes.size()));
    ASSERT_TRUE(host.PumpUntil([&] { return !host.MessageBoxes().empty(); }));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Could not read " + host.PathOf("out.bin") + ". The transfer has stopped.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Problem");
    EXPECT_EQ(host.MessageBoxes()[0].Owner, host.HostWindow());
    EXPECT_EQ(FindTransferWindow("Finished sending.").Window, nullptr);
    TransferView view = FindTransferWindow("Transfer Stopped");
    ASSERT_TRUE(view.Window);
    EXPECT_EQ(view.CancelText, "Close");
}

TEST_F(SourceTest, AFileThatHasGrownIsSentUpToTheSizeAnnounced)
{
    Start();
    const std::string data = SeededBytes(3 * 1024 * 1024, 71);
    host.PutFile("out.bin", data);
    ASSERT_GT(PatchImport(host.Module(), "kernel32.dll", "GetFileSizeEx", reinterpret_cast<void *>(GrownFileSize)),
              0);
    Shrink = 100000;
    std::string bytes;
    const uint32_t announced = SendToTest("out.bin", bytes);
    Shrink = 0;
    EXPECT_EQ(announced, data.size() - 100000);
    EXPECT_EQ(bytes.size(), announced);
    EXPECT_TRUE(bytes == data.substr(0, announced));
    EXPECT_TRUE(host.PumpUntil([&] { return FindTransferWindow("Finished sending.").Window != nullptr; }));
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(SourceTest, AFileOf4GiBOrMoreIsRefusedBeforeTheOffer)
{
    Start();
    // Sparse: 4 GiB and 1000 bytes of which nothing is written.
    HANDLE file = CreateFileA(host.PathOf("huge.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = 0x100000000LL + 1000;
    ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);

    EXPECT_EQ(OfferFromModule("Bob", host.PathOf("huge.bin")), 0);
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(TransferWindows().empty());
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "huge.bin is 4 GiB or larger; files that large cannot be sent.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Sorry");
    EXPECT_EQ(host.MessageBoxes()[0].Owner, host.HostWindow());
    host.RemoveFile("huge.bin");
}

struct SizeCase {
    const char *Name;
    LONGLONG Size;
    bool Fails;
    const char *Box; // the start of the box's text, "" when the file is offered
    const char *Caption;
};

const SizeCase SIZE_CASES[] = {
    {"FourGiBLessOneIsOffered", 0xFFFFFFFFLL, false, "", ""},
    {"FourGiBIsRefused", 0x100000000LL, false, "out.bin is 4 GiB or larger; files that large cannot be sent.", "Sorry"},
    {"UnreadableSizeSaysSo", 0, true, "Could not read the size of ", "Problem"},
};

class SizeTest : public SourceTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, TheProtocolsLargestSizeIsOfferedAndNothingElse)
{
    const SizeCase &c = GetParam();
    Start();
    host.PutFile("out.bin", "abc");
    ASSERT_GT(PatchImport(host.Module(), "kernel32.dll", "GetFileSizeEx", reinterpret_cast<void *>(FakedFileSize)),
              0);
    FakeSize = c.Size;
    FailSize = c.Fails;
    LoopbackSocket listener;
    const uint16_t port = listener.Bind(true);
    const uint16_t offered = OfferFromModule("Bob", host.PathOf("out.bin"));
    FailSize = false;
    if (*c.Box) {
        EXPECT_EQ(offered, 0);
        EXPECT_TRUE(Lines().empty());
        EXPECT_TRUE(TransferWindows().empty());
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        const std::string box = c.Fails ? c.Box + host.PathOf("out.bin") + "." : c.Box;
        EXPECT_EQ(host.MessageBoxes()[0].Text, box);
        EXPECT_EQ(host.MessageBoxes()[0].Caption, c.Caption);
        EXPECT_EQ(host.MessageBoxes()[0].Owner, host.HostWindow());
        return;
    }
    ASSERT_NE(offered, 0);
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_EQ(FindTransferWindow("Sending to Bob").Size, "4294967295");
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
    LoopbackSocket connection = listener.Accept();
    EXPECT_EQ(connection.Receive(4), WireNumber(0xFFFFFFFF));
}

INSTANTIATE_TEST_SUITE_P(Transfers, SizeTest, ::testing::ValuesIn(SIZE_CASES),
                         [](const ::testing::TestParamInfo<SizeCase> &info) { return info.param.Name; });

} // namespace
