// The host's connection to the game server against a stand-in server in the test: hello, the server's lines, and a
// plain message with no hang when the server cannot be reached, goes away, or sends what the host cannot use.
#include <gtest/gtest.h>

#include <memory>

#include "PlaygroundProcesses.h"
#include "host/core/ServerLink.h"

namespace {

const DWORD WAIT_MS = 5000;

// A listening socket on a free port of 127.0.0.1 and the one connection it accepts.
class StandInServer {
public:
    // The zeroed address leaves the port at 0, so bind lets the system choose a free one and
    // getsockname is needed to learn which.
    StandInServer()
    {
        Listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(Listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(Listener, 1);
        int length = sizeof address;
        getsockname(Listener, reinterpret_cast<sockaddr *>(&address), &length);
        Port = ntohs(address.sin_port);
        // Accept polls on the thread that also runs the host's side, so accept must return at once
        // with INVALID_SOCKET while nobody has connected.
        u_long nonBlocking = 1;
        ioctlsocket(Listener, FIONBIO, &nonBlocking);
    }
    ~StandInServer()
    {
        CloseClient();
        closesocket(Listener);
    }
    // Accepts the host's connection while the host's side runs on this thread.
    bool Accept()
    {
        return playground::WaitFor(
            [&] {
                Client = accept(Listener, nullptr, nullptr);
                return Client != INVALID_SOCKET;
            },
            WAIT_MS);
    }
    bool Send(const std::string &bytes)
    {
        // Back to blocking mode, because a non-blocking send may take only part of a large buffer,
        // such as the line of 10000 bytes below.
        u_long blocking = 0;
        ioctlsocket(Client, FIONBIO, &blocking);
        return send(Client, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
    }
    // What the host has sent so far, waiting until it holds a line feed.
    std::string Received()
    {
        // TCP may deliver a line in pieces, so they are gathered here across polls. When time runs
        // out, whatever arrived is returned and the caller's comparison shows what is lacking.
        std::string got;
        playground::WaitFor(
            [&] {
                u_long nonBlocking = 1;
                ioctlsocket(Client, FIONBIO, &nonBlocking);
                char chunk[256];
                int n = recv(Client, chunk, sizeof chunk, 0);
                // Zero (closed) and a negative result (nothing there yet, or an error) add
                // nothing, and the polling goes on.
                if (n > 0)
                    got.append(chunk, static_cast<size_t>(n));
                return got.find('\n') != std::string::npos;
            },
            WAIT_MS);
        return got;
    }
    void CloseClient()
    {
        // The check and the reset below let a test close the client itself before the destructor
        // does so again.
        if (Client != INVALID_SOCKET)
            closesocket(Client);
        Client = INVALID_SOCKET;
    }
    uint16_t Port = 0;

private:
    SOCKET Listener = INVALID_SOCKET;
    SOCKET Client = INVALID_SOCKET;
};

class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        Link = std::make_unique<ServerLink>();
        Link->OnMessage = [&](const lines::ServerMessage &message) { Messages.push_back(message); };
        Link->OnProblem = [&](const std::string &problem) { Problems.push_back(problem); };
        Link->OnClosed = [&](const std::string &why) { Closed.push_back(why); };
    }
    void TearDown() override
    {
        // Destroyed here and not with the fixture's members, so that the link goes while Winsock
        // is still started and the vectors its callbacks append to still exist.
        Link.reset();
        WSACleanup();
    }
    // Connected to the stand-in and its hello read.
    void Open(StandInServer &server)
    {
        std::string why;
        // True means only that the attempt has started: the test of an unreachable server gets
        // true as well and hears of the failure through OnClosed.
        ASSERT_TRUE(Link->Connect("127.0.0.1", server.Port, "Player|One", why)) << why;
        ASSERT_TRUE(server.Accept());
        EXPECT_EQ(server.Received(), "hello Player|One\n");
        ASSERT_EQ(Link->GetState(), ServerLink::UP);
    }

