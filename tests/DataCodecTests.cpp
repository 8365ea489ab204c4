// The data file's bytes: the layout written, the three layouts read, the corrections on load and save, and what
// is kept of a damaged file.
#include <gtest/gtest.h>

#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "DataFileBytes.h"
#include "model/DataCodec.h"

using namespace datafile;

namespace {

// Two spellings of one folder: a first start stores it with the backslash, while the fallback for
// a missing log directory leaves the backslash out.
const char FOLDER[] = "C:\\Parlaxa\\Modules\\";
const char FOLDER_WITHOUT_BACKSLASH[] = "C:\\Parlaxa\\Modules";
// The bounds for the window corner: a stored left above 1024 or top above 768 is replaced on load
// and save.
const int SCREEN_WIDTH = 1024;
const int SCREEN_HEIGHT = 768;

struct Loaded {
    DataModel Model;
    DecodeReport Report;
};

// Decodes with FOLDER as the module's folder, so every fallback log directory in these tests
// derives from it. The report and the model come back together, because a damaged file still
// yields a model.
Loaded Load(const Bytes &bytes, int screenWidth = SCREEN_WIDTH, int screenHeight = SCREEN_HEIGHT)
{
    Loaded loaded;
    loaded.Report = DecodeDataFile(bytes.Data.data(), bytes.Data.size(), FOLDER, screenWidth, screenHeight,
                                   loaded.Model);
    return loaded;
}

std::vector<uint8_t> Save(const DataModel &model)
{
    return EncodeDataFile(model, SCREEN_WIDTH, SCREEN_HEIGHT);
}

DataBuddy MakeBuddy(const char *name, const char *note = "")
{
    DataBuddy buddy;
    buddy.Name = name;
    buddy.Note = note;
    return buddy;
}

// The defaults, collapsed and enabled, are what a group flags word of 0 stands for in the file.
DataGroup MakeGroup(const char *name, std::vector<DataBuddy> buddies, bool expanded = false, bool enabled = true)
{
    DataGroup group;
    group.Name = name;
    group.Expanded = expanded;
    group.Enabled = enabled;
    group.Buddies = std::move(buddies);
    return group;
}

std::vector<std::string> BuddyNames(const DataGroup &group)
{
    std::vector<std::string> names;
    for (const DataBuddy &buddy : group.Buddies)
        names.push_back(buddy.Name);
    return names;
}

} // namespace

TEST(DataFileWrite, FirstStartIsHeaderGroupBuddyAndLogDirectory)
{
    DataModel model = DefaultDataModel(FOLDER);
    model.Groups.push_back(MakeGroup("Hoi Polloi", {MakeBuddy("Marrowen")}));

    // The window of a first start is 250, 250, 150 by 230.
    Bytes expected;
    // The header takes 36 bytes: 11 of magic and a zero, four 16-bit window fields from 12, the
    // flags at 20, the name delay at 24, two zero bytes, the cycle delay at 28 and the group count
    // at 32. Other tests in this file index into saved bytes by these offsets.
    expected.Raw("TLDATAFILE2", 11).U8(0);
    expected.U16(250).U16(250).U16(150).U16(230).U32(DEFAULT_FLAGS).U16(1000).U16(0).U32(5000).U32(1);
    expected.Str("Hoi Polloi").U32(0).U32(1).Str("Marrowen").Str("");
    expected.Str(FOLDER);

    EXPECT_EQ(Save(model), expected.Data);
    // The model keeps right and bottom while the file keeps width and height: 250 + 150 = 400 and
    // 250 + 230 = 480.
    EXPECT_EQ(model.Right, 400);
    EXPECT_EQ(model.Bottom, 480);
}

TEST(DataFileWrite, GroupFlagsCarryExpandedAndDisabled)
{
    DataModel model;
    model.Groups.push_back(MakeGroup("A", {}, false, false));
    model.Groups.push_back(MakeGroup("B", {}, true, true));

    std::vector<uint8_t> saved = Save(model);
    Bytes groups;
    // Bit 0x1 means expanded and bit 0x2 means disabled, the reverse of the model's Enabled, so
    // the collapsed, disabled A gives 2 and the expanded, enabled B gives 1.
    groups.Str("A").U32(0x2).U32(0).Str("B").U32(0x1).U32(0);
    // Without a log directory nothing follows the last group.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 36, saved.end()), groups.Data);
}

