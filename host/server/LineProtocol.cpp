// The playground's line protocol: framing, words, names and the server's messages, without any Win32.
#include "host/server/LineProtocol.h"

#include <stdio.h>

namespace lines {

void LineReader::Feed(const char *bytes, size_t count, std::vector<Item> &out)
{
    for (size_t i = 0; i < count; ++i) {
        char c = bytes[i];
        if (c == '\n') {
            // Carriage returns right before the line feed are not part of the line, nor of its length.
            if (!Skipping)
                out.push_back({LINE, Partial});
            Partial.clear();
            Returns = 0;
            Skipping = false;
            continue;
        }
        if (Skipping)
            continue;
        if (c == '\r') {
            // Only counted: a line of 4095 bytes may end in any number of them without being held longer.
            ++Returns;
            continue;
        }
        // Carriage returns inside the line are its own bytes.
        const size_t returns = Returns;
        Returns = 0;
        if (!Append('\r', returns) || !Append(c, 1)) {
            // Reported once, when the line first outgrows the bound; its rest is skipped up to the line feed.
            out.push_back({OVERLONG, std::string()});
            Partial.clear();
            Skipping = true;
        }
    }
}

bool LineReader::Append(char c, size_t times)
{
    if (Partial.size() + times >= MAX_LINE)
        return false;
    Partial.append(times, c);
    return true;
}

bool IsCleanText(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

void SplitWord(const std::string &line, std::string &word, std::string &rest)
{
    size_t space = line.find(' ');
    if (space == std::string::npos) {
        word = line;
        rest.clear();
    } else {
        word = line.substr(0, space);
        rest = line.substr(space + 1);
    }
}

bool IsNameWord(const std::string &name)
{
    return !name.empty() && IsCleanText(name) && name.find(' ') == std::string::npos;
}

bool IsPlayerName(const std::string &name)
{
    if (name.empty() || name.size() > MAX_NAME || name.front() == '|' || name.back() == '|')
        return false;
    // Printable ASCII only: a no-break space, a soft hyphen, a zero-width space or a letter of another alphabet
    // would make a name that reads as another player's, or as nothing.
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7F)
            return false;
    return true;
}

std::string ToGameForm(const std::string &name)
{
    std::string game = name;
    for (char &c : game)
        if (c == ' ')
            c = '|';
    return game;
}

static char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string NameKey(const std::string &name)
{
    std::string key;
    for (char c : name)
        if (c != '|' && c != ' ')
            key += LowerAscii(c);
    return key;
}

std::string WithoutControlBytes(const std::string &text)
{
    std::string clean = text;
    for (char &c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return clean;
}

ServerMessage ParseServerLine(const std::string &line)
{
    ServerMessage message;
    if (!IsCleanText(line))
        return message;
    std::string word, rest;
    SplitWord(line, word, rest);
    struct Keyword {
        const char *Word;
        ServerKind Kind;
        bool Named;    // a player name follows the keyword
        bool Texted;   // free text follows (after the name, if any)
    };
    static const Keyword KEYWORDS[] = {
        {"welcome", ServerKind::Welcome, true, false}, {"whisper", ServerKind::Whisper, true, true},
        {"sent", ServerKind::Sent, true, true},        {"failed", ServerKind::Failed, true, true},
        {"online", ServerKind::Online, true, true},    {"summon", ServerKind::Summon, true, false},
        {"join", ServerKind::Join, true, false},       {"notice", ServerKind::Notice, false, true},
        {"error", ServerKind::Error, false, true},
    };
    for (const Keyword &keyword : KEYWORDS) {
        if (word != keyword.Word)
            continue;
        if (keyword.Named) {
            std::string name, text;
            SplitWord(rest, name, text);
            if (!IsNameWord(name))
                return message;
            if (!keyword.Texted && !text.empty())
                return message;
            message.Name = name;
            message.Text = text;
        } else {
            message.Text = rest;
        }
        if (keyword.Kind == ServerKind::Online) {
            if (message.Text != "0" && message.Text != "1")
                return message;
            message.Online = message.Text == "1";
            message.Text.clear();
        }
        message.Kind = keyword.Kind;
        return message;
    }
    return message;
}

std::string Printable(const std::string &bytes, size_t limit)
{
    std::string shown;
    for (unsigned char c : bytes) {
        if (shown.size() >= limit) {
            shown += "...";
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

} // namespace lines
