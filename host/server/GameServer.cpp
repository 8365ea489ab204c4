// GameServer.exe: the playground's simulated game server. Players connect over TCP on 127.0.0.1, say hello with
// their name, whisper each other, ask who is online and send summon and join requests; a few scripted players
// come and go on a timetable and answer whispers. The protocol is in README.md.
#define FD_SETSIZE 512
#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/server/Bots.h"
#include "host/server/LineProtocol.h"

namespace {

const uint16_t DEFAULT_PORT = 5150;
const size_t MAX_CLIENTS = 200;
// Connections from one address at once: one program holding many silent connections open leaves the places to
// others. The playground's two players and their reconnects need far fewer.
const size_t MAX_PER_ADDRESS = 8;
// A client that reads nothing of its own answers is dropped once this much waits for it.
const size_t MAX_OUTGOING = 256 * 1024;
// Whispers and requests from others stop being queued for a player once this much waits for it: they are refused
// to their senders instead, so that nobody is dropped for reading slower than another player floods.
const size_t MAX_RELAYED_WAITING = 64 * 1024;
const DWORD HELLO_TIMEOUT_MS = 10000;
const DWORD DEFAULT_IDLE_SECONDS = 300;
// Whispers, checks, summons and joins of one player: so many a second on average, so many at once.
const double LINES_PER_SECOND = 20;
const double LINES_BURST = 40;
const DWORD BOT_REPLY_DELAY_MS = 900;
const DWORD GREETING_DELAY_MS = 3000;

struct Client {
    SOCKET Socket = INVALID_SOCKET;
    u_long Address = 0; // the peer's, in network order
    std::string Name; // empty until hello
    lines::LineReader Reader;
    std::string Outgoing;
    DWORD ConnectedAt = 0;
    DWORD HeardAt = 0; // the last complete line
    double Allowance = LINES_BURST;
    DWORD AllowanceAt = 0;
    bool Closing = false; // flush what is queued, then close
    bool Dead = false;
};

// A bot's whisper, due at a given time: answers are not sent in the same instant, as a person would not.
struct PendingWhisper {
    DWORD Due;
    BotWhisper Whisper;
};

std::vector<std::unique_ptr<Client>> Clients;
std::vector<PendingWhisper> Pending;
Bots TheBots;
bool BotsOn = true;
// The name keys of the players the bots have greeted since the server started: a reconnect is not greeted again.
std::set<std::string> Greeted;
DWORD StartTick;
DWORD IdleMs = DEFAULT_IDLE_SECONDS * 1000;

void Log(const std::string &line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

const char *SocketErrorName(int error)
{
    switch (error) {
    case WSAEADDRINUSE:
        return "WSAEADDRINUSE";
    case WSAEACCES:
        return "WSAEACCES";
    case WSAECONNRESET:
        return "WSAECONNRESET";
    case WSAECONNABORTED:
        return "WSAECONNABORTED";
    case WSAENOBUFS:
        return "WSAENOBUFS";
    case WSAEMFILE:
        return "WSAEMFILE";
    }
    return "a socket error";
}

void Send(Client &client, const std::string &line)
{
    if (client.Dead)
        return;
    if (client.Outgoing.size() + line.size() + 1 > MAX_OUTGOING) {
        Log("dropping " + (client.Name.empty() ? std::string("a client") : client.Name) + ": it reads too slowly");
        client.Dead = true;
        return;
    }
    client.Outgoing += line;
    client.Outgoing += '\n';
}

// An answer to the client's own line. One that would be longer than a line may be is never sent.
void Reply(Client &client, const std::string &line)
{
    if (line.size() > lines::MAX_TEXT)
        Send(client, "error The answer to that line would be longer than 4095 bytes; it was not sent.");
    else
        Send(client, line);
}

// A line from another player; false, and nothing queued, when it would be too long or too much from others
// waits for the player already.
bool Relay(Client &target, const std::string &line)
{
    if (target.Dead || line.size() > lines::MAX_TEXT || target.Outgoing.size() + line.size() + 1 > MAX_RELAYED_WAITING)
        return false;
    Send(target, line);
    return true;
}

// The line with its text cut, if need be, so that the whole fits.
std::string Fit(const std::string &head, const std::string &text)
{
    if (head.size() + text.size() <= lines::MAX_TEXT)
        return head + text;
    return head + text.substr(0, head.size() < lines::MAX_TEXT ? lines::MAX_TEXT - head.size() : 0);
}

// A whisper that went nowhere, told to its sender in the form the module knows.
void Failed(Client &client, const std::string &name, const std::string &text)
{
    Reply(client, Fit("failed " + name + " ", text));
}

// Takes one from the client's allowance of whispers, checks and requests; false when it is used up.
bool Allowed(Client &client)
{
    DWORD now = GetTickCount();
    client.Allowance += (now - client.AllowanceAt) * LINES_PER_SECOND / 1000.0;
    if (client.Allowance > LINES_BURST)
        client.Allowance = LINES_BURST;
    client.AllowanceAt = now;
    if (client.Allowance < 1)
        return false;
    client.Allowance -= 1;
    return true;
}

Client *FindPlayer(const std::string &name)
{
    for (auto &client : Clients)
        if (!client->Dead && !client->Name.empty() && lines::SameName(client->Name, name))
            return client.get();
    return nullptr;
}

DWORD Elapsed()
{
    return GetTickCount() - StartTick;
}

// The bot of that name when bots run and it is online now.
const Bot *OnlineBot(const std::string &name)
{
    if (!BotsOn)
        return nullptr;
    const Bot *bot = TheBots.Find(name);
    return bot && TheBots.IsOnline(*bot, Elapsed()) ? bot : nullptr;
}

bool IsOnline(const std::string &name)
{
    return FindPlayer(name) || OnlineBot(name);
}

// A name that reads the same as a logged-in player's or a bot's.
bool NameTaken(const std::string &name)
{
    const std::string key = lines::NameKey(name);
    for (auto &other : Clients)
        if (!other->Dead && !other->Name.empty() && lines::NameKey(other->Name) == key)
            return true;
    if (BotsOn)
        for (const Bot &bot : TheBots.All())
            if (lines::NameKey(bot.Name) == key)
                return true;
    return false;
}

void OnHello(Client &client, const std::string &name)
{
    if (!client.Name.empty()) {
        Send(client, "error You are already " + client.Name + ".");
        return;
    }
    if (!lines::IsPlayerName(name)) {
        Send(client, "error Not a player name: \"" + lines::Printable(name, 40) +
                         "\" (1 to 29 printable ASCII characters, no spaces: write a space as |, but not at "
                         "either end).");
        return;
    }
    if (NameTaken(name)) {
        Send(client, "error The name " + name + " is taken.");
        return;
    }
    client.Name = name;
    Send(client, "welcome " + name);
    Log(name + " logged in");
    if (BotsOn && Greeted.insert(lines::NameKey(name)).second)
        for (const BotWhisper &greeting : TheBots.Greetings(name))
            Pending.push_back({GetTickCount() + GREETING_DELAY_MS, greeting});
}

void OnWhisper(Client &client, const std::string &rest)
{
    std::string name, text;
    lines::SplitWord(rest, name, text);
    if (!lines::IsCleanText(name)) {
        Send(client, "error A line with control bytes was ignored.");
        return;
    }
    if (!lines::IsNameWord(name) || text.empty()) {
        Send(client, "error Whisper how? wh <name> <text>");
        return;
    }
    // A pasted line break and the like: the sender's module learns that the whisper went nowhere.
    if (!lines::IsCleanText(text)) {
        Failed(client, name, lines::WithoutControlBytes(text));
        return;
    }
    if (Client *target = FindPlayer(name)) {
        const std::string echo = "sent " + target->Name + " " + text;
        if (echo.size() > lines::MAX_TEXT || !Relay(*target, "whisper " + client.Name + " " + text)) {
            Failed(client, name, text);
            return;
        }
        Send(client, echo);
        return;
    }
    if (const Bot *bot = OnlineBot(name)) {
        const std::string echo = "sent " + std::string(bot->Name) + " " + text;
        if (echo.size() > lines::MAX_TEXT) {
            Failed(client, name, text);
            return;
        }
        Send(client, echo);
        std::string answer = TheBots.Answer(name, text);
        if (!answer.empty())
            Pending.push_back({GetTickCount() + BOT_REPLY_DELAY_MS, {bot->Name, client.Name, answer}});
        return;
    }
    Failed(client, name, text);
}

void OnRequest(Client &client, const std::string &kind, const std::string &name)
{
    if (!lines::IsNameWord(name)) {
        Send(client, "error " + kind + " whom? " + kind + " <name>");
        return;
    }
    if (Client *target = FindPlayer(name)) {
        if (Relay(*target, kind + " " + client.Name))
            Send(client, "notice Your " + kind + " request went to " + target->Name + ".");
        else
            Send(client, "notice " + target->Name + " has too much waiting to read; try again later.");
    } else if (OnlineBot(name)) {
        Reply(client, "notice " + name + " is busy and ignores your " + kind + " request.");
    } else {
        Reply(client, "notice " + name + " is not online.");
    }
}

void OnWho(Client &client)
{
    std::vector<std::string> names;
    for (auto &other : Clients)
        if (!other->Dead && !other->Name.empty())
            names.push_back(other->Name);
    if (BotsOn)
        for (const Bot &bot : TheBots.All())
            if (TheBots.IsOnline(bot, Elapsed()))
                names.push_back(bot.Name);
    // A full server's names would not fit one line; the rest are counted.
    std::string line = "notice Players online: ";
    const size_t room = lines::MAX_TEXT - 32;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string piece = (i ? ", " : "") + names[i];
        if (line.size() + piece.size() > room) {
            line += " and " + std::to_string(names.size() - i) + " more";
            break;
        }
        line += piece;
    }
    Send(client, line);
}

bool IsLimited(const std::string &word)
{
    return word == "wh" || word == "onln" || word == "summon" || word == "join";
}

void OnLine(Client &client, const std::string &line)
{
    if (line.empty())
        return; // the game's summon and join lines start with a line feed
    std::string word, rest;
    lines::SplitWord(line, word, rest);
    // A whisper's text is looked at by the whisper itself: control bytes there make it a failed whisper.
    const bool whisper = word == "wh" && !client.Name.empty();
    if (!whisper && !lines::IsCleanText(line)) {
        Send(client, "error A line with control bytes was ignored.");
        return;
    }
    if (word == "hello") {
        OnHello(client, rest);
        return;
    }
    if (word == "quit") {
        Send(client, "notice Goodbye.");
        client.Closing = true;
        return;
    }
    if (client.Name.empty()) {
        Send(client, "error Say hello <name> first.");
        return;
    }
    if (IsLimited(word) && !Allowed(client)) {
        Send(client, "error Too many whispers, checks and requests at once (at most 20 a second); \"" +
                         lines::Printable(word, 8) + "\" refused.");
        return;
    }
    if (whisper) {
        OnWhisper(client, rest);
    } else if (word == "onln") {
        if (!lines::IsNameWord(rest))
            Send(client, "error Who? onln <name>");
        else
            Reply(client, "online " + rest + (IsOnline(rest) ? " 1" : " 0"));
    } else if (word == "summon" || word == "join") {
        OnRequest(client, word, rest);
    } else if (word == "decline") {
        Send(client, "notice Declined.");
    } else if (word == "who") {
        OnWho(client);
    } else {
        Send(client, "error Unknown command \"" + lines::Printable(word, 32) +
                         "\": this server knows hello, wh, onln, summon, join, decline, who and quit.");
    }
}

void ReadFrom(Client &client)
{
    char buffer[4096];
    int got = recv(client.Socket, buffer, sizeof buffer, 0);
    if (got == 0 || (got == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)) {
        client.Dead = true;
        return;
    }
    if (got == SOCKET_ERROR)
        return;
    std::vector<lines::LineReader::Item> items;
    client.Reader.Feed(buffer, static_cast<size_t>(got), items);
    for (const auto &item : items) {
        if (client.Dead || client.Closing)
            break;
        client.HeardAt = GetTickCount();
        if (item.What == lines::LineReader::OVERLONG)
            Send(client, "error A line longer than 4095 bytes was ignored.");
        else
            OnLine(client, item.Text);
    }
}

void WriteTo(Client &client)
{
    while (!client.Outgoing.empty()) {
        int put = send(client.Socket, client.Outgoing.data(), static_cast<int>(client.Outgoing.size()), 0);
        if (put == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                client.Dead = true;
            return;
        }
        client.Outgoing.erase(0, static_cast<size_t>(put));
    }
    if (client.Closing)
        client.Dead = true;
}

// Takes one waiting connection; false when none was waiting.
bool Accept(SOCKET listener)
{
    sockaddr_in peer;
    int length = sizeof peer;
    SOCKET socket = accept(listener, reinterpret_cast<sockaddr *>(&peer), &length);
    if (socket == INVALID_SOCKET)
        return false;
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    size_t fromThere = 0;
    for (auto &client : Clients)
        if (!client->Dead && client->Address == peer.sin_addr.s_addr)
            ++fromThere;
    std::string refusal;
    if (Clients.size() >= MAX_CLIENTS)
        refusal = "error The server is full; try again later.\n";
    else if (fromThere >= MAX_PER_ADDRESS)
        refusal = "error Too many connections from " + std::string(inet_ntoa(peer.sin_addr)) + " (at most " +
                  std::to_string(MAX_PER_ADDRESS) + "); close one and try again.\n";
    if (!refusal.empty()) {
        send(socket, refusal.data(), static_cast<int>(refusal.size()), 0);
        closesocket(socket);
        return true;
    }
    auto client = std::make_unique<Client>();
    client->Socket = socket;
    client->Address = peer.sin_addr.s_addr;
    client->ConnectedAt = client->HeardAt = client->AllowanceAt = GetTickCount();
    Clients.push_back(std::move(client));
    return true;
}

void SendDueWhispers()
{
    DWORD now = GetTickCount();
    for (size_t i = 0; i < Pending.size();) {
        if (static_cast<LONG>(now - Pending[i].Due) < 0) {
            ++i;
            continue;
        }
        BotWhisper whisper = Pending[i].Whisper;
        Pending.erase(Pending.begin() + static_cast<long>(i));
        if (Client *target = FindPlayer(whisper.To))
            if (OnlineBot(whisper.From))
                Relay(*target, Fit("whisper " + whisper.From + " ", whisper.Text));
    }
}

void DropDeadClients()
{
    DWORD now = GetTickCount();
    for (size_t i = 0; i < Clients.size();) {
        Client &client = *Clients[i];
        // A connection that says nothing holds a place others could have.
        const DWORD helloMs = IdleMs < HELLO_TIMEOUT_MS ? IdleMs : HELLO_TIMEOUT_MS;
        std::string goodbye;
        if (client.Name.empty() && now - client.ConnectedAt > helloMs)
            goodbye = "error No hello within " + std::to_string(helloMs / 1000) + " seconds; goodbye.";
        else if (!client.Name.empty() && now - client.HeardAt > IdleMs)
            goodbye = "error Nothing heard from you for " + std::to_string(IdleMs / 1000) + " seconds; goodbye.";
        if (!client.Dead && !goodbye.empty()) {
            Send(client, goodbye);
            WriteTo(client);
            client.Dead = true;
        }
        if (client.Dead) {
            if (!client.Name.empty())
                Log(client.Name + " left");
            closesocket(client.Socket);
            Clients.erase(Clients.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void Serve(SOCKET listener)
{
    for (;;) {
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(listener, &readable);
        for (auto &client : Clients) {
            FD_SET(client->Socket, &readable);
            if (!client->Outgoing.empty())
                FD_SET(client->Socket, &writable);
        }
        timeval wait = {0, 200 * 1000};
        int ready = select(0, &readable, &writable, nullptr, &wait);
        if (ready == SOCKET_ERROR) {
            Sleep(50);
            continue;
        }
        if (FD_ISSET(listener, &readable)) {
            // Everyone waiting is taken now, not one per turn of the loop.
            for (size_t taken = 0; taken < MAX_CLIENTS; ++taken)
                if (!Accept(listener))
                    break;
        }
        // Clients accepted just now were not in the sets; FD_ISSET is false for them.
        for (size_t i = 0; i < Clients.size(); ++i) {
            Client &client = *Clients[i];
            if (FD_ISSET(client.Socket, &readable))
                ReadFrom(client);
        }
        SendDueWhispers();
        for (auto &client : Clients)
            if (!client->Dead && !client->Outgoing.empty())
                WriteTo(*client);
        DropDeadClients();
    }
}

} // namespace

int main(int argc, char **argv)
{
    uint16_t port = DEFAULT_PORT;
    const char *portFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = static_cast<uint16_t>(atoi(argv[++i]));
        } else if (strcmp(argv[i], "--port-file") == 0 && i + 1 < argc) {
            portFile = argv[++i];
        } else if (strcmp(argv[i], "--no-bots") == 0) {
            BotsOn = false;
        } else if (strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0) {
            IdleMs = static_cast<DWORD>(atoi(argv[++i])) * 1000;
        } else {
            fprintf(stderr, "usage: GameServer.exe [--port N (0: any free port)] [--port-file PATH] [--no-bots] "
                            "[--idle-seconds N]\n");
            return 2;
        }
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        fprintf(stderr, "Cannot start Windows Sockets.\n");
        return 1;
    }
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        fprintf(stderr, "Cannot listen on 127.0.0.1:%u: %s.\n", port, SocketErrorName(WSAGetLastError()));
        return 1;
    }
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    u_long nonBlocking = 1;
    ioctlsocket(listener, FIONBIO, &nonBlocking);
    StartTick = GetTickCount();
    if (portFile) {
        // Written whole under another name first, so a reader never sees half a number.
        std::string temporary = std::string(portFile) + ".new";
        if (FILE *file = fopen(temporary.c_str(), "w")) {
            fprintf(file, "%u\n", port);
            fclose(file);
            MoveFileExA(temporary.c_str(), portFile, MOVEFILE_REPLACE_EXISTING);
        }
    }
    Log("Game server listening on 127.0.0.1:" + std::to_string(port) + (BotsOn ? ", with bots" : ", no bots"));
    Serve(listener);
    return 0;
}
