// Transfer lines, safe save names, the wire numbers and the resume offset, over plain bytes.
#include "transfer/TransferText.h"

#include <string.h>

// Recognises transfer lines, cuts them up, cleans offered file names and does the arithmetic of
// sizes and offsets. ParseTransferLine picks the kind and SplitPayload marks off address, port and
// file name; the port piece is still text, which PortFromText can turn into a number. Nothing here
// allocates or keeps state, so a parsed line is usable only as long as the text it was cut from.
static const uint32_t RESUME_OVERLAP = 5000;

static const char DECLINE_KEYWORD[] = "@!TCPXFERNO";
static const char ACCEPT_KEYWORD[] = "@!TCPXFEROK ";
static const char OFFER_KEYWORD[] = "@!TCPXFER ";

// For "host:4000 my file.txt" the address is 4 characters, the port is 4 and the file is "my
// file.txt". The first ':' divides, so a later one stays in the file name.
static void SplitPayload(const char *payload, TransferLine *line, bool withFile)
{
    const char *colon = strchr(payload, ':');
    if (!colon)
        return;
    line->HasAddress = true;
    line->Address = payload;
    line->AddressLength = static_cast<size_t>(colon - payload);
    line->Port = colon + 1;
    const char *space = strchr(line->Port, ' ');
    line->PortLength = space ? static_cast<size_t>(space - line->Port) : strlen(line->Port);
    // Without a space File points at the text's closing zero, so it is an empty string and not
    // null.
    if (withFile)
        line->File = space ? space + 1 : line->Port + line->PortLength;
}

TransferLine ParseTransferLine(const char *text)
{
    TransferLine line = {};
    line.Kind = TRANSFER_LINE_NONE;
    line.Address = line.Port = line.File = "";
    if (const char *found = strstr(text, DECLINE_KEYWORD)) {
        if (found == text)
            line.Kind = TRANSFER_LINE_DECLINE;
    } else if (const char *found = strstr(text, ACCEPT_KEYWORD)) {
        if (found == text) {
            line.Kind = TRANSFER_LINE_ACCEPT;
            SplitPayload(text + sizeof ACCEPT_KEYWORD - 1, &line, false);
        }
    } else if (const char *found = strstr(text, OFFER_KEYWORD)) {
        if (found == text) {
            line.Kind = TRANSFER_LINE_OFFER;
            SplitPayload(text + sizeof OFFER_KEYWORD - 1, &line, true);
        }
    }
    return line;
}

uint16_t PortFromText(const char *text, size_t length)
{
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Only the low 16 bits survive, so the digits are folded in as they come and nothing can overflow.
    uint32_t value = 0;
    // "70000" reaches 7000 and then 70000 & 0xFFFF = 4464.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFF;
    // "-1" gives 0x10000 - 1 = 65535; the mask brings "-0" back from 0x10000 to 0.
    return static_cast<uint16_t>(negative ? (0x10000 - value) & 0xFFFF : value);
}

static bool IsReservedDeviceName(const char *name, size_t length)
{
    // The stem before the first dot counts: "CON.txt" is the console as much as "CON" is.
    size_t stem = 0;
    while (stem < length && name[stem] != '.')
        ++stem;
    // Blanks before the dot do not count either: "com1 .txt" has the stem "com1" and is reserved.
    while (stem > 0 && name[stem - 1] == ' ')
        --stem;
    char upper[5] = {};
    if (stem < 3 || stem > 4)
        return false;
    for (size_t i = 0; i < stem; ++i)
        upper[i] = (name[i] >= 'a' && name[i] <= 'z') ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (stem == 3)
        return !strcmp(upper, "CON") || !strcmp(upper, "PRN") || !strcmp(upper, "AUX") || !strcmp(upper, "NUL");
    return (!strncmp(upper, "COM", 3) || !strncmp(upper, "LPT", 3)) && upper[3] >= '1' && upper[3] <= '9';
}

void SafeSaveName(const char *offered, char *out, size_t size)
{
    if (size == 0)
        return;
    const char *base = offered;
    for (const char *p = offered; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    }
    size_t length = 0;
    // Room for a leading '_' is kept back.
    const size_t limit = size > 2 ? size - 2 : 0;
    for (const char *p = base; *p && length < limit; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || strchr("<>\"|?*", c))
            continue;
        out[length++] = static_cast<char>(c);
    }
    // The end is trimmed before the start, so a name of blanks only is already empty here and
    // falls through to "download".
    while (length > 0 && (out[length - 1] == '.' || out[length - 1] == ' '))
        --length;
    size_t lead = 0;
    while (lead < length && out[lead] == ' ')
        ++lead;
    memmove(out, out + lead, length - lead);
    length -= lead;
    out[length] = 0;
    if (length == 0) {
        strncpy(out, "download", size - 1);
        out[size - 1] = 0;
    } else if (IsReservedDeviceName(out, length) && length + 1 < size) {
        // length + 1 moves the closing zero along: "con.txt" becomes "_con.txt".
        memmove(out + 1, out, length + 1);
        out[0] = '_';
    }
}

void PutWireNumber(uint32_t value, uint8_t bytes[4])
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWireNumber(const uint8_t bytes[4])
{
    // The casts come before the shifts because a byte promotes to signed int, where 0xFF << 24
    // does not fit.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t ProgressPercent(uint32_t done, uint32_t size)
{
    if (size == 0)
        return 0;
    // Multiplied in 64 bits: 50,000,000 * 100 already exceeds 32.
    uint64_t percent = static_cast<uint64_t>(done) * 100 / size;
    return percent > 100 ? 100 : static_cast<uint32_t>(percent);
}

uint32_t ResumeOffset(uint32_t existing)
{
    // 12000 existing bytes resume at 7000; at 5000 or fewer the test keeps the unsigned
    // subtraction from wrapping.
    return existing > RESUME_OVERLAP ? existing - RESUME_OVERLAP : 0;
}
