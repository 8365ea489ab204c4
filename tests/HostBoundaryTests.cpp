// The module against hosts other than the stand-in: records filled beyond the module's fields, event records it
// must not write to or read past, calls that come before start-up has finished, and memory that runs out.
#include <winsock2.h>
#include <windows.h>
#include <string.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "DataFileBytes.h"
#include "ImFixture.h"
#include "harness/Harness.h"
#include "harness/ImportPatch.h"

using namespace harness;

namespace {

const size_t PAGE = 4096;

// size bytes that end where an inaccessible page begins, readable only or also writable: a host's record that
// is shorter than the module's idea of it, or that the module may not write to.
class HostBytes {
public:
    HostBytes(const std::string &bytes, DWORD protection)
    {
        size_t pages = (bytes.size() + PAGE - 1) / PAGE;
        Base = static_cast<BYTE *>(VirtualAlloc(nullptr, (pages + 1) * PAGE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        Data = Base + pages * PAGE - bytes.size();
        memcpy(Data, bytes.data(), bytes.size());
        DWORD previous;
        VirtualProtect(Base + pages * PAGE, PAGE, PAGE_NOACCESS, &previous);
        if (pages)
            VirtualProtect(Base, pages * PAGE, protection, &previous);
        Size = bytes.size();
    }
    ~HostBytes() { VirtualFree(Base, 0, MEM_RELEASE); }
    HostBytes(const HostBytes &) = delete;
    HostBytes &operator=(const HostBytes &) = delete;

    uint32_t Address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Data)); }
    uint8_t *Byte() const { return Data; }
    std::string Bytes() const { return std::string(reinterpret_cast<const char *>(Data), Size); }

private:
    BYTE *Base;
    BYTE *Data;
    size_t Size;
};

// A whole record as the host lays it out: name and text each zero-terminated in their 2048 bytes.
std::string FullRecord(const std::string &name, const std::string &text)
{
    std::string record(sizeof(HostEventRecord), '\0');
    record.replace(0, name.size(), name);
    record.replace(HOST_FIELD_SIZE, text.size(), text);
    return record;
}

const uint32_t RECORD_EVENTS[] = {HM_WHISPER_RECEIVED, HM_PLAYER_NAME,  HM_ONLINE_REPLY,   HM_WHISPER_FAILED,
                                  HM_WHISPER_SENT,     HM_OWN_NAME,     HM_SUMMON_REQUEST, HM_JOIN_REQUEST};
// Events whose handlers read the name alone: a host may hand them a record that ends after it.
const uint32_t NAME_EVENTS[] = {HM_PLAYER_NAME, HM_WHISPER_FAILED, HM_OWN_NAME, HM_SUMMON_REQUEST, HM_JOIN_REQUEST};

using HostBoundary = ModuleTest;
using LoadedHostBoundary = LoadedModuleTest;

// A read-only record and one that ends after the name (Some|Player), the module switched off or on.
struct RecordCase {
    const char *What;
    std::function<void(TestHost &)> Prepare;
    std::string Text; // the read-only record's, named Read|Only
    // Hands the module both records for the events.
    std::function<void(TestHost &, const HostBytes &readOnly, const HostBytes &shortRecord)> Pump;
    std::function<void()> Check;
};

void PrintTo(const RecordCase &test, std::ostream *out)
{
    *out << test.What;
}

const RecordCase RECORD_CASES[] = {
    {"WhileSwitchedOff", [](TestHost &host) { host.Activate(false); }, "hello",
     [](TestHost &host, const HostBytes &readOnly, const HostBytes &shortRecord) {
         for (uint32_t event : RECORD_EVENTS) {
             uint8_t hide = 0;
             host.Pump(event, readOnly.Address(), 0, &hide);
             host.Pump(event, shortRecord.Address(), 0, &hide);
             EXPECT_EQ(hide, 0) << std::hex << event;
         }
     },
     [] {
         // The requests were handled from what the records hold: a window for each asking player, named with
         // the own name of the last HM_OWN_NAME.
         EXPECT_EQ(TopLevelWindows("TL_IMClass").size(), 2u);
         EXPECT_NE(FindTopLevel("TL_IMClass", "Read Only - Some Player"), nullptr);
     }},
    {"WhileConnectedAndOn",
     [](TestHost &host) {
         host.Activate(true);
         host.Connect();
         host.OwnName("Me");
         host.Command(CMD_OPEN_IM, "Read|Only");
         host.Command(CMD_OPEN_IM, "Some|Player");
     },
     "a whisper",
     [](TestHost &host, const HostBytes &readOnly, const HostBytes &shortRecord) {
         for (uint32_t event : RECORD_EVENTS)
             host.Pump(event, readOnly.Address(), 0);
         for (uint32_t event : NAME_EVENTS)
             host.Pump(event, shortRecord.Address(), 0);
     },
     [] {
         HWND window = FindTopLevel("TL_IMClass", "Read Only - Me");
         ASSERT_NE(window, nullptr);
         EXPECT_NE(ims::HistoryOf(window).find("a whisper"), std::string::npos) << ims::HistoryOf(window);
     }},
};