TEST(DataFileRoundTrip, SaveThenLoadGivesBackEverything)
{
    DataModel model;
    model.Flags = SETTING_HIDE_IM_WHISPERS | SETTING_IM_POP_FOCUS | SETTING_HIDE_OFFLINE_BUDDIES |
                  SETTING_TRANSFERS_ON_TOP | SETTING_AUTO_DECLINE_TRANSFERS;
    // A negative delay shows that the 16-bit field keeps its sign. The cycle delay has its top bit
    // set and four different bytes, so a lost sign or a wrong byte order would show.
    model.NameDelayMs = -300;
    model.CycleDelayMs = 0x89ABCDEF;
    // The bottom edge lies far below the 768 lines of the screen and still comes back unchanged:
    // only the top left corner is held to the screen.
    model.Left = 12;
    model.Top = 700;
    model.Right = 612;
    model.Bottom = 1500;
    model.Groups.push_back(MakeGroup("Friends", {MakeBuddy("Some Player", "owes me 5 gold"), MakeBuddy("Quill")},
                                     true, false));
    // The codec takes an empty group name as it is; a '|' in a name and a letter outside ASCII
    // also pass through unconverted.
    model.Groups.push_back(MakeGroup("", {}));
    model.Groups.push_back(MakeGroup("Guild|Mates", {MakeBuddy("\xC4rger", std::string(4095, 'n').c_str())}));
    model.HasLogDirectory = true;
    model.LogDirectory = "D:\\Logs\\Whispers";

    std::vector<uint8_t> bytes = Save(model);
    DataModel loaded;
    DecodeReport report = DecodeDataFile(bytes.data(), bytes.size(), FOLDER, SCREEN_WIDTH, SCREEN_HEIGHT, loaded);
    EXPECT_EQ(report.Layout, LAYOUT_CURRENT);
    EXPECT_FALSE(report.Damaged);
    EXPECT_TRUE(loaded == model);
}

TEST(DataFileRoundTrip, AllFifteenSettingsBitsAndNoOthers)
{
    // With all 32 bits stored, the reader keeps the known fifteen and drops the rest, so they are
    // not written back either.
    Loaded all = Load(GroupedHeader("TLDATAFILE2", 0, {}, 0xFFFFFFFF));
    EXPECT_EQ(all.Model.Flags, SETTING_ALL_BITS);
    std::vector<uint8_t> saved = Save(all.Model);
    // Puts the flags word together from offset 20, lowest byte first: fifteen set bits make
    // 0x7FFF.
    EXPECT_EQ(saved[20] | saved[21] << 8 | saved[22] << 16 | saved[23] << 24, 0x7FFF);

    // Each bit is also loaded alone, since two bits read into each other's places would pass the
    // test with all of them set.
    for (uint32_t bit = 1; bit <= SETTING_HIDE_OFFLINE_BUDDIES; bit <<= 1)
        EXPECT_EQ(Load(GroupedHeader("TLDATAFILE2", 0, {}, bit)).Model.Flags, bit);
}

TEST(DataFileRead, CurrentLayoutWithNotesAndGroupFlags)
{
    // The 0x5A is expected back nowhere below; with it in the header, the file must still load
    // undamaged and with the same values.
    Bytes file = GroupedHeader("TLDATAFILE2", 2, {300, 120, 180, 260}, 0x0101, 1200, 9000, 0x5A);
    file.Str("Friends").U32(0x1).U32(2).Str("Some Player").Str("a note").Str("Quill").Str("");
    file.Str("Guild").U32(0x2).U32(0);
    file.Str("C:\\Logs");

    Loaded loaded = Load(file);
    EXPECT_EQ(loaded.Report.Layout, LAYOUT_CURRENT);
    EXPECT_FALSE(loaded.Report.Damaged);
    const DataModel &m = loaded.Model;
    EXPECT_EQ(m.Flags, SETTING_HIDE_IM_WHISPERS | SETTING_SORT_BY_STATUS);
    EXPECT_EQ(m.NameDelayMs, 1200);
    EXPECT_EQ(m.CycleDelayMs, 9000u);
    // Left plus width and top plus height: 300 + 180 = 480 and 120 + 260 = 380. Both sizes are
    // above the minimum, so nothing is corrected.
    EXPECT_EQ(std::vector<int32_t>({m.Left, m.Top, m.Right, m.Bottom}), std::vector<int32_t>({300, 120, 480, 380}));
    ASSERT_EQ(m.Groups.size(), 2u);
    EXPECT_TRUE(m.Groups[0] == MakeGroup("Friends", {MakeBuddy("Some Player", "a note"), MakeBuddy("Quill")}, true));
    EXPECT_TRUE(m.Groups[1] == MakeGroup("Guild", {}, false, false));
    EXPECT_EQ(m.LogDirectory, "C:\\Logs");
}

