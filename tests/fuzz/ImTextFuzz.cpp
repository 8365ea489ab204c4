// Fuzz target for the IM window's text rules: history lines in a small buffer, web addresses, the address opened
// for F8, smiley conversion and log file names, all on text another player chose.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "im/HistoryText.h"
#include "im/LogName.h"
#include "im/Smileys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the history's capacity, so that dropping old lines happens often.
    const uint32_t capacity = 1 + data[0] % 200;
    std::vector<char> history(capacity, 0);
    uint32_t length = 0;

    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        line = line.c_str(); // texts arrive zero-terminated

        ConvertSmileys(&line[0]);
        std::string before(history.data(), length);
        uint32_t dropped = AppendHistoryLine(history.data(), capacity, &length, line.data(), line.size());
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