class HostRecord : public LoadedModuleTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(HostRecord, TheModuleMayNotWriteOrThatEndsEarlyIsRead)
{
    const RecordCase &test = GetParam();
    test.Prepare(host);
    HostBytes readOnly(FullRecord("Read|Only", test.Text), PAGE_READONLY);
    HostBytes shortRecord(std::string("Some|Player", 12), PAGE_READWRITE);
    test.Pump(host, readOnly, shortRecord);
    EXPECT_EQ(shortRecord.Bytes(), std::string("Some|Player", 12));
    test.Check();
}

INSTANTIATE_TEST_SUITE_P(HostBoundary, HostRecord, ::testing::ValuesIn(RECORD_CASES),
                         [](const ::testing::TestParamInfo<RecordCase> &info) { return info.param.What; });

// Fields that fill their 2048 bytes without a zero: the module reads them cut, and leaves the bytes alone.
TEST_F(LoadedHostBoundary, ARecordIsNotWrittenToButWhereTheHostReadsItBack)
{
    host.Activate(true);
    host.Connect();
    const std::string unterminated(sizeof(HostEventRecord), 'x');
    for (uint32_t event : RECORD_EVENTS) {
        HostBytes record(unterminated, PAGE_READWRITE);
        host.Pump(event, record.Address(), 0);
        std::string expected = unterminated;
        // The one write the host reads back: a player's name cut to 29 characters.
        if (event == HM_PLAYER_NAME)
            expected[29] = '\0';
        EXPECT_EQ(record.Bytes(), expected) << std::hex << event;
    }
}

// Window messages come with whatever the host has in the hide argument's place; the module must not read it.
TEST_F(LoadedHostBoundary, TheHideByteIsReadForHostEventsOnly)
{
    HostBytes nothing("", PAGE_READWRITE);
    uint8_t *unreadable = nothing.Byte();
    const uint32_t messages[][3] = {
        {WM_TIMER, POLL_TIMER, 0},
        {WM_TIMER, RETRY_TIMER, 0},
        {WM_COMMAND, 0x1234, 0},
        {SOCKET_NOTIFY, static_cast<uint32_t>(INVALID_SOCKET), FD_READ},
        {HM_SERVER_CONNECTION, 7, 0},
        {HM_CONNECTED, 0, 0},
        {HM_DISCONNECTED, 0, 0},
    };
    for (const auto &message : messages)
        EXPECT_EQ(host.Host().Pump(message[0], message[1], message[2], unreadable), 0u) << std::hex << message[0];
}

// A host fills the records as its own version of them is laid out, which may be much longer than the fields a
// module reads. This one fills 4096 bytes of each and keeps HostWindow and the five services where they belong.
FillParlInfoFn RealFillInfo;
FillParlExportsFn RealFillExports;
decltype(&GetProcAddress) RealGetProcAddress;
const size_t WIDE_RECORD = 4096;

void HOSTCALL WideFillInfo(HostInfo *info)
{
    HostInfo real;
    RealFillInfo(&real);
    memset(info, 0xA5, WIDE_RECORD);
    memcpy(info, &real.HostWindow, sizeof real.HostWindow);
}

void HOSTCALL WideFillExports(HostServices *services)
{
    HostServices real;
    RealFillExports(&real);
    memset(services, 0xA5, WIDE_RECORD);
    memcpy(services, &real, 16 * sizeof(void *));
}

FARPROC WINAPI WideHostGetProcAddress(HMODULE module, LPCSTR name)
{
    if (HIWORD(reinterpret_cast<uintptr_t>(name)) && strcmp(name, "FillParlInfo") == 0)
        return reinterpret_cast<FARPROC>(WideFillInfo);
    if (HIWORD(reinterpret_cast<uintptr_t>(name)) && strcmp(name, "FillParlExports") == 0)
        return reinterpret_cast<FARPROC>(WideFillExports);
    return RealGetProcAddress(module, name);
}

