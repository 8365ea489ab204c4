// The keeping file's text: the lines written, read back, the limits, and files that are not keeping files.
#include <gtest/gtest.h>

#include <string>

#include "model/KeepCodec.h"

namespace {

// The length is passed beside the pointer, so a zero byte inside the text reaches the decoder
// instead of ending it. The last test depends on this.
bool Decode(const std::string &text, KeepModel &model)
{
    return DecodeKeepFile(reinterpret_cast<const uint8_t *>(text.data()), text.size(), model);
}

// Both lines are what the encoder writes. The decoder needs only the first: the hand-written texts
// below leave the second out and are still read.
const char HEAD[] = "Tolvaris keeping file 1\r\n"
                    "# Kept by Tolvaris beside data.oye: waiting whispers, last-seen times, ignored players, alerts, "
                    "transfers.\r\n";

// Serves twice: as the model behind the expected text, and as the filled model that a failed
// decode has to reset.
KeepModel FullModel()
{
    KeepModel model;
    model.SoundForNewWhispers = true;
    KeptPlayer bear;
    bear.Name = "Big|Bear";
    bear.LastSeen = 1767225600;
    bear.AlertWhenOnline = true;
    // Holds a tab, a backslash and a line feed, the characters that would break a line of
    // tab-separated fields unless they are escaped.
    bear.Whispers = {"first", "tab\there, back\\slash\nand a line"};
    model.Players.push_back(bear);
    KeptPlayer pest;
    pest.Name = "Pest";
    pest.Ignored = true;
    model.Players.push_back(pest);
    // 4294967296 is 2^32, one more than 32 bits can hold, so a size cut to 32 bits would come back
    // as 0.
    model.Transfers.push_back({1767225700, true, "Big|Bear", "C:\\in\\map.zip", 4294967296ull, "Finished"});
    model.Transfers.push_back({1767225800, false, "Quill", "notes.txt", 0, "Declined"});
    return model;
}

} // namespace

TEST(KeepCodec, WritesOneFactALineAndReadsItBack)
{
    // Lines follow the order of the model: the sound setting, then each player's facts together,
    // then the transfers. A fact at its default gets no line, so Pest has only "ignored". The
    // doubled backslashes here are C++ escapes: the file itself holds C:\\in\\map.zip.
    const std::string expected = std::string(HEAD) +
                                 "sound\t1\r\n"
                                 "alert\tBig|Bear\r\n"
                                 "seen\tBig|Bear\t1767225600\r\n"
                                 "whisper\tBig|Bear\tfirst\r\n"
                                 "whisper\tBig|Bear\ttab\\there, back\\\\slash\\nand a line\r\n"
                                 "ignored\tPest\r\n"
                                 "transfer\t1767225700\treceived\tBig|Bear\tC:\\\\in\\\\map.zip\t4294967296\tFinished\r\n"
                                 "transfer\t1767225800\tsent\tQuill\tnotes.txt\t0\tDeclined\r\n";
    EXPECT_EQ(EncodeKeepFile(FullModel()), expected);

    KeepModel read;
    ASSERT_TRUE(Decode(expected, read));
    EXPECT_TRUE(read == FullModel());
}

TEST(KeepCodec, ReadsHandWrittenLinesAndMergesAPlayersFacts)
{
    // LF alone, blank lines, comments, a name with a space and in other letter case, a player who keeps nothing.
    KeepModel read;
    ASSERT_TRUE(Decode("Tolvaris keeping file 1\n\n# mine\nseen\tbig bear\t5\nignored\tBIG|BEAR\n"
                       "seen\tNobody\t0\nwhisper\tBig Bear\thi\n",
                       read));
    // Three spellings of one name merge into one player, and a last-seen time of 0 is no fact, so
    // Nobody gets no entry.
    ASSERT_EQ(read.Players.size(), 1u);
    // The first spelling read gives the stored name: "big bear" keeps its lower case and only the
    // space becomes '|'.
    EXPECT_EQ(read.Players[0].Name, "big|bear");
    EXPECT_EQ(read.Players[0].LastSeen, 5u);
    EXPECT_TRUE(read.Players[0].Ignored);
    EXPECT_EQ(read.Players[0].Whispers, std::vector<std::string>{"hi"});
    EXPECT_FALSE(read.SoundForNewWhispers);
    // Compares addresses: the lookup has to return the element inside the model, not a copy.
    EXPECT_EQ(FindKeptPlayer(read, "Big Bear"), &read.Players[0]);
}

