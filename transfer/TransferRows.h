// The transfer history's rows: what every ended transfer and every declined offer leaves behind, the newest
// TRANSFER_HISTORY_LIMIT of them, and the line of text each row is kept as. Plain functions, without Win32.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum TransferOutcome : uint8_t { OUTCOME_FINISHED, OUTCOME_STOPPED, OUTCOME_DECLINED };

struct TransferRow {
    uint32_t Time; // calendar seconds
    uint8_t Sent;  // 1 sent to the player, 0 received (or offered) from them
    TransferOutcome Outcome;
    uint8_t SizeKnown; // an offer carries no size, and a download learns it only once connected
    uint32_t Size;
    char *Player; // as the game writes it; never null in a kept row
    char *File;   // the file's name without its folder; never null in a kept row
    char *Path;   // the local file, null when there is none (a declined offer)
    char *Why;    // why it stopped or was declined, null when there is nothing to say
};

const uint32_t TRANSFER_HISTORY_LIMIT = 200;

// Oldest first; a row added to a full history pushes out the oldest.
struct TransferHistory {
    TransferRow Rows[TRANSFER_HISTORY_LIMIT];
    uint32_t Count;
};

// A row's fields as the caller has them; the history keeps copies. Null strings count as empty for Player and
// File, as none for Path and Why.
struct TransferRowFields {
    uint32_t Time;
    bool Sent;
    TransferOutcome Outcome;
    bool SizeKnown;
    uint32_t Size;
    const char *Player;
    const char *File;
    const char *Path;
    const char *Why;
};

// False, with the history unchanged, when memory for the copies runs out.
bool AddTransferRow(TransferHistory &history, const TransferRowFields &fields);
void ClearTransferRows(TransferHistory &history);

// "1766048707\treceived\tfinished\t12000\tSome|Player\tnotes.txt\tC:\\in\\notes.txt\t" with the unknown size as
// "-": the fields in order, a tab between them, every control character and '%' written as '%' and two hex
// digits, so that the line holds no tab, line end or zero of its own. A heap string the caller frees; null when
// memory runs out.
char *TransferRowLine(const TransferRow &row);
// Reads such a line (length bytes, not terminated) back into a new row of history; false, and nothing added,
// when it is not one (wrong number of fields, a word or number that does not read) or memory runs out.
bool AddTransferRowFromLine(TransferHistory &history, const char *line, size_t length);

// The result column: "Finished", "Declined", or "Stopped"/"Declined" followed by ": " and Why.
// A heap string the caller frees; null when memory runs out.
char *TransferResultText(const TransferRow &row);
