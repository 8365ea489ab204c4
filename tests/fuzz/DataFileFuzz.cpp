// Fuzz target of the data-file reader: any bytes load without fault and within bounds, whatever loads saves and
// loads back alike, and a first start's file reads back whatever the module folder.
//
// Input: screen width and height (signed 16-bit, so 0 and below occur), the module folder's length (16-bit,
// modulo 1024: the host reports at most 1023 characters), then the file.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "model/DataCodec.h"

static const size_t PREFIX_SIZE = 6;
static const size_t LONGEST_FOLDER = 1023;

static void Fail(const char *what)
{
    fprintf(stderr, "data file: %s\n", what);
    abort();
}

static int16_t Signed16(const uint8_t *bytes)
{
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

// "C:\", then letters, then the backslash the host ends it with; the length the input asked for.
static std::string ModuleFolder(size_t length)
{
    std::string folder = "C:\\";
    while (folder.size() + 1 < length)
        folder += static_cast<char>('a' + folder.size() % 26);
    folder += '\\';
    return folder.substr(0, length);
}

static void RoundTrip(const uint8_t *data, size_t size, const char *folder, int screenWidth, int screenHeight)
{
    DataModel loaded;
    DecodeDataFile(data, size, folder, screenWidth, screenHeight, loaded);
    // Every group and buddy read consumes bytes of the file, the oldest layout's one group its header.
    size_t records = loaded.Groups.size();
    for (const DataGroup &group : loaded.Groups)
        records += group.Buddies.size();
    if (records > size)
        Fail("more groups and buddies than the file has bytes");

    std::vector<uint8_t> saved = EncodeDataFile(loaded, screenWidth, screenHeight);
    DataModel reloaded;
    DecodeReport report = DecodeDataFile(saved.data(), saved.size(), folder, screenWidth, screenHeight, reloaded);
    if (report.Layout != LAYOUT_CURRENT || !report.HeaderRead || report.Damaged)
        Fail("a saved file does not read back cleanly");
    if (!(reloaded == loaded))
        Fail("the model read back differs from the model saved");
    if (EncodeDataFile(reloaded, screenWidth, screenHeight) != saved)
        Fail("saving the model read back gives other bytes");
}

// A first start stores the module folder as the log directory; the next start must read it back whole.
static void FirstStart(const std::string &folder, int screenWidth, int screenHeight)
{
    std::vector<uint8_t> saved = EncodeDataFile(DefaultDataModel(folder.c_str()), screenWidth, screenHeight);
    DataModel loaded;
    DecodeReport report = DecodeDataFile(saved.data(), saved.size(), folder.c_str(), screenWidth, screenHeight, loaded);
    if (report.Damaged || loaded.LogDirectory != folder)
        Fail("a first start's file does not read back its log directory");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < PREFIX_SIZE)
        return 0;
    const int screenWidth = Signed16(data);
    const int screenHeight = Signed16(data + 2);
    const std::string folder = ModuleFolder((data[4] | data[5] << 8) % (LONGEST_FOLDER + 1));
    RoundTrip(data + PREFIX_SIZE, size - PREFIX_SIZE, folder.c_str(), screenWidth, screenHeight);
    // A screen smaller than the default corner: the corrections must still settle after one load.
    RoundTrip(data + PREFIX_SIZE, size - PREFIX_SIZE, folder.c_str(), 200, 100);
    FirstStart(folder, screenWidth, screenHeight);
    return 0;
}
