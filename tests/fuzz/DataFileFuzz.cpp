// Fuzz target of the data-file reader: any bytes load without fault, and whatever loads saves and loads back alike.
#include <stdio.h>
#include <stdlib.h>

#include "model/DataCodec.h"

static const char MODULE_FOLDER[] = "C:\\Parlaxa\\Modules\\";

static void Fail(const char *what)
{
    fprintf(stderr, "data file round trip: %s\n", what);
    abort();
}

static void RoundTrip(const uint8_t *data, size_t size, int screenWidth, int screenHeight)
{
    DataModel loaded;
    DecodeDataFile(data, size, MODULE_FOLDER, screenWidth, screenHeight, loaded);

    std::vector<uint8_t> saved = EncodeDataFile(loaded, screenWidth, screenHeight);
    DataModel reloaded;
    DecodeReport report = DecodeDataFile(saved.data(), saved.size(), MODULE_FOLDER, screenWidth, screenHeight, reloaded);
    if (report.Layout != LAYOUT_CURRENT || !report.HeaderRead || report.Damaged)
        Fail("a saved file does not read back cleanly");
    if (!(reloaded == loaded))
        Fail("the model read back differs from the model saved");
    if (EncodeDataFile(reloaded, screenWidth, screenHeight) != saved)
        Fail("saving the model read back gives other bytes");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RoundTrip(data, size, 1024, 768);
    // A screen smaller than the default corner: the corrections must still settle after one load.
    RoundTrip(data, size, 200, 100);
    return 0;
}
