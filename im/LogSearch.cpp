// Searching whisper logs for a text in any case, one piece of a log at a time.
#include "im/LogSearch.h"

#include <string.h>

#include <algorithm>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#define LOG_SEARCH_SSE2 1
#endif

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

#ifdef LOG_SEARCH_SSE2
bool CpuHasSse2()
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
}

// Older processors of the module's width lack SSE2: they search a byte at a time.
const bool HAS_SSE2 = CpuHasSse2();

// The first at in [from, to - length] where bytes[at] is first[0] or first[1], bytes[at + length - 1] is last[0]
// or last[1], and same(at) holds; NOT_FOUND when there is none. Sixteen places are tried at once.
template <typename Same>
__attribute__((target("sse2"))) size_t FindBetweenEnds(const unsigned char *bytes, size_t from, size_t to,
                                                       size_t length, const unsigned char *first,
                                                       const unsigned char *last, Same same)
{
    const __m128i first0 = _mm_set1_epi8(static_cast<char>(first[0]));
    const __m128i first1 = _mm_set1_epi8(static_cast<char>(first[1]));
    const __m128i last0 = _mm_set1_epi8(static_cast<char>(last[0]));
    const __m128i last1 = _mm_set1_epi8(static_cast<char>(last[1]));
    size_t at = from;
    for (; at + length - 1 + 16 <= to; at += 16) {
        __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at + length - 1));
        __m128i heads = _mm_or_si128(_mm_cmpeq_epi8(head, first0), _mm_cmpeq_epi8(head, first1));
        __m128i tails = _mm_or_si128(_mm_cmpeq_epi8(tail, last0), _mm_cmpeq_epi8(tail, last1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(heads, tails)));
        while (mask) {
            size_t candidate = at + static_cast<size_t>(__builtin_ctz(mask));
            if (same(candidate))
                return candidate;
            mask &= mask - 1;
        }
    }
    for (; at + length <= to; ++at) {
        const unsigned char head = bytes[at], tail = bytes[at + length - 1];
        if ((head == first[0] || head == first[1]) && (tail == last[0] || tail == last[1]) && same(at))
            return at;
    }
    return NOT_FOUND;
}
#endif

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

// The first session marker wholly inside [from, to) of bytes, or NOT_FOUND.
size_t FindMarker(const char *text, size_t from, size_t to)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
#ifdef LOG_SEARCH_SSE2
    if (HAS_SSE2) {
        static const unsigned char first[2] = {'\n', '\n'}, last[2] = {' ', ' '};
        return FindBetweenEnds(bytes, from, to, SESSION_MARKER_LENGTH, first, last, [bytes](size_t at) {
            return memcmp(bytes + at, SESSION_MARKER, SESSION_MARKER_LENGTH) == 0;
        });
    }
#endif
    const size_t last = SESSION_MARKER_LENGTH - 1;
    for (size_t at = from; at + SESSION_MARKER_LENGTH <= to;) {
        unsigned char tail = bytes[at + last];
        if (tail == ' ' && memcmp(bytes + at, SESSION_MARKER, last) == 0)
            return at;
        at += MARKER_SKIPS.Skip[tail];
    }
    return NOT_FOUND;
}

// The last session marker wholly inside [from, to) of bytes, or NOT_FOUND.
size_t LastMarker(const char *bytes, size_t from, size_t to)
{
    size_t found = NOT_FOUND;
    for (size_t at = FindMarker(bytes, from, to); at != NOT_FOUND;
         at = FindMarker(bytes, at + SESSION_MARKER_LENGTH, to))
        found = at;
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
    // The bytes that fold to the text's first and to its last character, when there are at most two of each.
    Ends = length > 0;
    for (int end = 0; end < 2 && Ends; ++end) {
        const unsigned char wanted = static_cast<unsigned char>(end == 0 ? Text[0] : Text[length - 1]);
        unsigned char *variants = end == 0 ? FirstBytes : LastBytes;
        int count = 0;
        for (int b = 0; b < 256 && Ends; ++b) {
            if (Fold[b] != wanted)
                continue;
            if (count == 2)
                Ends = false;
            else
                variants[count++] = static_cast<unsigned char>(b);
        }
        if (count == 1)
            variants[1] = variants[0];
    }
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
#ifdef LOG_SEARCH_SSE2
    if (HAS_SSE2 && Ends) {
        return FindBetweenEnds(bytes, from, to, length, FirstBytes, LastBytes, [this, bytes, length](size_t at) {
            for (size_t i = 1; i + 1 < length; ++i)
                if (Fold[bytes[at + i]] != static_cast<unsigned char>(Text[i]))
                    return false;
            return true;
        });
    }
#endif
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
