// Reading a delay box's text as a number of milliseconds.
#include "model/Delays.h"

#include <string.h>

DelayField ReadDelay(const char *text, uint32_t *value)
{
    size_t length = strlen(text);
    if (length == 0)
        return DELAY_EMPTY;
    uint64_t number = 0;
    bool tooLarge = length >= DELAY_TEXT_LIMIT;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return DELAY_EMPTY;
        // Once past 32 bits the number is not needed any more; the digits that follow are still checked.
        if (!tooLarge)
            number = number * 10 + static_cast<unsigned>(text[i] - '0');
        if (number > 0xFFFFFFFFu)
            tooLarge = true;
    }
    if (tooLarge)
        return DELAY_TOO_LARGE;
    *value = static_cast<uint32_t>(number);
    return DELAY_NUMBER;
}