TEST(DataFileRead, NotelessLayoutLoadsWithoutNotesAndSavesAsCurrent)
{
    Bytes file = GroupedHeader("TLDATAFILE1", 1);
    // In this layout a buddy is one string, not a name and a note. Reading it as the current
    // layout would take Quill for Some Player's note.
    file.Str("Friends").U32(0).U32(2).Str("Some Player").Str("Quill").Str("C:\\Logs");

    Loaded loaded = Load(file);
    EXPECT_EQ(loaded.Report.Layout, LAYOUT_NOTELESS);
    EXPECT_FALSE(loaded.Report.Damaged);
    ASSERT_EQ(loaded.Model.Groups.size(), 1u);
    EXPECT_TRUE(loaded.Model.Groups[0] == MakeGroup("Friends", {MakeBuddy("Some Player"), MakeBuddy("Quill")}));
    EXPECT_EQ(loaded.Model.LogDirectory, "C:\\Logs");

    std::vector<uint8_t> saved = Save(loaded.Model);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 11), "TLDATAFILE2");
    Bytes records;
    // The upgrade shows in the bytes: after each name comes the empty string of a note that the
    // old file did not have.
    records.Str("Friends").U32(0).U32(2).Str("Some Player").Str("").Str("Quill").Str("").Str("C:\\Logs");
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 36, saved.end()), records.Data);
}

namespace {

struct MagicCase {
    const char *Magic;
    DataLayout Layout;
};

// The test library finds this by the type of its argument and prints the magic when a case fails,
// in place of the raw bytes of the struct.
void PrintTo(const MagicCase &c, std::ostream *out)
{
    *out << c.Magic;
}

class DataFileMagic : public testing::TestWithParam<MagicCase> {};

} // namespace

TEST_P(DataFileMagic, LetterCaseOfTheMagicIsIgnored)
{
    Bytes file = GroupedHeader(GetParam().Magic, 0);
    EXPECT_EQ(Load(file).Report.Layout, GetParam().Layout);
}

// Only two magics are recognised. Any other header, such as one with the digit 3 or a zero byte in
// the digit's place, is read as the oldest layout and not refused.
INSTANTIATE_TEST_SUITE_P(Table, DataFileMagic,
                         testing::Values(MagicCase{"TLDATAFILE2", LAYOUT_CURRENT},
                                         MagicCase{"tldatafile2", LAYOUT_CURRENT},
                                         MagicCase{"TlDataFile1", LAYOUT_NOTELESS},
                                         MagicCase{"TLDATAFILE3", LAYOUT_OLDEST},
                                         MagicCase{"TLDATAFILE\0", LAYOUT_OLDEST}));

TEST(DataFileRead, OldestLayoutFillsHoiPolloiAndSetsTheNewerOptions)
{
    // The flags word holds HideOfflineBuddies and AutoActivate bits that the oldest layout did not have.
    Bytes file = OldestHeader(3, 0x5123, 0, {40, 60, 100, 200});
    // Three names are counted but only two buddies appear: the empty one uses up its place in the
    // count and is skipped.
    file.Str("Marrowen").Str("").Str("Some|Player").Str("C:\\Logs").U8(1);

    Loaded loaded = Load(file);
    EXPECT_EQ(loaded.Report.Layout, LAYOUT_OLDEST);
    EXPECT_FALSE(loaded.Report.Damaged);
    const DataModel &m = loaded.Model;
    // Of 0x5123 only 0x0123 is taken from the word. Auto-activation comes from the byte 1 after
    // the log directory, and the option for requests is set although the file says nothing of it.
    EXPECT_EQ(m.Flags, 0x0123u | SETTING_FORCE_REQUESTS_INTO_IMS | SETTING_AUTO_ACTIVATE);
    EXPECT_EQ(m.NameDelayMs, 750);
    EXPECT_EQ(m.CycleDelayMs, 7000u);
    // The stored size of 100 by 200 is raised to 150 by 230: 40 + 150 = 190 and 60 + 230 = 290.
    EXPECT_EQ(std::vector<int32_t>({m.Left, m.Top, m.Right, m.Bottom}), std::vector<int32_t>({40, 60, 190, 290}));
    ASSERT_EQ(m.Groups.size(), 1u);
    // Names as stored: the oldest files already held spaces, and a '|' is not converted.
    EXPECT_TRUE(m.Groups[0] == MakeGroup("Hoi Polloi", {MakeBuddy("Marrowen"), MakeBuddy("Some|Player")}));
    EXPECT_EQ(m.LogDirectory, "C:\\Logs");
}