TEST_F(HostBoundary, AHostThatFills4096BytesOfEachRecordLoadsAndRunsTheModule)
{
    HMODULE support = GetModuleHandleA(HOST_SUPPORT_LIBRARY);
    ASSERT_NE(support, nullptr);
    RealGetProcAddress = reinterpret_cast<decltype(&GetProcAddress)>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcAddress"));
    RealFillInfo = reinterpret_cast<FillParlInfoFn>(GetProcAddress(support, "FillParlInfo"));
    RealFillExports = reinterpret_cast<FillParlExportsFn>(GetProcAddress(support, "FillParlExports"));
    host.BeforeOnLoad = [](HMODULE module) {
        EXPECT_GT(PatchImport(module, "kernel32.dll", "GetProcAddress", reinterpret_cast<void *>(WideHostGetProcAddress)),
                  0);
    };
    ASSERT_TRUE(host.Load());

    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_TRUE(host.HasFile("data.oye"));
    EXPECT_EQ(host.ActivateRequests(), 1u);
    host.Connect();
    host.Command(CMD_ADD_BUDDY, "Wide|Host");
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_NE(host.ReadFile("data.oye").find(std::string("Wide Host\0", 10)), std::string::npos);
    host.Beckon();
    EXPECT_NE(FindTopLevel("Tolvaris", "Tolvaris"), nullptr);
    host.Unload();
}

// Memory that runs out: allocations from this size up fail, as they do in a host whose address space is full.
const size_t FAILING_SIZE = 1024 * 1024;
decltype(&malloc) RealMalloc;

void *__cdecl ShortOfMemoryMalloc(size_t size)
{
    return size >= FAILING_SIZE ? nullptr : RealMalloc(size);
}

// The one "has stopped" message, and inert from then on: no window, no switching on, no command, no second
// message; the file stays as it was.
void ExpectStoppedAndTheFileKept(TestHost &host, const std::string &file)
{
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Owner, host.HostWindow());
    EXPECT_EQ(box.Caption, "Tolvaris");
    EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(box.Text.find("has stopped"), std::string::npos) << box.Text;

    host.Beckon();
    host.Activate(true);
    host.Connect();
    host.Command(CMD_ADD_BUDDY, "Someone");
    host.Raise(HM_SUMMON_REQUEST, "Someone");
    EXPECT_EQ(FindTopLevel("Tolvaris", "Tolvaris"), nullptr);
    EXPECT_TRUE(TopLevelWindows("TL_IMClass").empty());
    EXPECT_EQ(host.ActivateRequests(), 0u);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    host.Unload();
    EXPECT_TRUE(host.ReadFile("data.oye") == file);
    EXPECT_FALSE(host.HasFile("data.oye.damaged"));
}

TEST_F(HostBoundary, AnExceptionStopsTheModuleWithOneMessageAndSavesNothing)
{
    // Reading a data file this large needs one allocation of its size.
    std::string file = "TLDATAFILE2";
    file.resize(2 * FAILING_SIZE, '\0');
    host.PutFile("data.oye", file);
    RealMalloc = reinterpret_cast<decltype(&malloc)>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "malloc"));
    host.BeforeOnLoad = [](HMODULE module) {
        EXPECT_GT(PatchImport(module, "msvcrt.dll", "malloc", reinterpret_cast<void *>(ShortOfMemoryMalloc)), 0);
    };
    ASSERT_TRUE(host.Load());
    ExpectStoppedAndTheFileKept(host, file);
}

// A copy of a buddy's name that the module makes as it installs what it read. The name is short enough that
// the decoder's own string for it needs no allocation of its own, so this size fails nowhere else first.
const char UNCOPIED_NAME[] = "Thirteen Char";
void *__cdecl NoNameCopyMalloc(size_t size)
{
    return size == sizeof UNCOPIED_NAME ? nullptr : RealMalloc(size);
}

TEST_F(HostBoundary, ALoadThatRunsOutOfMemoryStopsTheModuleWithOneMessageAndSavesNothing)
{
    datafile::Bytes bytes = datafile::GroupedHeader("TLDATAFILE2", 1);
    bytes.Str("Friends").U32(0).U32(1).Str(UNCOPIED_NAME).Str("");
    const std::string file = bytes.Str("C:\\Logs").Text();
    host.PutFile("data.oye", file);
    RealMalloc = reinterpret_cast<decltype(&malloc)>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "malloc"));
    host.BeforeOnLoad = [](HMODULE module) {
        EXPECT_GT(PatchImport(module, "msvcrt.dll", "malloc", reinterpret_cast<void *>(NoNameCopyMalloc)), 0);
    };
    ASSERT_TRUE(host.Load());
    PatchImport(host.Module(), "msvcrt.dll", "malloc", reinterpret_cast<void *>(RealMalloc));
    ExpectStoppedAndTheFileKept(host, file);
}

