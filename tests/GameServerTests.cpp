// The playground's game server as players see it over the wire: relaying by name, online checks, requests, its
// bots' timetable, and bad input from one client that must not stop it serving the others.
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
    struct {
        const char *Sent;
        const char *Answer;
    } const hellos[] = {
        {"onln Alpha\n", "error Say hello <name> first."},
        {"hello bravo\n", "error The name bravo is taken."},
        {"hello Two Words\n",
         "error Not a player name: \"Two Words\" (1 to 29 characters, no spaces: write a space as |)."},
        {"hello ABCDEFGHIJKLMNOPQRSTUVWXYZabcd\n",
         "error Not a player name: \"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd\" (1 to 29 characters, no spaces: write a space as "
         "|)."},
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
     "error A line longer than 4096 bytes was ignored."},
    {"a line without its line feed, held open",
     [](uint16_t port, std::vector<std::unique_ptr<LineClient>> &clients) {
         clients.push_back(LoggedIn(port, "Holder"));
         EXPECT_TRUE(clients.back()->Send("wh Bravo this line never ends"));
     },
     nullptr},
    {"binary bytes",
     [](uint16_t port, std::vector<std::unique_ptr<LineClient>> &clients) {
         clients.push_back(LoggedIn(port, "Binary"));
         EXPECT_TRUE(clients.back()->Send(std::string("wh Bravo \x00\x01\xff\xfe\x7f", 14) + "\n"));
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
             EXPECT_TRUE(clients.back()->Connect(port));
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
        server.Program().Stop();
    }
    harness::DeleteTree(folder);
    WSACleanup();
}

} // namespace
