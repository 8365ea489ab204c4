// Fuzz target of the keeping file's reader: any bytes read without fault and within bounds, and whatever reads
// writes and reads back alike.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "model/KeepCodec.h"

// Aborting makes libFuzzer treat a failed check as a crash and keep the input that caused it.
static void Fail(const char *what)
{
    fprintf(stderr, "keeping file: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KeepModel loaded;
    bool read = DecodeKeepFile(data, size, loaded);
    // A refused file is not the end of the run: the defaults it must leave go through the checks
    // below too.
    if (!read && !(loaded == KeepModel()))
        Fail("a file that does not read leaves more than the defaults");
    // Players, their whispers and transfers each count as one: two players with three whispers
    // each and one transfer make 9, too many for 8 bytes.
    size_t records = loaded.Players.size() + loaded.Transfers.size();
    for (const KeptPlayer &player : loaded.Players) {
        if (player.Whispers.size() > KEPT_WHISPERS_LIMIT)
            Fail("more whispers kept than the limit");
        records += player.Whispers.size();
    }
    if (records > size || loaded.Transfers.size() > KEPT_TRANSFERS_LIMIT)
        Fail("more records than the file has bytes, or transfers beyond the limit");

    const std::string saved = EncodeKeepFile(loaded);
    KeepModel reloaded;
    if (!DecodeKeepFile(reinterpret_cast<const uint8_t *>(saved.data()), saved.size(), reloaded))
        Fail("a written file does not read back");
    if (!(reloaded == loaded))
        Fail("the model read back differs from the model written");
    // Compares the bytes as well, which catches a difference in the text that the models' == does
    // not see.
    if (EncodeKeepFile(reloaded) != saved)
        Fail("writing the model read back gives other text");
    return 0;
}
