// The polling delays as the settings dialog's boxes hold them: digits only, read as an unsigned 32-bit number.
#pragma once

#include <stdint.h>

enum DelayField { DELAY_EMPTY, DELAY_NUMBER, DELAY_TOO_LARGE };

// The dialog reads at most this many characters of a box. A text this long is too large for any delay, whatever
// its digits, leading zeros among them.
const unsigned DELAY_TEXT_LIMIT = 31;

// An empty text, or one with anything but the digits 0 to 9 in it, is no number. A number beyond 32 bits, or a text
// of DELAY_TEXT_LIMIT characters or more, is too large, so that a check on the delay can refuse it rather than
// take it for an empty box. Only a number is written to value.
DelayField ReadDelay(const char *text, uint32_t *value);
