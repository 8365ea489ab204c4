// The playground's game server as players see it over the wire: relaying by name, online checks, requests, its
// bots' timetable, its limits (line length, floods, look-alike names, idle connections), and bad input from one
// client that must not stop it serving the others.
#include <gtest/gtest.h>

#include <memory>

#include "PlaygroundProcesses.h"
#include "harness/Harness.h"
#include "host/server/Bots.h"

using playground::GameServer;
using playground::LineClient;

namespace {

class GameServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        Folder = harness::NewTempFolder();
        ASSERT_FALSE(Folder.empty());
        ASSERT_TRUE(Server.Start(Folder)) << "the game server did not start";
        ASSERT_TRUE(Alpha.Connect(Server.Port()));
        ASSERT_TRUE(Alpha.Login("Alpha"));
        ASSERT_TRUE(Bravo.Connect(Server.Port()));
        ASSERT_TRUE(Bravo.Login("Bravo"));
    }
    void TearDown() override
    {
        Alpha.Close();
        Bravo.Close();
        Server.Program().Stop();
        harness::DeleteTree(Folder);
        WSACleanup();
    }

    // Alpha and Bravo still reach each other and the server still answers checks.
    void ExpectStillServing()
    {
        ASSERT_FALSE(Alpha.Closed());
        ASSERT_TRUE(Alpha.Send("wh Bravo still there?\nonln Bravo\n"));
        std::string line;
        ASSERT_TRUE(Alpha.ReadLine(line));
        EXPECT_EQ(line, "sent Bravo still there?");
        ASSERT_TRUE(Alpha.ReadLine(line));
        EXPECT_EQ(line, "online Bravo 1");
        ASSERT_TRUE(Bravo.ReadLine(line));
        EXPECT_EQ(line, "whisper Alpha still there?");
    }

    std::string Folder;
    GameServer Server;
    LineClient Alpha;
    LineClient Bravo;
};

struct RelayCase {
    const char *Sent;                  // what Alpha sends
    std::vector<std::string> ToAlpha;  // what Alpha gets back, in order
    std::vector<std::string> ToBravo;  // what reaches Bravo
};

TEST_F(GameServerTest, RelaysWhispersChecksAndRequestsByName)
{
    const RelayCase cases[] = {
        {"wh Bravo hi there :)\n", {"sent Bravo hi there :)"}, {"whisper Alpha hi there :)"}},
        {"wh bRAVO any case\n", {"sent Bravo any case"}, {"whisper Alpha any case"}},
        {"wh Nobody hello?\n", {"failed Nobody hello?"}, {}},
        {"wh Bravo doubled CR\r\r\n", {"sent Bravo doubled CR"}, {"whisper Alpha doubled CR"}},
        // A pasted line break: the whisper fails, so that the sender's module says so.
        {"wh Bravo two\rlines\ttabbed\n", {"failed Bravo two lines tabbed"}, {}},
        {"wh Bravo\n", {"error Whisper how? wh <name> <text>"}, {}},
        {"onln bravo\n", {"online bravo 1"}, {}},
        {"onln Nobody\n", {"online Nobody 0"}, {}},
        // Longer than any player's name can be, and still answered: a check never goes unanswered.
        {"onln ABCDEFGHIJKLMNOPQRSTUVWXYZabcd\n", {"online ABCDEFGHIJKLMNOPQRSTUVWXYZabcd 0"}, {}},
        {"onln\n", {"error Who? onln <name>"}, {}},
        {"\nsummon Bravo\n", {"notice Your summon request went to Bravo."}, {"summon Alpha"}},
        {"\njoin Bravo\n", {"notice Your join request went to Bravo."}, {"join Alpha"}},
        {"\nsummon Nobody\n", {"notice Nobody is not online."}, {}},
        {"who\n", {"notice Players online: Alpha, Bravo"}, {}},
        {"hello Charlie\n", {"error You are already Alpha."}, {}},
        {"dance\n", {"error Unknown command \"dance\": this server knows hello, wh, onln, summon, join, decline, "
                     "who and quit."},
         {}},
    };
    for (const RelayCase &c : cases) {
        SCOPED_TRACE(c.Sent);
        ASSERT_TRUE(Alpha.Send(c.Sent));
        EXPECT_EQ(Alpha.Drain(), c.ToAlpha);
        EXPECT_EQ(Bravo.Drain(), c.ToBravo);
    }
}

