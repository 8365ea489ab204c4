// The game server's scripted players: who they are, when they are online, and what they whisper.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct Bot {
    const char *Name;   // game form
    uint32_t PeriodMs;  // the timetable repeats with this period; 0: always online
    uint32_t OnFromMs;  // online from here...
    uint32_t OnUntilMs; // ...until here, within each period
    std::vector<std::string> Replies;
    bool Echoes;        // answers with the whisper's own text instead of the replies
    bool Greets;        // whispers a welcome to each player at the first log-in while the server runs
};

struct BotWhisper {
    std::string From;
    std::string To;
    std::string Text;
};

class Bots {
public:
    Bots();
    const std::vector<Bot> &All() const { return List; }
    const Bot *Find(const std::string &name) const;
    bool IsOnline(const Bot &bot, uint32_t elapsedMs) const;
    // The bot's answer to a whisper; empty when it does not answer. Transfer offers are declined.
    std::string Answer(const std::string &botName, const std::string &text);
    // The welcome whispers for a player who has just logged in.
    std::vector<BotWhisper> Greetings(const std::string &player) const;

private:
    std::vector<Bot> List;
    std::vector<size_t> NextReply;
};