TEST(DataFileRead, OldestLayoutAutoActivateNeedsItsByteAfterTheLogDirectory)
{
    Bytes off = OldestHeader(1);
    off.Str("Marrowen").Str("C:\\Logs").U8(0);
    EXPECT_EQ(Load(off).Model.Flags & SETTING_AUTO_ACTIVATE, 0u);

    // Ending right after the names is a complete file, not a damaged one. A file that has the
    // directory but lacks the byte after it counts as damaged.
    Bytes noDirectory = OldestHeader(1);
    noDirectory.Str("Marrowen");
    Loaded loaded = Load(noDirectory);
    EXPECT_FALSE(loaded.Report.Damaged);
    EXPECT_EQ(loaded.Model.Flags & SETTING_AUTO_ACTIVATE, 0u);
    EXPECT_EQ(loaded.Model.LogDirectory, FOLDER_WITHOUT_BACKSLASH);
}

TEST(DataFileRead, OldestLayoutWithNoNamesStillHasItsGroup)
{
    // The count is signed, and a negative one means no names: the reader must go straight on to
    // the log directory.
    for (int16_t count : {0, -3}) {
        Bytes file = OldestHeader(count);
        file.Str("C:\\Logs").U8(1);
        Loaded loaded = Load(file);
        EXPECT_FALSE(loaded.Report.Damaged);
        ASSERT_EQ(loaded.Model.Groups.size(), 1u);
        EXPECT_TRUE(loaded.Model.Groups[0].Buddies.empty());
        EXPECT_EQ(loaded.Model.LogDirectory, "C:\\Logs");
    }
}

namespace {

// The four stored header fields, and the rectangle expected in the model with right and bottom in
// place of width and height.
struct WindowCase {
    Window Stored;
    int32_t Left, Top, Right, Bottom;
};

void PrintTo(const WindowCase &c, std::ostream *out)
{
    *out << "stored " << c.Stored.Left << ", " << c.Stored.Top << ", " << c.Stored.Width << " by " << c.Stored.Height;
}

class DataFileWindowOnLoad : public testing::TestWithParam<WindowCase> {};

} // namespace

TEST_P(DataFileWindowOnLoad, CornerOnScreenAndSizeAtLeast150By230)
{
    const WindowCase &c = GetParam();
    // Both layouts must correct the window alike, so each row is loaded through both headers.
    for (bool oldest : {false, true}) {
        Bytes file = oldest ? OldestHeader(0, 0, 1000, c.Stored) : GroupedHeader("TLDATAFILE2", 0, c.Stored);
        const DataModel m = Load(file).Model;
        EXPECT_EQ(std::vector<int32_t>({m.Left, m.Top, m.Right, m.Bottom}),
                  std::vector<int32_t>({c.Left, c.Top, c.Right, c.Bottom}))
            << (oldest ? "oldest layout" : "current layout");
    }
}

// Each value is corrected alone. A width of 100 becomes 150, giving a right edge of 450; a left of
// 5000 becomes 250 while the width of 180 stays, giving 430. The limits belong to the screen: 1024
// and 768 are kept, 1025 and 769 are not, and 0 is kept while -1 is not.
INSTANTIATE_TEST_SUITE_P(Table, DataFileWindowOnLoad,
                         testing::Values(WindowCase{{300, 120, 180, 260}, 300, 120, 480, 380},
                                         WindowCase{{300, 120, 100, 260}, 300, 120, 450, 380},
                                         WindowCase{{300, 120, 180, 229}, 300, 120, 480, 350},
                                         WindowCase{{300, 120, -40, -1}, 300, 120, 450, 350},
                                         WindowCase{{5000, 120, 180, 260}, 250, 120, 430, 380},
                                         WindowCase{{-20, 120, 180, 260}, 250, 120, 430, 380},
                                         WindowCase{{1024, 768, 180, 260}, 1024, 768, 1204, 1028},
                                         WindowCase{{1025, 769, 180, 260}, 250, 250, 430, 510},
                                         WindowCase{{0, -1, 180, 260}, 0, 250, 180, 510}));