TEST_F(GameServerTest, NamesAreCheckedAtHelloAndFreedWhenAPlayerLeaves)
{
    LineClient charlie;
    ASSERT_TRUE(charlie.Connect(Server.Port()));
    auto notAName = [](const std::string &name) {
        return "error Not a player name: \"" + name +
               "\" (1 to 29 printable ASCII characters, no spaces: write a space as |, but not at either end).";
    };
    struct {
        const char *Sent;
        std::string Answer;
    } const hellos[] = {
        {"onln Alpha\n", "error Say hello <name> first."},
        {"hello bravo\n", "error The name bravo is taken."},
        {"hello Two Words\n", notAName("Two Words")},
        {"hello ABCDEFGHIJKLMNOPQRSTUVWXYZabcd\n", notAName("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd")},
        {"hello Bravo|\n", notAName("Bravo|")},
        {"hello |Charlie\n", notAName("|Charlie")},
        // Bytes outside printable ASCII: look-alikes of a player's name (a no-break space, a soft hyphen, a
        // zero-width space, a Cyrillic A) and names that read as nothing.
        {"hello Bravo\xA0\n", notAName("Bravo\xA0")},
        {"hello Bravo\xC2\xA0\n", notAName("Bravo\xC2\xA0")},
        {"hello Bra\xADvo\n", notAName("Bra\xADvo")},
        {"hello Bravo\xE2\x80\x8B\n", notAName("Bravo\xE2\x80\x8B")},
        {"hello \xD0\x90lpha\n", notAName("\xD0\x90lpha")},
        {"hello \xA0\xA0\n", notAName("\xA0\xA0")},
        {"hello \xE2\x80\x8B\n", notAName("\xE2\x80\x8B")},
        // Names that read as a logged-in player's.
        {"hello BRA|VO\n", "error The name BRA|VO is taken."},
        {"hello Al||pha\n", "error The name Al||pha is taken."},
        {"hello Charlie\n", "welcome Charlie"},
    };
    for (const auto &hello : hellos) {
        SCOPED_TRACE(hello.Sent);
        ASSERT_TRUE(charlie.Send(hello.Sent));
        std::string line;
        ASSERT_TRUE(charlie.ReadLine(line));
        EXPECT_EQ(line, hello.Answer);
    }

    Bravo.Close();
    std::string line;
    EXPECT_TRUE(playground::WaitFor(
        [&] { return Alpha.Send("onln Bravo\n") && Alpha.ReadLine(line) && line == "online Bravo 0"; }, 5000))
        << line;
    ASSERT_TRUE(Alpha.Send("wh Bravo gone?\n"));
    ASSERT_TRUE(Alpha.ReadLine(line));
    EXPECT_EQ(line, "failed Bravo gone?");
    LineClient again;
    ASSERT_TRUE(again.Connect(Server.Port()));
    EXPECT_TRUE(again.Login("Bravo"));
}

// One client misbehaves in its own way while Alpha and Bravo go on talking.
struct BadClient {
    const char *What;
    std::function<void(uint16_t port, std::vector<std::unique_ptr<LineClient>> &clients)> Act;
    const char *Answer; // what the bad client is told, if anything
};

class GameServerBadInputTest : public GameServerTest, public ::testing::WithParamInterface<BadClient> {};

TEST_P(GameServerBadInputTest, KeepsServingTheOthers)
{
    std::vector<std::unique_ptr<LineClient>> clients;
    GetParam().Act(Server.Port(), clients);
    ASSERT_FALSE(clients.empty());
    ExpectStillServing();
    if (GetParam().Answer) {
        std::string line;
        ASSERT_TRUE(clients.front()->ReadLine(line));
        EXPECT_EQ(line, GetParam().Answer);
        // The same connection is still served after the bad line.
        ASSERT_TRUE(clients.front()->Send("onln Alpha\n"));
        ASSERT_TRUE(clients.front()->ReadLine(line));
        EXPECT_EQ(line, "online Alpha 1");
    }
}

static std::unique_ptr<LineClient> LoggedIn(uint16_t port, const std::string &name)
{
    auto client = std::make_unique<LineClient>();
    EXPECT_TRUE(client->Connect(port));
    EXPECT_TRUE(client->Login(name));
    return client;
}

