// The playground's line protocol in plain functions over bytes: bounded line framing, words, names and the
// messages the game server sends to a host.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace lines {

// The longest line either side accepts, its line feed included: 4095 bytes of text. Longer lines are dropped whole.
const size_t MAX_LINE = 4096;
const size_t MAX_TEXT = MAX_LINE - 1;
// The longest player name the server accepts.
const size_t MAX_NAME = 29;

// Collects bytes from a stream and hands out complete lines, never holding more than MAX_LINE bytes: the rest of
// an overlong line is skipped up to its line feed. CRs before the line feed are dropped and not counted (\r\r\n
// ends a line too).
class LineReader {
public:
    enum Kind { LINE, OVERLONG };
    struct Item {
        Kind What;
        std::string Text; // the line without its line feed; empty for OVERLONG
    };
    // Feeds bytes; complete lines and overlong-line reports are appended to out in stream order.
    void Feed(const char *bytes, size_t count, std::vector<Item> &out);
    // Bytes of an unfinished line held now (at most MAX_LINE - 1).
    size_t Pending() const { return Partial.size(); }

private:
    // Appends c times times; false when the line would outgrow MAX_LINE - 1 bytes.
    bool Append(char c, size_t times);
    std::string Partial;
    size_t Returns = 0; // carriage returns seen since the last other byte, not yet in Partial
    bool Skipping = false;
};

// True when every byte is printable: no byte below 0x20 and no 0x7F. Tabs are refused too, since a tab in a name or a
// command would read as a word break to some and not to others.
bool IsCleanText(const std::string &text);

// Splits off the first space-separated word: word gets it, rest what follows the single space (may be empty).
void SplitWord(const std::string &line, std::string &word, std::string &rest);

// A player name as the game writes it: 1 to MAX_NAME bytes of printable ASCII, no space ('|' stands for one),
// and no '|' at either end, where it would read as nothing.
bool IsPlayerName(const std::string &name);
// What two names that read the same share: the ASCII letters in one case, '|' and spaces left out. Two players
// whose names have the same key could not be told apart in a window.
std::string NameKey(const std::string &name);
// The text with every control byte (below 0x20, and 0x7F) made a space.
std::string WithoutControlBytes(const std::string &text);
// A name a line may carry: printable, no space, any length. Checks and whispers name anyone, and a name nobody can
// have is simply not online.
bool IsNameWord(const std::string &name);

// A name as a player reads it and as the game writes it.
std::string ToGameForm(const std::string &name);

// Names compare without regard to ASCII letter case.
bool SameName(const std::string &a, const std::string &b);

// What the server tells a host, one message per line.
enum class ServerKind {
    Welcome, // welcome <own name>
    Whisper, // whisper <from> <text>
    Sent,    // sent <to> <text>
    Failed,  // failed <to> <text>
    Online,  // online <name> <0|1>
    Summon,  // summon <from>
    Join,    // join <from>
    Notice,  // notice <text>
    Error,   // error <text>
    Malformed,
};
struct ServerMessage {
    ServerKind Kind = ServerKind::Malformed;
    std::string Name;
    std::string Text;
    bool Online = false;
};
ServerMessage ParseServerLine(const std::string &line);

// A line shown to a reader: control bytes spelled out, cut to at most limit bytes with "..." after.
std::string Printable(const std::string &bytes, size_t limit = 120);

} // namespace lines