namespace {

// A rectangle as the model holds it, right and bottom included, and the four fields that the
// header must then carry.
struct SavedWindowCase {
    int32_t Left, Top, Right, Bottom;
    int16_t Saved[4]; // left, top, width, height in the header
};

void PrintTo(const SavedWindowCase &c, std::ostream *out)
{
    *out << "rectangle " << c.Left << ", " << c.Top << ", " << c.Right << ", " << c.Bottom;
}

class DataFileWindowOnSave : public testing::TestWithParam<SavedWindowCase> {};

} // namespace

TEST_P(DataFileWindowOnSave, WrittenCorrectedWithoutChangingTheModel)
{
    const SavedWindowCase &c = GetParam();
    DataModel model;
    model.Left = c.Left;
    model.Top = c.Top;
    model.Right = c.Right;
    model.Bottom = c.Bottom;
    std::vector<uint8_t> saved = Save(model);
    // The fields are 16-bit words at offsets 12, 14, 16 and 18. The cast gives a negative value
    // its sign back.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<int16_t>(saved[12 + 2 * i] | saved[13 + 2 * i] << 8), c.Saved[i]) << "field " << i;
    // The correction applies to the bytes alone; the model keeps the rectangle it was given, even
    // one off the screen.
    EXPECT_EQ(model.Left, c.Left);
    EXPECT_EQ(model.Right, c.Right);
}

// In the second row the width is 170 + 30 = 200 and stays so when the left becomes 250; measured
// after that correction it would be -80 and end up as 150. In the last row right and bottom lie
// before left and top, so the negative sizes become 150 by 230.
INSTANTIATE_TEST_SUITE_P(
    Table, DataFileWindowOnSave,
    testing::Values(SavedWindowCase{10, 20, 410, 520, {10, 20, 400, 500}},
                    // Width and height come from the rectangle as it is, before its corner is corrected.
                    SavedWindowCase{-30, 20, 170, 520, {250, 20, 200, 500}},
                    SavedWindowCase{10, 900, 60, 1000, {10, 250, 150, 230}},
                    SavedWindowCase{1024, 768, 1000, 700, {1024, 768, 150, 230}}));

TEST(DataFileRead, NameDelayOfZeroBecomes750AndCycleDelayIsAsStored)
{
    // Only a stored 0 is replaced, by 750. Negative delays are kept, and a cycle delay of 0 stays
    // 0.
    const struct {
        int16_t Stored, Loaded;
    } cases[] = {{0, 750}, {1, 1}, {-1, -1}, {750, 750}, {32767, 32767}};
    for (const auto &c : cases) {
        Loaded loaded = Load(GroupedHeader("TLDATAFILE2", 0, {}, 0, c.Stored, 0));
        EXPECT_EQ(loaded.Model.NameDelayMs, c.Loaded) << c.Stored;
        EXPECT_EQ(loaded.Model.CycleDelayMs, 0u);
    }
}

TEST(DataFileRead, FileEndingAfterTheGroupsGetsTheModuleFolderWithoutBackslash)
{
    Bytes file = GroupedHeader("TLDATAFILE2", 1);
    file.Str("Friends").U32(0).U32(0);
    Loaded loaded = Load(file);
    EXPECT_FALSE(loaded.Report.Damaged);
    EXPECT_TRUE(loaded.Model.HasLogDirectory);
    EXPECT_EQ(loaded.Model.LogDirectory, FOLDER_WITHOUT_BACKSLASH);

    // A directory that is present but empty differs from a missing one: it is loaded as empty and
    // the module's folder is not put in its place.
    Bytes empty = GroupedHeader("TLDATAFILE2", 0);
    empty.Str("");
    Loaded emptyLoaded = Load(empty);
    EXPECT_FALSE(emptyLoaded.Report.Damaged);
    EXPECT_EQ(emptyLoaded.Model.LogDirectory, "");
}

