// Fuzz target for the IM window's text rules: history lines in a small buffer, web addresses, the address opened
// for F8, smiley conversion and log file names, all on text another player chose; and the session-start line and
// clock of the log and labels, on any date and time fields the clock may give; and the earlier conversation taken
// from a log's end; and the search of a log, which must find the same lines however the log is cut into pieces.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "im/HistoryText.h"
#include "im/LogName.h"
#include "im/LogSearch.h"
#include "im/Smileys.h"

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The fields come from the line's first 14 bytes (zeros where it is shorter), so every value of each occurs.
static void CheckTimeTexts(const std::string &line)
{
    uint8_t bytes[14] = {};
    memcpy(bytes, line.data(), line.size() < sizeof bytes ? line.size() : sizeof bytes);
    uint16_t values[7];
    for (int i = 0; i < 7; ++i)
        values[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    const LocalTimeFields time = {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};

    char session[64];
    size_t length = FormatSessionStart(time, session, sizeof session);
    static const char START[] = "\r\nSession started ";
    if (length != strlen(session) || length < 2 || strncmp(session, START, sizeof START - 1) != 0 ||
        strcmp(session + length - 2, "\r\n") != 0)
        abort();
    // A smaller buffer gets a cut line, never a byte past its end.
    size_t size = 1 + line.size() % sizeof session;
    std::vector<char> small(size);
    if (FormatSessionStart(time, small.data(), size) >= size || strlen(small.data()) >= size)
        abort();

    std::vector<char> clock(9);
    FormatClockTime(time, clock.data());
    const char *c = clock.data();
    if (strlen(c) != 8 || c[2] != ':' || c[5] != ':')
        abort();
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!IsDigit(c[i]))
            abort();
}

// The text looked for is the log's first bytes (1 to 4 of them), so that it often occurs; the log is searched whole
// and in pieces of a size the data chooses.
static void CheckLogSearch(const std::string &log, uint8_t choice)
{
    FoldTable fold;
    AsciiFold(fold);
    const std::string text = log.substr(0, 1 + choice % 4);
    const size_t piece = 1 + choice / 4u % 37u;
    LogScanner whole(text, fold), cut(text, fold);
    std::vector<LogMatch> once, pieces;
    whole.Feed(log.data(), log.size(), once);
    whole.Finish(once);
    for (size_t at = 0; at < log.size(); at += piece)
        cut.Feed(log.data() + at, std::min(piece, log.size() - at), pieces);
    cut.Finish(pieces);
    if (once.size() != pieces.size())
        abort();
    for (size_t i = 0; i < once.size(); ++i) {
        const LogMatch &a = once[i], &b = pieces[i];
        if (a.Line != b.Line || a.Session != b.Session || a.Offset != b.Offset || a.Offset >= log.size() ||
            a.Line.size() > SHOWN_LINE_LIMIT + 6 || (i > 0 && a.Offset <= once[i - 1].Offset))
            abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the history's capacity, so that dropping old lines happens often, and the spare room
    // asked for when they go (0 to 60 characters, at times more than the capacity).
    const uint32_t capacity = 1 + data[0] % 200;
    const size_t spare = data[0] % 7u * 10u;
    std::vector<char> history(capacity, 0);
    uint32_t length = 0;

    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    CheckLogSearch(input, data[0]);
    // The same bytes as the end of a log: only whole lines come back, in the history's form.
    for (bool atFileStart : {false, true}) {
        if (char *earlier = EarlierConversation(input.data(), input.size(), atFileStart)) {
            size_t shown = strlen(earlier);
            if (shown == 0 || shown > 2 * input.size())
                abort();
            for (const char *n = strchr(earlier, '\n'); n; n = strchr(n + 1, '\n'))
                if (n > earlier && n[-1] == '\r' && (n - earlier < 2 || n[-2] != '\r'))
                    abort();
            free(earlier);
        }
    }
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        CheckTimeTexts(line);
        line = line.c_str(); // texts arrive zero-terminated

        ConvertSmileys(&line[0]);
        std::string before(history.data(), length);
        uint32_t dropped = AppendHistoryLine(history.data(), capacity, &length, line.data(), line.size(), spare);
        if (length >= capacity || history[length] != 0 || strlen(history.data()) != length)
            abort();
        // The IM window's box follows the history by this count: what stayed must begin the new text.
        if (dropped > before.size() || before.compare(dropped, std::string::npos, history.data(),
                                                      std::min<size_t>(length, before.size() - dropped)) != 0)
            abort();

        if (char *link = FindWebAddress(line.c_str())) {
            if (strncmp(link, "http://", 7) != 0 && strncmp(link, "www.", 4) != 0)
                abort();
            char *address = BrowserAddress(link);
            if (!address || strncmp(address, "http://", 7) != 0 || strpbrk(address, " \"\t\r\n"))
                abort();
            free(address);
            free(link);
        }

        std::vector<char> name(line.size() + LOG_NAME_EXTRA);
        LogFileName(line.c_str(), name.data());
        if (strpbrk(name.data(), "\"*/:<>?\\|"))
            abort();
        char *path = LogFilePath("C:\\logs", line.c_str());
        free(path);
    }
    return 0;
}
