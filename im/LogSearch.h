// Searching whisper logs for a text in any case: the scanner that reads one log as a stream of pieces and reports
// each line that holds the text once, with the session it belongs to.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct LogMatch {
    // What follows "Session started " on the session line above the match ("Friday 18/12/2026 9:05"); empty
    // when the match comes before any session line.
    std::string Session;
    // The line as a list shows it: control characters as spaces, a long line cut to the part around the match
    // with "..." where it was cut.
    std::string Line;
    // Where the line starts in the log.
    uint64_t Offset;
};

// A line longer than this is shown only around its match.
const size_t SHOWN_LINE_LIMIT = 300;

// Case folding for the search: fold[b] is the form of byte b that the search compares. AsciiFold folds A to Z
// only; the module builds its table from the system code page.
using FoldTable = unsigned char[256];
void AsciiFold(FoldTable fold);

class LogScanner {
public:
    // The text looked for, cut at its first line end; nothing matches an empty text.
    LogScanner(const std::string &text, const FoldTable fold);
    // Forgets the log read so far: the next piece is the start of another log.
    void StartLog();
    // Room for count more bytes of the log, read straight into it, then Commit with how many came. The pointer
    // holds until the next call.
    char *Space(size_t count);
    // The next count bytes of the log are in Space; the lines they complete are searched, and each line that holds
    // the text is added to found once.
    void Commit(size_t count, std::vector<LogMatch> &found);
    // The end of the log: its last line ends there, with or without a line end.
    void Finish(std::vector<LogMatch> &found);
    // Space and Commit in one, for bytes in memory.
    void Feed(const char *bytes, size_t count, std::vector<LogMatch> &found);

private:
    void Scan(size_t from, size_t to, bool lineGoesOn, std::vector<LogMatch> &found);
    size_t FindText(size_t from, size_t to) const;
    void FollowSessions(size_t to);
    void KeepTail(size_t from, bool cut);
    uint64_t OffsetOf(size_t at) const { return Start + (at - 1); }

    std::string Text;
    unsigned char Fold[256];
    size_t Skip[256];
    // Ends: the bytes that fold to the text's first character are FirstBytes, those of its last LastBytes.
    bool Ends = false;
    unsigned char FirstBytes[2] = {};
    unsigned char LastBytes[2] = {};
    // Buffer[0] is '\n' while Buffer[1] starts a line, 0 while the line there was cut at its start; then the
    // unfinished line kept from the pieces before, then the piece committed last.
    std::unique_ptr<char[]> Buffer;
    size_t Capacity = 0;
    size_t Used = 1;
    // The log's offset of Buffer[1], and of the start of a line that was cut there.
    uint64_t Start = 0;
    uint64_t CutLineStart = 0;
    // Session lines before this index of Buffer are accounted for in Session.
    size_t SessionsUpTo = 0;
    std::string Session;
    // The unfinished line in Buffer has been reported already.
    bool LineReported = false;
};
