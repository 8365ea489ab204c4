// The transfer history's rows, their limit and their text lines.
#include "transfer/TransferRows.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"

namespace {

const char SENT_WORD[] = "sent";
const char RECEIVED_WORD[] = "received";
const char *const OUTCOME_WORDS[] = {"finished", "stopped", "declined"};
const size_t FIELD_COUNT = 8;
const char HEX[] = "0123456789ABCDEF";

void ReleaseRow(TransferRow &row)
{
    free(row.Player);
    free(row.File);
    free(row.Path);
    free(row.Why);
    row = TransferRow{};
}

// A copy of text, or of "" for null; null only when memory runs out.
char *CopyOrEmpty(const char *text)
{
    return CopyString(text ? text : "");
}

bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '%';
}

size_t EscapedLength(const char *text)
{
    size_t length = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text ? text : ""); *c; ++c)
        length += NeedsEscape(*c) ? 3 : 1;
    return length;
}

char *PutEscaped(char *out, const char *text)
{
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text ? text : ""); *c; ++c) {
        if (NeedsEscape(*c)) {
            *out++ = '%';
            *out++ = HEX[*c >> 4];
            *out++ = HEX[*c & 15];
        } else {
            *out++ = static_cast<char>(*c);
        }
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

struct Field {
    const char *Start;
    size_t Length;
};

bool FieldIs(const Field &field, const char *word)
{
    return field.Length == strlen(word) && memcmp(field.Start, word, field.Length) == 0;
}

// Decimal digits only, at most 32 bits.
bool ReadNumber(const Field &field, uint32_t *value)
{
    if (field.Length == 0 || field.Length > 10)
        return false;
    uint64_t number = 0;
    for (size_t i = 0; i < field.Length; ++i) {
        char c = field.Start[i];
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > 0xFFFFFFFFu)
        return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

// The field with its escapes undone, as a heap string; a zero byte would end the string early, so an escaped
// zero does not read. Null when it does not read or memory runs out.
char *ReadText(const Field &field, bool *readable)
{
    *readable = false;
    char *text = static_cast<char *>(malloc(field.Length + 1));
    if (!text)
        return nullptr;
    size_t out = 0;
    for (size_t i = 0; i < field.Length; ++i) {
        char c = field.Start[i];
        if (c == '%') {
            if (field.Length - i < 3) {
                free(text);
                return nullptr;
            }
            int h = HexValue(field.Start[i + 1]);
            int l = HexValue(field.Start[i + 2]);
            if (h < 0 || l < 0 || (h == 0 && l == 0)) {
                free(text);
                return nullptr;
            }
            text[out++] = static_cast<char>(h * 16 + l);
            i += 2;
        } else {
            text[out++] = c;
        }
    }
    text[out] = 0;
    *readable = true;
    return text;
}

} // namespace

bool AddTransferRow(TransferHistory &history, const TransferRowFields &fields)
{
    TransferRow row = {};
    row.Time = fields.Time;
    row.Sent = fields.Sent ? 1 : 0;
    row.Outcome = fields.Outcome;
    row.SizeKnown = fields.SizeKnown ? 1 : 0;
    row.Size = fields.SizeKnown ? fields.Size : 0;
    row.Player = CopyOrEmpty(fields.Player);
    row.File = CopyOrEmpty(fields.File);
    row.Path = fields.Path ? CopyString(fields.Path) : nullptr;
    row.Why = fields.Why ? CopyString(fields.Why) : nullptr;
    if (!row.Player || !row.File || (fields.Path && !row.Path) || (fields.Why && !row.Why)) {
        ReleaseRow(row);
        return false;
    }
    if (history.Count == TRANSFER_HISTORY_LIMIT) {
        ReleaseRow(history.Rows[0]);
        memmove(&history.Rows[0], &history.Rows[1], sizeof(TransferRow) * (TRANSFER_HISTORY_LIMIT - 1));
        --history.Count;
    }
    history.Rows[history.Count++] = row;
    return true;
}

void ClearTransferRows(TransferHistory &history)
{
    for (uint32_t i = 0; i < history.Count; ++i)
        ReleaseRow(history.Rows[i]);
    history.Count = 0;
}

char *TransferRowLine(const TransferRow &row)
{
    char time[16];
    snprintf(time, sizeof time, "%lu", static_cast<unsigned long>(row.Time));
    char size[16];
    if (row.SizeKnown)
        snprintf(size, sizeof size, "%lu", static_cast<unsigned long>(row.Size));
    else
        snprintf(size, sizeof size, "-");
    const char *direction = row.Sent ? SENT_WORD : RECEIVED_WORD;
    const char *outcome = OUTCOME_WORDS[row.Outcome <= OUTCOME_DECLINED ? row.Outcome : OUTCOME_STOPPED];
    const char *texts[] = {row.Player, row.File, row.Path, row.Why};
    size_t length = strlen(time) + strlen(direction) + strlen(outcome) + strlen(size) + FIELD_COUNT - 1;
    for (const char *text : texts)
        length += EscapedLength(text);
    char *line = static_cast<char *>(malloc(length + 1));
    if (!line)
        return nullptr;
    char *out = line;
    for (const char *plain : {static_cast<const char *>(time), direction, outcome, static_cast<const char *>(size)}) {
        size_t n = strlen(plain);
        memcpy(out, plain, n);
        out += n;
        *out++ = '\t';
    }
    for (size_t i = 0; i < 4; ++i) {
        out = PutEscaped(out, texts[i]);
        if (i < 3)
            *out++ = '\t';
    }
    *out = 0;
    return line;
}

bool AddTransferRowFromLine(TransferHistory &history, const char *line, size_t length)
{
    Field fields[FIELD_COUNT];
    size_t count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && line[i] != '\t')
            continue;
        if (count == FIELD_COUNT)
            return false;
        fields[count++] = {line + start, i - start};
        start = i + 1;
    }
    if (count != FIELD_COUNT)
        return false;

    TransferRowFields row = {};
    if (!ReadNumber(fields[0], &row.Time))
        return false;
    if (FieldIs(fields[1], SENT_WORD))
        row.Sent = true;
    else if (!FieldIs(fields[1], RECEIVED_WORD))
        return false;
    bool outcomeRead = false;
    for (int outcome = OUTCOME_FINISHED; outcome <= OUTCOME_DECLINED; ++outcome) {
        if (FieldIs(fields[2], OUTCOME_WORDS[outcome])) {
            row.Outcome = static_cast<TransferOutcome>(outcome);
            outcomeRead = true;
        }
    }
    if (!outcomeRead)
        return false;
    if (!FieldIs(fields[3], "-")) {
        if (!ReadNumber(fields[3], &row.Size))
            return false;
        row.SizeKnown = true;
    }

    char *texts[4] = {};
    bool readable = true;
    for (size_t i = 0; i < 4 && readable; ++i)
        texts[i] = ReadText(fields[4 + i], &readable);
    bool added = false;
    if (readable) {
        row.Player = texts[0];
        row.File = texts[1];
        // An empty path or reason is none.
        row.Path = texts[2][0] ? texts[2] : nullptr;
        row.Why = texts[3][0] ? texts[3] : nullptr;
        added = AddTransferRow(history, row);
    }
    for (char *text : texts)
        free(text);
    return added;
}

char *TransferResultText(const TransferRow &row)
{
    const char *word = row.Outcome == OUTCOME_FINISHED   ? "Finished"
                       : row.Outcome == OUTCOME_DECLINED ? "Declined"
                                                         : "Stopped";
    if (!row.Why || row.Outcome == OUTCOME_FINISHED)
        return CopyString(word);
    return JoinStrings({word, ": ", row.Why});
}
