// Searching whisper logs for a text in any case, one piece of a log at a time.
#include "im/LogSearch.h"

#include <string.h>

#include <algorithm>

#include "im/LogName.h"

namespace {

// An unfinished line is kept whole up to this length; beyond it only its end is kept, enough for a match that
// runs into the next piece and for the text shown before such a match.
const size_t KEPT_LINE_LIMIT = 64 * 1024;
const size_t SHOWN_BEFORE = SHOWN_LINE_LIMIT / 3;
const size_t SESSION_SHOWN_LIMIT = 64;
const char SESSION_PREFIX[] = "Session started ";
const size_t SESSION_PREFIX_LENGTH = sizeof SESSION_PREFIX - 1;
// A session line is found by the line end before it.
const char SESSION_MARKER[] = "\nSession started ";
const size_t SESSION_MARKER_LENGTH = sizeof SESSION_MARKER - 1;
const size_t NOT_FOUND = static_cast<size_t>(-1);

// How far the marker search may move when the last byte of its window is b (Horspool's rule).
struct MarkerSkips {
    size_t Skip[256];
    MarkerSkips()
    {
        for (size_t &skip : Skip)
            skip = SESSION_MARKER_LENGTH;
        for (size_t i = 0; i + 1 < SESSION_MARKER_LENGTH; ++i)
            Skip[static_cast<unsigned char>(SESSION_MARKER[i])] = SESSION_MARKER_LENGTH - 1 - i;
    }
};
const MarkerSkips MARKER_SKIPS;

// The last session marker wholly inside [from, to) of bytes, or NOT_FOUND.
size_t LastMarker(const char *bytes, size_t from, size_t to)
{
    const size_t last = SESSION_MARKER_LENGTH - 1;
    size_t found = NOT_FOUND;
    for (size_t at = from; at + SESSION_MARKER_LENGTH <= to;) {
        unsigned char tail = static_cast<unsigned char>(bytes[at + last]);
        if (tail == ' ' && memcmp(bytes + at, SESSION_MARKER, last) == 0) {
            found = at;
            at += SESSION_MARKER_LENGTH;
        } else {
            at += MARKER_SKIPS.Skip[tail];
        }
    }
    return found;
}

void AppendShown(std::string &out, const char *bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        out += c < 32 || c == 127 ? ' ' : static_cast<char>(c);
    }
}

} // namespace

