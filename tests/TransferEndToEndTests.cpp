// Two module copies in two processes move files over 127.0.0.1: this process's module receives (Alice), the peer
// process's module sends (Bob), and the test relays their whispers as the game server would.
#include "TransferFixture.h"
#include "peer/PeerLink.h"
#include "res/resource.h"
#include "transfer/Transfer.h"

using namespace harness;
using namespace transfers;

namespace {

struct EndToEndCase {
    const char *Name;
    size_t Size;
    // What the receiver's folder holds under the target name before the offer: nullptr for nothing, else a
    // recipe applied to the file's bytes.
    std::string (*Existing)(const std::string &data);
    int ExistingChoice;
};

std::string Garbage(size_t size) { return SeededBytes(size, 99); }

const EndToEndCase END_TO_END_CASES[] = {
    {"FreshDownloadOfAFewMiB", 3 * 1024 * 1024 + 123, nullptr, 0},
    // The last 5000 bytes of a partial file are fetched again: damage there must not survive.
    {"ResumeOf12000Bytes", 20000, [](const std::string &d) { return d.substr(0, 7000) + Garbage(5000); },
     IDC_EXISTING_RESUME},
    {"ResumeOf4000BytesStartsAtZero", 20000, [](const std::string &) { return Garbage(4000); }, IDC_EXISTING_RESUME},
    {"WriteOverALongerFile", 20000, [](const std::string &) { return Garbage(50000); }, IDC_EXISTING_OVERWRITE},
    {"EmptyFile", 0, nullptr, 0},
    // A resumed copy as long as the whole: its last 5000 bytes come again, and it keeps its length.
    {"ResumeOfACompleteCopy", 20000, [](const std::string &d) { return d.substr(0, 15000) + Garbage(5000); },
     IDC_EXISTING_RESUME},
};

class EndToEndTest : public TransferTest, public ::testing::WithParamInterface<EndToEndCase> {};

TEST_P(EndToEndTest, FileArrivesWholeAndBothWindowsSaySo)
{
    const EndToEndCase &c = GetParam();
    Start();
    const std::string data = SeededBytes(c.Size, 7);
    host.PutFile("outbox.bin", data);
    if (c.Existing)
        host.PutFile("inbox.bin", c.Existing(data));

    PeerLink peer(host.Host(), "Alice", "Bob");
    ASSERT_TRUE(peer.Start());
    peer.Send("offer\tAlice\t" + host.PathOf("outbox.bin"));
    ASSERT_TRUE(peer.PumpUntil([] { return RequestDialog() != nullptr; }));
    EXPECT_EQ(WindowText(ChildById(RequestDialog(), IDC_REQUEST_TEXT)), "Accept file \"outbox.bin\" from Bob?");

    if (c.ExistingChoice)
        AnswerExistingFile(c.ExistingChoice);
    host.Fakes().AnswerFileDialog(host.PathOf("inbox.bin"));
    ClickButton(RequestDialog(), IDC_REQUEST_YES);

    auto finished = [] { return FindTransferWindow("Finished downloading.").Window != nullptr; };
    if (!peer.PumpUntil(finished, 30000)) {
        PeerStatus stuck = peer.Status();
        auto record = reinterpret_cast<const Transfer *>(GetWindowLongPtrA(FindTransferWindow("").Window, GWLP_USERDATA));
        FAIL() << "receiver: [peer port " << ntohs(record->PeerPort) << " state " << record->State << "] " << FindTransferWindow("").Title << ", " << FindTransferWindow("").Speed
               << "; sender: " << stuck.Title << ", " << stuck.Speed << ", boxes: " << stuck.MessageBoxes;
    }
    PeerStatus sender;
    ASSERT_TRUE(peer.PumpUntil([&] { return (sender = peer.Status()).Title == "Finished sending."; }))
        << sender.Title;
    EXPECT_EQ(sender.Cancel, "Close");

    TransferView receiver = FindTransferWindow("Finished downloading.");
    EXPECT_TRUE(receiver.OpenEnabled);
    EXPECT_EQ(receiver.CancelText, "Close");
    EXPECT_EQ(receiver.Bytes, std::to_string(c.Size));
    EXPECT_EQ(receiver.Progress, c.Size ? 100 : 0);
    std::string arrived = host.ReadFile("inbox.bin");
    EXPECT_EQ(arrived.size(), data.size());
    EXPECT_TRUE(arrived == data);
    EXPECT_TRUE(host.MessageBoxes().empty()) << host.MessageBoxes().front().Text;
}

INSTANTIATE_TEST_SUITE_P(Transfers, EndToEndTest, ::testing::ValuesIn(END_TO_END_CASES),
                         [](const ::testing::TestParamInfo<EndToEndCase> &info) { return info.param.Name; });

} // namespace