    std::unique_ptr<ServerLink> Link;
    std::vector<lines::ServerMessage> Messages;
    std::vector<std::string> Problems;
    std::vector<std::string> Closed;
};

TEST_F(ServerLinkTest, AnUnreachableServerIsReportedByName)
{
    uint16_t port;
    {
        StandInServer gone; // a port that was free a moment ago and has nobody listening now
        port = gone.Port;
    }
    std::string why;
    ASSERT_TRUE(Link->Connect("127.0.0.1", port, "Player|One", why)) << why;
    // The limit covers the link's own connect timeout plus a margin, so a failure reported only at
    // that timeout is still seen here, and the comparison below shows its text.
    ASSERT_TRUE(playground::WaitFor([&] { return !Closed.empty(); }, ServerLink::CONNECT_TIMEOUT_MS + WAIT_MS));
    EXPECT_EQ(Closed, (std::vector<std::string>{"Cannot reach the game server at 127.0.0.1:" + std::to_string(port) +
                                                " (WSAECONNREFUSED)."}));
    EXPECT_EQ(Link->GetState(), ServerLink::IDLE);
}

TEST_F(ServerLinkTest, ConnectRefusesWhatCannotBeAnAddressOrAName)
{
    // These are refused by Connect itself, through its return value and why. "Player One" has 10
    // characters, well within the length allowed, so it is the space that rules it out.
    struct {
        const char *Address;
        uint16_t Port;
        const char *Name;
        const char *Why;
    } const cases[] = {
        {"localhost", 5150, "Player|One", "\"localhost:5150\" is not an address and port such as 127.0.0.1:5150."},
        {"127.0.0.1", 0, "Player|One", "\"127.0.0.1:0\" is not an address and port such as 127.0.0.1:5150."},
        {"127.0.0.1", 5150, "Player One", "\"Player One\" is not a player name (1 to 29 characters)."},
        {"127.0.0.1", 5150, "", "\"\" is not a player name (1 to 29 characters)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Why);
        std::string why;
        EXPECT_FALSE(Link->Connect(c.Address, c.Port, c.Name, why));
        EXPECT_EQ(why, c.Why);
        EXPECT_EQ(Link->GetState(), ServerLink::IDLE);
    }
}

TEST_F(ServerLinkTest, TheServerGoingAwayIsReportedOnce)
{
    StandInServer server;
    Open(server);
    server.CloseClient();
    ASSERT_TRUE(playground::WaitFor([&] { return !Closed.empty(); }, WAIT_MS));
    // Comparing the whole vector also proves that there was a single report.
    EXPECT_EQ(Closed, (std::vector<std::string>{"The game server closed the connection."}));
    EXPECT_EQ(Link->GetState(), ServerLink::IDLE);
    EXPECT_FALSE(Link->SendLine("wh Player|Two anyone?"));
}

// Sent holds the raw bytes with their line feed. It is a std::string because one case contains a
// zero byte.
struct BadServerLine {
    std::string Sent;
    std::string Problem;
};

TEST_F(ServerLinkTest, LinesTheHostCannotUseAreReportedAndTheRestStillArrives)
{
    StandInServer server;
    Open(server);
    // The explicit length 18 keeps the zero byte that ends the fourth line, which a plain C string
    // would lose. The report must show such bytes as the visible text \x01 and \x00.
    const BadServerLine cases[] = {
        {std::string(10000, 'x') + "\n", "The game server sent a line longer than 4096 bytes; the host ignored it."},
        {"whisper\n", "The game server sent a line the host does not understand: \"whisper\""},
        {"online Player|Two maybe\n",
         "The game server sent a line the host does not understand: \"online Player|Two maybe\""},
        {std::string("whisper Pl\x01yer hi\x00", 18) + "\n",
         "The game server sent a line the host does not understand: \"whisper Pl\\x01yer hi\\x00\""},
        {"hello there\n", "The game server sent a line the host does not understand: \"hello there\""},
    };
    for (const BadServerLine &c : cases) {
        SCOPED_TRACE(c.Problem);
        // One connection serves all the cases, so the results of the previous one must go first.
        Problems.clear();
        Messages.clear();
        // The good line ends in a carriage return and line feed, yet the text expected below is
        // "still here" alone.
        ASSERT_TRUE(server.Send(c.Sent + "whisper Player|Two still here\r\n"));
        // Waiting for the whisper is enough: it follows the bad line in the stream, so that line's
        // problem has been reported by then.
        ASSERT_TRUE(playground::WaitFor([&] { return !Messages.empty(); }, WAIT_MS));
        EXPECT_EQ(Problems, (std::vector<std::string>{c.Problem}));
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Kind, lines::ServerKind::Whisper);
        EXPECT_EQ(Messages[0].Name, "Player|Two");
        EXPECT_EQ(Messages[0].Text, "still here");
    }
    EXPECT_TRUE(Closed.empty());
}

TEST_F(ServerLinkTest, LinesAreSentWholeOrNotAtAll)
{
    StandInServer server;
    Open(server);
    // The line feed counts towards the limit of 4096: this line would take 4097 bytes. The
    // accepted one below has 14 characters of "wh Player|Two " and 4081 of filling, 4095 in all,
    // and fills the limit exactly.
    EXPECT_FALSE(Link->SendLine(std::string(4096, 'x')));
    // A line feed inside the text would reach the server as two commands.
    EXPECT_FALSE(Link->SendLine("wh Player|Two one\nwh Player|Two two"));
    EXPECT_TRUE(Link->SendLine("wh Player|Two " + std::string(4095 - 14, 'y')));
    // The refused lines came first, so any byte of them sent would stand at the front here.
    EXPECT_EQ(server.Received(), "wh Player|Two " + std::string(4095 - 14, 'y') + "\n");
}

TEST(ServerLineTest, ParsesEveryKindAndRefusesTheMalformed)
{
    using lines::ServerKind;
    // Text keeps its inner and trailing spaces, while notice and error carry no name and take the
    // whole rest as text. Keywords are case-sensitive, and a missing or surplus field makes the
    // line malformed.
    struct {
        const char *Line;
        ServerKind Kind;
        const char *Name;
        const char *Text;
        bool Online;
    } const cases[] = {
        {"welcome Player|One", ServerKind::Welcome, "Player|One", "", false},
        {"whisper Big|Bear hi  there ", ServerKind::Whisper, "Big|Bear", "hi  there ", false},
        {"sent Big|Bear @!TCPXFERNO", ServerKind::Sent, "Big|Bear", "@!TCPXFERNO", false},
        {"failed Big|Bear hello?", ServerKind::Failed, "Big|Bear", "hello?", false},
        {"online Big|Bear 1", ServerKind::Online, "Big|Bear", "", true},
        {"online Big|Bear 0", ServerKind::Online, "Big|Bear", "", false},
        {"summon Big|Bear", ServerKind::Summon, "Big|Bear", "", false},
        {"join Big|Bear", ServerKind::Join, "Big|Bear", "", false},
        {"notice Players online: a, b", ServerKind::Notice, "", "Players online: a, b", false},
        {"error Say hello <name> first.", ServerKind::Error, "", "Say hello <name> first.", false},
        {"summon Big|Bear extra", ServerKind::Malformed, "", "", false},
        {"online Big|Bear", ServerKind::Malformed, "", "", false},
        {"welcome", ServerKind::Malformed, "", "", false},
        {"online ABCDEFGHIJKLMNOPQRSTUVWXYZabcd 0", ServerKind::Online, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "", false},
        {"Whisper Big|Bear hi", ServerKind::Malformed, "", "", false},
        {"notice tab\there", ServerKind::Malformed, "", "", false},
        {"", ServerKind::Malformed, "", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Line);
        lines::ServerMessage message = lines::ParseServerLine(c.Line);
        EXPECT_EQ(message.Kind, c.Kind);
        // For a malformed line only the kind is compared; the empty fields in its row merely fill
        // the table.
        if (c.Kind == ServerKind::Malformed)
            continue;
        EXPECT_EQ(message.Name, c.Name);
        EXPECT_EQ(message.Text, c.Text);
        EXPECT_EQ(message.Online, c.Online);
    }
}

} // namespace