void AsciiFold(FoldTable fold)
{
    for (int b = 0; b < 256; ++b)
        fold[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
}

LogScanner::LogScanner(const std::string &text, const FoldTable fold)
{
    memcpy(Fold, fold, sizeof Fold);
    Text = text.substr(0, text.find_first_of("\r\n"));
    for (char &c : Text)
        c = static_cast<char>(Fold[static_cast<unsigned char>(c)]);
    // Horspool's shifts over the folded text, looked up by the byte as it stands in the log.
    const size_t length = Text.size();
    size_t folded[256];
    for (size_t &skip : folded)
        skip = length;
    for (size_t i = 0; i + 1 < length; ++i)
        folded[static_cast<unsigned char>(Text[i])] = length - 1 - i;
    for (int b = 0; b < 256; ++b)
        Skip[b] = folded[Fold[b]];
    StartLog();
}

void LogScanner::StartLog()
{
    if (!Buffer) {
        Capacity = 4096;
        Buffer.reset(new char[Capacity]);
    }
    Buffer[0] = '\n';
    Used = 1;
    Start = 0;
    SessionsUpTo = 0;
    Session.clear();
    LineReported = false;
}

char *LogScanner::Space(size_t count)
{
    if (Capacity - Used < count) {
        size_t capacity = std::max(Used + count, Capacity * 2);
        std::unique_ptr<char[]> larger(new char[capacity]);
        memcpy(larger.get(), Buffer.get(), Used);
        Buffer.swap(larger);
        Capacity = capacity;
    }
    return Buffer.get() + Used;
}

void LogScanner::Feed(const char *bytes, size_t count, std::vector<LogMatch> &found)
{
    memcpy(Space(count), bytes, count);
    Commit(count, found);
}

void LogScanner::Commit(size_t count, std::vector<LogMatch> &found)
{
    const size_t added = Used;
    Used += count;
    // The kept line holds no line end: the last one, if any, is among the bytes just added.
    size_t end = Used;
    while (end > added && Buffer[end - 1] != '\n')
        --end;
    if (end > added) {
        Scan(1, end, false, found);
        FollowSessions(end);
        LineReported = false;
        KeepTail(end, false);
    } else if (Used - 1 > KEPT_LINE_LIMIT) {
        if (!LineReported) {
            size_t before = found.size();
            Scan(1, Used, true, found);
            LineReported = found.size() > before;
        }
        KeepTail(Used - std::min(Used - 1, Text.size() + SHOWN_BEFORE), true);
    }
}

void LogScanner::Finish(std::vector<LogMatch> &found)
{
    Scan(1, Used, false, found);
    StartLog();
}

void LogScanner::KeepTail(size_t from, bool cut)
{
    if (cut && from > 1 && Buffer[0] == '\n')
        CutLineStart = Start;
    memmove(Buffer.get() + 1, Buffer.get() + from, Used - from);
    Start += from - 1;
    Used -= from - 1;
    // A cut line no longer shows its start: neither a session line nor the header can begin there.
    if (cut && from > 1)
        Buffer[0] = 0;
    else if (!cut)
        Buffer[0] = '\n';
    SessionsUpTo = 0;
}

size_t LogScanner::FindText(size_t from, size_t to) const
{
    const size_t length = Text.size();
    if (length == 0)
        return NOT_FOUND;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(Buffer.get());
    const unsigned char last = static_cast<unsigned char>(Text[length - 1]);
    for (size_t at = from; at + length <= to;) {
        unsigned char tail = bytes[at + length - 1];
        if (Fold[tail] == last) {
            size_t i = length - 1;
            while (i > 0 && Fold[bytes[at + i - 1]] == static_cast<unsigned char>(Text[i - 1]))
                --i;
            if (i == 0)
                return at;
        }
        at += Skip[tail];
    }
    return NOT_FOUND;
}

// Session lines that start before to (their ends lie before it too) become the current session.
void LogScanner::FollowSessions(size_t to)
{
    size_t from = SessionsUpTo > 0 ? SessionsUpTo - 1 : 0;
    if (to <= from)
        return;
    size_t marker = LastMarker(Buffer.get(), from, to);
    SessionsUpTo = to;
    if (marker == NOT_FOUND)
        return;
    const char *text = Buffer.get() + marker + SESSION_MARKER_LENGTH;
    const char *end = static_cast<const char *>(memchr(text, '\n', to - (marker + SESSION_MARKER_LENGTH)));
    size_t length = end ? static_cast<size_t>(end - text) : to - (marker + SESSION_MARKER_LENGTH);
    if (length > 0 && text[length - 1] == '\r')
        --length;
    Session.clear();
    AppendShown(Session, text, std::min(length, SESSION_SHOWN_LIMIT));
}

// Reports every line of [from, to) that holds the text, once each; a line without a line end before to ends
// there (lineGoesOn: it goes on in the next piece).
void LogScanner::Scan(size_t from, size_t to, bool lineGoesOn, std::vector<LogMatch> &found)
{
    const char *bytes = Buffer.get();
    const size_t headerLength = strlen(LOG_HEADER);
    for (size_t at = from; at < to;) {
        size_t hit = FindText(at, to);
        if (hit == NOT_FOUND)
            return;
        size_t lineStart = hit;
        while (lineStart > 1 && bytes[lineStart - 1] != '\n')
            --lineStart;
        const bool cutBefore = lineStart == 1 && bytes[0] != '\n';
        const char *newline = static_cast<const char *>(memchr(bytes + hit, '\n', to - hit));
        const size_t lineEnd = newline ? static_cast<size_t>(newline - bytes) : to;
        const bool cutAfter = !newline && lineGoesOn;
        const size_t next = lineEnd + 1;
        if (lineStart == 1 && LineReported) {
            at = next;
            continue;
        }
        FollowSessions(lineStart);
        if (!cutBefore && lineEnd - lineStart >= SESSION_PREFIX_LENGTH &&
            memcmp(bytes + lineStart, SESSION_PREFIX, SESSION_PREFIX_LENGTH) == 0) {
            at = next;
            continue;
        }
        // The header at the log's start is the module's, not the conversation's; text after it still counts.
        if (OffsetOf(lineStart) == 0 && lineEnd - lineStart >= headerLength &&
            memcmp(bytes + lineStart, LOG_HEADER, headerLength) == 0 && hit < lineStart + headerLength) {
            at = lineStart + headerLength;
            continue;
        }
        size_t shownEnd = lineEnd;
        if (!cutAfter && shownEnd > lineStart && bytes[shownEnd - 1] == '\r')
            --shownEnd;
        size_t shownStart = lineStart;
        bool dotsBefore = cutBefore, dotsAfter = cutAfter;
        if (shownEnd - shownStart > SHOWN_LINE_LIMIT) {
            if (hit > shownStart + SHOWN_BEFORE) {
                shownStart = hit - SHOWN_BEFORE;
                dotsBefore = true;
            }
            if (shownEnd - shownStart > SHOWN_LINE_LIMIT) {
                shownEnd = shownStart + SHOWN_LINE_LIMIT;
                dotsAfter = true;
            }
        }
        LogMatch match;
        match.Session = Session;
        match.Offset = cutBefore ? CutLineStart : OffsetOf(lineStart);
        if (dotsBefore)
            match.Line = "...";
        AppendShown(match.Line, bytes + shownStart, shownEnd - shownStart);
        if (dotsAfter)
            match.Line += "...";
        found.push_back(std::move(match));
        at = next;
    }
}