const BadClient BAD_CLIENTS[] = {
    {"a line of one mebibyte",
     [](uint16_t port, std::vector<std::unique_ptr<LineClient>> &clients) {
         clients.push_back(LoggedIn(port, "Big"));
         EXPECT_TRUE(clients.back()->Send(std::string(1 << 20, 'x') + "\n"));
     },
     "error A line longer than 4095 bytes was ignored."},
    {"a line without its line feed, held open",
     [](uint16_t port, std::vector<std::unique_ptr<LineClient>> &clients) {
         clients.push_back(LoggedIn(port, "Holder"));
         EXPECT_TRUE(clients.back()->Send("wh Bravo this line never ends"));
     },
     nullptr},
    {"binary bytes",
     [](uint16_t port, std::vector<std::unique_ptr<LineClient>> &clients) {
         clients.push_back(LoggedIn(port, "Binary"));
         EXPECT_TRUE(clients.back()->Send(std::string("\x00\x01\xff\xfe\x7f onln Bravo", 16) + "\n"));
     },
     "error A line with control bytes was ignored."},
    {"a client that connects and never speaks",
     [](uint16_t port, std::vector<std::unique_ptr<LineClient>> &clients) {
         clients.push_back(std::make_unique<LineClient>());
         EXPECT_TRUE(clients.back()->Connect(port));
     },
     nullptr},
    {"fifty clients connecting and leaving at once",
     [](uint16_t port, std::vector<std::unique_ptr<LineClient>> &clients) {
         for (int i = 0; i < 50; ++i) {
             clients.push_back(std::make_unique<LineClient>());
             // Each from an address of its own, as fifty players would come.
             EXPECT_TRUE(clients.back()->Connect(port, "127.0.1." + std::to_string(i + 1)));
             // Half of them leave in the middle of their hello.
             clients.back()->Send(i % 2 ? "hello Crowd" + std::to_string(i) + "\n" : "hel");
         }
         for (auto &client : clients)
             client->Close();
         clients.push_back(LoggedIn(port, "Latecomer"));
     },
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Clients, GameServerBadInputTest, ::testing::ValuesIn(BAD_CLIENTS));

// Every line the server sends fits the limit it sets for others: a whisper that would not fit when relayed fails
// back to its sender, and answers that would not fit are refused.
TEST_F(GameServerTest, NeverSendsALineLongerThanItsLimit)
{
    const size_t limit = 4095;
    const std::string fits(limit - std::string("whisper Alpha ").size(), 'f');
    const std::string tooLong(limit - std::string("wh Bravo ").size(), 't');
    const std::string hugeName(limit - std::string("onln ").size(), 'n');
    struct {
        std::string Sent;
        std::vector<std::string> ToAlpha;
        std::vector<std::string> ToBravo;
    } const cases[] = {
        {"wh Bravo " + fits + "\n", {"sent Bravo " + fits}, {"whisper Alpha " + fits}},
        {"wh Bravo " + tooLong + "\n", {"failed Bravo " + tooLong.substr(0, limit - 13)}, {}},
        {"onln " + hugeName + "\n",
         {"error The answer to that line would be longer than 4095 bytes; it was not sent."},
         {}},
        {"\nsummon " + hugeName.substr(7) + "\n",
         {"error The answer to that line would be longer than 4095 bytes; it was not sent."},
         {}},
        // Carriage returns before the line feed are no part of the line's 4095 bytes.
        {"onln " + hugeName + "\r\n",
         {"error The answer to that line would be longer than 4095 bytes; it was not sent."},
         {}},
        {"onln " + hugeName + "\r\r\r\n",
         {"error The answer to that line would be longer than 4095 bytes; it was not sent."},
         {}},
        {"onln " + hugeName + "x\r\n", {"error A line longer than 4095 bytes was ignored."}, {}},
        // Inside the line they are its bytes, and counted.
        {"onln " + hugeName.substr(1) + "\rx\n", {"error A line longer than 4095 bytes was ignored."}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Sent.substr(0, 40));
        ASSERT_TRUE(Alpha.Send(c.Sent));
        std::vector<std::string> toAlpha = Alpha.Drain(), toBravo = Bravo.Drain();
        EXPECT_EQ(toAlpha, c.ToAlpha);
        EXPECT_EQ(toBravo, c.ToBravo);
        for (const std::string &line : toAlpha)
            EXPECT_LE(line.size(), limit);
        for (const std::string &line : toBravo)
            EXPECT_LE(line.size(), limit);
    }
}

// Three players flood Bravo with long whispers faster than anyone reads: each gets its burst through and the rest
// refused, and Bravo, reading only afterwards, is still there and gets exactly what its senders were told went.
TEST_F(GameServerTest, AFloodIsRefusedToItsSenderAndItsTargetStays)
{
    const int perFlooder = 200;
    const std::string text(4000, 'w');
    std::vector<std::unique_ptr<LineClient>> flooders;
    for (const char *name : {"FloodA", "FloodB", "FloodC"}) {
        flooders.push_back(LoggedIn(Server.Port(), name));
        std::string burst;
        for (int i = 0; i < perFlooder; ++i)
            burst += "wh Bravo " + text + "\n";
        ASSERT_TRUE(flooders.back()->Send(burst));
    }
    int sentInAll = 0;
    for (auto &flooder : flooders) {
        int sent = 0, failed = 0, refused = 0;
        // Its allowance is spent, so a check to mark the end would be refused too: one answer per whisper.
        std::string line;
        for (int i = 0; i < perFlooder && flooder->ReadLine(line); ++i) {
            if (line.compare(0, 11, "sent Bravo ") == 0)
                ++sent;
            else if (line.compare(0, 13, "failed Bravo ") == 0)
                ++failed;
            else if (line.compare(0, 39, "error Too many whispers, checks and req") == 0)
                ++refused;
        }
        EXPECT_EQ(sent + failed + refused, perFlooder);
        // A burst of 40 and what 20 a second adds while the flood is read.
        EXPECT_LE(sent + failed, 60);
        EXPECT_GE(refused, perFlooder - 60);
        sentInAll += sent;
    }
    int whispers = 0;
    for (const std::string &line : Bravo.Drain())
        if (line.compare(0, 14, "whisper FloodA") == 0 || line.compare(0, 14, "whisper FloodB") == 0 ||
            line.compare(0, 14, "whisper FloodC") == 0)
            ++whispers;
    EXPECT_EQ(whispers, sentInAll);
    ASSERT_FALSE(Bravo.Closed()) << "the target of the flood was dropped";
    ExpectStillServing();
}

// With a short idle limit: a connection that never says hello and a player who goes quiet are both told and
// closed; a player who keeps talking, if only in empty lines, stays.
TEST(GameServerIdleTest, QuietConnectionsAreClosedAndTalkingOnesStay)
{
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    std::string folder = harness::NewTempFolder();
    {
        GameServer server;
        ASSERT_TRUE(server.Start(folder, false, "--idle-seconds 2"));
        LineClient silent, quiet, talking;
        ASSERT_TRUE(silent.Connect(server.Port()));
        ASSERT_TRUE(quiet.Connect(server.Port()));
        ASSERT_TRUE(quiet.Login("Quiet"));
        ASSERT_TRUE(talking.Connect(server.Port()));
        ASSERT_TRUE(talking.Login("Talking"));
        std::string line;
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(talking.Send("\n"));
            Sleep(400);
        }
        ASSERT_TRUE(silent.ReadLine(line, 2000));
        EXPECT_EQ(line, "error No hello within 2 seconds; goodbye.");
        EXPECT_FALSE(silent.ReadLine(line, 2000)) << line;
        EXPECT_TRUE(silent.Closed());
        ASSERT_TRUE(quiet.ReadLine(line, 2000));
        EXPECT_EQ(line, "error Nothing heard from you for 2 seconds; goodbye.");
        EXPECT_FALSE(quiet.ReadLine(line, 2000)) << line;
        EXPECT_TRUE(quiet.Closed());
        ASSERT_TRUE(talking.Send("onln Quiet\n"));
        ASSERT_TRUE(talking.ReadLine(line));
        EXPECT_EQ(line, "online Quiet 0");
        server.Program().Stop();
    }
    harness::DeleteTree(folder);
    WSACleanup();
}