// A list whose file takes more than FAILING_SIZE bytes: saving it needs an allocation that size.
std::string LargeDataFile()
{
    datafile::Bytes file = datafile::GroupedHeader("TLDATAFILE2", 1);
    file.Str("Friends").U32(0).U32(300);
    for (int i = 0; i < 300; ++i)
        file.Str("Buddy " + std::to_string(i)).Str(std::string(4095, 'n'));
    return file.Str("C:\\Logs").Text();
}

struct FailingCall {
    const char *What;
    std::function<void(TestHost &)> Call;
};

void PrintTo(const FailingCall &call, std::ostream *out)
{
    *out << call.What;
}

class FailingExport : public HostBoundary, public ::testing::WithParamInterface<FailingCall> {};

// Each export that saves, reached once memory has run out: the same single message, and the file on disk stays.
TEST_P(FailingExport, StopsTheModuleWithOneMessageAndLeavesTheFile)
{
    const std::string file = LargeDataFile();
    host.PutFile("data.oye", file);
    ASSERT_TRUE(host.Load());
    host.Connect();
    RealMalloc = reinterpret_cast<decltype(&malloc)>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "malloc"));
    ASSERT_GT(PatchImport(host.Module(), "msvcrt.dll", "malloc", reinterpret_cast<void *>(ShortOfMemoryMalloc)), 0);

    GetParam().Call(host);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Text.find("has stopped"), std::string::npos) << host.MessageBoxes()[0].Text;
    host.Beckon();
    EXPECT_EQ(FindTopLevel("Tolvaris", "Tolvaris"), nullptr);
    host.Unload();
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_TRUE(host.ReadFile("data.oye") == file);
}

INSTANTIATE_TEST_SUITE_P(Exports, FailingExport,
                         ::testing::Values(FailingCall{"MessagePump",
                                                       [](TestHost &host) { host.Command(CMD_ADD_BUDDY, "Someone"); }},
                                           FailingCall{"Activate", [](TestHost &host) { host.Activate(false); }},
                                           FailingCall{"Shutdown", [](TestHost &host) { host.Unload(); }}),
                         [](const ::testing::TestParamInfo<FailingCall> &info) { return info.param.What; });

// One allocation size fails, the copy of a name of that length: the module goes on without the copy.
const size_t REFUSED_SIZE = 1001;

void *__cdecl RefusingMalloc(size_t size)
{
    return size == REFUSED_SIZE ? nullptr : RealMalloc(size);
}

TEST_F(LoadedHostBoundary, ANameThatCannotBeCopiedIsLeftOut)
{
    host.Activate(true);
    host.Connect();
    RealMalloc = reinterpret_cast<decltype(&malloc)>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "malloc"));
    ASSERT_GT(PatchImport(host.Module(), "msvcrt.dll", "malloc", reinterpret_cast<void *>(RefusingMalloc)), 0);
    host.OwnName(std::string(REFUSED_SIZE - 1, 'm'));
    PatchImport(host.Module(), "msvcrt.dll", "malloc", reinterpret_cast<void *>(RealMalloc));

    // The own name stays unknown, as before the first one: the title is the correspondent's name alone.
    host.Command(CMD_OPEN_IM, "Some|Player");
    EXPECT_NE(FindTopLevel("TL_IMClass", "Some Player"), nullptr);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

// The awaited buddy's name is copied to compare it with the answer; without memory for the copy the answer is
// not counted, and the check is asked again.
TEST_F(HostBoundary, AnAnswerThatCannotBeComparedIsNotCounted)
{
    const std::string name(REFUSED_SIZE - 1, 'm');
    buddies::DataFixture fixture;
    fixture.Groups = {{"Friends", {{name}}}};
    buddies::PutDataFile(host, fixture);
    ASSERT_TRUE(host.Load());
    host.Connect();
    host.Activate(true);
    ASSERT_EQ(host.SentTexts(), (std::vector<std::string>{"onln " + name + "\n"}));

    RealMalloc = reinterpret_cast<decltype(&malloc)>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "malloc"));
    ASSERT_GT(PatchImport(host.Module(), "msvcrt.dll", "malloc", reinterpret_cast<void *>(RefusingMalloc)), 0);
    host.OnlineReply(name, true);
    PatchImport(host.Module(), "msvcrt.dll", "malloc", reinterpret_cast<void *>(RealMalloc));
    EXPECT_TRUE(host.Printed().empty());

    host.Advance(5000);
    ASSERT_EQ(host.SentTexts().size(), 2u);
    EXPECT_EQ(host.SentTexts()[1], "onln " + name + "\n");
    host.OnlineReply(name, true);
    EXPECT_EQ(host.Printed(), (std::vector<std::string>{"\n(<> " + name + " is logged on.\n"}));
}

} // namespace