namespace {

// A damaged file keeps what came before the damage and drops the rest; the log directory then falls back.
struct DamageCase {
    const char *What;
    // The whole file as bytes. Each case copies it into the list, so the builder can start file
    // afresh for the next one.
    Bytes File;
    std::vector<std::vector<std::string>> Groups; // buddy names of the groups kept
    std::string LogDirectory;
};

std::vector<DamageCase> DamageCases()
{
    std::string longest(DATA_STRING_LIMIT, 'x');
    std::string tooLong(DATA_STRING_LIMIT + 1, 'x');
    std::string longestDirectory(LOG_DIRECTORY_LIMIT, 'd');
    std::vector<DamageCase> cases;

    Bytes file = GroupedHeader("TLDATAFILE2", 5);
    file.Str("Friends").U32(0).U32(1).Str("Quill").Str("");
    cases.push_back({"more groups counted than stored", file, {{"Quill"}}, FOLDER_WITHOUT_BACKSLASH});

    // The count can't be believed: reading has to stop when the data ends, without reserving room
    // for four thousand million groups first.
    file = GroupedHeader("TLDATAFILE2", 0xFFFFFFFF);
    cases.push_back({"a huge group count and no groups", file, {}, FOLDER_WITHOUT_BACKSLASH});

    // Some Player's name is complete but its note is missing, so that buddy is dropped as a whole;
    // a buddy is kept only once all its strings are read.
    file = GroupedHeader("TLDATAFILE2", 1);
    file.Str("Friends").U32(0).U32(0x7FFFFFFF).Str("Quill").Str("").Str("Some Player");
    cases.push_back({"a huge buddy count, the last note missing", file, {{"Quill"}}, FOLDER_WITHOUT_BACKSLASH});

    // Chars writes the letters without a closing zero byte, so the name runs into the end of the
    // file.
    file = GroupedHeader("TLDATAFILE2", 2);
    file.Str("Friends").U32(0).U32(2).Str("Quill").Str("").Chars("Some Pla");
    cases.push_back({"a name without its zero byte", file, {{"Quill"}}, FOLDER_WITHOUT_BACKSLASH});

    // The longest note is still accepted; the group name after it, one character longer, is the
    // damage. The log directory behind it is intact but not used.
    file = GroupedHeader("TLDATAFILE2", 2);
    file.Str("Friends").U32(0).U32(1).Str("Quill").Str(longest);
    file.Str(tooLong).U32(0).U32(0).Str("C:\\Logs");
    cases.push_back({"a group name over the limit", file, {{"Quill"}}, FOLDER_WITHOUT_BACKSLASH});

    file = GroupedHeader("TLDATAFILE1", 1);
    file.Str("Friends").U32(0).U32(2).Str(longest).Str(tooLong).Str("C:\\Logs");
    cases.push_back({"a buddy name over the limit", file, {{longest}}, FOLDER_WITHOUT_BACKSLASH});

    // A group counts only when its name, flags and buddy count have all been read. The count is
    // missing here, so not even an empty group is kept.
    file = GroupedHeader("TLDATAFILE2", 1);
    file.Str("Friends").U32(0);
    cases.push_back({"a group record cut short", file, {}, FOLDER_WITHOUT_BACKSLASH});

    file = GroupedHeader("TLDATAFILE2", 0);
    file.Chars("C:\\Lo");
    cases.push_back({"a log directory without its zero byte", file, {}, FOLDER_WITHOUT_BACKSLASH});

    file = GroupedHeader("TLDATAFILE2", 0);
    file.Str(longestDirectory + "d");
    cases.push_back({"a log directory over the limit", file, {}, FOLDER_WITHOUT_BACKSLASH});

    // Each zero byte would be one more empty buddy: a small file could fill the host's memory.
    file = GroupedHeader("TLDATAFILE1", 2);
    file.Str("Friends").U32(0).U32(40000);
    for (int i = 0; i < 40000; ++i)
        file.Str("b");
    file.Str("Guild").U32(0).U32(0xFFFFFFFF);
    // Here each zero byte reads as one empty name without a note. The limit runs over all groups
    // together: 40000 buddies in the first leave BUDDY_COUNT_LIMIT - 40000 for the second, and the
    // bytes after that are not turned into buddies.
    file.Data.resize(file.Data.size() + 30000, 0);
    cases.push_back({"more buddies in all than the limit",
                     file,
                     {std::vector<std::string>(40000, "b"),
                      std::vector<std::string>(BUDDY_COUNT_LIMIT - 40000, "")},
                     FOLDER_WITHOUT_BACKSLASH});

    file = GroupedHeader("TLDATAFILE2", GROUP_COUNT_LIMIT + 1);
    // Runs up to and including the limit, so one group too many is written; exactly
    // GROUP_COUNT_LIMIT empty groups are kept.
    for (uint32_t i = 0; i <= GROUP_COUNT_LIMIT; ++i)
        file.Str("g").U32(0).U32(0);
    file.Str("C:\\Logs");
    cases.push_back({"more groups than the limit", file, std::vector<std::vector<std::string>>(GROUP_COUNT_LIMIT),
                     FOLDER_WITHOUT_BACKSLASH});

    // The oldest layout has a limit of its own for names, here exceeded by one character. Quill
    // comes after the damage and is lost with the log directory.
    file = OldestHeader(3);
    file.Str("Marrowen").Str(std::string(OLDEST_NAME_LIMIT + 1, 'n')).Str("Quill").Str("C:\\Logs").U8(1);
    cases.push_back({"an oldest-layout name over 50 characters", file, {{"Marrowen"}}, FOLDER_WITHOUT_BACKSLASH});

    file = OldestHeader(2);
    file.Str("Marrowen");
    cases.push_back({"fewer oldest-layout names than counted", file, {{"Marrowen"}}, FOLDER_WITHOUT_BACKSLASH});

    // The directory was read in full before the missing byte, so it is kept; in this table only
    // this case does not fall back to the module's folder.
    file = OldestHeader(1);
    file.Str("Marrowen").Str("C:\\Logs");
    cases.push_back({"the oldest layout's last byte missing", file, {{"Marrowen"}}, "C:\\Logs"});
    return cases;
}

} // namespace