TEST(KeepCodec, KeepsTwentyWhispersAPlayerAndTheNewestTwoHundredTransfers)
{
    KeepModel model;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(AddKeptWhisper(model, "Quill", std::to_string(i).c_str()), WHISPER_KEPT);
    // The other letter case counts against the same twenty. An empty name gets the same answer,
    // and the single player counted below shows that it adds none.
    EXPECT_EQ(AddKeptWhisper(model, "quill", "one too many"), WHISPER_LIMIT_REACHED);
    EXPECT_EQ(AddKeptWhisper(model, "", "nobody"), WHISPER_LIMIT_REACHED);
    // Times run from 0 to 204. Keeping the newest 200 drops 0 to 4, so the front one is 5.
    for (uint32_t i = 0; i < 205; ++i)
        AddKeptTransfer(model, {i, false, "Quill", "f", i, "Finished"});
    ASSERT_EQ(model.Players.size(), 1u);
    EXPECT_EQ(model.Players[0].Whispers.back(), "19");
    ASSERT_EQ(model.Transfers.size(), 200u);
    EXPECT_EQ(model.Transfers.front().Time, 5u);

    // A file written by hand with more of either reads as the same limits.
    std::string text = "Tolvaris keeping file 1\r\n";
    // Too many lines are no damage, but the two limits cut at opposite ends: of 25 whispers the
    // first 20 stay, up to "19", while of 210 transfers the first 10 go, leaving 10 in front.
    for (int i = 0; i < 25; ++i)
        text += "whisper\tQuill\t" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 210; ++i)
        text += "transfer\t" + std::to_string(i) + "\tsent\tQuill\tf\t1\tFinished\r\n";
    KeepModel read;
    ASSERT_TRUE(Decode(text, read));
    EXPECT_EQ(read.Players[0].Whispers.size(), 20u);
    EXPECT_EQ(read.Players[0].Whispers.back(), "19");
    ASSERT_EQ(read.Transfers.size(), 200u);
    EXPECT_EQ(read.Transfers.front().Time, 10u);
}

TEST(KeepCodec, AnythingButAKeepingFileThroughoutReadsAsTheDefaults)
{
    // Each text breaks one rule, among them another version number, a missing field, a time of
    // 2^32, an empty name or whisper, an unknown escape and a negative size. One bad line rejects
    // the whole text.
    const char *const DAMAGED[] = {
        "",
        "Tolvaris keeping file 2\r\n",
        "TLDATAFILE2 and more",
        "Tolvaris keeping file 1\r\nmystery\tline\r\n",
        "Tolvaris keeping file 1\r\nseen\tQuill\r\n",
        "Tolvaris keeping file 1\r\nseen\tQuill\t12x\r\n",
        "Tolvaris keeping file 1\r\nseen\tQuill\t4294967296\r\n",
        "Tolvaris keeping file 1\r\nseen\t\t12\r\n",
        "Tolvaris keeping file 1\r\nsound\tyes\r\n",
        "Tolvaris keeping file 1\r\nwhisper\tQuill\t\r\n",
        "Tolvaris keeping file 1\r\nwhisper\tQuill\tbad \\x escape\r\n",
        "Tolvaris keeping file 1\r\nwhisper\tQuill\tends in \\",
        "Tolvaris keeping file 1\r\ntransfer\t1\tlost\tQuill\tf\t1\tFinished\r\n",
        "Tolvaris keeping file 1\r\ntransfer\t1\tsent\tQuill\tf\t-1\tFinished\r\n",
    };
    for (const char *text : DAMAGED) {
        // Starts from a filled model, so a decoder that fails but leaves old or half-read facts
        // behind is caught by the second check.
        KeepModel read = FullModel();
        EXPECT_FALSE(Decode(text, read)) << text;
        EXPECT_TRUE(read == KeepModel()) << text;
    }
    // A zero byte inside a line.
    KeepModel read;
    // The length is explicit because a plain literal would end at the zero byte: 25 bytes of first
    // line and 16 of the second make 41. Change it together with the text.
    EXPECT_FALSE(Decode(std::string("Tolvaris keeping file 1\r\nignored\tQu\0ill\r\n", 41), read));
}
