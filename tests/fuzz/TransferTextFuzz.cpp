// Fuzz target for the transfer lines and the names offered for saving: both come from another player's whisper.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "transfer/TransferText.h"

static bool Inside(const std::string &text, const char *piece, size_t length)
{
    return piece >= text.c_str() && piece + length <= text.c_str() + text.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // whispers arrive zero-terminated

    TransferLine line = ParseTransferLine(text.c_str());
    if (line.Kind == TRANSFER_LINE_NONE && line.HasAddress)
        abort();
    if (line.HasAddress) {
        if (!Inside(text, line.Address, line.AddressLength) || !Inside(text, line.Port, line.PortLength))
            abort();
        if (memchr(line.Address, ':', line.AddressLength) || memchr(line.Port, ' ', line.PortLength))
            abort();
        PortFromText(line.Port, line.PortLength);
    }
    if (line.Kind == TRANSFER_LINE_OFFER && line.HasAddress && !Inside(text, line.File, strlen(line.File)))
        abort();

    // The first byte picks the buffer size, so that cutting short is tried too.
    const size_t bufferSize = size ? 2 + data[0] % 64 : 1284;
    char name[1284];
    memset(name, 0x55, sizeof name);
    SafeSaveName(text.c_str(), name, bufferSize);
    size_t length = strnlen(name, bufferSize);
    if (length == bufferSize || length == 0)
        abort();
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || strchr("\\/:<>\"|?*", c))
            abort();
    }
    if (name[length - 1] == '.' || name[length - 1] == ' ' || name[0] == ' ')
        abort();
    return 0;
}