TEST(DataFileDamage, WhatCameBeforeTheDamageIsKept)
{
    for (const DamageCase &c : DamageCases()) {
        SCOPED_TRACE(c.What);
        Loaded loaded = Load(c.File);
        EXPECT_TRUE(loaded.Report.Damaged);
        // Tells this kind of damage from a file cut off inside its header, for which HeaderRead is
        // false and the defaults are used.
        EXPECT_TRUE(loaded.Report.HeaderRead);
        std::vector<std::vector<std::string>> groups;
        for (const DataGroup &group : loaded.Model.Groups)
            groups.push_back(BuddyNames(group));
        EXPECT_EQ(groups, c.Groups);
        EXPECT_EQ(loaded.Model.LogDirectory, c.LogDirectory);
        // The header, read before the damage, stays: every fixture stores a window at 300, 120.
        EXPECT_EQ(loaded.Model.Left, 300);
        EXPECT_EQ(loaded.Model.Top, 120);
    }
}

TEST(DataFileDamage, LimitsThemselvesAreAccepted)
{
    std::string longest(DATA_STRING_LIMIT, 'x');
    Bytes file = GroupedHeader("TLDATAFILE2", 1);
    // All four strings have exactly the longest permitted length, not counting the zero byte.
    // Together with the damage cases, which go one further, this fixes the limits to the
    // character.
    file.Str(longest).U32(0).U32(1).Str(longest).Str(longest).Str(std::string(LOG_DIRECTORY_LIMIT, 'd'));
    Loaded loaded = Load(file);
    EXPECT_FALSE(loaded.Report.Damaged);
    ASSERT_EQ(loaded.Model.Groups.size(), 1u);
    EXPECT_TRUE(loaded.Model.Groups[0] == MakeGroup(longest.c_str(), {MakeBuddy(longest.c_str(), longest.c_str())}));
    EXPECT_EQ(loaded.Model.LogDirectory.size(), LOG_DIRECTORY_LIMIT);

    Bytes oldest = OldestHeader(1);
    oldest.Str(std::string(OLDEST_NAME_LIMIT, 'n')).Str("C:\\Logs").U8(1);
    EXPECT_FALSE(Load(oldest).Report.Damaged);
}

TEST(DataFileDamage, CountLimitsThemselvesAreAccepted)
{
    // As many groups as the limit allows, the first with a buddy; then as many buddies, over two groups.
    Bytes groups = GroupedHeader("TLDATAFILE2", GROUP_COUNT_LIMIT);
    groups.Str("g").U32(0).U32(1).Str("b").Str("");
    for (uint32_t i = 1; i < GROUP_COUNT_LIMIT; ++i)
        groups.Str("g").U32(0).U32(0);
    Bytes buddies = GroupedHeader("TLDATAFILE1", 2);
    // One buddy in the first group and BUDDY_COUNT_LIMIT - 1 in the second reach the total
    // exactly; the loop starts at 1 because the first name is already written.
    buddies.Str("Friends").U32(0).U32(1).Str("b").Str("Guild").U32(0).U32(BUDDY_COUNT_LIMIT - 1);
    for (uint32_t i = 1; i < BUDDY_COUNT_LIMIT; ++i)
        buddies.Str("b");
    for (const Bytes *file : {&groups, &buddies}) {
        Loaded loaded = Load(*file);
        EXPECT_FALSE(loaded.Report.Damaged);
        size_t buddyCount = 0;
        for (const DataGroup &group : loaded.Model.Groups)
            buddyCount += group.Buddies.size();
        // The files are told apart by address: the one with many groups holds a single buddy, the
        // other holds the full number.
        EXPECT_EQ(buddyCount, file == &groups ? 1u : BUDDY_COUNT_LIMIT);
    }
    EXPECT_EQ(Load(groups).Model.Groups.size(), GROUP_COUNT_LIMIT);
}