// One program holding connections open without a word, re-opening each one the server closes: it gets a few
// places, and a player from another address logs in at once.
TEST_F(GameServerTest, SilentConnectionsFromOneAddressLeaveRoomForOthers)
{
    const int held = 200;
    std::vector<std::unique_ptr<LineClient>> silent;
    for (int i = 0; i < held; ++i) {
        silent.push_back(std::make_unique<LineClient>());
        ASSERT_TRUE(silent.back()->Connect(Server.Port(), "127.0.0.2"));
    }
    std::vector<bool> answered(held, false);
    int refused = 0;
    std::string line;
    for (DWORD start = GetTickCount(); refused < held - 8 && GetTickCount() - start < 10000;) {
        for (int i = 0; i < held; ++i) {
            if (answered[i] || !silent[i]->ReadLine(line, 5))
                continue;
            answered[i] = true;
            EXPECT_EQ(line, "error Too many connections from 127.0.0.2 (at most 8); close one and try again.");
            ++refused;
            // Re-opened at once, and refused again.
            ASSERT_TRUE(silent[i]->Connect(Server.Port(), "127.0.0.2"));
        }
    }
    for (int i = 0; i < held; ++i) {
        if (!answered[i]) {
            EXPECT_FALSE(silent[i]->ReadLine(line, 300)) << line;
        }
    }
    EXPECT_EQ(refused, held - 8);
    LineClient player;
    ASSERT_TRUE(player.Connect(Server.Port()));
    EXPECT_TRUE(player.Login("Latecomer"));
    ExpectStillServing();
}

