// The game server's scripted players and their timetable.
#include "host/server/Bots.h"

#include "host/server/LineProtocol.h"

Bots::Bots()
{
    // Marrowen is the buddy every first start of the module seeds, so a new user sees a buddy come and go.
    List.push_back({"Marrowen", 60000, 0, 40000,
                    {"Hi! Are you coming to the match tonight? :)", "Ha, good one :D",
                     "I have to go soon, I log off every minute or so ;)"},
                    false, false});
    // Online from second 15 up to second 75 of each 90-second period, so offline when the server
    // starts.
    List.push_back({"Old|Tam", 90000, 15000, 75000,
                    {"Eh? Speak up, youngster.", "In my day we whispered uphill, both ways.", "Back to my fishing."},
                    false, false});
    // The empty reply list works only because Echoes makes Answer return before it takes a
    // remainder by the list's size.
    List.push_back({"Kestrel", 0, 0, 0, {}, true, true});
    // Counters pair with bots by index, so this must follow the last push_back.
    NextReply.assign(List.size(), 0);
}

// The pointer leads into List, which nothing changes after construction.
const Bot *Bots::Find(const std::string &name) const
{
    for (const Bot &bot : List)
        if (lines::SameName(bot.Name, name))
            return &bot;
    return nullptr;
}

bool Bots::IsOnline(const Bot &bot, uint32_t elapsedMs) const
{
    if (bot.PeriodMs == 0)
        return true;
    // For Old|Tam, 100000 ms gives 10000, offline; 110000 ms gives 20000, online.
    uint32_t at = elapsedMs % bot.PeriodMs;
    return at >= bot.OnFromMs && at < bot.OnUntilMs;
}

// Doesn't consult the timetable; OnWhisper checks that the bot is online first.
std::string Bots::Answer(const std::string &botName, const std::string &text)
{
    for (size_t i = 0; i < List.size(); ++i) {
        if (!lines::SameName(List[i].Name, botName))
            continue;
        // Must precede the general "@!" test, which would swallow the offer unanswered.
        if (text.compare(0, 10, "@!TCPXFER ") == 0)
            return "@!TCPXFERNO";
        if (text.compare(0, 2, "@!") == 0)
            return std::string();
        if (List[i].Echoes)
            return "You said: " + text;
        // Replies rotate per bot, not per player: whispers from different players advance the same
        // counter.
        const std::string &reply = List[i].Replies[NextReply[i] % List[i].Replies.size()];
        ++NextReply[i];
        return reply;
    }
    return std::string();
}

std::vector<BotWhisper> Bots::Greetings(const std::string &player) const
{
    std::vector<BotWhisper> greetings;
    for (const Bot &bot : List)
        if (bot.Greets)
            greetings.push_back({bot.Name, player,
                                 "Welcome to the playground, " + player +
                                     "! Whisper me anything and I will say it back."});
    return greetings;
}