// The first start's log directory is the module's folder, which the host may report with up to 1023
// characters; it must read back from the file that the first start writes.
TEST(DataFileRoundTrip, ModuleFolderOfAnyLengthTheHostGivesIsReadBackAsTheLogDirectory)
{
    // Lengths just below, at and above 260, and the longest that the host reports, so a fixed path
    // buffer on the way would show.
    for (size_t length : {259u, 260u, 261u, 1023u}) {
        SCOPED_TRACE(length);
        // Three characters for the drive, length - 4 letters and the closing backslash add up to
        // length.
        std::string folder = "C:\\" + std::string(length - 4, 'f') + "\\";
        std::vector<uint8_t> saved = EncodeDataFile(DefaultDataModel(folder.c_str()), SCREEN_WIDTH, SCREEN_HEIGHT);
        DataModel loaded;
        DecodeReport report = DecodeDataFile(saved.data(), saved.size(), folder.c_str(), SCREEN_WIDTH, SCREEN_HEIGHT,
                                             loaded);
        EXPECT_FALSE(report.Damaged);
        // The backslash stays here because the folder was written to the file and read back; only
        // the fallback removes it.
        EXPECT_EQ(loaded.LogDirectory, folder);
    }
}

// Whatever the model holds, the file holds only what reads back: strings are cut to the reader's limits.
TEST(DataFileWrite, StringsLongerThanTheReaderTakesAreCut)
{
    DataModel model = DefaultDataModel(FOLDER);
    std::string name(DATA_STRING_LIMIT + 905, 'n');
    // After stands behind the cut strings to show that the reader stays in step: a string cut
    // without its zero byte would swallow what follows.
    model.Groups.push_back(MakeGroup(name.c_str(), {MakeBuddy(name.c_str(), name.c_str()), MakeBuddy("After")}));
    model.Groups.push_back(MakeGroup("Guild", {MakeBuddy("Quill")}));
    model.LogDirectory = std::string(LOG_DIRECTORY_LIMIT + 1, 'd');

    std::vector<uint8_t> saved = Save(model);
    Loaded loaded = Load(Bytes{saved});
    EXPECT_FALSE(loaded.Report.Damaged);
    std::string cut(DATA_STRING_LIMIT, 'n');
    ASSERT_EQ(loaded.Model.Groups.size(), 2u);
    EXPECT_TRUE(loaded.Model.Groups[0] ==
                MakeGroup(cut.c_str(), {MakeBuddy(cut.c_str(), cut.c_str()), MakeBuddy("After")}));
    EXPECT_EQ(BuddyNames(loaded.Model.Groups[1]), std::vector<std::string>{"Quill"});
    EXPECT_EQ(loaded.Model.LogDirectory, std::string(LOG_DIRECTORY_LIMIT, 'd'));
}

TEST(DataFileDamage, FileShorterThanItsHeaderGivesTheDefaults)
{
    Bytes shortCurrent = GroupedHeader("TLDATAFILE2", 1);
    // Six bytes short of the 36-byte header. The magic and the window are still in there, yet none
    // of it may be used.
    shortCurrent.Data.resize(30);
    Bytes shortOldest = OldestHeader(1);
    shortOldest.Data.resize(19);
    for (const Bytes &file : {Bytes(), shortCurrent, shortOldest}) {
        Loaded loaded = Load(file);
        EXPECT_TRUE(loaded.Report.Damaged);
        EXPECT_FALSE(loaded.Report.HeaderRead);
        // A partly read header must leave no trace: the stored window at 300, 120 gives way to the
        // defaults, the same as for an empty file.
        EXPECT_TRUE(loaded.Model == DefaultDataModel(FOLDER));
    }
}