TEST(GameServerBotsTest, ComeAndGoOnTheirTimetable)
{
    Bots bots;
    struct {
        const char *Name;
        uint32_t AtMs;
        bool Online;
    } const moments[] = {
        {"Marrowen", 0, true},      {"Marrowen", 39999, true}, {"Marrowen", 40000, false},
        {"Marrowen", 59999, false}, {"Marrowen", 60000, true}, {"old|tam", 14999, false},
        {"Old|Tam", 15000, true},   {"Old|Tam", 74999, true},  {"Old|Tam", 75000, false},
        {"Kestrel", 123456789, true},
    };
    for (const auto &moment : moments) {
        SCOPED_TRACE(std::string(moment.Name) + " at " + std::to_string(moment.AtMs));
        const Bot *bot = bots.Find(moment.Name);
        ASSERT_NE(bot, nullptr);
        EXPECT_EQ(bots.IsOnline(*bot, moment.AtMs), moment.Online);
    }
    EXPECT_EQ(bots.Find("Nobody"), nullptr);
}

TEST(GameServerBotsTest, AnswerWhispersAndDeclineFiles)
{
    Bots bots;
    EXPECT_EQ(bots.Answer("Kestrel", "hello there"), "You said: hello there");
    EXPECT_EQ(bots.Answer("Marrowen", "@!TCPXFER 127.0.0.1:1983 notes.txt"), "@!TCPXFERNO");
    EXPECT_EQ(bots.Answer("Marrowen", "@!TCPXFERNO"), "");
    // Marrowen's replies go round in turn.
    std::string first = bots.Answer("Marrowen", "hi");
    EXPECT_FALSE(first.empty());
    EXPECT_NE(bots.Answer("Marrowen", "hi"), first);
    EXPECT_NE(bots.Answer("Marrowen", "hi"), first);
    EXPECT_EQ(bots.Answer("Marrowen", "hi"), first);
}

TEST_F(GameServerTest, BotsAreOffWhenTheServerRunsWithout)
{
    ASSERT_TRUE(Alpha.Send("onln Marrowen\nwh Kestrel hi\n"));
    EXPECT_EQ(Alpha.Drain(), (std::vector<std::string>{"online Marrowen 0", "failed Kestrel hi"}));
}

TEST(GameServerWithBotsTest, ABotAnswersAWhisperAndGreetsNewPlayers)
{
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    std::string folder = harness::NewTempFolder();
    {
        GameServer server;
        ASSERT_TRUE(server.Start(folder, true));
        LineClient player;
        ASSERT_TRUE(player.Connect(server.Port()));
        ASSERT_TRUE(player.Login("Player|One"));
        ASSERT_TRUE(player.Send("onln Marrowen\nwh Kestrel are you there?\n"));
        std::vector<std::string> lines;
        std::string line;
        // The answer comes about a second later and the greeting after three; ten seconds is plenty.
        while (lines.size() < 4 && player.ReadLine(line, 10000))
            lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "online Marrowen 1",
                             "sent Kestrel are you there?",
                             "whisper Kestrel You said: are you there?",
                             "whisper Kestrel Welcome to the playground, Player|One! Whisper me anything and I will "
                             "say it back.",
                         }));
        // A reconnect is not greeted again: the greeting comes once per player while the server runs.
        player.Close();
        ASSERT_TRUE(player.Connect(server.Port()));
        ASSERT_TRUE(player.Login("Player|One"));
        ASSERT_TRUE(player.Send("wh Kestrel back again\n"));
        lines.clear();
        while (player.ReadLine(line, 5000))
            lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"sent Kestrel back again",
                                                   "whisper Kestrel You said: back again"}));
        server.Program().Stop();
    }
    harness::DeleteTree(folder);
    WSACleanup();
}

} // namespace
