// The transfer lines inside whispers, the names a download may be saved under, the data connection's framing
// and where a resumed download starts: plain functions over bytes, without Win32.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum TransferLineKind { TRANSFER_LINE_NONE, TRANSFER_LINE_DECLINE, TRANSFER_LINE_ACCEPT, TRANSFER_LINE_OFFER };

// A transfer line as found in a whisper's text. The pieces point into that text and are not terminated.
struct TransferLine {
    TransferLineKind Kind;
    // False when the payload has no ':' (an accept or offer that cannot be acted on).
    bool HasAddress;
    const char *Address;
    size_t AddressLength;
    const char *Port;
    size_t PortLength;
    const char *File; // offers only: to the end of the text, spaces included; empty when none
};

// The first of the three keywords found anywhere in text decides; it makes a transfer line only when it stands
// at the very start. Anything else is TRANSFER_LINE_NONE.
TransferLine ParseTransferLine(const char *text);

// The port as the peer wrote it: the leading decimal digits after optional blanks and an optional sign, 0 when
// there are none, taken modulo 2^16 as a 16-bit port value (host byte order).
uint16_t PortFromText(const char *text, size_t length);

// A name for the save dialog from a file name someone else offered: no folders, drive, control characters,
// characters Windows refuses in names, trailing dots or spaces; a reserved device name gets a leading '_'; an
// empty result becomes "download". out receives at most size - 1 characters and a zero.
void SafeSaveName(const char *offered, char *out, size_t size);

// The data connection's two numbers, the size and the resume offset: 4 bytes, least significant first.
void PutWireNumber(uint32_t value, uint8_t bytes[4]);
uint32_t GetWireNumber(const uint8_t bytes[4]);

// The progress bar's position for done bytes of size: 0 to 100, and 0 while the size is unknown (0).
uint32_t ProgressPercent(uint32_t done, uint32_t size);

// Where a download resumed onto a partial copy of existing bytes starts: the end of a broken download may be
// damaged, so its last 5000 bytes are always fetched again.
uint32_t ResumeOffset(uint32_t existing);
